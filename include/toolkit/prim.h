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

// Register block of SyIntCall. DI comes before SI.
struct SyIntRegs {
    uint16_t ax, bx, cx, dx, di, si, es, ds, bp;
};

// Searches and string routines.
// StrIndex and StrLen are the C library's scans with nothing between the
// caller and them.
inline int16_t StrIndex(int16_t ch, const char* text) {
    const char c = char(uint8_t(ch));
    if (c == 0) return -1;  // the terminator is never found
    const char* p = std::strchr(text, c);
    return p ? int16_t(p - text) : int16_t(-1);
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
