// Number conversions: integers to text in any radix from 2 to 36, text back to
// 16-bit integers, and the edits the formatter applies to a converted field
// (a sign put in front, padding to a width with left, right or centred
// justification).
//
// Every operation that writes text leaves it NUL-terminated in the caller's
// buffer and returns the buffer pointer. A conversion to text needs at most 34
// bytes: 32 binary digits of a 32-bit value, a minus sign and the terminator.
#pragma once

#include <cstdint>

// Justification codes of StrJustify (the formatter passes them for the flags
// "-", none and "|").
constexpr int16_t StrJustLeft = 0;    // pad on the right
constexpr int16_t StrJustRight = 1;   // pad on the left
constexpr int16_t StrJustCentre = 2;  // smaller half of the padding on the left

// Integer to text. A radix outside 2..36 means 10. Digits above 9 are the
// upper-case letters A to Z. The signed forms write "-" and the magnitude of a
// negative value (-32768 gives "-32768", -1 in radix 16 gives "-1").
char* StrFromULong(char* buf, uint32_t value, int16_t radix);
char* StrFromUInt(char* buf, uint16_t value, int16_t radix);
char* StrFromInt(char* buf, int16_t value, int16_t radix);
char* StrFromLong(char* buf, int32_t value, int16_t radix);
// The digits of StrFromULong built from the right: the last digit goes to
// end[-1] and the first digit's position is returned (no terminator, at most 32
// digits). For callers that put a sign or other text before the digits.
char* StrULongDigits(char* end, uint32_t value, int16_t radix);

// Puts `ch` in front of the text; the text and its terminator move up one
// place (the buffer must have room for one more byte).
char* StrInsertChar(char* buf, char ch);
// Within `size` bytes: if size < 2 nothing happens; otherwise the text is cut
// to size - 2 characters and `ch` is put in front.
char* StrInsertCharN(char* buf, char ch, int16_t size);
// Puts the source text in front of the destination's text (the destination
// must have room); an empty source changes nothing.
char* StrPrepend(char* dst, const char* src);
// The same within `size` bytes, the source first: with room = size - 1, a
// source of room or more characters leaves its first room characters; a
// shorter source keeps as much of the destination's text as still fits.
char* StrPrependN(char* dst, const char* src, int16_t size);
// Pads the text to `width` characters with `pad` (StrJustLeft, StrJustRight,
// StrJustCentre) and terminates it at width. A text of width characters or
// more is left as it is (not cut); any other justification code changes
// nothing. The buffer must hold width + 1 bytes.
char* StrJustify(char* buf, int16_t width, int16_t justification, char pad);

// Text to integer. Skips blanks and tabs, then in radix 16 an optional "0x"
// or "0X" prefix (no sign then), otherwise, when `isSigned` is 1, one "-" or
// "+". Digits accumulate in 16-bit arithmetic that wraps silently; "0".."9"
// below the radix, and a..f / A..F in radix 16 only. `*text` is left right
// after the last digit (where the digits would have started when there are
// none). The result is the 16-bit value: negated for a signed parse that took
// "-"; for an unsigned parse read it as uint16_t. Updates the parse status.
int16_t StrParseInt(const char** text, int16_t radix, int16_t isSigned);
inline int16_t StrParseInt(char** text, int16_t radix, int16_t isSigned) {
    return StrParseInt(const_cast<const char**>(text), radix, isSigned);
}

// Records the status of an unsigned decimal parse that a caller did with its
// own digit loop (the formatter's widths and precisions): `digits` digits
// ending just before `after`. The same status StrParseInt would leave.
void StrParseNote(int16_t digits, const char* after);

// Wrappers that take the text by value: the caller's pointer does not move;
// StrParseEnd tells where they stopped.
uint16_t StrHexToInt(const char* text);   // radix 16, unsigned
uint16_t StrOctToInt(const char* text);   // radix 8, unsigned
int16_t StrDecToInt(const char* text);    // radix 10, signed
uint16_t StrDecToUInt(const char* text);  // radix 10, unsigned

// Parse status of the most recent StrParseInt (whoever called it, the
// formatter included).
int16_t StrParseDigits();    // digits accepted
int16_t StrParseComplete();  // 2 if only blanks and tabs followed the number, else 0
const char* StrParseEnd();   // first character after the number and its trailing blanks

// Program-start state (parse status cleared), for tests.
void StrNumResetState();
