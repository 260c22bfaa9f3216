// The EGA's and VGA's character generator: fonts in display plane 2, loaded
// by a mode set and int 10h 11h, chosen by the character map select, and
// reached by a program itself through A0000h with the sequencer and graphics
// controller set for plane 2.
#include "tests/support/int10.h"
#include "pc/pc.h"
#include "vantrel/vantrel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pc_chargen_test {

using biostest::gc;
using biostest::int10;
using biostest::seq;

std::vector<uint8_t> shown(uint8_t code, uint8_t attr, int height) {
    uint8_t rows[32];
    if (!pc::characterGlyph(code, attr, rows)) return {};
    return std::vector<uint8_t>(rows, rows + height);
}
std::vector<uint8_t> rom(uint16_t off, int height, uint8_t code) {
    std::vector<uint8_t> v;
    for (int i = 0; i < height; ++i) v.push_back(pc::peek(0xC000, uint16_t(off + code * height + i)));
    return v;
}
std::vector<uint8_t> text(int n) {
    std::vector<uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(pc::peek(0xB800, uint16_t(i)));
    return v;
}
// The sequence a program runs to reach the font plane, and its undoing.
void openPlane2() {
    seq(0x02, 0x04);  // writes to plane 2 only
    seq(0x04, 0x07);  // sequential addressing
    gc(0x04, 0x02);   // reads from plane 2
    gc(0x05, 0x00);   // no odd/even
    gc(0x06, 0x04);   // A0000h, 64K, alphanumeric
}
void closePlane2() {
    seq(0x02, 0x03);
    seq(0x04, 0x03);
    gc(0x04, 0x00);
    gc(0x05, 0x10);
    gc(0x06, 0x0E);
}

// A text mode set loads the ROM font of the cell height into block 0.
TEST(CharGen, ModeSetLoadsTheRomFontOfTheCellHeight) {
    struct Case {
        pc::Profile p;
        uint8_t mode;
        int height;
        uint16_t romOff;
    };
    for (const Case& c :
         {Case{pc::Profile::Vga, 3, 16, 0x3000}, Case{pc::Profile::Vga, 7, 16, 0x3000},
          Case{pc::Profile::EgaColour, 3, 14, 0x1000}, Case{pc::Profile::EgaColour6, 3, 8, 0x2000},
          Case{pc::Profile::EgaMono, 7, 14, 0x1000}}) {
        SCOPED_TRACE(pc::profileName(c.p));
        pc::boot(c.p);
        int10(c.mode);
        for (uint8_t code : {uint8_t('A'), uint8_t(0x01), uint8_t(0xDB)})
            EXPECT_EQ(shown(code, 0x07, c.height), rom(c.romOff, c.height, code)) << int(code);
    }
    for (pc::Profile p : {pc::Profile::CgaOnly, pc::Profile::MdaOnly, pc::Profile::PcJr}) {
        pc::boot(p);
        uint8_t rows[32];
        EXPECT_FALSE(pc::characterGlyph('A', 7, rows)) << pc::profileName(p);
    }
}

