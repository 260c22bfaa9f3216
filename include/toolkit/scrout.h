// Screen writer: the replaceable output handler and its BIOS default.
//
// The positioned print never touches the screen itself: every run of cells
// goes to one output handler. The default, ScrBiosOutput, writes through the
// BIOS video service (int 10h) on display page 0.
#pragma once

#include <cstdint>

// Output handler: operation code, row, column, count, text (null for
// ScrOpRecolour) and the attribute byte. The default handler uses the low 3
// bits of the operation and the low 8 bits of row, column, count and attribute.
using ScrOutputFn = void (*)(int16_t op, int16_t row, int16_t column, int16_t count, const char* text,
                             int16_t attr);

// Operation codes: what is written from row, column on.
constexpr int16_t ScrOpRecolour = 0;     // attribute of count cells; characters stay
constexpr int16_t ScrOpRepeatChars = 1;  // first text character count times; attributes stay
constexpr int16_t ScrOpRepeatCells = 2;  // first text character count times, with attr
constexpr int16_t ScrOpTextChars = 3;    // count text characters; attributes stay
constexpr int16_t ScrOpTextCells = 4;    // count text characters, each with attr
// Codes 5 to 7 write nothing.

// Replaces the handler for all later writes. A null pointer restores
// ScrBiosOutput, so the writer never runs without a handler.
void ScrSetOutput(ScrOutputFn fn);

// The default handler. It moves the cursor of page 0 to (row, column) on every
// call, writes with functions 08h/09h/0Ah, and leaves the cursor just after
// the last cell written. Row, column and count are 8-bit (a count of 256
// writes nothing; column arithmetic wraps from 255 to 0). It neither clips nor
// wraps: the BIOS continues cells past a row's end on the next row.
void ScrBiosOutput(int16_t op, int16_t row, int16_t column, int16_t count, const char* text, int16_t attr);
