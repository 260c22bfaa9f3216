// The model's int 10h in the graphics modes laid out as the colour adapter's
// (04h-06h on the colour adapter, EGA, VGA and PCjr; the PCjr's 08h-0Ah):
// pixels, glyphs, reading a character back, scrolls, the colour palette.
#include "tests/support/int10.h"
#include "pc/pc.h"
#include "tests/support/case_name.h"
#include "vantrel/vantrel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pc_cga_graphics_test {

using biostest::int10;
using pc::Profile;

void setMode(uint8_t m) { int10(m); }
void at(int row, int col) { int10(0x0200, 0, 0, uint16_t(row << 8 | col)); }
void glyphs(uint8_t ch, uint8_t colour, uint16_t count) { int10(uint16_t(0x0900 | ch), colour, count); }
uint8_t readChar() { return pc::lo(int10(0x0800).ax); }
void pixel(uint16_t x, uint16_t dx, uint8_t colour) { int10(uint16_t(0x0C00 | colour), 0, x, dx); }
uint8_t readPixel(uint16_t x, uint16_t dx) { return pc::lo(int10(0x0D00, 0, x, dx).ax); }
uint8_t vid(uint32_t off) { return pc::peek(0xB8000 + off); }

void start(Profile p) {
    pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
    pc::boot(p);
}

// Where the mode keeps a scan line, as the hardware scans it.
struct Geometry {
    uint32_t banks, line, charBytes;
};
Geometry geometryOf(uint8_t mode) {
    switch (mode) {
        case 0x06: return {2, 80, 1};
        case 0x08: return {2, 80, 4};
        case 0x09: return {4, 160, 4};
        case 0x0A: return {4, 160, 2};
        default: return {2, 80, 2};
    }
}
uint32_t scanLine(const Geometry& g, uint32_t y) { return (y % g.banks) * 0x2000 + (y / g.banks) * g.line; }

// ------------------------------------------------------------------ pixels

struct PixelCase {
    const char* name;
    Profile profile;
    uint8_t mode;
    uint16_t x, dx;
    uint8_t colour;
    uint16_t off;      // where the pixel's bits land
    uint8_t bytes[2];  // what the byte (and, in 0Ah, the next) holds then
    uint8_t readBack;  // what 0Dh answers
    uint8_t mask;      // the pixel's bits in its byte (in each, in 0Ah)
};
const PixelCase kPixels[] = {
    {"cga 04h first pixel", Profile::CgaOnly, 0x04, 0, 0, 3, 0x0000, {0xC0, 0}, 3, 0xC0},
    {"cga 04h last pixel on an odd line", Profile::CgaOnly, 0x04, 319, 199, 2, 0x3F3F, {0x02, 0}, 2, 0x03},
    {"ega 05h odd line second pixel", Profile::EgaColour, 0x05, 5, 1, 1, 0x2001, {0x10, 0}, 1, 0x30},
    {"vga 06h last pixel", Profile::Vga, 0x06, 639, 199, 1, 0x3F3F, {0x01, 0}, 1, 0x01},
    {"cga 06h takes colour bit 0", Profile::CgaOnly, 0x06, 8, 2, 3, 0x0051, {0x80, 0}, 1, 0x80},
    {"pcjr 08h right pixel of a byte", Profile::PcJr, 0x08, 1, 0, 0x0A, 0x0000, {0x0A, 0}, 0x0A, 0x0F},
    {"pcjr 08h left pixel on an odd line", Profile::PcJr, 0x08, 158, 199, 5, 0x3F3F, {0x50, 0}, 5, 0xF0},
    {"pcjr 09h fourth bank", Profile::PcJr, 0x09, 0, 3, 0x0F, 0x6000, {0xF0, 0}, 0x0F, 0xF0},
    {"pcjr 09h last pixel", Profile::PcJr, 0x09, 319, 199, 1, 0x7F3F, {0x01, 0}, 1, 0x0F},
    {"pcjr 0Ah both bit planes", Profile::PcJr, 0x0A, 7, 2, 3, 0x4000, {0x01, 0x01}, 3, 0x01},
    {"pcjr 0Ah bit 1 in the second byte", Profile::PcJr, 0x0A, 8, 0, 2, 0x0002, {0x00, 0x80}, 2, 0x80},
    // The BIOS multiplies DL alone for the row, and checks no coordinate.
    {"DH is no part of the row", Profile::CgaOnly, 0x04, 0, 0x0103, 1, 0x2050, {0x40, 0}, 1, 0xC0},
    {"a column past the line is on the next", Profile::CgaOnly, 0x04, 320, 0, 3, 0x0050, {0xC0, 0}, 3, 0xC0},
    {"cga offsets past 16K are its memory again",
     Profile::CgaOnly,
     0x04,
     0xFFFF,
     1,
     1,
     0x1FFF,
     {0x01, 0},
     1,
     0x03},
};

class Pixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(Pixels, WriteReadAndXorTwice) {
    const PixelCase& c = GetParam();
    start(c.profile);
    setMode(c.mode);
    const bool pair = c.mode == 0x0A;
    pixel(c.x, c.dx, c.colour);
    EXPECT_EQ(vid(c.off), c.bytes[0]);
    if (pair) {
        EXPECT_EQ(vid(c.off + 1u), c.bytes[1]);
    }
    EXPECT_EQ(readPixel(c.x, c.dx), c.readBack);
    // XOR with the same colour clears it, again sets it; the neighbours stay.
    pixel(c.x, c.dx, uint8_t(c.colour | 0x80));
    EXPECT_EQ(vid(c.off), 0);
    EXPECT_EQ(readPixel(c.x, c.dx), 0);
    pixel(c.x, c.dx, uint8_t(c.colour | 0x80));
    EXPECT_EQ(vid(c.off), c.bytes[0]);
    // A plain write of colour 0 clears only this pixel's bits.
    pc::poke(0xB8000 + c.off, 0xFF);
    pixel(c.x, c.dx, 0);
    EXPECT_EQ(vid(c.off), uint8_t(~c.mask));
    EXPECT_EQ(readPixel(c.x, c.dx), 0);
}
INSTANTIATE_TEST_SUITE_P(CgaGraphics, Pixels, ::testing::ValuesIn(kPixels),
                         [](const auto& info) { return case_name::of(info.param.name, 60); });

// The PCjr's 32K modes reach their pair of RAM pages through B800h.
TEST(CgaGraphics, PcJrPixelsLandInItsRam) {
    start(Profile::PcJr);
    setMode(0x09);
    pixel(0, 0, 0x0F);
    pixel(319, 199, 0x03);
    EXPECT_EQ(pc::peek(0x18000), 0xF0);  // processor pages 6 and 7
    EXPECT_EQ(pc::peek(0x18000 + 0x7F3F), 0x03);
}

// Pixel functions in a text mode draw nothing.
TEST(CgaGraphics, PixelsInATextModeAreIgnored) {
    start(Profile::CgaOnly);
    std::vector<uint8_t> before(pc::memory() + 0xB8000, pc::memory() + 0xBC000);
    const pc::Regs r = int10(0x0C03, 0, 0, 0);
    EXPECT_EQ(r.ax, 0x0C03);
    EXPECT_EQ(std::memcmp(before.data(), pc::memory() + 0xB8000, before.size()), 0);
    EXPECT_EQ(int10(0x0D00, 0, 0, 0).ax, 0x0D00);
}

// ------------------------------------------------------------------ glyphs

// The glyph table this machine's BIOS draws 00h-7Fh from.
uint32_t lowFont(Profile p) {
    if (p == Profile::CgaOnly || p == Profile::PcJr) return 0xFFA6E;
    return pc::linear(pc::getVector(0x43));
}

// A glyph of the system font drawn at the first cell: each of its lines, in
// the 640x200 mode a byte as the font has it.
TEST(CgaGraphics, GlyphLinesFromTheMachinesFont) {
    for (Profile p : {Profile::CgaOnly, Profile::EgaColour, Profile::Vga, Profile::PcJr}) {
        SCOPED_TRACE(pc::profileName(p));
        start(p);
        setMode(0x06);
        glyphs('A', 1, 1);
        for (uint32_t j = 0; j < 8; ++j)
            EXPECT_EQ(vid((j % 2) * 0x2000 + (j / 2) * 80), pc::peek(lowFont(p) + 0x41 * 8 + j));
        EXPECT_EQ(readChar(), 'A');
    }
}

