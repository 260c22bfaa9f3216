// Low-level routines the toolkit rests on: character searches, string length,
// copy and compare, block moves and fills, the software-interrupt call, the DOS
// call with its recorded error, and byte access to I/O ports.
//
// Texts are NUL-terminated byte strings; characters compare as unsigned bytes.
// Lengths and counts are 16-bit. The ...Seg variants take a real-mode address
// (segment first, offset second) in the PC's memory.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Register block of SyIntCall. DI comes before SI.
struct SyIntRegs {
    uint16_t ax, bx, cx, dx, di, si, es, ds, bp;
};

// Searches and string routines.
//
// StrIndex looks at a text's first 32 bytes in line, 16 at a time, which
// settles the short texts the screen writer and the formatter search, and
// goes on out of line (with AVX2 32 bytes, eight aligned blocks of 32 one by
// one, then aligned blocks of up to 256; without it aligned blocks of 16 and
// 64). A search reads
// whole blocks, past the terminator, but never into a page that holds none
// of the text: a block that could reach the next page is read only from an
// aligned address, and an aligned block never straddles a page.
namespace strprim_detail {
// Whether the searches and copies use AVX2 where the processor has it (the
// default); false makes them take their 16-byte way, for tests. Returns the
// setting before.
bool useAvx2(bool on);
#if defined(__SANITIZE_ADDRESS__)
#define KE_PRIM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KE_PRIM_ASAN 1
#endif
#endif
#if defined(KE_PRIM_ASAN)
// AddressSanitizer would report the bytes a block reads past the
// terminator: under it the block loads are kept out of line and unchecked,
// and the bytes a search has used, up to the one it found, are read once
// more through checked loads, so a text that is not terminated in its
// memory is still reported.
#define KE_PRIM_UNCHECKED __attribute__((no_sanitize_address, noinline)) inline
__attribute__((noinline)) inline void checkRead(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char b = text[i];
        asm volatile("" : : "r"(b));
    }
}
#else
#define KE_PRIM_UNCHECKED inline
inline void checkRead(const char*, size_t) {}
#endif
#if defined(__SSE2__)
// StrIndex of the low byte c (not 0), cs in each of the 16 bytes, in text,
// where the bytes before `from` hold neither c nor the terminator: the way
// the processor has (AVX2 or not), set at the first call.
using IndexFromFn = int16_t (*)(__m128i cs, uint8_t c, const char* text, const char* from);
extern IndexFromFn indexFrom;
// A 16-byte block of a text, which may run past its terminator but stays in
// its page.
KE_PRIM_UNCHECKED __m128i load16(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif
#undef KE_PRIM_UNCHECKED
}  // namespace strprim_detail

inline int16_t StrIndex(int16_t ch, const char* text) {
    const uint8_t c = uint8_t(ch);
    if (c == 0) return -1;  // the terminator is never found
#if defined(__SSE2__)
    const __m128i cs = _mm_set1_epi8(char(c));
    // __builtin_expect rather than [[likely]]: the header is read in C++17 too.
    if (__builtin_expect((reinterpret_cast<uintptr_t>(text) & 4095) <= 4096 - 32, 1)) {
        // Zero where a byte is c or the terminator: v ^ c is zero at c, and
        // the smaller of it and v where either is.
        const __m128i v = strprim_detail::load16(text);
        const __m128i stops = _mm_min_epu8(_mm_xor_si128(v, cs), v);
        const unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(stops, _mm_setzero_si128())));
        if (m != 0) {
            const int16_t i = int16_t(__builtin_ctz(m));
            strprim_detail::checkRead(text, size_t(i) + 1);
            return uint8_t(text[i]) == c ? i : int16_t(-1);
        }
        const __m128i w = strprim_detail::load16(text + 16);
        const __m128i stops2 = _mm_min_epu8(_mm_xor_si128(w, cs), w);
        const unsigned m2 = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(stops2, _mm_setzero_si128())));
        if (m2 != 0) {
            const int16_t i = int16_t(16 + __builtin_ctz(m2));
            strprim_detail::checkRead(text, size_t(i) + 1);
            return uint8_t(text[i]) == c ? i : int16_t(-1);
        }
        return strprim_detail::indexFrom(cs, c, text, text + 32);
    }
    return strprim_detail::indexFrom(cs, c, text, text);
#else
    const char* p = std::strchr(text, char(c));
    return p ? int16_t(p - text) : int16_t(-1);
#endif
}
int16_t StrIndexNot(int16_t ch, const char* text);
int16_t StrRunAbove(int16_t limit, const char* text);
const char* StrSkipBlanks(const char* text);
inline int16_t StrLen(const char* text) { return int16_t(std::strlen(text)); }
int16_t StrLenSeg(uint16_t seg, uint16_t off);
char* StrCopy(char* dst, const char* src);
char* StrCopyN(char* dst, const char* src, int16_t size);
char* StrAppend(char* dst, const char* src);
int16_t StrCompare(const char* a, const char* b);
int16_t StrCompareN(const char* a, const char* b, int16_t n);

// Block moves and fills. A count of 0 changes nothing.
void StrMove(void* dst, const void* src, uint16_t n);
void StrMoveSeg(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t n);
void StrMoveToSeg(uint16_t dseg, uint16_t doff, const void* src, uint16_t n);
void StrMoveFromSeg(void* dst, uint16_t sseg, uint16_t soff, uint16_t n);
void StrFill(void* dst, uint8_t byte, uint16_t n);
void StrFillSeg(uint16_t seg, uint16_t off, uint8_t byte, uint16_t n);
void StrFillWords(void* dst, uint16_t value, uint16_t n);
void StrFillWordsSeg(uint16_t seg, uint16_t off, uint16_t value, uint16_t n);
void StrSpread(void* dst, const void* src, uint16_t n);
void StrFillAlternate(void* dst, uint8_t byte, uint16_t n);

// Interrupts, DOS and ports.
int16_t SyIntCall(int16_t number, SyIntRegs* regs);
int16_t SyDosCall(SyIntRegs* regs);
int16_t SyDosError();
void SySetDosError(int16_t code);
void SyClearDosError();
uint16_t SyInPort(uint16_t port);
void SyOutPort(uint16_t port, uint16_t value);

// Program-start state of this module (the recorded DOS error), for tests.
void StrPrimResetState();
