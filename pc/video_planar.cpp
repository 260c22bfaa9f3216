// The video BIOS in the EGA's and VGA's own graphics modes: 0Dh (320x200),
// 0Eh (640x200), 0Fh (640x350 monochrome), 10h (640x350), on the VGA 11h and
// 12h (640x480), all of them in the four planes (a byte of each plane holds
// eight pixels, bit 7 the leftmost; plane p holds bit p of each pixel's
// colour), and the VGA's 13h (320x200, a byte a pixel, chain 4: pixel A in
// plane A & 3 at offset A & ~3).
//
// What the BIOS computes, it computes as the adapter's BIOS does, in 16-bit
// offsets within the segment at A000h: a pixel at x, y of page p lies at
// p * page length (0040:004C) + y * columns (0040:004A) + x / 8, a character
// cell's scan line l at page + (row * height + l) * columns + column, with
// the character height from 0040:0085 and the glyphs from the font vector
// 43h names. Nothing is clipped: a coordinate past the screen lands where
// that arithmetic puts it, as on the real adapter. Mode 13h has one page;
// its lines are 320 bytes.
//
// Character writes (09h, 0Ah, 0Eh, 13h) reach all four planes (the BIOS
// enables them in the map mask and leaves it so): the glyph's pixels in
// the colour, the others 0; with colour bit 7 (not in mode 13h, whose
// colours have eight bits) the glyph's pixels are XORed with the colour and
// the others stay. A pixel write goes through the map mask the program
// left, as the BIOS's read-then-write through the graphics controller does
// (set/reset to the colour, enable set/reset 0Fh, the bit mask of the
// pixel, XOR for colour bit 7), and leaves that controller in write mode 0
// with the bit mask FFh, set/reset the colour, enable set/reset, rotate and
// function 0; a pixel read leaves the read map select at plane 0 and read
// mode 0.
#include "pc/model.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pc::detail {

namespace {

constexpr uint16_t kMode = 0x49;
constexpr uint16_t kColsWord = 0x4A;
constexpr uint16_t kPageSize = 0x4C;
constexpr uint16_t kHeightWord = 0x85;
constexpr uint32_t kLine13 = 320;

bool mode13() { return (bda(kMode) & 0x7F) == 0x13; }
uint32_t planarColumns() {
    const uint32_t c = bdaw(kColsWord);
    return c != 0 ? c : 80;
}
// The character height the glyphs are drawn in (as graphicsGlyph takes it).
uint32_t charHeight() {
    const uint32_t h = bdaw(kHeightWord);
    return h < 1 ? 1 : h > 32 ? 32 : h;
}
uint16_t pageStart(uint8_t page) { return mode13() ? 0 : uint16_t(page * bdaw(kPageSize)); }

// Mode 13h's pixel at window offset a.
uint8_t& pixel13(uint32_t a) { return *planeAt(int(a & 3), a & 0xFFFC); }

// What the BIOS's drawing routines leave in the sequencer and the
// graphics controller.
void drawingDone() {
    gAttrDac.seq[2] = 0x0F;
    gAttrDac.gc[0] = 0x00;
    gAttrDac.gc[1] = 0x00;
    gAttrDac.gc[3] = 0x00;
    gAttrDac.gc[5] = uint8_t(gAttrDac.gc[5] & ~0x03);
    gAttrDac.gc[8] = 0xFF;
}

// `lines` runs of n bytes, `pitch` apart from `from` on, stored into the
// planes `planes`: noted a run at a time (the window reads only what
// changed), or as one span where the runs cover it.
void linesStored(uint32_t from, uint32_t n, uint32_t lines, uint32_t pitch, uint8_t planes) {
    if (n >= pitch || lines * n >= 0x10000) {
        planesStored(from, std::min<uint32_t>(0x10000, (lines - 1) * pitch + n), planes);
        return;
    }
    for (uint32_t l = 0; l < lines; ++l) planesStored(from + l * pitch, n, planes);
}

void writeChars16(uint16_t base, const uint8_t* glyph, uint32_t height, uint8_t colour, uint32_t count) {
    const uint32_t cols = planarColumns();
    const bool xorIt = (colour & 0x80) != 0;
    const uint8_t planes = xorIt ? uint8_t(colour & 0x0F) : 0x0F;
    // Scan line l of the characters is one run of `count` bytes. Done from
    // the last line up, the runs leave what the characters one after
    // another leave (a later character's line over an earlier one's lower
    // line) unless the runs wrap round the segment onto each other; XOR
    // gives the same in any order.
    bool viewMade = true;
    if (glyphRuns(base, cols, height, count, glyph, colour, &viewMade)) {
        if (viewMade)
            planesStored(base, std::min<uint32_t>(0x10000, (height - 1) * cols + count), planes, true);
        else
            linesStored(base, count, height, cols, planes);
        return;
    }
    if (xorIt || count + (height - 1) * cols <= 0x10000) {
        for (uint32_t l = height; l-- > 0;) {
            uint8_t v[4];
            for (int p = 0; p < 4; ++p) v[p] = (colour >> p) & 1 ? glyph[l] : 0;
            viewMade = runPlanes(base + l * cols, count, v, planes, xorIt, false) && viewMade;
        }
        // One note for the lines' span.
        if (viewMade)
            planesStored(base, std::min<uint32_t>(0x10000, (height - 1) * cols + count), planes, true);
        else
            linesStored(base, count, height, cols, planes);
        return;
    } else if ((height - 1) * cols < 0x10000) {
        // Runs that would wrap onto each other: the first characters as far
        // as their runs stay apart, then the rest, each part as above (the
        // later characters come after the earlier ones either way).
        const uint32_t first = 0x10000 - (height - 1) * cols;
        writeChars16(base, glyph, height, colour, first);
        writeChars16(uint16_t(base + first), glyph, height, colour, count - first);
        return;
    } else {
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t l = 0; l < height; ++l)
                for (int p = 0; p < 4; ++p)
                    *planeAt(p, (base + i + l * cols) & 0xFFFF) = (colour >> p) & 1 ? glyph[l] : 0;
    }
    linesStored(base, count, height, cols, planes);
}