// 80h-FFh come from the table vector 1Fh names; each glyph line in the
// 320x200 modes is two bytes of 2-bit pixels in the colour.
TEST(CgaGraphics, HighGlyphsFromVector1FInTheColour) {
    start(Profile::CgaOnly);
    const uint8_t shape[8] = {0x80, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x3C, 0x81};
    for (uint32_t j = 0; j < 8; ++j) pc::poke(0x30000 + 8 + j, shape[j]);  // glyph 81h
    pc::setVector(0x1F, pc::Addr{0x3000, 0});
    setMode(0x04);
    glyphs(0x81, 2, 1);
    const std::pair<uint32_t, std::pair<uint8_t, uint8_t>> lines[] = {
        {0x0000, {0x80, 0x00}}, {0x2000, {0x00, 0x02}}, {0x0050, {0xAA, 0xAA}},
        {0x2050, {0x00, 0x00}}, {0x00F0, {0x0A, 0xA0}}, {0x20F0, {0x80, 0x02}},
    };
    for (const auto& [off, bytes] : lines) {
        EXPECT_EQ(vid(off), bytes.first) << std::hex << off;
        EXPECT_EQ(vid(off + 1), bytes.second) << std::hex << off;
    }
    EXPECT_EQ(readChar(), 0x81);
    // XORed in the same colour the cell is blank (which reads as 00h);
    // XORed again it is back.
    glyphs(0x81, 0x82, 1);
    EXPECT_EQ(vid(0), 0x00);
    EXPECT_EQ(vid(0x20F1), 0x00);
    EXPECT_EQ(readChar(), 0x00);
    glyphs(0x81, 0x82, 1);
    EXPECT_EQ(vid(0), 0x80);
    EXPECT_EQ(vid(0x20F1), 0x02);
    EXPECT_EQ(readChar(), 0x81);
}

// On the EGA and VGA the BIOS points vector 1Fh at its own upper half.
TEST(CgaGraphics, EgaBlockGlyphFillsTheCell) {
    for (Profile p : {Profile::EgaColour, Profile::Vga}) {
        SCOPED_TRACE(pc::profileName(p));
        start(p);
        setMode(0x05);
        at(24, 39);
        glyphs(0xDB, 3, 1);
        const uint32_t cell = 24 * 320 + 39 * 2;
        for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t off = cell + (j % 2) * 0x2000 + (j / 2) * 80;
            EXPECT_EQ(vid(off), 0xFF);
            EXPECT_EQ(vid(off + 1), 0xFF);
        }
        EXPECT_EQ(readChar(), 0xDB);
    }
}

// 08h: a shape that is no glyph reads as 00h; a glyph in any colour reads as
// itself.
TEST(CgaGraphics, ReadCharacterMatchesTheShapeInAnyColour) {
    start(Profile::CgaOnly);
    setMode(0x04);
    at(3, 7);
    for (uint8_t colour : {1, 2, 3}) {
        glyphs('x', colour, 1);
        EXPECT_EQ(readChar(), 'x');
    }
    at(0, 0);
    pixel(0, 0, 1);
    pixel(7, 7, 2);
    EXPECT_EQ(readChar(), 0x00);
}

