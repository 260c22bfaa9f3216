// Small text helpers of the tool's screen and script formats, which the host
// shares for its screen dump, its typed characters and its settings (not part
// of the tool's interface).
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::detail {

void putUtf8(char32_t u, std::string* out);
// Decodes one UTF-8 character of s at *pos and advances it; false for a
// malformed sequence.
bool nextUtf8(const std::string& s, size_t* pos, char32_t* u);

// NUL and space show the same blank glyph.
inline bool blankGlyph(uint8_t b) { return b == 0x00 || b == 0x20; }
inline bool sameGlyph(uint8_t a, uint8_t b) { return a == b || (blankGlyph(a) && blankGlyph(b)); }

std::string hex2(uint8_t v);
bool parseHex2(const std::string& s, size_t pos, uint8_t* v);
// A decimal integer of the whole text in [lo, hi].
bool parseInt(const std::string& s, long lo, long hi, long* v);

// Bytes as a quoted text: printable ASCII as itself, \" \\ \n \r \t, the
// rest as \xHH.
std::string quote(const std::string& bytes);
// The reverse of quote(): `s` from its opening quote; *end is set past the
// closing quote. False with a message for a bad escape or a missing quote.
bool unquote(const std::string& s, size_t start, std::string* bytes, size_t* end, std::string* err);

}  // namespace vantrel::detail