void writeChars13(uint16_t base, const uint8_t* glyph, uint32_t height, uint8_t colour, uint32_t count) {
    // A character 8192 on (64K bytes) stores every byte this one did, so of
    // a longer run only the last 8192 leave anything.
    constexpr uint32_t kPeriod = 0x10000 / 8;
    if (count > kPeriod) {
        base = uint16_t(base + 8 * (count - kPeriod));
        count = kPeriod;
    }
    const auto cell = [&](uint32_t at, uint32_t l) {
        for (uint32_t b = 0; b < 8; ++b) pixel13((at + b) & 0xFFFF) = (glyph[l] << b) & 0x80 ? colour : 0;
    };
    if (8 * count + (height - 1) * kLine13 <= 0x10000) {
        for (uint32_t l = height; l-- > 0;)
            for (uint32_t i = 0; i < count; ++i) cell(base + l * kLine13 + 8 * i, l);
    } else {
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t l = 0; l < height; ++l) cell(base + l * kLine13 + 8 * i, l);
    }
    linesStored(base & 0xFFFC, 8 * count + 4, height, kLine13, 0x0F);
}

// The window offset of a character cell's first scan line.
uint16_t cellBase(uint8_t page, uint16_t cursor, uint32_t height) {
    const uint32_t row = hi(cursor), col = lo(cursor);
    if (mode13()) return uint16_t(row * height * kLine13 + col * 8);
    return uint16_t(pageStart(page) + row * height * planarColumns() + col);
}

}  // namespace

bool planarMode(uint8_t mode) {
    const MachineSpec& s = machineSpec();
    if (!s.egaBios || mode < 0x0D) return false;
    return mode <= 0x10 || (s.vga && mode <= 0x13);
}

void planarWriteChars(uint8_t page, uint16_t cursor, uint8_t ch, uint8_t colour, uint32_t count) {
    if (count == 0) return;
    uint8_t glyph[32];
    const uint32_t height = uint32_t(graphicsGlyph(ch, false, glyph));
    const uint16_t base = cellBase(page, cursor, height);
    if (mode13())
        writeChars13(base, glyph, height, colour, count);
    else
        writeChars16(base, glyph, height, colour, count);
    drawingDone();
}