// 09h with a count runs on through video memory as the BIOS's pointer does
// (over the row end into the next scan lines of the row, past 64K round to
// the segment's start): the same as one character at a time at the cursors
// it passes. Compared on a screen of noise, so stores and XORs both show.
struct RunCase {
    const char* name;
    Profile profile;
    uint8_t mode;
    int row, col;
    uint8_t ch, colour;
    uint32_t count;
};
const RunCase kRuns[] = {
    {"cga 04h one glyph", Profile::CgaOnly, 0x04, 2, 3, 'g', 2, 1},
    {"cga 04h past the row end", Profile::CgaOnly, 0x04, 0, 30, 'W', 1, 60},
    {"cga 04h XOR past the row end", Profile::CgaOnly, 0x04, 1, 5, '#', 0x83, 100},
    {"cga 04h a run past 64K", Profile::CgaOnly, 0x04, 0, 0, 'M', 3, 40000},
    {"cga 04h XOR run past 64K", Profile::CgaOnly, 0x04, 0, 0, 'M', 0x81, 40000},
    {"cga 04h XOR run just past 64K", Profile::CgaOnly, 0x04, 0, 3, 'Q', 0x82, 32800},
    {"cga 06h in colour 0", Profile::CgaOnly, 0x06, 0, 70, 'k', 0, 150},
    {"vga 05h from the last cell on", Profile::Vga, 0x05, 24, 39, 'e', 1, 3},
    {"ega 04h XOR", Profile::EgaColour, 0x04, 10, 10, '@', 0x82, 45},
    {"pcjr 08h", Profile::PcJr, 0x08, 3, 18, 'J', 0x0C, 5},
    {"pcjr 09h XOR", Profile::PcJr, 0x09, 24, 38, 'r', 0x8F, 90},
    {"pcjr 0Ah", Profile::PcJr, 0x0A, 1, 70, 'z', 2, 200},
    {"pcjr 09h a run past 64K", Profile::PcJr, 0x09, 0, 0, 'Y', 0x09, 17000},
    // Runs onto memory that answers again (BC00h) and past the adapter's.
    {"cga 04h a run into its 16K again", Profile::CgaOnly, 0x04, 0, 7, 'N', 2, 10000},
    {"cga 06h a run into its 16K again", Profile::CgaOnly, 0x06, 0, 0, 'b', 1, 255},
    {"pcjr 08h a run into its page again", Profile::PcJr, 0x08, 0, 0, '8', 0x0B, 9000},
    {"vga 05h a run past its window", Profile::Vga, 0x05, 0, 0, 'v', 3, 20000},
};

std::vector<uint8_t> noisyScreenAfter(const RunCase& c, bool oneByOne) {
    start(c.profile);
    setMode(c.mode);
    uint32_t seed = 12345;
    for (uint32_t off = 0; off < 0x8000; ++off) {
        seed = seed * 1103515245u + 12345u;
        pc::poke(0xB8000 + off, uint8_t(seed >> 16));
    }
    const uint32_t perRow = 0x140u / geometryOf(c.mode).charBytes;  // cells of 320 bytes
    if (!oneByOne) {
        at(c.row, c.col);
        glyphs(c.ch, c.colour, uint16_t(c.count));
    } else {
        for (uint32_t i = 0; i < c.count; ++i) {
            const uint32_t t = uint32_t(c.row) * perRow + uint32_t(c.col) + i;
            at(int(t / perRow), int(t % perRow));
            glyphs(c.ch, c.colour, 1);
        }
    }
    return std::vector<uint8_t>(pc::memory() + 0xB8000, pc::memory() + 0xC0000);
}

class Runs : public ::testing::TestWithParam<RunCase> {};

TEST_P(Runs, AsOneCharacterAtATime) {
    const RunCase& c = GetParam();
    const std::vector<uint8_t> bulk = noisyScreenAfter(c, false);
    const std::vector<uint8_t> single = noisyScreenAfter(c, true);
    size_t first = 0;
    while (first < bulk.size() && bulk[first] == single[first]) ++first;
    EXPECT_EQ(first, bulk.size()) << "first difference at B800:" << std::hex << first;
}
INSTANTIATE_TEST_SUITE_P(CgaGraphics, Runs, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return case_name::of(info.param.name, 60); });

