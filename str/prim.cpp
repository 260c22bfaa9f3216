// Leaf routines under the screen writer and the formatter. Each inner loop is
// one pass over the data (the C library's string and memory functions, or a
// plain loop); nothing here calls back into the toolkit.
#include "toolkit/prim.h"

#include <cstring>

namespace {

// DOS error code of the last SyDosCall that failed; a later success keeps it.
int16_t dosError = 0;

}  // namespace

// ------------------------------------------------------------ searches

int16_t StrIndex(int16_t ch, const char* text) {
    const char c = char(uint8_t(ch));
    if (c == 0) return -1;  // the terminator is never found
    const char* p = std::strchr(text, c);
    return p ? int16_t(p - text) : int16_t(-1);
}

int16_t StrIndexNot(int16_t ch, const char* text) {
    const char set[2] = {char(uint8_t(ch)), 0};
    const size_t k = std::strspn(text, set);  // empty set when ch is NUL: k = 0
    return text[k] ? int16_t(k) : int16_t(-1);
}

int16_t StrRunAbove(int16_t limit, const char* text) {
    const uint8_t lim = uint8_t(limit);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* q = p;
    while (*q > lim) ++q;  // NUL is never above any limit
    return int16_t(q - p);
}

const char* StrSkipBlanks(const char* text) { return text + std::strspn(text, " \t"); }

int16_t StrLen(const char* text) { return int16_t(std::strlen(text)); }

char* StrCopy(char* dst, const char* src) {
    std::memmove(dst, src, std::strlen(src) + 1);
    return dst;
}

char* StrCopyN(char* dst, const char* src, int16_t size) {
    // A buffer of size 0 (or less) has no room even for the terminator.
    if (size < 1) return dst;
    const size_t n = strnlen(src, size_t(size - 1));
    std::memmove(dst, src, n);
    dst[n] = 0;
    return dst;
}

char* StrAppend(char* dst, const char* src) {
    char* end = dst + std::strlen(dst);
    std::memmove(end, src, std::strlen(src) + 1);
    return dst;
}

int16_t StrCompare(const char* a, const char* b) {
    // strcmp compares unsigned bytes and stops at the first difference, which
    // is at the latest b's terminator: at most strlen(b) + 1 bytes.
    const int r = std::strcmp(a, b);
    return int16_t((r > 0) - (r < 0));
}

int16_t StrCompareN(const char* a, const char* b, int16_t n) {
    if (n <= 0) return 0;
    const int r = std::strncmp(a, b, size_t(n));
    return int16_t((r > 0) - (r < 0));
}

// ------------------------------------------------------- moves and fills

void StrMove(void* dst, const void* src, uint16_t n) {
    if (n) std::memmove(dst, src, n);
}

void StrFill(void* dst, uint8_t byte, uint16_t n) {
    if (n) std::memset(dst, byte, n);
}

void StrFillWords(void* dst, uint16_t value, uint16_t n) {
    // Words are stored low byte first, whatever the host's byte order.
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t lo = uint8_t(value), hi = uint8_t(value >> 8);
    if (lo == hi) {
        if (n) std::memset(d, lo, size_t(n) * 2);
        return;
    }
    for (uint16_t i = 0; i < n; ++i) {
        d[2 * size_t(i)] = lo;
        d[2 * size_t(i) + 1] = hi;
    }
}

void StrSpread(void* dst, const void* src, uint16_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (uint16_t i = 0; i < n; ++i) d[2 * size_t(i)] = s[i];
}

void StrFillAlternate(void* dst, uint8_t byte, uint16_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    for (uint16_t i = 0; i < n; ++i) d[2 * size_t(i)] = byte;
}

// ------------------------------------------------------------------ DOS

int16_t SyDosCall(SyIntRegs* regs) {
    if (SyIntCall(0x21, regs) == 0) return 0;
    dosError = int16_t(regs->ax);  // DOS leaves its error code in AX
    return -1;
}

int16_t SyDosError() { return dosError; }
void SySetDosError(int16_t code) { dosError = code; }
void SyClearDosError() { dosError = 0; }

void StrPrimResetState() { dosError = 0; }