// 11h 00h: CX user glyphs of BH bytes from ES:BP, from character DX on, into
// block BL; 01h/02h/04h ROM fonts; 03h the blocks attribute bit 3 selects.
// Text memory is not touched, nor rows and cell height by the 0xh forms.
TEST(CharGen, FontLoadsAndTheMapSelect) {
    pc::boot(pc::Profile::Vga);
    for (int i = 0; i < 16; ++i) pc::poke(0xB800, uint16_t(i), uint8_t(0x40 + i));
    const std::vector<uint8_t> before = text(0x8000);
    // Two 16-line glyphs at 3000:FFF0, the second wrapping to 3000:0000.
    for (int i = 0; i < 32; ++i) pc::poke(0x3000, uint16_t(0xFFF0 + i), uint8_t(0xA0 + i));
    int10(0x1100, 0x1000, 2, 'A', 0x3000, 0xFFF0);
    std::vector<uint8_t> a(16), b(16);
    for (int i = 0; i < 16; ++i) a[size_t(i)] = uint8_t(0xA0 + i), b[size_t(i)] = uint8_t(0xB0 + i);
    EXPECT_EQ(shown('A', 0x07, 16), a);
    EXPECT_EQ(shown('B', 0x07, 16), b);
    EXPECT_EQ(shown('C', 0x07, 16), rom(0x3000, 16, 'C'));
    EXPECT_EQ(text(0x8000), before);
    EXPECT_EQ(pc::peekw(0x40, 0x85), 16);  // cell height kept
    EXPECT_EQ(pc::peek(0x40, 0x84), 24);

    // The 8x8 font into block 1, shown for attribute bit 3 set (map A = 1).
    int10(0x1102, 0x0001);
    EXPECT_EQ(shown('A', 0x07, 16), a);  // block 0 until the select changes
    int10(0x1103, 0x0004);
    EXPECT_EQ(shown('Z', 0x0F, 8), rom(0x2000, 8, 'Z'));
    EXPECT_EQ(shown('A', 0x07, 16), a);
    // The VGA's blocks 4-7 (bits 4 and 5): the 8x14 font in block 6.
    int10(0x1101, 0x0006);
    int10(0x1103, 0x0032);  // bit 3 clear: block 6 (bits 1-0 and 4); set: block 4 (bits 3-2 and 5)
    EXPECT_EQ(shown('Q', 0x07, 14), rom(0x1000, 14, 'Q'));
    std::vector<uint8_t> none(8, 0);
    EXPECT_EQ(shown('Q', 0x0F, 8), none);  // block 4, never loaded
    pc::out(0x3C4, 0x03);
    EXPECT_EQ(pc::in(0x3C5), 0x32);  // the VGA's sequencer reads back

    // The recalculating form also sets rows and cell height.
    int10(0x1112, 0x0000);
    EXPECT_EQ(pc::peekw(0x40, 0x85), 8);
    EXPECT_EQ(pc::peek(0x40, 0x84), 49);
    EXPECT_EQ(text(0x8000), before);

    // The EGA: four blocks, two select bits a map; no 8x16 font.
    pc::boot(pc::Profile::EgaColour);
    int10(0x1102, 0x0007);  // block 3
    int10(0x1103, 0x003F);  // both maps block 3; bits 5-4 are not the EGA's
    EXPECT_EQ(shown('A', 0x07, 8), rom(0x2000, 8, 'A'));
    EXPECT_EQ(shown('A', 0x0F, 8), rom(0x2000, 8, 'A'));
    int10(0x1104, 0x0000);
    int10(0x1103, 0x0000);
    EXPECT_EQ(shown('A', 0x07, 14), rom(0x1000, 14, 'A'));
    pc::out(0x3C4, 0x02);
    EXPECT_EQ(pc::in(0x3C5), 0xFF);  // the EGA's sequencer is write-only
    // The VGA's reads back what the mode set loaded: planes 0 and 1, odd/even.
    pc::boot(pc::Profile::Vga);
    pc::out(0x3C4, 0x02);
    EXPECT_EQ(pc::in(0x3C5), 0x03);
    pc::out(0x3C4, 0x04);
    EXPECT_EQ(pc::in(0x3C5), 0x02);
}

// A user font's glyphs are read byte by byte as the caller's buffer lies:
// across the segment end (on at offset 0 of the segment), from memory that
// is not there (FFh), and with more bytes a glyph than the 32 a slot keeps.
TEST(CharGen, UserGlyphsAreReadAsTheirBufferLies) {
    struct Case {
        uint16_t es, bp;
        uint8_t bytes;  // BH
        uint16_t count;
    } cases[] = {
        {0x3000, 0xFFF8, 6, 4}, {0xC7F0, 0xFF00, 16, 20}, {0x3000, 0xFF00, 40, 9}, {0xFFFF, 0x0008, 8, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.es);
        pc::boot(pc::Profile::Vga);
        // (FFFF:0008 reads the top of the ROM and the vectors past the 1 MiB wrap as they are.)
        for (uint32_t i = 0; i < 0x10000 && c.es != 0xFFFF; ++i)
            pc::poke(pc::linear(c.es, uint16_t(i)), uint8_t(i * 13 + 5));
        int10(0x1100, uint16_t(c.bytes << 8), c.count, 'A', c.es, c.bp);
        const int kept = c.bytes > 32 ? 32 : c.bytes;
        for (int g = 0; g < c.count; ++g) {
            std::vector<uint8_t> want(static_cast<size_t>(kept));
            for (int k = 0; k < kept; ++k) want[size_t(k)] = pc::peek(c.es, uint16_t(c.bp + g * c.bytes + k));
            const std::vector<uint8_t> got = shown(uint8_t('A' + g), 0x07, kept);
            EXPECT_EQ(got, want) << g;
        }
    }
}

