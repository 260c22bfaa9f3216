// The EGA's and VGA's graphics modes 0Dh-12h (four planes behind the
// graphics controller and sequencer) and the VGA's mode 13h (chain 4): what
// a program reaches through A0000h, and what the video BIOS's characters,
// scrolls, pixels and palette leave in the planes, the data area and the
// registers.
#include "tests/support/int10.h"
#include "pc/pc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pc_planar_test {

using biostest::gc;
using biostest::int10;
using biostest::seq;

void start(pc::Profile p = pc::Profile::Vga) {
    pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
    pc::boot(p);
}
uint8_t gcIn(uint8_t i) {
    pc::out(0x3CE, i);
    return pc::in(0x3CF);
}
// Plane p's byte at offset `off` as a program reads it: read map p, read
// mode 0 (the EGA's registers are write-only: left as the mode set loads
// them, map 0 and mode 0).
uint8_t planeByte(int p, uint16_t off) {
    gc(4, uint8_t(p));
    gc(5, 0x00);
    const uint8_t v = pc::peek(0xA000, off);
    gc(4, 0x00);
    return v;
}
std::vector<uint8_t> planes(uint16_t off) {
    return {planeByte(0, off), planeByte(1, off), planeByte(2, off), planeByte(3, off)};
}
uint8_t readPixel(uint16_t x, uint16_t y, uint8_t page = 0) {
    return pc::lo(int10(0x0D00, uint16_t(page << 8), x, y).ax);
}
// The raw view of the window (memory()) holds what a read there gives.
bool viewAgrees() {
    const uint8_t* m = pc::memory();
    for (uint32_t off = 0; off < 0x10000; ++off)
        if (m[0xA0000 + off] != pc::peek(0xA000, uint16_t(off))) return false;
    return true;
}
std::vector<uint8_t> romGlyph(uint8_t ch, int height) {
    const uint16_t off = height == 16 ? 0x3000 : height == 14 ? 0x1000 : 0x2000;
    std::vector<uint8_t> v;
    for (int l = 0; l < height; ++l) v.push_back(pc::peek(0xC000, uint16_t(off + ch * height + l)));
    return v;
}

// ------------------------------------------------ the planes through A0000h

// Each write reaches the planes the map mask enables through the write mode,
// set/reset, logic and bit mask; reads load the latches. The offsets cover
// the even and odd bytes below 32K (the text window's planes 0 and 1 keep
// only their even bytes), the upper half and the last byte.
TEST(PlanarMemory, WritesReachThePlanesThroughTheGraphicsController) {
    struct Case {
        const char* name;
        void (*program)(uint16_t off);
        std::vector<uint8_t> expect;  // planes 0-3 at the offset
    };
    const Case cases[] = {
        {"map mask 0101b, write mode 0",
         [](uint16_t off) {
             seq(2, 0x05);
             pc::poke(0xA000, off, 0x3C);
         },
         {0x3C, 0x00, 0x3C, 0x00}},
        {"set/reset colour 0Ah for every plane",
         [](uint16_t off) {
             gc(0, 0x0A);
             gc(1, 0x0F);
             pc::poke(0xA000, off, 0x00);
         },
         {0x00, 0xFF, 0x00, 0xFF}},
        {"bit mask keeps the latched bits",
         [](uint16_t off) {
             pc::poke(0xA000, off, 0xF0);
             (void)pc::peek(0xA000, off);
             gc(8, 0x0F);
             pc::poke(0xA000, off, 0x0F);
         },
         {0xFF, 0xFF, 0xFF, 0xFF}},
        {"write mode 2: the colour under the bit mask",
         [](uint16_t off) {
             gc(5, 0x02);
             gc(8, 0x81);
             (void)pc::peek(0xA000, off);
             pc::poke(0xA000, off, 0x06);
         },
         {0x00, 0x81, 0x81, 0x00}},
        {"XOR with the latches, rotated",
         [](uint16_t off) {
             pc::poke(0xA000, off, 0x0F);
             (void)pc::peek(0xA000, off);
             gc(3, 0x18 | 4);
             pc::poke(0xA000, off, 0xFF);
         },
         {0xF0, 0xF0, 0xF0, 0xF0}},
        {"write mode 1: a copy of the latches from another offset",
         [](uint16_t off) {
             seq(2, 0x09);
             pc::poke(0xA000, uint16_t(off ^ 0x4000), 0x5A);
             seq(2, 0x0F);
             (void)pc::peek(0xA000, uint16_t(off ^ 0x4000));
             gc(5, 0x01);
             pc::poke(0xA000, off, 0x00);
         },
         {0x5A, 0x00, 0x00, 0x5A}},
    };
    for (const uint16_t off : {0x0000, 0x0001, 0x1235, 0x8001, 0xFFFF}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(off));
            start();
            int10(0x0012);
            c.program(off);
            gc(0, 0x00);
            gc(1, 0x00);
            gc(3, 0x00);
            gc(5, 0x00);
            gc(8, 0xFF);
            seq(2, 0x0F);
            EXPECT_EQ(planes(off), c.expect);
            // The neighbours are untouched.
            EXPECT_EQ(planes(uint16_t(off ^ 1)), std::vector<uint8_t>(4, 0));
        }
    }
}

