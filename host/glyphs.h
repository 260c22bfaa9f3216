// Code page 437 as a screen shows it: the glyph of every byte 00h..FFh as a
// Unicode character, including the pictures of 01h..1Fh and 7Fh (a character
// cell shows a glyph, never a control). 00h shows as a blank.
#pragma once

#include <cstdint>

namespace host {

// The Unicode character of the glyph of CP437 byte `b`.
char32_t cp437Glyph(uint8_t b);

// The CP437 byte whose glyph is `u` (for typed non-ASCII characters); false
// when code page 437 has no such glyph. Controls below 20h are not glyphs here.
bool cp437FromUnicode(char32_t u, uint8_t* b);

// Appends the UTF-8 encoding of `u` to `out`; returns the bytes written (1..4).
int putUtf8(char32_t u, char* out);

}  // namespace host