// A boot puts the planes back to power-on whatever ran before: the ROM font
// of the machine's cell height in block 0, every other block empty.
TEST(CharGen, BootForgetsTheFontsOfTheRunBefore) {
    std::vector<uint8_t> empty(16, 0);
    pc::boot(pc::Profile::Vga);
    for (int round = 0; round < 2; ++round) {
        int10(0x1101, 0x0005);  // 8x14 into block 5
        int10(0x1102, 0x0000);  // 8x8 over block 0
        pc::boot(round ? pc::Profile::EgaColour : pc::Profile::Vga);
        const int h = round ? 14 : 16;
        EXPECT_EQ(shown('A', 0x07, h), rom(round ? 0x1000 : 0x3000, h, 'A'));
        int10(0x1103, 0x0011);  // blocks 5 for both maps on the VGA, 1 on the EGA
        EXPECT_EQ(shown('A', 0x07, 16), empty) << round;
    }
    pc::boot(pc::Profile::Vga);
    EXPECT_EQ(shown(0xDB, 0x07, 16), rom(0x3000, 16, 0xDB));  // no 14-line remnants
    EXPECT_FALSE(pc::characterGeneratorChanged());
}

// A ROM font loaded again into a block gives that font whatever reached the
// block since: a user glyph, a program's store through A0000h, another ROM
// font, another machine's boot; on the EGA blocks 4-7 are blocks 0-3.
TEST(CharGen, RomFontLoadedAgainIsTheRomFont) {
    struct Case {
        const char* name;
        pc::Profile p;
        uint8_t block;  // where the 8x14 font goes
        int way;        // what reaches the block between the loads
    };
    for (const Case& c :
         {Case{"user glyph", pc::Profile::Vga, 2, 0}, Case{"through A0000h", pc::Profile::Vga, 5, 1},
          Case{"8x8 over it", pc::Profile::Vga, 0, 2}, Case{"user glyph", pc::Profile::EgaColour, 1, 0},
          Case{"through A0000h, block 5 is 1", pc::Profile::EgaColour, 5, 1},
          Case{"a boot of the VGA", pc::Profile::EgaColour, 0, 3}}) {
        SCOPED_TRACE(std::string(pc::profileName(c.p)) + ": " + c.name);
        pc::boot(c.p);
        int10(0x1101, c.block);  // 8x14 into the block
        const uint8_t sel =
            uint8_t(c.p == pc::Profile::Vga ? ((c.block & 3) | (c.block & 4) << 2) : c.block & 3);
        int10(0x1103, uint16_t(sel | sel << 2));
        ASSERT_EQ(shown('M', 0x07, 14), rom(0x1000, 14, 'M'));
        if (c.way == 0) {
            for (int i = 0; i < 16; ++i) pc::poke(0x3000, uint16_t(i), 0x5A);
            int10(0x1100, uint16_t(0x1000 | c.block), 1, 'M', 0x3000, 0);
        } else if (c.way == 1) {
            const uint32_t place = c.p == pc::Profile::Vga
                                       ? uint32_t(((c.block & 3) << 14) | ((c.block & 4) << 11))
                                       : uint32_t((c.block & 3) << 14);
            openPlane2();
            pc::poke(0xA000, uint16_t(place + 'M' * 32 + 3), 0x99);
            pc::poke(0xA000, uint16_t(place + 'M' * 32 + 20), 0x99);
            closePlane2();
        } else if (c.way == 2) {
            int10(0x1102, c.block);
        } else {
            pc::boot(pc::Profile::Vga);
            int10(0x1101, 0x0004);
            pc::boot(c.p);
            int10(0x1103, uint16_t(sel | sel << 2));
        }
        if (c.way != 3) {
            ASSERT_NE(shown('M', 0x07, 14), rom(0x1000, 14, 'M'));
        }
        int10(0x1101, c.block);
        EXPECT_EQ(shown('M', 0x07, 14), rom(0x1000, 14, 'M'));
        // Rows past the font's stay as they were.
        const std::vector<uint8_t> v = shown('M', 0x07, 32);
        const uint8_t past[] = {0x5A, 0x99, 0, 0};
        EXPECT_EQ(v[c.way == 1 ? 20 : 15], past[c.way]);
        // Into a block nothing reached since the boot: zeros past the rows.
        int10(0x1102, 0x0003);
        int10(0x1103, 0x000F);
        std::vector<uint8_t> eight = rom(0x2000, 8, 'M');
        eight.resize(32, 0);
        EXPECT_EQ(shown('M', 0x07, 32), eight);
    }
}