uint16_t planarReadChar(uint8_t page, uint16_t cursor) {
    const uint32_t height = charHeight();
    const uint16_t base = cellBase(page, cursor, height);
    // The cell's scan lines, a bit set for each pixel that is not colour 0.
    uint8_t rows[32];
    for (uint32_t l = 0; l < height; ++l) {
        uint8_t v = 0;
        if (mode13()) {
            for (uint32_t b = 0; b < 8; ++b)
                if (pixel13((base + l * kLine13 + b) & 0xFFFF)) v = uint8_t(v | (0x80 >> b));
        } else {
            const uint32_t at = (base + l * planarColumns()) & 0xFFFF;
            for (int p = 0; p < 4; ++p) v = uint8_t(v | *planeAt(p, at));
        }
        rows[l] = v;
    }
    const Addr font = getVector(0x43);
    uint8_t glyphs[256 * 32];
    const uint32_t bytes = 256 * height;
    const uint32_t first = std::min<uint32_t>(bytes, 0x10000u - font.off);
    rdBlock(linear(font), glyphs, first);
    if (first < bytes) rdBlock(linear(font.seg, 0), glyphs + first, bytes - first);
    for (uint32_t c = 0; c < 256; ++c)
        if (std::memcmp(glyphs + c * height, rows, height) == 0) return uint16_t(c);
    return 0;
}

void planarScroll(uint8_t page, int r0, int r1, int c0, int c1, int lines, uint8_t colour, bool up) {
    const uint32_t height = charHeight();
    const bool m13 = mode13();
    // Bytes of a scan line, bytes of a cell's line, and the first byte of a
    // character row's first line.
    const uint32_t pitch = m13 ? kLine13 : planarColumns(), cellBytes = m13 ? 8 : 1;
    const uint32_t base = pageStart(page);
    const auto rowAt = [&](int row) {
        return base + uint32_t(row) * height * pitch + uint32_t(c0) * cellBytes;
    };
    const uint32_t width = uint32_t(c1 - c0 + 1) * cellBytes;
    bool viewMade = !m13;
    const auto copyRow = [&](int from, int to) {
        for (uint32_t l = 0; l < height; ++l) {
            const uint32_t s = rowAt(from) + l * pitch, d = rowAt(to) + l * pitch;
            if (m13) {
                for (uint32_t i = 0; i < width; ++i) pixel13((d + i) & 0xFFFF) = pixel13((s + i) & 0xFFFF);
            } else {
                viewMade = copyPlanes(s, d, width) && viewMade;
            }
        }
    };
    const auto fillRow = [&](int row) {
        for (uint32_t l = 0; l < height; ++l) {
            const uint32_t d = rowAt(row) + l * pitch;
            if (m13) {
                for (uint32_t i = 0; i < width; ++i) pixel13((d + i) & 0xFFFF) = colour;
            } else {
                uint8_t v[4];
                for (int p = 0; p < 4; ++p) v[p] = (colour >> p) & 1 ? 0xFF : 0x00;
                viewMade = runPlanes(d, width, v, 0x0F, false, false) && viewMade;
            }
        }
    };
    const int height_rows = r1 - r0 + 1;
    if (lines >= height_rows) {
        for (int row = r0; row <= r1; ++row) fillRow(row);
    } else if (up) {
        for (int row = r0; row + lines <= r1; ++row) copyRow(row + lines, row);
        for (int row = r1 - lines + 1; row <= r1; ++row) fillRow(row);
    } else {
        for (int row = r1; row - lines >= r0; --row) copyRow(row - lines, row);
        for (int row = r0; row < r0 + lines; ++row) fillRow(row);
    }
    const uint32_t first = rowAt(r0) & (m13 ? 0xFFFC : 0xFFFF), scanLines = uint32_t(r1 - r0 + 1) * height;
    if (viewMade)
        planesStored(first, std::min<uint32_t>(0x10000, (scanLines - 1) * pitch + width), 0x0F, true);
    else
        linesStored(first, width + 4, scanLines, pitch, 0x0F);
    drawingDone();
}

