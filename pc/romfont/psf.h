// Reader of the Linux console fonts (PSF1 and PSF2 with a Unicode table), 8
// pixels wide: the glyphs and, for each single code point the table maps,
// the glyph that draws it. Used at build time by romfont_gen; a malformed
// file is refused with the reason, never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace romfont {

struct Font {
    int height = 0;
    std::vector<std::vector<uint8_t>> glyphs;
    std::map<char32_t, int> map;  // code point -> glyph (single code points only)
};

inline uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// Reads one UTF-8 code point at d[p], advancing p; 0xFFFFFFFF on a bad byte.
inline char32_t utf8(const std::vector<uint8_t>& d, size_t& p) {
    uint8_t b = d[p++];
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return 0xFFFFFFFF;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if (p >= d.size() || (d[p] & 0xC0) != 0x80) return 0xFFFFFFFF;
        c = (c << 6) | (d[p++] & 0x3F);
    }
    return c;
}

// Parses a PSF1 or PSF2 font of width 8 with a Unicode table. Entries that
// follow a sequence marker (combining sequences) are not single characters
// and are skipped.
inline bool parse(const std::vector<uint8_t>& d, Font& f, std::string& why) {
    size_t count = 0, size = 0, pos = 0;
    bool psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        count = (d[2] & 0x01) ? 512 : 256;
        if (!(d[2] & 0x02)) return why = "no Unicode table", false;
        size = d[3];
        pos = 4;
        f.height = d[3];
    } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
        psf2 = true;
        pos = le32(d, 8);
        if (!(le32(d, 12) & 1)) return why = "no Unicode table", false;
        count = le32(d, 16);
        size = le32(d, 20);
        f.height = int(le32(d, 24));
        if (le32(d, 28) != 8) return why = "not 8 pixels wide", false;
    } else {
        return why = "not a PSF font", false;
    }
    if (size != size_t(f.height) || count > 4096 || pos + count * size > d.size())
        return why = "truncated or not 8 pixels wide", false;
    for (size_t i = 0; i < count; ++i)
        f.glyphs.emplace_back(d.begin() + long(pos + i * size), d.begin() + long(pos + (i + 1) * size));
    size_t p = pos + count * size;
    for (size_t g = 0; g < count && p < d.size();) {
        bool seq = false;
        if (!psf2) {
            for (;;) {
                if (p + 1 >= d.size()) return why = "truncated Unicode table", false;
                char32_t u = char32_t(d[p] | d[p + 1] << 8);
                p += 2;
                if (u == 0xFFFF) break;
                if (u == 0xFFFE)
                    seq = true;
                else if (!seq)
                    f.map.emplace(u, int(g));
            }
        } else {
            for (;;) {
                if (p >= d.size()) return why = "truncated Unicode table", false;
                if (d[p] == 0xFF) {
                    ++p;
                    break;
                }
                if (d[p] == 0xFE) {
                    ++p;
                    seq = true;
                    continue;
                }
                char32_t u = utf8(d, p);
                if (u == 0xFFFFFFFF) return why = "bad UTF-8 in the Unicode table", false;
                if (!seq) f.map.emplace(u, int(g));
            }
        }
        ++g;
    }
    return true;
}

}  // namespace romfont