// Each ROM font loaded over a block that holds other glyphs: every glyph's
// rows are the ROM's, every row past them keeps what the block held (a user
// font of 32 rows a glyph, a different byte in each row).
TEST(CharGen, RomFontOverOtherGlyphsKeepsTheRowsPastIt) {
    struct Case {
        pc::Profile p;
        uint8_t al;
        uint16_t off;
        int height;
    };
    for (const Case& c :
         {Case{pc::Profile::Vga, 0x02, 0x2000, 8}, Case{pc::Profile::Vga, 0x01, 0x1000, 14},
          Case{pc::Profile::Vga, 0x04, 0x3000, 16}, Case{pc::Profile::EgaColour, 0x01, 0x1000, 14},
          Case{pc::Profile::EgaColour, 0x02, 0x2000, 8}}) {
        SCOPED_TRACE(std::string(pc::profileName(c.p)) + ", " + std::to_string(c.height) + " rows");
        pc::boot(c.p);
        for (uint32_t i = 0; i < 256 * 32; ++i) pc::poke(0x3000, uint16_t(i), uint8_t(0x80 | (i % 32)));
        int10(0x1100, 0x2001, 256, 0, 0x3000, 0);  // 32-row glyphs into block 1
        int10(uint16_t(0x1100 | c.al), 0x0001);
        int10(0x1103, 0x0005);
        for (int code = 0; code < 256; ++code) {
            std::vector<uint8_t> want = rom(c.off, c.height, uint8_t(code));
            for (int row = c.height; row < 32; ++row) want.push_back(uint8_t(0x80 | row));
            ASSERT_EQ(shown(uint8_t(code), 0x07, 32), want) << "character " << code;
        }
    }
}