void planarWritePixel(uint8_t page, uint16_t x, uint16_t y, uint8_t colour) {
    if (mode13()) {
        const uint32_t a = uint16_t(uint32_t(y) * kLine13 + x);
        pixel13(a) = colour;
        planesStored(a & 0xFFFC, 1, uint8_t(1u << (a & 3)));
        return;
    }
    const uint32_t off = uint16_t(pageStart(page) + uint32_t(y) * planarColumns() + (x >> 3));
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    loadLatches(off);
    const uint8_t planes = uint8_t(gAttrDac.seq[2] & 0x0F);
    for (int p = 0; p < 4; ++p) {
        if (!(planes & (1 << p))) continue;
        uint8_t* b = planeAt(p, off);
        const bool on = (colour >> p) & 1;
        if (colour & 0x80)
            *b = uint8_t(on ? *b ^ bit : *b);
        else
            *b = uint8_t(on ? *b | bit : *b & ~bit);
    }
    planesStored(off, 1, planes);
    gAttrDac.gc[0] = uint8_t(colour & 0x0F);
    gAttrDac.gc[1] = 0x00;
    gAttrDac.gc[3] = 0x00;
    gAttrDac.gc[5] = uint8_t(gAttrDac.gc[5] & ~0x03);
    gAttrDac.gc[8] = 0xFF;
}

uint8_t planarReadPixel(uint8_t page, uint16_t x, uint16_t y) {
    if (mode13()) return pixel13(uint16_t(uint32_t(y) * kLine13 + x));
    const uint32_t off = uint16_t(pageStart(page) + uint32_t(y) * planarColumns() + (x >> 3));
    const int shift = 7 - (x & 7);
    uint8_t colour = 0;
    for (int p = 0; p < 4; ++p) colour = uint8_t(colour | (((*planeAt(p, off) >> shift) & 1) << p));
    loadLatches(off);
    // Planes 3 down to 0 through the read map select, in read mode 0.
    const uint8_t map = gAttrDac.gc[4], mode = gAttrDac.gc[5];
    gAttrDac.gc[4] = 0x00;
    gAttrDac.gc[5] = uint8_t(mode & ~0x08);
    if (map != gAttrDac.gc[4]) planesReadMapChanged();
    return colour;
}