// A run past the row's end: where a later character's line meets an
// earlier one's (character 40 of a row of 40 at the first cell's third
// line), the later one is what remains.
TEST(CgaGraphics, LaterCharacterWinsWhereLinesMeet) {
    start(Profile::CgaOnly);
    const uint8_t shape[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    for (uint32_t j = 0; j < 8; ++j) pc::poke(0x30000 + 8 + j, shape[j]);
    pc::setVector(0x1F, pc::Addr{0x3000, 0});
    setMode(0x06);
    glyphs(0x81, 1, 81);
    // Character k lies at offset k, its line j 80 bytes on per two lines.
    EXPECT_EQ(vid(80), 0x11);   // character 80's line 0 over character 0's line 2
    EXPECT_EQ(vid(160), 0x33);  // character 80's line 2 over character 0's line 4
    EXPECT_EQ(vid(240), 0x55);  // character 80's line 4 over character 0's line 6
    EXPECT_EQ(vid(81), 0x33);   // character 1's line 2: no character 81
}

// ------------------------------------------------------------------ scrolls

struct ScrollCase {
    const char* name;
    Profile profile;
    uint8_t mode;
    uint8_t lines, fill, top, left, bottom, right;
    bool up;
};
const ScrollCase kScrolls[] = {
    {"cga 04h whole screen up one", Profile::CgaOnly, 0x04, 1, 0x55, 0, 0, 24, 39, true},
    {"cga 06h window down two", Profile::CgaOnly, 0x06, 2, 0xFF, 2, 10, 5, 60, false},
    {"vga 05h 0 lines blanks the window", Profile::Vga, 0x05, 0, 0xAA, 3, 3, 9, 20, true},
    {"ega 04h more lines than the window", Profile::EgaColour, 0x04, 30, 0x0F, 1, 0, 4, 39, false},
    {"corners past the screen are clipped", Profile::CgaOnly, 0x04, 3, 0x00, 20, 30, 40, 200, true},
    {"pcjr 09h up three", Profile::PcJr, 0x09, 3, 0x12, 0, 5, 24, 30, true},
    {"pcjr 0Ah down all but one", Profile::PcJr, 0x0A, 24, 0x00, 0, 0, 24, 79, false},
    {"pcjr 08h up one", Profile::PcJr, 0x08, 1, 0x77, 5, 0, 10, 19, true},
};

class Scrolls : public ::testing::TestWithParam<ScrollCase> {};

// The window's scan lines move by 8 a line, each a row of bytes of the
// window's columns; the new lines are the fill byte; nothing else changes.
TEST_P(Scrolls, MoveScanLinesOfTheWindow) {
    const ScrollCase& c = GetParam();
    start(c.profile);
    setMode(c.mode);
    const Geometry g = geometryOf(c.mode);
    for (uint32_t off = 0; off < 0x8000; ++off) pc::poke(0xB8000 + off, uint8_t(off * 7 + (off >> 8)));
    std::vector<uint8_t> want(pc::memory() + 0xB8000, pc::memory() + 0xC0000);
    const std::vector<uint8_t> before = want;
    const uint32_t cols = pc::peekw(0x44A);
    const uint32_t r0 = std::min<uint32_t>(c.top, 24), r1 = std::min<uint32_t>(c.bottom, 24);
    const uint32_t c0 = std::min<uint32_t>(c.left, cols - 1), c1 = std::min<uint32_t>(c.right, cols - 1);
    const uint32_t height = r1 - r0 + 1;
    const uint32_t n = c.lines == 0 || c.lines > height ? height : c.lines;
    for (uint32_t row = r0; row <= r1; ++row) {
        const bool moved = c.up ? row + n <= r1 : row >= r0 + n;
        const uint32_t from = c.up ? row + n : row - n;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t b = c0 * g.charBytes; b < (c1 + 1) * g.charBytes; ++b)
                want[scanLine(g, row * 8 + y) + b] = moved ? before[scanLine(g, from * 8 + y) + b] : c.fill;
    }
    // The colour adapter's 16K, and the PCjr's page in its 16K modes, answer
    // again from BC00:0000.
    if (c.profile == Profile::CgaOnly || (c.profile == Profile::PcJr && c.mode == 0x08))
        std::memcpy(want.data() + 0x4000, want.data(), 0x4000);
    int10(uint16_t((c.up ? 0x0600 : 0x0700) | c.lines), uint16_t(c.fill << 8), uint16_t(c.top << 8 | c.left),
          uint16_t(c.bottom << 8 | c.right));
    const uint8_t* now = pc::memory() + 0xB8000;
    size_t first = 0;
    while (first < want.size() && want[first] == now[first]) ++first;
    EXPECT_EQ(first, want.size()) << "first difference at B800:" << std::hex << first;
}
INSTANTIATE_TEST_SUITE_P(CgaGraphics, Scrolls, ::testing::ValuesIn(kScrolls),
                         [](const auto& info) { return case_name::of(info.param.name, 60); });

// ---------------------------------------------------------------- teletype