// ROM fonts loaded in turn into one block: each glyph row is the row of the
// last font loaded that has it, or zero past every one of them, whatever
// came before (a user glyph between the loads, a boot of the same machine
// that keeps the planes, block 0 with the mode set's font).
TEST(CharGen, RomFontsInTurnShowTheLastFontThatHasEachRow) {
    struct Load {
        uint8_t al;  // 01h 8x14, 02h 8x8, 04h 8x16; 00h a user glyph of 'A' (32 rows of 77h); FFh a boot
        uint16_t off;
        int height;
    };
    struct Case {
        pc::Profile p;
        uint8_t block;
        std::vector<Load> loads;
    };
    const Load k8{0x02, 0x2000, 8}, k14{0x01, 0x1000, 14}, k16{0x04, 0x3000, 16}, user{0x00, 0, 32},
        boot{0xFF, 0, 0};
    const Case cases[] = {
        {pc::Profile::Vga, 2, {k8, k16, k8, k14, k8, k16, k14, k16}},
        {pc::Profile::Vga, 2, {k16, k8, user, k14, k16, k8}},
        {pc::Profile::Vga, 0, {k8, k14, boot, k8, k16, k14}},
        {pc::Profile::EgaColour, 1, {k8, k14, k8, user, k8, k14, k8}},
        {pc::Profile::EgaColour, 0, {k14, k8, boot, k8, k14}},
    };
    for (const Case& c : cases) {
        pc::boot(c.p);
        const uint8_t sel =
            uint8_t(c.p == pc::Profile::Vga ? ((c.block & 3) | (c.block & 4) << 2) : c.block & 3);
        // What each row of each glyph holds: which load put it there.
        std::vector<std::vector<uint8_t>> want(256, std::vector<uint8_t>(32, 0));
        if (c.block == 0)
            for (int code = 0; code < 256; ++code) {
                const Load first = c.p == pc::Profile::Vga ? k16 : k14;  // the mode set's
                const std::vector<uint8_t> g = rom(first.off, first.height, uint8_t(code));
                std::copy(g.begin(), g.end(), want[size_t(code)].begin());
            }
        int step = 0;
        for (const Load& l : c.loads) {
            SCOPED_TRACE(std::string(pc::profileName(c.p)) + ", block " + std::to_string(c.block) +
                         ", load " + std::to_string(step++));
            if (l.al == 0xFF) {
                pc::boot(
                    c.p);  // the same machine: the planes stay as they are only if they hold its boot font
                if (c.block == 0) {
                    for (int code = 0; code < 256; ++code) {
                        const Load first = c.p == pc::Profile::Vga ? k16 : k14;
                        std::vector<uint8_t> g = rom(first.off, first.height, uint8_t(code));
                        g.resize(32, 0);
                        want[size_t(code)] = g;
                    }
                }
                continue;
            }
            if (l.al == 0x00) {
                for (int i = 0; i < 32; ++i) pc::poke(0x3000, uint16_t(i), 0x77);
                int10(0x1100, uint16_t(0x2000 | c.block), 1, 'A', 0x3000, 0);
                want['A'] = std::vector<uint8_t>(32, 0x77);
            } else {
                int10(uint16_t(0x1100 | l.al), c.block);
                for (int code = 0; code < 256; ++code) {
                    const std::vector<uint8_t> g = rom(l.off, l.height, uint8_t(code));
                    std::copy(g.begin(), g.end(), want[size_t(code)].begin());
                }
            }
            int10(0x1103, uint16_t(sel | sel << 2));
            for (int code = 0; code < 256; ++code)
                ASSERT_EQ(shown(uint8_t(code), 0x07, 32), want[size_t(code)]) << "character " << code;
        }
    }
}

// A program's own font load through A0000h writes plane 2 and reads it back;
// restoring the registers gives back the text window with its cells, and
// the display draws the new glyph.
TEST(CharGen, ProgramsLoadPlaneTwoThroughA000) {
    for (pc::Profile p : {pc::Profile::Vga, pc::Profile::EgaColour}) {
        SCOPED_TRACE(pc::profileName(p));
        pc::boot(p);
        const int h = p == pc::Profile::Vga ? 16 : 14;
        for (int i = 0; i < 64; ++i) pc::poke(0xB800, uint16_t(i), uint8_t(i));
        const std::vector<uint8_t> before = text(0x8000);
        EXPECT_EQ(pc::peek(0xA000, 0), 0xFF);  // no window at A0000h in text
        openPlane2();
        // The ROM glyph of 'A' is where the mode set put it.
        std::vector<uint8_t> readBack;
        for (int i = 0; i < h; ++i) readBack.push_back(pc::peek(0xA000, uint16_t('A' * 32 + i)));
        EXPECT_EQ(readBack, rom(h == 16 ? 0x3000 : 0x1000, h, 'A'));
        for (int i = 0; i < h; ++i) pc::poke(0xA000, uint16_t('A' * 32 + i), uint8_t(0x81 + i));
        // A write to block 2 (offset 8000h): also kept.
        pc::poke(0xA000, 0x8000 + 'A' * 32, 0x5A);
        for (int i = 0; i < h; ++i) EXPECT_EQ(pc::peek(0xA000, uint16_t('A' * 32 + i)), 0x81 + i);
        EXPECT_EQ(pc::peek(0xA000, 0x8000 + 'A' * 32), 0x5A);
        EXPECT_EQ(pc::peek(0xB800, 0), 0xFF);  // the text window does not answer now
        closePlane2();
        EXPECT_EQ(text(0x8000), before);
        EXPECT_EQ(pc::peek(0xA000, 'A' * 32), 0xFF);
        std::vector<uint8_t> want;
        for (int i = 0; i < h; ++i) want.push_back(uint8_t(0x81 + i));
        EXPECT_EQ(shown('A', 0x07, h), want);
        // The next mode set loads the ROM font again.
        int10(0x0003);
        EXPECT_EQ(shown('A', 0x07, h), rom(h == 16 ? 0x3000 : 0x1000, h, 'A'));
    }
}