void loadDac256(bool greySumming) {
    // The VGA BIOS's table for mode 13h: the sixteen colours of the colour
    // adapter, sixteen greys, then nine rings of 24 hues (high, moderate and
    // low saturation at high, medium and low intensity: the levels of each
    // ring, blue to magenta, red, yellow, green, cyan and back), then black.
    static const auto tables = [] {
        struct Tables {
            uint8_t t[2][256][3];
        } all{};
        uint8_t(*d)[3] = all.t[0];
        static constexpr uint8_t kCga[16][3] = {
            {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
            {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
            {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
            {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
        static constexpr uint8_t kGreys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                               0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
        static constexpr uint8_t kLevels[9][5] = {
            {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
            {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
            {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
        for (int i = 0; i < 16; ++i)
            for (int k = 0; k < 3; ++k) d[i][k] = kCga[i][k];
        for (int i = 0; i < 16; ++i) d[16 + i][0] = d[16 + i][1] = d[16 + i][2] = kGreys[i];
        // A ring as level indices (red, green, blue).
        int ring[24][3], n = 0;
        for (int r = 0; r <= 4; ++r) ring[n][0] = r, ring[n][1] = 0, ring[n++][2] = 4;
        for (int b = 3; b >= 0; --b) ring[n][0] = 4, ring[n][1] = 0, ring[n++][2] = b;
        for (int g = 1; g <= 4; ++g) ring[n][0] = 4, ring[n][1] = g, ring[n++][2] = 0;
        for (int r = 3; r >= 0; --r) ring[n][0] = r, ring[n][1] = 4, ring[n++][2] = 0;
        for (int b = 1; b <= 4; ++b) ring[n][0] = 0, ring[n][1] = 4, ring[n++][2] = b;
        for (int g = 3; g >= 1; --g) ring[n][0] = 0, ring[n][1] = g, ring[n++][2] = 4;
        for (int set = 0; set < 9; ++set)
            for (int i = 0; i < 24; ++i)
                for (int k = 0; k < 3; ++k) d[32 + set * 24 + i][k] = kLevels[set][ring[i][k]];
        for (int i = 0; i < 256; ++i) {
            const uint8_t y = uint8_t((30 * d[i][0] + 59 * d[i][1] + 11 * d[i][2] + 50) / 100);
            all.t[1][i][0] = all.t[1][i][1] = all.t[1][i][2] = y;
        }
        return all;
    }();
    std::memcpy(gAttrDac.dac, tables.t[greySumming ? 1 : 0], sizeof gAttrDac.dac);
}

bool planarPicture(std::vector<uint8_t>* pixels, int* width, int* height) {
    const uint8_t mode = uint8_t(bda(kMode) & 0x7F);
    if (!planarMode(mode)) return false;
    const bool m13 = mode == 0x13;
    const uint32_t cols = planarColumns(), h = charHeight(), rows = uint32_t(bda(0x84)) + 1;
    const int w = m13 ? 320 : int(std::min<uint32_t>(cols * 8, 1024));
    const int ht = m13 ? 200 : int(std::min<uint32_t>(rows * h, 768));
    // The colour each pixel value shows, as the nearest of the colour
    // adapter's sixteen: on the VGA the DAC register the attribute
    // controller makes of it, on the EGA its palette register's rgbRGB (a
    // 200-line display takes bit 4 as the intensity; a monochrome one bit 3
    // as video, bit 4 as intensity).
    static constexpr uint8_t kStandard[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                                 {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                                 {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                                 {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    const MachineSpec& s = machineSpec();
    const auto nearest = [](int r, int g, int b) {
        int best = 0, bestD = 1 << 30;
        for (int i = 0; i < 16; ++i) {
            const int dr = r - kStandard[i][0], dg = g - kStandard[i][1], db = b - kStandard[i][2];
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        return uint8_t(best);
    };
    const int values = m13 ? 256 : 16;
    uint8_t colours[256] = {};
    for (int v = 0; v < values; ++v) {
        int rgb[3];
        if (s.vga) {
            int index = v;
            if (!m13) {
                const uint8_t p = gAttrDac.ac[v & 0x0F], sel = gAttrDac.ac[0x14];
                index = (gAttrDac.ac[0x10] & 0x80) ? ((sel & 0x0F) << 4) | (p & 0x0F)
                                                   : ((sel & 0x0C) << 4) | (p & 0x3F);
            }
            for (int k = 0; k < 3; ++k) rgb[k] = gAttrDac.dac[index & 0xFF][k];
        } else {
            const uint8_t p = gAttrDac.ac[v & 0x0F];
            if (s.egaMono) {
                rgb[0] = rgb[1] = rgb[2] = ((p & 0x08) ? 42 : 0) + ((p & 0x10) ? 21 : 0);
            } else {
                const bool lines200 = s.charHeight == 8;
                const auto gun = [p, lines200](int high, int low) {
                    return ((p >> high) & 1) * 42 + ((p >> (lines200 ? 4 : low)) & 1) * 21;
                };
                rgb[0] = gun(2, 5);
                rgb[1] = gun(1, 4);
                rgb[2] = gun(0, 3);
            }
        }
        colours[v] = nearest(rgb[0], rgb[1], rgb[2]);
    }
    // The page the CRT controller shows (the data area's page offset).
    const uint32_t start = m13 ? 0 : bdaw(0x4E);
    const uint8_t enable = uint8_t(gAttrDac.ac[0x12] & 0x0F);
    *width = w;
    *height = ht;
    pixels->assign(size_t(w) * size_t(ht), 0);
    for (int y = 0; y < ht; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t v;
            if (m13) {
                v = pixel13(uint32_t(y) * kLine13 + uint32_t(x));
            } else {
                const uint32_t off = (start + uint32_t(y) * cols + uint32_t(x) / 8) & 0xFFFF;
                const int shift = 7 - (x & 7);
                v = 0;
                for (int p = 0; p < 4; ++p) v = uint8_t(v | (((*planeAt(p, off) >> shift) & 1) << p));
                v &= enable;
            }
            (*pixels)[size_t(y) * size_t(w) + size_t(x)] = colours[v];
        }
    }
    return true;
}

}  // namespace pc::detail