// The teletype draws in BL, moves the cursor as in text, and at the bottom
// scrolls the screen up with the new line in the background colour.
TEST(CgaGraphics, TeletypeDrawsAndScrollsWithTheBackground) {
    start(Profile::CgaOnly);
    setMode(0x04);
    at(24, 38);
    int10(0x0E00 | 'T', 0x0001);
    int10(0x0E00 | 'u', 0x0002);
    EXPECT_EQ(pc::peekw(0x450), 0x1800);  // wrapped and scrolled: row 24, column 0
    at(23, 38);
    EXPECT_EQ(readChar(), 'T');
    EXPECT_EQ(readPixel(38 * 8 + 1, 23 * 8 + 1) | readPixel(38 * 8 + 2, 23 * 8 + 1) |
                  readPixel(38 * 8 + 3, 23 * 8 + 1),
              1);
    at(23, 39);
    EXPECT_EQ(readChar(), 'u');
    for (uint32_t y = 192; y < 200; ++y)
        for (uint32_t b = 0; b < 80; ++b) ASSERT_EQ(vid(scanLine(geometryOf(4), y) + b), 0) << y << " " << b;
    // Backspace and carriage return move the cursor only.
    at(5, 5);
    int10(0x0E08, 0x0003);
    EXPECT_EQ(pc::peekw(0x450), 0x0504);
    int10(0x0E0D, 0x0003);
    EXPECT_EQ(pc::peekw(0x450), 0x0500);
    EXPECT_EQ(readChar(), 0x00);
}

// DOS's console output ends in the teletype in colour 7 (3 in a 4-colour
// mode), and 13h writes a string's characters in BL.
TEST(CgaGraphics, ConsoleOutputAndStringsDrawGlyphs) {
    start(Profile::Vga);
    setMode(0x04);
    pc::Regs r;
    r.ax = 0x0200;
    r.dx = 'D';
    pc::softInt(0x21, r);
    at(0, 0);
    EXPECT_EQ(readChar(), 'D');
    uint8_t colours = 0;
    for (uint16_t x = 0; x < 8; ++x)
        for (uint16_t y = 0; y < 8; ++y) colours = uint8_t(colours | readPixel(x, y));
    EXPECT_EQ(colours, 3);
    pc::poke(0x30000, 'O');
    pc::poke(0x30001, 'k');
    int10(0x1301, 0x0002, 2, 0x0203, 0x3000, 0x0000);
    EXPECT_EQ(pc::peekw(0x450), 0x0205);
    at(2, 3);
    EXPECT_EQ(readChar(), 'O');
    at(2, 4);
    EXPECT_EQ(readChar(), 'k');
}

// ----------------------------------------------------------------- palette

// 0Bh on the colour adapter: the colour select image in 0040:0066 (BH 0: bits
// 0-4 from BL; any other BH: bit 5 from BL bit 0).
TEST(CgaGraphics, ColourSelectOnTheColourAdapter) {
    start(Profile::CgaOnly);
    setMode(0x04);
    EXPECT_EQ(pc::peek(0x466), 0x30);
    struct Step {
        uint16_t bx;
        uint8_t image;
    };
    const Step steps[] = {{0x001F, 0x3F}, {0x0100, 0x1F}, {0x0003, 0x03}, {0x01FF, 0x23}, {0x0514, 0x03}};
    for (const Step& s : steps) {
        int10(0x0B00, s.bx);
        EXPECT_EQ(pc::peek(0x466), s.image) << std::hex << s.bx;
    }
}

uint8_t paletteRegister(uint8_t i) { return pc::hi(int10(0x1007, i).bx); }

// On the VGA the same colours go to the attribute controller: the border
// (overscan) always, the background (register 0) and the palette (1-3) in a
// graphics mode.
TEST(CgaGraphics, ColourSelectThroughTheAttributeController) {
    start(Profile::Vga);
    setMode(0x04);
    int10(0x0B00, 0x0100);  // green, red, brown; bright (0066 bit 4)
    EXPECT_EQ(paletteRegister(1), 0x12);
    EXPECT_EQ(paletteRegister(2), 0x14);
    EXPECT_EQ(paletteRegister(3), 0x16);
    int10(0x0B00, 0x0009);  // light blue background and border, normal palette
    EXPECT_EQ(paletteRegister(0), 0x11);
    EXPECT_EQ(pc::hi(int10(0x1008).bx), 0x11);
    EXPECT_EQ(paletteRegister(1), 0x02);
    int10(0x0B00, 0x0101);  // cyan, magenta, white
    EXPECT_EQ(paletteRegister(1), 0x03);
    EXPECT_EQ(paletteRegister(3), 0x07);
    // Any BH but 0 selects the palette from BL bit 0.
    int10(0x0B00, 0x0200);
    EXPECT_EQ(paletteRegister(1), 0x02);
    // A text mode takes the border only.
    setMode(0x03);
    const uint8_t first = paletteRegister(0), second = paletteRegister(1);
    int10(0x0B00, 0x000E);
    int10(0x0B00, 0x0100);
    EXPECT_EQ(pc::hi(int10(0x1008).bx), 0x16);
    EXPECT_EQ(paletteRegister(0), first);
    EXPECT_EQ(paletteRegister(1), second);
}

