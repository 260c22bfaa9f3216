// Leaf routines under the screen writer and the formatter. Each inner loop is
// one pass over the data (the C library's string and memory functions, or a
// plain loop); nothing here calls back into the toolkit.
#include "str/prim.h"

#include <cstring>

#include "pc/pc.h"

namespace {

// DOS error code of the last SyDosCall that failed; a later success keeps it.
int16_t dosError = 0;

// Real-mode byte address seg:off+i. The offset wraps inside its segment, as
// the string instructions' index registers do.
inline uint32_t segByte(uint16_t seg, uint16_t off, uint16_t i) {
    return pc::linear(seg, uint16_t(off + i));
}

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

int16_t StrLenSeg(uint16_t seg, uint16_t off) {
    // A scan of one segment: at most 65535 bytes before giving up, like a
    // string scan with CX = FFFFh.
    uint16_t i = 0;
    while (i != 0xFFFF && pc::peek(segByte(seg, off, i)) != 0) ++i;
    return int16_t(i);
}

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

void StrMoveSeg(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t n) {
    if (n == 0) return;
    // Backwards when the destination lies above the source, so an overlap
    // keeps the source intact.
    if (pc::linear(dseg, doff) > pc::linear(sseg, soff)) {
        for (uint16_t i = n; i-- > 0;) pc::poke(segByte(dseg, doff, i), pc::peek(segByte(sseg, soff, i)));
    } else {
        for (uint16_t i = 0; i < n; ++i) pc::poke(segByte(dseg, doff, i), pc::peek(segByte(sseg, soff, i)));
    }
}

void StrMoveToSeg(uint16_t dseg, uint16_t doff, const void* src, uint16_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (uint16_t i = 0; i < n; ++i) pc::poke(segByte(dseg, doff, i), s[i]);
}

void StrMoveFromSeg(void* dst, uint16_t sseg, uint16_t soff, uint16_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    for (uint16_t i = 0; i < n; ++i) d[i] = pc::peek(segByte(sseg, soff, i));
}

void StrFill(void* dst, uint8_t byte, uint16_t n) {
    if (n) std::memset(dst, byte, n);
}

void StrFillSeg(uint16_t seg, uint16_t off, uint8_t byte, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) pc::poke(segByte(seg, off, i), byte);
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

void StrFillWordsSeg(uint16_t seg, uint16_t off, uint16_t value, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        const uint16_t at = uint16_t(2 * i);
        pc::poke(segByte(seg, off, at), uint8_t(value));
        pc::poke(segByte(seg, off, uint16_t(at + 1)), uint8_t(value >> 8));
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

// ------------------------------------------------- interrupts, DOS, ports

int16_t SyIntCall(int16_t number, SyIntRegs* regs) {
    pc::Regs r;
    r.ax = regs->ax;
    r.bx = regs->bx;
    r.cx = regs->cx;
    r.dx = regs->dx;
    r.di = regs->di;
    r.si = regs->si;
    r.es = regs->es;
    r.ds = regs->ds;
    r.bp = regs->bp;
    pc::softInt(uint8_t(number), r);
    regs->ax = r.ax;
    regs->bx = r.bx;
    regs->cx = r.cx;
    regs->dx = r.dx;
    regs->di = r.di;
    regs->si = r.si;
    regs->es = r.es;
    regs->ds = r.ds;
    regs->bp = r.bp;
    return (r.flags & pc::kCF) ? int16_t(-1) : int16_t(0);
}

int16_t SyDosCall(SyIntRegs* regs) {
    if (SyIntCall(0x21, regs) == 0) return 0;
    dosError = int16_t(regs->ax);  // DOS leaves its error code in AX
    return -1;
}

int16_t SyDosError() { return dosError; }
void SySetDosError(int16_t code) { dosError = code; }
void SyClearDosError() { dosError = 0; }

uint16_t SyInPort(uint16_t port) { return pc::in(port); }
void SyOutPort(uint16_t port, uint16_t value) { pc::out(port, uint8_t(value)); }

void StrPrimResetState() { dosError = 0; }
