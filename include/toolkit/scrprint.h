// Screen writer: positioned print into fields of the text screen, with caret
// codes that switch attributes in mid-text and control characters that are
// acted upon instead of printed.
//
// A field starts at a row and column and holds at most `length` cells
// (ScrUnbounded: as far as the text goes, no padding). Row or column -1 means
// the cursor's current row or column on the selected page. The attribute
// argument: 0..15 selects that table entry for the call (the previous entry is
// selected again at the end; 16 or more selects nothing but still reselects);
// -1 writes characters only, keeping the attributes on the screen; -2 (or any
// other negative value) uses the current entry and reselects nothing.
//
// Caret codes: ^B blink, ^H bright, ^R reverse, ^U underline (flip the current
// entry's toggles; they persist after the call), ^^ a literal caret; any other
// character after a caret is printed as text, the caret dropped. Control
// characters (code 13 or below unless the entry has ScrRawControls): 7 bell,
// 8 backspace (stops at column 0), 9 tab (to the next multiple of 8, blank
// filled), 10 line feed (same column, scrolls at the last row), 13 carriage
// return; other codes of 13 or below are written as glyphs.
//
// Text holding a '%' is first formatted by StrVFmt into a 256-byte buffer (so
// at most 255 characters), unless the entry has ScrNoFormat. The writer is not
// reentrant: an output handler must not call back into it.
#pragma once

#include <cstdint>

#include "toolkit/scrattr.h"
#include "toolkit/scrout.h"
#include "toolkit/strfmt.h"

constexpr int16_t ScrUnbounded = 0x7FFF;  // field length: no limit, no padding
constexpr int16_t ScrKeepAttr = -2;       // attribute argument: current entry, no reselect
constexpr int16_t ScrCharsOnly = -1;      // attribute argument: keep screen attributes

// The positioned print. `args` is the StrFmt argument list for the format's
// directives (2 bytes per 16-bit integer or character, 4 per long or far
// string, 8 per double); it may be null when the format reads no argument.
void ScrVPrintField(int16_t row, int16_t column, int16_t length, int16_t attr, const char* fmt,
                    const uint8_t* args);

// Sets the attribute of the field's cells to the attribute byte (after the
// entry of `attr` is selected), leaving their characters.
void ScrPaintField(int16_t row, int16_t column, int16_t length, int16_t attr);

// Writes the character count times, or acts on it as a control character (a
// bell sounds count times, a backspace moves count columns left, a line feed
// moves count rows down). A tab always fills to the next tab stop (at most 8
// cells), whatever the count; for any other character a count of 0 or less
// writes nothing.
void ScrRepeatChar(int16_t row, int16_t column, int16_t count, int16_t attr, int16_t ch);

// C++ fronts: the format's arguments are passed and packed as to StrFmt (a
// literal format is checked at compile time and decides how each argument is
// packed; see strfront.h). ScrPrintAt(1, 1, "text %d", 5) prints unbounded in
// the current entry: ScrVPrintField(row, column, ScrUnbounded, -2, fmt, args).
void ScrPrintAt(int16_t row, int16_t column, const char* fmt);
// Before C++20 strfront.h has stopped the compilation with its notice; the
// fronts are left out so that the notice is the only error.
#if __cplusplus >= 202002L
template <typename... Args>
void ScrPrintAt(int16_t row, int16_t column, StrFormat<Args...> fmt, const Args&... args) {
    StrArgPack pack;
    strfmt_detail::packInto(pack, fmt, args...);
    ScrVPrintField(row, column, ScrUnbounded, ScrKeepAttr, fmt.text(), pack.bytes());
}
#endif

// The same with a field length and an attribute argument.
void ScrPrintField(int16_t row, int16_t column, int16_t length, int16_t attr, const char* fmt);
#if __cplusplus >= 202002L
template <typename... Args>
void ScrPrintField(int16_t row, int16_t column, int16_t length, int16_t attr, StrFormat<Args...> fmt,
                   const Args&... args) {
    StrArgPack pack;
    strfmt_detail::packInto(pack, fmt, args...);
    ScrVPrintField(row, column, length, attr, fmt.text(), pack.bytes());
}
#endif