TEST(PlanarMemory, ReadModeOneComparesEveryPlaneTheDontCareIncludes) {
    start();
    int10(0x0010);
    for (uint16_t x = 0; x < 8; ++x) int10(0x0C00, 0, x, 0);  // colour 0
    int10(0x0C05, 0, 1, 0);
    int10(0x0C0D, 0, 2, 0);
    int10(0x0C07, 0, 3, 0);
    gc(5, 0x08);
    gc(2, 0x05);
    gc(7, 0x0F);
    EXPECT_EQ(pc::peek(0xA000, 0), 0x40);  // only pixel 1 is colour 5
    gc(7, 0x07);
    EXPECT_EQ(pc::peek(0xA000, 0), 0x60);  // 5 and 0Dh agree in planes 0-2
    gc(7, 0x00);
    EXPECT_EQ(pc::peek(0xA000, 0), 0xFF);
}

// Chain 4: the window reads as a byte a pixel; the bytes lie in plane
// (address & 3) at offset (address & ~3), where a program that turns chain 4
// off finds them.
TEST(PlanarMemory, ModeThirteenChainsTheFourPlanes) {
    start();
    int10(0x0013);
    const uint16_t offs[] = {0x0000, 0x0001, 0x0002, 0x0003, 0x7FFD, 0xF9FF, 0xFFFF};
    for (const uint16_t off : offs) pc::poke(0xA000, off, uint8_t(off * 7 + 1));
    for (const uint16_t off : offs) {
        SCOPED_TRACE(off);
        EXPECT_EQ(pc::peek(0xA000, off), uint8_t(off * 7 + 1));
        EXPECT_EQ(pc::memory()[0xA0000 + off], uint8_t(off * 7 + 1));
    }
    // The map mask still applies to the plane the address picks.
    seq(2, 0x0E);
    pc::poke(0xA000, 0x0004, 0x77);
    pc::poke(0xA000, 0x0005, 0x66);
    EXPECT_EQ(pc::peek(0xA000, 0x0004), 0x00);
    EXPECT_EQ(pc::peek(0xA000, 0x0005), 0x66);
    seq(2, 0x0F);
    seq(4, 0x06);  // unchained
    for (const uint16_t off : offs) EXPECT_EQ(planeByte(off & 3, uint16_t(off & ~3)), uint8_t(off * 7 + 1));
    EXPECT_EQ(planeByte(1, 0x0001), 0x00);
    // The raw view follows the new mapping.
    gc(4, 0x01);
    EXPECT_EQ(pc::memory()[0xA0000], uint8_t(1 * 7 + 1));
}

// A graphics mode set clears all four planes (font included); the text mode
// set after it loads its font again.
TEST(PlanarMemory, ModeSetClearsThePlanesAndTextGetsItsFontBack) {
    start();
    int10(0x0012);
    for (uint16_t off : {0x0000, 0x0001, 0x9000, 0xFFFF}) pc::poke(0xA000, off, 0xA5);
    int10(0x0012);
    for (uint16_t off : {0x0000, 0x0001, 0x9000, 0xFFFF})
        EXPECT_EQ(planes(off), std::vector<uint8_t>(4, 0)) << off;
    int10(0x0003);
    uint8_t rows[32];
    ASSERT_TRUE(pc::characterGlyph('A', 0x07, rows));
    EXPECT_EQ(std::vector<uint8_t>(rows, rows + 16), romGlyph('A', 16));
    // Kept memory (AL bit 7) keeps the pixels; a boot clears them.
    int10(0x0012);
    int10(0x0C0F, 0, 9, 300);
    int10(0x0092);
    EXPECT_EQ(readPixel(9, 300), 0x0F);
    start();
    int10(0x0092);
    EXPECT_EQ(readPixel(9, 300), 0x00);
    EXPECT_EQ(planes(9 / 8 + 300 * 80), std::vector<uint8_t>(4, 0));
}