// ----------------------------------------------------------------- picture

// The picture a shot draws: each pixel in the colour (0-15) the adapter
// shows for it after the palette calls.
struct PictureCase {
    const char* name;
    Profile profile;
    uint8_t mode;
    std::vector<uint16_t> paletteCalls;  // BX of 0Bh calls
    uint8_t pixelColour;                 // drawn at 3, 1
    int width;
    uint8_t shown, background;
};
const std::vector<PictureCase> kPictures = {
    {"cga 04h bright palette 1 as set", Profile::CgaOnly, 0x04, {}, 2, 320, 13, 0},
    {"cga 04h palette 0 on blue", Profile::CgaOnly, 0x04, {0x0100, 0x0001}, 3, 320, 6, 1},
    {"cga 04h palette 0 bright", Profile::CgaOnly, 0x04, {0x0100, 0x0011}, 1, 320, 10, 1},
    {"cga 05h cyan red white", Profile::CgaOnly, 0x05, {}, 2, 320, 12, 0},
    {"cga 06h foreground from the colour select", Profile::CgaOnly, 0x06, {0x000E}, 1, 640, 14, 0},
    {"vga 04h through the palette registers", Profile::Vga, 0x04, {0x0100}, 3, 320, 14, 0},
    {"ega 06h", Profile::EgaColour, 0x06, {}, 1, 640, 15, 0},
    {"pcjr 09h sixteen colours", Profile::PcJr, 0x09, {}, 9, 320, 9, 0},
    {"pcjr 08h", Profile::PcJr, 0x08, {}, 4, 160, 4, 0},
    {"pcjr 0Ah four colours", Profile::PcJr, 0x0A, {0x0100}, 2, 640, 12, 0},
};

class Pictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, PixelsInTheColoursShown) {
    const PictureCase& c = GetParam();
    start(c.profile);
    setMode(c.mode);
    for (uint16_t bx : c.paletteCalls) int10(0x0B00, bx);
    pixel(3, 1, c.pixelColour);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(pc::graphicsPicture(&px, &w, &h));
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, 200);
    EXPECT_EQ(int(px[size_t(w + 3)]), int(c.shown));
    EXPECT_EQ(int(px[size_t(w + 2)]), int(c.background));
    EXPECT_EQ(int(px[0]), int(c.background));
}
INSTANTIATE_TEST_SUITE_P(CgaGraphics, Pictures, ::testing::ValuesIn(kPictures),
                         [](const auto& info) { return case_name::of(info.param.name, 60); });

TEST(CgaGraphics, NoPictureInOtherModes) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    start(Profile::Vga);
    EXPECT_FALSE(pc::graphicsPicture(&px, &w, &h));  // text
    setMode(0x07);
    EXPECT_FALSE(pc::graphicsPicture(&px, &w, &h));  // monochrome text
    // (The VGA's own graphics modes have theirs: tests/pc/planar_test.cpp.)
}

// ---------------------------------------------------------------- captures

// A captured screen in a graphics mode names the mode instead of reading
// pixel bytes as cells.
TEST(CgaGraphics, CapturedScreenNamesTheGraphicsMode) {
    start(Profile::PcJr);
    setMode(0x0A);
    glyphs('A', 3, 80);
    const vantrel::Screen s = vantrel::captureScreen();
    const std::string first(s.chars.begin(), s.chars.begin() + s.cols);
    EXPECT_EQ(first.substr(0, 18), "graphics mode 0Ah ");
    for (size_t i = size_t(s.cols); i < s.chars.size(); ++i) ASSERT_EQ(s.chars[i], ' ') << i;
    EXPECT_TRUE(s.curHidden);
}

}  // namespace pc_cga_graphics_test