// The test tool's screens carry the glyphs once a program changed them;
// screens of one font share one copy of it.
TEST(CharGen, CapturedScreensCarryAProgramsFont) {
    pc::boot(pc::Profile::Vga);
    EXPECT_FALSE(vantrel::captureScreen().font);
    for (int i = 0; i < 16; ++i) pc::poke(0x3000, uint16_t(i), 0x3C);
    int10(0x1100, 0x1000, 1, 'Z', 0x3000, 0);
    const vantrel::Screen a = vantrel::captureScreen(), b = vantrel::captureScreen();
    ASSERT_TRUE(a.font);
    EXPECT_EQ(a.font, b.font);
    EXPECT_EQ(a.font->height, 16);
    EXPECT_EQ(a.font->glyphs[size_t('Z' * 16 + 3)], 0x3C);
    EXPECT_EQ(a.font->glyphs[size_t((256 + 'Z') * 16 + 3)], 0x3C);  // both maps block 0
    int10(0x1100, 0x1000, 1, 'Y', 0x3000, 0);
    EXPECT_NE(vantrel::captureScreen().font, a.font);
    int10(0x0003);
    EXPECT_FALSE(vantrel::captureScreen().font);
}

// With the sequencer's odd/even addressing left on, address bit 0 picks the
// plane of the map mask a write goes to; plane 0 and 1 in the window are the
// text window's characters and attributes.
TEST(CharGen, OddEvenAndTextPlanesThroughA000) {
    pc::boot(pc::Profile::Vga);
    pc::poke(0xB800, 0, 'x');
    pc::poke(0xB800, 1, 0x1E);
    gc(0x05, 0x00);
    gc(0x06, 0x04);
    gc(0x04, 0x00);
    EXPECT_EQ(pc::peek(0xA000, 0), 'x');  // plane 0: the character
    gc(0x04, 0x01);
    EXPECT_EQ(pc::peek(0xA000, 0), 0x1E);  // plane 1: its attribute
    // Map mask planes 2 and 3, odd/even: even address to plane 2, odd to 3.
    seq(0x02, 0x0C);
    pc::poke(0xA000, 0x0040, 0x11);
    pc::poke(0xA000, 0x0041, 0x22);
    gc(0x04, 0x02);
    EXPECT_EQ(pc::peek(0xA000, 0x0040), 0x11);
    gc(0x04, 0x03);
    EXPECT_EQ(pc::peek(0xA000, 0x0040), 0x22);
    // A store into planes 0 and 1 is a store into the text window.
    seq(0x02, 0x03);
    pc::poke(0xA000, 0x0002, 'y');
    pc::poke(0xA000, 0x0003, 0x4F);
    gc(0x05, 0x10);
    gc(0x06, 0x0E);
    EXPECT_EQ(pc::peek(0xB800, 2), 'y');
    EXPECT_EQ(pc::peek(0xB800, 3), 0x4F);
    EXPECT_EQ(pc::peek(0xB800, 0), 'x');
}

// A graphics mode keeps A0000h as the model's one image of it.
TEST(CharGen, GraphicsModesKeepTheirWindow) {
    pc::boot(pc::Profile::Vga);
    int10(0x0012);
    pc::poke(0xA000, 0x100, 0x3C);
    EXPECT_EQ(pc::peek(0xA000, 0x100), 0x3C);
}

}  // namespace pc_chargen_test