// ------------------------------------------------------ pixels (0Ch, 0Dh)

TEST(PlanarPixels, LandWhereTheBiosAddressesThemAndReadBack) {
    struct Case {
        pc::Profile profile;
        uint8_t mode, page;
        uint16_t x, y;
        uint8_t colour;
        uint16_t off;  // the plane offset (mode 13h: the window offset)
        uint8_t bit;
    };
    const Case cases[] = {
        {pc::Profile::Vga, 0x0D, 0, 0, 0, 0x0F, 0x0000, 0x80},
        {pc::Profile::Vga, 0x0D, 0, 319, 199, 0x09, 7999, 0x01},
        {pc::Profile::Vga, 0x0D, 3, 10, 1, 0x06, 3 * 0x2000 + 40 + 1, 0x20},
        {pc::Profile::EgaColour, 0x0E, 1, 639, 199, 0x0C, 0x4000 + 15999, 0x01},
        {pc::Profile::EgaColour, 0x10, 1, 1, 349, 0x05, 0x8000 + 349 * 80, 0x40},
        {pc::Profile::EgaMono, 0x0F, 0, 8, 1, 0x05, 81, 0x80},
        {pc::Profile::Vga, 0x11, 0, 639, 479, 0x01, 38399, 0x01},
        {pc::Profile::Vga, 0x12, 0, 320, 240, 0x0A, 240 * 80 + 40, 0x80},
        // Nothing is clipped: x = 640 is the next line's first pixel.
        {pc::Profile::Vga, 0x12, 0, 640, 0, 0x03, 80, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        start(c.profile);
        int10(c.mode);
        int10(uint16_t(0x0C00 | c.colour), uint16_t(c.page << 8), c.x, c.y);
        EXPECT_EQ(readPixel(c.x, c.y, c.page), c.colour);
        std::vector<uint8_t> expect(4);
        for (int p = 0; p < 4; ++p) expect[p] = (c.colour >> p) & 1 ? c.bit : 0;
        EXPECT_EQ(planes(c.off), expect);
        // The neighbouring pixel and the other pages stay 0.
        EXPECT_EQ(readPixel(uint16_t(c.x ^ 1), c.y, c.page), 0);
        EXPECT_EQ(readPixel(c.x, c.y, uint8_t(c.page ^ 1)), 0);
        // XOR (bit 7) twice leaves it as it was.
        int10(uint16_t(0x0C80 | 0x0F), uint16_t(c.page << 8), c.x, c.y);
        EXPECT_EQ(readPixel(c.x, c.y, c.page), uint8_t(c.colour ^ 0x0F));
        int10(uint16_t(0x0C80 | 0x0F), uint16_t(c.page << 8), c.x, c.y);
        EXPECT_EQ(readPixel(c.x, c.y, c.page), c.colour);
        EXPECT_TRUE(viewAgrees());
    }
}

TEST(PlanarPixels, ModeThirteenIsAByteAPixelWithoutXor) {
    start();
    int10(0x0013);
    int10(0x0C85, 0, 319, 199);
    EXPECT_EQ(pc::peek(0xA000, 199 * 320 + 319), 0x85);
    EXPECT_EQ(readPixel(319, 199), 0x85);
    int10(0x0C85, 0, 319, 199);
    EXPECT_EQ(readPixel(319, 199), 0x85);
    // The page is not used; a row past the screen wraps in the segment.
    int10(0x0C22, 0x0300, 5, 0);
    EXPECT_EQ(pc::peek(0xA000, 5), 0x22);
    int10(0x0C33, 0, 0, 205);
    EXPECT_EQ(pc::peek(0xA000, uint16_t(205 * 320)), 0x33);
}

// Mode 13h's mode set loads the VGA's 256-colour table: the colour
// adapter's sixteen, sixteen greys, nine rings of 24 hues, black; grey-scale
// summing makes each its luminance.
TEST(PlanarPixels, ModeThirteenLoadsTheTwoHundredFiftySixColours) {
    const auto dac = [](uint8_t i) {
        const pc::Regs r = int10(0x1015, i);
        return std::vector<uint8_t>{pc::hi(r.dx), pc::hi(r.cx), pc::lo(r.cx)};
    };
    start();
    int10(0x0013);
    using V = std::vector<uint8_t>;
    EXPECT_EQ(dac(0x06), (V{0x2A, 0x15, 0x00}));
    EXPECT_EQ(dac(0x10), (V{0x00, 0x00, 0x00}));
    EXPECT_EQ(dac(0x17), (V{0x18, 0x18, 0x18}));
    EXPECT_EQ(dac(0x20), (V{0x00, 0x00, 0x3F}));  // first ring: blue,
    EXPECT_EQ(dac(0x24), (V{0x3F, 0x00, 0x3F}));  // magenta,
    EXPECT_EQ(dac(0x28), (V{0x3F, 0x00, 0x00}));  // red,
    EXPECT_EQ(dac(0x2C), (V{0x3F, 0x3F, 0x00}));  // yellow,
    EXPECT_EQ(dac(0x30), (V{0x00, 0x3F, 0x00}));  // green,
    EXPECT_EQ(dac(0x34), (V{0x00, 0x3F, 0x3F}));  // cyan
    EXPECT_EQ(dac(0x38), (V{0x1F, 0x1F, 0x3F}));  // the moderate ring
    EXPECT_EQ(dac(0xF7), (V{0x0B, 0x0C, 0x10}));  // the last ring's last
    EXPECT_EQ(dac(0xF8), (V{0x00, 0x00, 0x00}));
    int10(0x0003);
    EXPECT_EQ(dac(0x20), (V{0x15, 0x00, 0x00}));  // text: the 64 colours of rgbRGB
    EXPECT_EQ(dac(0x40), (V{0x00, 0x00, 0x00}));
    int10(0x1200, 0x0033);  // grey-scale summing on
    int10(0x0013);
    EXPECT_EQ(dac(0x20), (V{0x07, 0x07, 0x07}));
}

// A pixel write goes through the map mask the program left, and leaves the
// graphics controller in its default state but set/reset.
TEST(PlanarPixels, WriteUsesTheMapMaskAndLeavesTheControllerSet) {
    start();
    int10(0x0012);
    seq(2, 0x03);
    gc(5, 0x02);
    gc(3, 0x10);
    gc(8, 0x01);
    int10(0x0C0F, 0, 0, 0);
    EXPECT_EQ(planes(0), (std::vector<uint8_t>{0x80, 0x80, 0x00, 0x00}));
    EXPECT_EQ(gcIn(0), 0x0F);
    EXPECT_EQ(gcIn(1), 0x00);
    EXPECT_EQ(gcIn(3), 0x00);
    EXPECT_EQ(gcIn(5) & 0x03, 0x00);
    EXPECT_EQ(gcIn(8), 0xFF);
    gc(4, 0x02);
    readPixel(0, 0);
    EXPECT_EQ(gcIn(4), 0x00);
}

// ------------------------------------------------- characters (09h, 0Ah)

TEST(PlanarCharacters, GlyphInTheColourOverBackgroundZero) {
    struct Case {
        pc::Profile profile;
        uint8_t mode;
        int height, cols;
        uint16_t pageSize;
    };
    const Case cases[] = {
        {pc::Profile::Vga, 0x0D, 8, 40, 0x2000},
        {pc::Profile::EgaColour, 0x0E, 8, 80, 0x4000},
        {pc::Profile::EgaColour, 0x10, 14, 80, 0x8000},
        {pc::Profile::Vga, 0x12, 16, 80, 0xA000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        start(c.profile);
        int10(c.mode);
        const uint8_t page = c.mode == 0x12 ? 0 : 1;
        // Everything set first: the cell's background becomes 0.
        for (uint16_t x = 0; x < 8 * 4; ++x) int10(0x0C0F, uint16_t(page << 8), uint16_t(16 + x), 0);
        int10(0x0200, uint16_t(page << 8), 0, 0x0002);
        int10(0x0941, uint16_t(page << 8 | 0x0C), 2);
        const std::vector<uint8_t> a = romGlyph('A', c.height);
        for (int l = 0; l < c.height; ++l) {
            for (int k = 0; k < 2; ++k) {
                const uint16_t off = uint16_t(page * c.pageSize + l * c.cols + 2 + k);
                EXPECT_EQ(planes(off), (std::vector<uint8_t>{0, 0, a[l], a[l]})) << l;
            }
        }
        // The third cell is untouched, the cursor stays.
        EXPECT_EQ(readPixel(32, 0, page), 0x0F);
        EXPECT_EQ(int10(0x0300, uint16_t(page << 8)).dx, 0x0002);
        EXPECT_EQ(int10(0x0800, uint16_t(page << 8)).ax, 'A');
        // 0Ah draws in the colour BL as 09h does; BL bit 7 XORs.
        int10(0x0A42, uint16_t(page << 8 | 0x01), 1);
        const std::vector<uint8_t> b = romGlyph('B', c.height);
        EXPECT_EQ(planes(uint16_t(page * c.pageSize + 2)), (std::vector<uint8_t>{b[0], 0, 0, 0}));
        int10(0x0941, uint16_t(page << 8 | 0x81), 1);
        int10(0x0941, uint16_t(page << 8 | 0x81), 1);
        EXPECT_EQ(int10(0x0800, uint16_t(page << 8)).ax, 'B');
        EXPECT_TRUE(viewAgrees());
        // A blank cell reads as 00h (the first glyph that matches).
        int10(0x0200, uint16_t(page << 8), 0, 0x0105);
        EXPECT_EQ(int10(0x0800, uint16_t(page << 8)).ax, 0x0000);
    }
}

TEST(PlanarCharacters, ModeThirteenPixelsOfTheColourAndZero) {
    start();
    int10(0x0013);
    int10(0x0200, 0, 0, 0x1827);  // row 24, column 39: the last cell
    int10(0x09DB, 0x00C4, 1);     // a full block in colour C4h
    for (int l = 0; l < 8; ++l)
        for (int b = 0; b < 8; ++b) EXPECT_EQ(pc::peek(0xA000, uint16_t((192 + l) * 320 + 312 + b)), 0xC4);
    int10(0x0941, 0x0087, 1);
    const std::vector<uint8_t> a = romGlyph('A', 8);
    for (int l = 0; l < 8; ++l)
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(pc::peek(0xA000, uint16_t((192 + l) * 320 + 312 + b)),
                      (a[l] << b) & 0x80 ? 0x87 : 0x00);
    EXPECT_EQ(int10(0x0800).ax, 'A');
}

// Many copies from a cell run on through memory as the BIOS's byte offsets
// do (the next cell, past the row end into the cell row's next scan line,
// round the segment's end): the quick runs must leave what the copies one
// by one leave. Copy i is made at page 1 with a page length of the run's
// start + i (mode 13h, which has no pages: at column 3 + i).
std::vector<uint8_t> allPlanes() {
    std::vector<uint8_t> v;
    gc(5, 0x00);
    for (int p = 0; p < 4; ++p) {
        gc(4, uint8_t(p));
        for (uint32_t off = 0; off < 0x10000; ++off) v.push_back(pc::peek(0xA000, uint16_t(off)));
    }
    gc(4, 0x00);
    return v;
}
TEST(PlanarCharacters, ManyCopiesLeaveWhatOneByOneLeaves) {
    struct Case {
        uint8_t mode;
        uint16_t count;
        uint8_t colour;
    };
    const Case cases[] = {
        {0x0E, 3, 0x0B},      {0x0E, 700, 0x0B}, {0x0E, 0xFFFF, 0x0B}, {0x12, 81, 0x8B},
        {0x12, 0xFFF0, 0x06}, {0x13, 3, 0x4B},   {0x13, 200, 0x4B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " x" + std::to_string(c.count));
        std::vector<uint8_t> after[2];
        for (int oneByOne = 0; oneByOne < 2; ++oneByOne) {
            start();
            int10(c.mode);
            // Something under the XOR.
            for (uint16_t x = 0; x < 640; x += 3) int10(0x0C05, 0, x, 20);
            const uint16_t cursor = 0x0103;
            if (!oneByOne) {
                int10(0x0200, 0, 0, cursor);
                int10(uint16_t(0x0957), c.colour, c.count);
            } else if (c.mode == 0x13) {
                for (uint32_t i = 0; i < c.count; ++i) {
                    int10(0x0200, 0, 0, uint16_t(cursor + i));
                    int10(uint16_t(0x0957), c.colour, 1);
                }
            } else {
                const uint32_t start = 1u * pc::peekw(0x40, 0x85) * 80 + 3;
                int10(0x0200, 0x0100, 0, 0);
                for (uint32_t i = 0; i < c.count; ++i) {
                    pc::pokew(0x40, 0x4C, uint16_t(start + i));
                    int10(uint16_t(0x0957), uint16_t(0x0100 | c.colour), 1);
                }
            }
            after[oneByOne] = allPlanes();
        }
        EXPECT_TRUE(after[0] == after[1]);
    }
}

// A run of characters lies in the planes as the characters drawn one after
// another, scan line by scan line, byte by byte leave it: below, above and
// across 32K (where planes 0 and 1 keep their bytes apart), round the
// segment's end, over the page ends, in lines that overlap (more characters
// than a row has), with XOR over a pattern, with the window reading another
// plane than 0; and the window's raw view agrees with it.
TEST(PlanarCharacters, RunsLeaveWhatTheBytesOneByOneLeave) {
    struct Case {
        uint8_t mode;
        uint8_t page;
        uint16_t cursor;  // row, column
        uint16_t count;
        uint8_t colour;
        uint8_t readMap;
    };
    const Case cases[] = {
        {0x0D, 0, 0x0000, 5, 0x0B, 0},   {0x0D, 3, 0x0100, 100, 0x8D, 1}, {0x0D, 3, 0x1927, 2, 0x05, 2},
        {0x0D, 7, 0x1820, 20, 0x8F, 3},  {0x0E, 1, 0x1800, 80, 0x8A, 0},  {0x0E, 1, 0x1950, 1, 0x03, 1},
        {0x0E, 3, 0x1810, 200, 0x0C, 0}, {0x10, 0, 0x1C00, 80, 0x09, 0},  {0x10, 0, 0x1D00, 3, 0x8E, 1},
        {0x10, 0, 0x1D4F, 2, 0x07, 3},   {0x10, 0, 0x1E00, 4, 0x0F, 0},   {0x10, 1, 0x1800, 7, 0x81, 0},
        {0x10, 1, 0x1900, 2, 0x06, 2},   {0x12, 0, 0x1900, 33, 0x86, 0},  {0x12, 0, 0x1950, 9, 0x0A, 1},
        {0x12, 0, 0x3300, 2, 0x0D, 0},   {0x12, 0, 0x3340, 31, 0x8C, 2},  {0x12, 0, 0x3300, 3, 0x80, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " page " + std::to_string(c.page) + " cursor " +
                     std::to_string(c.cursor) + " x" + std::to_string(c.count) + " colour " +
                     std::to_string(c.colour));
        start();
        int10(c.mode);
        // A pattern in every plane under the characters.
        for (int p = 0; p < 4; ++p) {
            seq(2, uint8_t(1 << p));
            for (uint32_t off = 0; off < 0x10000; ++off)
                pc::poke(0xA000, uint16_t(off), uint8_t(off * 7 + p * 61));
        }
        seq(2, 0x0F);
        std::vector<uint8_t> expect = allPlanes();
        const uint32_t cols = pc::peekw(0x40, 0x4A), height = pc::peekw(0x40, 0x85);
        const uint32_t base =
            c.page * pc::peekw(0x40, 0x4C) + (c.cursor >> 8) * height * cols + (c.cursor & 0xFF);
        const std::vector<uint8_t> glyph = romGlyph('W', int(height));
        for (uint32_t i = 0; i < c.count; ++i)
            for (uint32_t l = 0; l < height; ++l)
                for (int p = 0; p < 4; ++p) {
                    uint8_t& b = expect[p * 0x10000 + ((base + i + l * cols) & 0xFFFF)];
                    const uint8_t g = (c.colour >> p) & 1 ? glyph[l] : 0;
                    b = c.colour & 0x80 ? uint8_t(b ^ g) : g;
                }
        gc(4, c.readMap);
        int10(0x0200, uint16_t(c.page << 8), 0, c.cursor);
        int10(0x0957, uint16_t(c.page << 8 | c.colour), c.count);
        // The view first: allPlanes reads through other read maps.
        const uint8_t* m = pc::memory();
        bool viewAgrees = true;
        for (uint32_t off = 0; off < 0x10000; ++off)
            viewAgrees = viewAgrees && m[0xA0000 + off] == pc::peek(0xA000, uint16_t(off));
        EXPECT_TRUE(viewAgrees);
        EXPECT_EQ(gcIn(4), c.readMap);
        EXPECT_EQ(gcIn(8), 0xFF);
        EXPECT_EQ(gcIn(5) & 3, 0);
        EXPECT_TRUE(allPlanes() == expect);
    }
}

// Mode 13h: a run of more copies than fit in 64K leaves what storing each
// character's pixels in turn leaves (each 8 bytes on from the last, round
// the segment), worked out here byte by byte.
TEST(PlanarCharacters, LongRunsInMode13hLeaveWhatEachInTurnLeaves) {
    for (const uint32_t count : {8191u, 8192u, 8193u, 20000u, 0xFFFFu}) {
        SCOPED_TRACE(count);
        start();
        int10(0x0013);
        for (uint16_t x = 0; x < 320; x += 3) int10(0x0C05, 0, x, 20);
        std::vector<uint8_t> want(0x10000);
        for (uint32_t off = 0; off < 0x10000; ++off) want[off] = pc::peek(0xA000, uint16_t(off));
        const uint16_t fontSeg = pc::peekw(0, 0x43 * 4 + 2), fontOff = pc::peekw(0, 0x43 * 4);
        const uint32_t h = pc::peekw(0x40, 0x85);
        const uint8_t colour = 0x4B, ch = 'W';
        const uint32_t base = 2 * h * 320 + 5 * 8;  // row 2, column 5
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t l = 0; l < h; ++l) {
                const uint8_t g = pc::peek(fontSeg, uint16_t(fontOff + ch * h + l));
                for (uint32_t b = 0; b < 8; ++b)
                    want[(base + 8 * i + l * 320 + b) & 0xFFFF] = (g << b) & 0x80 ? colour : 0;
            }
        int10(0x0200, 0, 0, 0x0205);
        int10(uint16_t(0x0900 | ch), colour, uint16_t(count));
        uint32_t differ = 0;
        for (uint32_t off = 0; off < 0x10000; ++off) differ += pc::peek(0xA000, uint16_t(off)) != want[off];
        EXPECT_EQ(differ, 0u);
    }
}

// ------------------------------------------------- scrolls (06h, 07h)

TEST(PlanarScroll, MovesCharacterRowsAndFillsWithTheColour) {
    for (const uint8_t mode : {0x0D, 0x10, 0x12, 0x13}) {
        SCOPED_TRACE(mode);
        start(mode == 0x10 ? pc::Profile::EgaColour : pc::Profile::Vga);
        int10(mode);
        const int rows = pc::peek(0x40, 0x84) + 1, cols = pc::peekw(0x40, 0x4A);
        const int h = pc::peekw(0x40, 0x85);
        for (int r = 0; r < 3; ++r) {
            int10(0x0200, 0, 0, uint16_t(r << 8 | 1));
            int10(uint16_t(0x0900 | ('X' + r)), 0x0005, 1);
        }
        // Up one line within columns 1-2 of rows 0-2, new line in colour 3.
        int10(0x0601, 0x0300, 0x0001, 0x0202);
        const auto charAt = [](int r, int c) {
            int10(0x0200, 0, 0, uint16_t(r << 8 | c));
            return uint8_t(int10(0x0800).ax);
        };
        EXPECT_EQ(charAt(0, 1), 'Y');
        EXPECT_EQ(charAt(1, 1), 'Z');
        const uint16_t px = uint16_t(8 * 1), py = uint16_t(2 * h);
        EXPECT_EQ(readPixel(px, py), 3);
        EXPECT_EQ(readPixel(uint16_t(8 * 3 - 1), uint16_t(3 * h - 1)), 3);
        EXPECT_EQ(readPixel(uint16_t(8 * 3), uint16_t(2 * h)), 0);  // column 3 outside
        EXPECT_EQ(readPixel(7, uint16_t(2 * h)), 0);                // column 0 outside
        // Down two over the whole screen: row 2 gets row 0's 'Y'.
        int10(0x0702, 0x0100, 0x0000, uint16_t((rows - 1) << 8 | (cols - 1)));
        EXPECT_EQ(charAt(2, 1), 'Y');
        EXPECT_EQ(readPixel(0, 0), 1);
        EXPECT_EQ(readPixel(uint16_t(8 * cols - 1), uint16_t(2 * h - 1)), 1);
        EXPECT_TRUE(viewAgrees());
        // AL = 0 blanks the window in BH.
        int10(0x0600, 0x0200, 0x0000, uint16_t((rows - 1) << 8 | (cols - 1)));
        EXPECT_EQ(readPixel(uint16_t(8 * cols - 1), uint16_t(rows * h - 1)), 2);
        // Seen through another read map, the view follows.
        gc(4, 0x01);
        EXPECT_TRUE(viewAgrees());
        gc(4, 0x00);
    }
}

// ---------------------------------------------------------- teletype (0Eh)

TEST(PlanarTeletype, DrawsInBlAndScrollsInTheBackground) {
    start();
    int10(0x0012);
    int10(0x0200, 0, 0, 0x1D4F);  // the last cell of 30 rows
    int10(0x0E51, 0x0009);        // 'Q' in colour 9, then a line feed scrolls
    EXPECT_EQ(int10(0x0300).dx, 0x1D00);
    int10(0x0200, 0, 0, 0x1C4F);
    EXPECT_EQ(int10(0x0800).ax, 'Q');
    const std::vector<uint8_t> q = romGlyph('Q', 16);
    int l = 0;
    while (l < 16 && q[l] == 0) ++l;
    int b = 0;
    while (!((q[l] << b) & 0x80)) ++b;
    EXPECT_EQ(readPixel(uint16_t(79 * 8 + b), uint16_t(28 * 16 + l)), 9);
    // The new bottom row is background 0.
    for (uint16_t x = 0; x < 640; x += 37) EXPECT_EQ(readPixel(x, 479), 0);
}

// -------------------------------------------------------- palette (0Bh)

TEST(PlanarPalette, BackgroundAndPaletteThroughTheAttributeController) {
    start();
    int10(0x000D);
    int10(0x0B00, 0x0009);  // background light blue
    EXPECT_EQ(pc::hi(int10(0x1007, 0x0000).bx), 0x11);
    EXPECT_EQ(pc::hi(int10(0x1008).bx), 0x11);
    EXPECT_EQ(pc::peek(0x40, 0x66) & 0x1F, 0x09);
    int10(0x0B00, 0x0101);  // palette 1: cyan, magenta, white (low intensity)
    EXPECT_EQ(pc::peek(0x40, 0x66) & 0x20, 0x20);
    EXPECT_EQ(pc::hi(int10(0x1007, 0x0001).bx), 0x03);
    EXPECT_EQ(pc::hi(int10(0x1007, 0x0003).bx), 0x07);
    int10(0x0B00, 0x0010);  // an intense background: the intense palette
    EXPECT_EQ(pc::hi(int10(0x1007, 0x0001).bx), 0x13);
    int10(0x0B00, 0x0200);  // any BH but 0 selects the palette (BL bit 0: palette 0)
    EXPECT_EQ(pc::hi(int10(0x1007, 0x0001).bx), 0x12);
}

// -------------------------------------------------------- what shows

TEST(PlanarView, PagesAndTheVideoViewOfTheGraphicsModes) {
    struct Case {
        pc::Profile profile;
        uint8_t mode;
        int pages;
    };
    const Case cases[] = {
        {pc::Profile::Vga, 0x0D, 8},     {pc::Profile::EgaColour, 0x0E, 4}, {pc::Profile::EgaColour, 0x10, 2},
        {pc::Profile::EgaMono, 0x0F, 2}, {pc::Profile::Vga, 0x12, 1},       {pc::Profile::Vga, 0x13, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        start(c.profile);
        int10(c.mode);
        int10(uint16_t(0x0500 | (c.pages - 1)));
        EXPECT_EQ(pc::videoView().page, c.pages - 1);
        int10(uint16_t(0x0500 | c.pages));
        EXPECT_EQ(pc::videoView().page, c.pages - 1);
        EXPECT_FALSE(pc::videoView().text);
    }
}

// The picture of the page shown, each pixel as the nearest of the sixteen
// colours of the colour adapter.
TEST(PlanarView, PictureOfThePageShown) {
    struct Case {
        pc::Profile profile;
        uint8_t mode, page;
        int width, height;
        uint8_t colour, shows;
    };
    const Case cases[] = {
        {pc::Profile::Vga, 0x12, 0, 640, 480, 0x0C, 12},
        {pc::Profile::Vga, 0x0D, 2, 320, 200, 0x06, 6},
        {pc::Profile::EgaColour, 0x10, 1, 640, 350, 0x09, 9},
        {pc::Profile::EgaMono, 0x0F, 0, 640, 350, 0x05, 15},
        {pc::Profile::Vga, 0x13, 0, 320, 200, 0x0C, 12},
        {pc::Profile::Vga, 0x13, 0, 320, 200, 0x37, 9},  // the first ring's blue-violet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        start(c.profile);
        int10(c.mode);
        int10(uint16_t(0x0500 | c.page));
        int10(uint16_t(0x0C00 | c.colour), uint16_t(c.page << 8), 10, 20);
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(pc::graphicsPicture(&px, &w, &h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        ASSERT_EQ(px.size(), size_t(w) * size_t(h));
        EXPECT_EQ(px[20 * size_t(w) + 10], c.shows);
        EXPECT_EQ(px[20 * size_t(w) + 11], 0);
        // A pixel of a page not shown is not in the picture.
        if (c.mode != 0x13 && c.mode != 0x12) {
            int10(uint16_t(0x0C00 | c.colour), uint16_t((c.page ^ 1) << 8), 30, 20);
            ASSERT_TRUE(pc::graphicsPicture(&px, &w, &h));
            EXPECT_EQ(px[20 * size_t(w) + 30], 0);
        }
    }
    int10(0x0003);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_FALSE(pc::graphicsPicture(&px, &w, &h));
}

}  // namespace pc_planar_test
