// The character generator ROM's fonts: 256 glyphs of 8 pixels a row (bit 7
// the leftmost pixel), in code page 437 order, one byte per scan line.
// Generated at build time from the console fonts that Debian ships.
#pragma once

#include <cstdint>

namespace pc::detail {

extern const uint8_t kRomFont8[256 * 8];
extern const uint8_t kRomFont14[256 * 14];
extern const uint8_t kRomFont16[256 * 16];

}  // namespace pc::detail