namespace pc_chargen_test {

// The graphics controller's write path into the planes through A0000h: the
// latches a read loads, write modes 0-3 (3 on the VGA), rotation,
// set/reset, logical operation and bit mask; and read mode 1's colour
// compare. Planes 0-3 hold 0Fh, 33h, 55h, F0h at 9000h, which a read there
// loads into the latches before each write at 9001h.
TEST(CharGen, GraphicsControllerWritePathAndLatches) {
    const uint8_t seeds[4] = {0x0F, 0x33, 0x55, 0xF0};
    struct Case {
        const char* what;
        uint8_t sr, esr, rot, mode, mask, value;
        uint8_t planes[4];
        bool vgaOnly;
    };
    const Case cases[] = {
        {"mode 0, replace", 0, 0, 0x00, 0, 0xFF, 0xA5, {0xA5, 0xA5, 0xA5, 0xA5}, false},
        {"rotated right 4", 0, 0, 0x04, 0, 0xFF, 0x12, {0x21, 0x21, 0x21, 0x21}, false},
        {"set/reset on planes 0-1", 0x05, 0x03, 0x00, 0, 0xFF, 0xA5, {0xFF, 0x00, 0xA5, 0xA5}, false},
        {"AND", 0, 0, 0x08, 0, 0xFF, 0x3C, {0x0C, 0x30, 0x14, 0x30}, false},
        {"OR", 0, 0, 0x10, 0, 0xFF, 0x3C, {0x3F, 0x3F, 0x7D, 0xFC}, false},
        {"XOR", 0, 0, 0x18, 0, 0xFF, 0xFF, {0xF0, 0xCC, 0xAA, 0x0F}, false},
        {"bit mask: the latch outside it", 0, 0, 0x00, 0, 0x0F, 0x00, {0x00, 0x30, 0x50, 0xF0}, false},
        {"mode 1: the latches", 0, 0, 0x00, 1, 0x00, 0x77, {0x0F, 0x33, 0x55, 0xF0}, false},
        {"mode 2: byte bit p for plane p, masked",
         0,
         0,
         0x00,
         2,
         0xF0,
         0x05,
         {0xFF, 0x03, 0xF5, 0x00},
         false},
        {"mode 3: set/reset under byte AND mask",
         0x03,
         0,
         0x00,
         3,
         0xFF,
         0xF0,
         {0xFF, 0xF3, 0x05, 0x00},
         true},
        {"mode 3 rotated", 0x03, 0, 0x04, 3, 0x3C, 0x0F, {0x3F, 0x33, 0x45, 0xC0}, true},
    };
    for (pc::Profile profile : {pc::Profile::Vga, pc::Profile::EgaColour}) {
        pc::boot(profile);
        seq(0x04, 0x06);  // sequential addressing, no odd/even
        gc(0x05, 0x00);
        gc(0x06, 0x04);  // A0000h 128K, alphanumeric
        for (int p = 0; p < 4; ++p) {
            seq(0x02, uint8_t(1 << p));
            pc::poke(0xA000, 0x9000, seeds[p]);
        }
        seq(0x02, 0x0F);
        for (const Case& c : cases) {
            if (c.vgaOnly && profile != pc::Profile::Vga) continue;
            SCOPED_TRACE(c.what);
            pc::peek(0xA000, 0x9000);  // loads the latches
            gc(0x00, c.sr);
            gc(0x01, c.esr);
            gc(0x03, c.rot);
            gc(0x05, c.mode);
            gc(0x08, c.mask);
            pc::poke(0xA000, 0x9001, c.value);
            gc(0x00, 0);
            gc(0x01, 0);
            gc(0x03, 0);
            gc(0x05, 0);
            gc(0x08, 0xFF);
            for (int p = 0; p < 4; ++p) {
                gc(0x04, uint8_t(p));
                EXPECT_EQ(pc::peek(0xA000, 0x9001), c.planes[p]) << "plane " << p;
            }
        }
        // Read mode 1: the bits whose colour (plane p's bit as bit p) matches
        // the compare in the planes that colour don't care includes.
        struct Compare {
            uint8_t colour, care, bits;
        };
        for (Compare c : {Compare{0x07, 0x0F, 0x01}, Compare{0x08, 0x0F, 0x80}, Compare{0x03, 0x03, 0x03},
                          Compare{0x00, 0x00, 0xFF}}) {
            gc(0x02, c.colour);
            gc(0x07, c.care);
            gc(0x05, 0x08);
            EXPECT_EQ(pc::peek(0xA000, 0x9000), c.bits) << int(c.colour) << "/" << int(c.care);
            gc(0x05, 0x00);
        }
        // A copy through the latches (mode 1) moves all four planes at once.
        pc::peek(0xA000, 0x9000);
        gc(0x05, 0x01);
        pc::poke(0xA000, 0x9010, 0);
        gc(0x05, 0x00);
        for (int p = 0; p < 4; ++p) {
            gc(0x04, uint8_t(p));
            EXPECT_EQ(pc::peek(0xA000, 0x9010), seeds[p]) << "plane " << p;
        }
    }
}

}  // namespace pc_chargen_test
