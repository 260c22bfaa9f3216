// The EGA and VGA BIOS beyond the toolkit's own paths: ROM fonts, the
// scan-line selection and font rows, cursor emulation, the CRT controller
// tables, palette and DAC, write string, display combination, functionality
// and state, mode 7 on the VGA, and the teletype at a cursor off the screen.
#include "tests/support/int10.h"
#include "pc/pc.h"
#include "tests/support/screen_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using screen_text::matches;

using biostest::int10;
void at(int row, int col, int page = 0) { int10(0x0200, uint16_t(page << 8), 0, uint16_t(row << 8 | col)); }
uint16_t cursor(int page = 0) { return pc::peekw(0x0040, uint16_t(0x50 + 2 * page)); }
void start(pc::Profile p = pc::Profile::Vga) {
    pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
    pc::boot(p);
}
std::vector<uint8_t> bytes(uint16_t seg, uint16_t off, int n) {
    std::vector<uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(pc::peek(seg, uint16_t(off + i)));
    return v;
}
// A glyph as rows of '#' and '.'.
std::vector<std::string> glyph(pc::Addr font, int height, uint8_t ch) {
    std::vector<std::string> rows;
    for (int r = 0; r < height; ++r) {
        const uint8_t b = pc::peek(font.seg, uint16_t(font.off + ch * height + r));
        std::string s;
        for (int x = 7; x >= 0; --x) s += (b >> x) & 1 ? '#' : '.';
        rows.push_back(s);
    }
    return rows;
}

// ------------------------------------------------------------ ROM fonts

TEST(RomFonts, EveryBhNamesTheFontWithTheFontInEffectsHeightAndRows) {
    start();
    struct Case {
        uint8_t bh;
        pc::Addr at;
    } cases[] = {{0, pc::getVector(0x1F)}, {1, pc::getVector(0x43)}, {2, {0xC000, 0x1000}},
                 {3, {0xC000, 0x2000}},    {4, {0xC000, 0x2400}},    {5, {0xC000, 0x0200}},
                 {6, {0xC000, 0x3000}},    {7, {0xC000, 0x0210}}};
    for (const Case& c : cases) {
        pc::Regs r = int10(0x1130, uint16_t(c.bh << 8));
        EXPECT_EQ(r.es, c.at.seg) << int(c.bh);
        EXPECT_EQ(r.bp, c.at.off) << int(c.bh);
        EXPECT_EQ(r.cx, 16) << int(c.bh);  // bytes a glyph of the font in effect
        EXPECT_EQ(pc::lo(r.dx), 24) << int(c.bh);
    }
    EXPECT_EQ(pc::getVector(0x1F).off, 0x2400);  // the upper half of the 8x8 font
    int10(0x1112);
    pc::Regs r = int10(0x1130, 0x0600);
    EXPECT_EQ(r.cx, 8);
    EXPECT_EQ(pc::lo(r.dx), 49);
    // The EGA has no 8x16 font: BH 6 and 7 leave ES:BP.
    start(pc::Profile::EgaColour);
    r = int10(0x1130, 0x0600, 0, 0, 0x1234, 0x5678);
    EXPECT_EQ(r.es, 0x1234);
    EXPECT_EQ(r.bp, 0x5678);
    EXPECT_EQ(r.cx, 14);
}

TEST(RomFonts, GlyphsAreThePcsGlyphs) {
    start();
    const std::vector<std::string> a16 = {
        "........", "........", "...#....", "..###...", ".##.##..", "##...##.", "##...##.", "#######.",
        "##...##.", "##...##.", "##...##.", "##...##.", "........", "........", "........", "........"};
    EXPECT_EQ(glyph({0xC000, 0x3000}, 16, 'A'), a16);
    const std::vector<std::string> a8 = {"..###...", ".##.##..", "##...##.", "#######.",
                                         "##...##.", "##...##.", "##...##.", "........"};
    EXPECT_EQ(glyph({0xC000, 0x2000}, 8, 'A'), a8);
    // The system BIOS's copy of 00h-7Fh, and the upper half where 1Fh points.
    EXPECT_EQ(glyph({0xF000, 0xFA6E}, 8, 'A'), a8);
    EXPECT_EQ(bytes(0xC000, uint16_t(0x2000 + 0xB1 * 8), 8), bytes(0xC000, uint16_t(0x2400 + 0x31 * 8), 8));
    // The screen glyphs of the control codes: a smiling face, not a blank.
    EXPECT_EQ(glyph({0xC000, 0x1000}, 14, 0x01)[2], ".######.");
    for (auto [off, h] : {std::pair{0x2000, 8}, {0x1000, 14}, {0x3000, 16}}) {
        for (int row = 0; row < h; ++row) {
            EXPECT_EQ(pc::peek(0xC000, uint16_t(off + 0xDB * h + row)), 0xFF) << h;  // full block
            EXPECT_EQ(pc::peek(0xC000, uint16_t(off + 0x20 * h + row)), 0x00) << h;  // blank
        }
        // Every glyph but NUL, the blank and the no-break space draws something.
        for (int ch = 1; ch < 256; ++ch) {
            if (ch == 0x20 || ch == 0xFF) continue;
            int ink = 0;
            for (int row = 0; row < h; ++row) ink |= pc::peek(0xC000, uint16_t(off + ch * h + row));
            EXPECT_NE(ink, 0) << "height " << h << " code " << std::hex << ch;
        }
    }
    // ROM: writes do not stick.
    pc::poke(0xC000, 0x3000 + 'A' * 16 + 3, 0x00);
    EXPECT_EQ(glyph({0xC000, 0x3000}, 16, 'A'), a16);
}

TEST(RomFonts, GraphicsModesNameTheirFontInVector43h) {
    start();
    EXPECT_EQ(pc::getVector(0x43).off, 0x2000);  // text: the 8x8 font
    int10(0x0012);                               // 640x480: the 8x16 font
    EXPECT_EQ(pc::getVector(0x43).seg, 0xC000);
    EXPECT_EQ(pc::getVector(0x43).off, 0x3000);
    int10(0x0010);  // 640x350: 8x14
    EXPECT_EQ(pc::getVector(0x43).off, 0x1000);
    int10(0x1123, 0x0003);  // 8x8 for graphics, 43 rows
    EXPECT_EQ(pc::getVector(0x43).off, 0x2000);
    EXPECT_EQ(pc::peek(0x40, 0x84), 42);
    EXPECT_EQ(pc::peekw(0x40, 0x85), 8);
    int10(0x1121, 0x0000, 10, 0x0013, 0x2000, 0x0040);  // the user's 8x10 font, DL = 19 rows
    EXPECT_EQ(pc::getVector(0x43).seg, 0x2000);
    EXPECT_EQ(pc::getVector(0x43).off, 0x0040);
    EXPECT_EQ(pc::peekw(0x40, 0x85), 10);
    EXPECT_EQ(pc::peek(0x40, 0x84), 18);
    int10(0x1120, 0, 0, 0, 0x2100, 0x0010);
    EXPECT_EQ(pc::getVector(0x1F).seg, 0x2100);
    int10(0x0003);
    EXPECT_EQ(pc::getVector(0x43).seg, 0xC000);
    int10(0x1123, 0x0003);  // not in a text mode
    EXPECT_EQ(pc::peek(0x40, 0x84), 24);
}

// ------------------------------------------- scan lines and font rows

TEST(ScanLines, SelectionAppliesAtTheNextModeSet) {
    struct Case {
        uint8_t al;   // 12h BL=30h: 0 200, 1 350, 2 400 lines
        int height;   // 0085h after the mode set
        int rows8;    // rows after 1112h
        uint8_t vde;  // CRTC R12h after the mode set
    } cases[] = {{0, 8, 25, 0x8F}, {1, 14, 43, 0x5D}, {2, 16, 50, 0x8F}};
    for (const Case& c : cases) {
        start();
        EXPECT_EQ(pc::lo(int10(uint16_t(0x1200 | c.al), 0x0030).ax), 0x12);
        EXPECT_EQ(pc::peekw(0x40, 0x85), 16) << "not before the mode set";
        int10(0x0003);
        EXPECT_EQ(pc::peekw(0x40, 0x85), c.height) << int(c.al);
        EXPECT_EQ(pc::peek(0x40, 0x84), 24);
        EXPECT_EQ(pc::crtcRegister(false, 0x12), c.vde) << int(c.al);
        int10(0x1112);
        EXPECT_EQ(pc::peek(0x40, 0x84) + 1, c.rows8) << int(c.al);
    }
    // A selection the BIOS does not know is refused (AL stays).
    start();
    EXPECT_EQ(pc::lo(int10(0x1203, 0x0030).ax), 0x03);
    EXPECT_EQ(pc::peek(0x40, 0x89), 0x51);
    // The EGA has no such function.
    start(pc::Profile::EgaColour);
    EXPECT_EQ(pc::lo(int10(0x1202, 0x0030).ax), 0x02);
}

TEST(ScanLines, FontRecalculationProgramsTheController) {
    start();
    int10(0x1111);  // 8x14 on 400 lines: 28 rows
    EXPECT_EQ(pc::peek(0x40, 0x84), 27);
    EXPECT_EQ(pc::crtcRegister(false, 0x09) & 0x1F, 13);
    const int vde = pc::crtcRegister(false, 0x12) | ((pc::crtcRegister(false, 0x07) & 0x02) << 7);
    EXPECT_EQ(vde, 28 * 14 - 1);
    EXPECT_EQ(pc::peekw(0x40, 0x60), 0x0B0C);
    EXPECT_EQ(pc::crtcRegister(false, 0x0A), 11);
    EXPECT_EQ(pc::crtcRegister(false, 0x0B), 12);
    EXPECT_EQ(pc::videoView().rows, 28);
}

// ------------------------------------------------------- cursor emulation

TEST(CursorEmulation, ShapesAreRescaledToTheCell) {
    struct Case {
        pc::Profile profile;
        uint16_t cx;
        uint8_t start, end;  // R0Ah, R0Bh
    } cases[] = {
        {pc::Profile::Vga, 0x0607, 13, 14},         // underline: the cell's last lines, one up
        {pc::Profile::Vga, 0x0007, 0, 15},          // block from the top
        {pc::Profile::Vga, 0x0407, 8, 15},          // block from the middle
        {pc::Profile::Vga, 0x0C0D, 13, 14},         // as the sample program sets it
        {pc::Profile::Vga, 0x0002, 0, 2},           // top lines: as given
        {pc::Profile::Vga, 0x0705, 5, 15},          // split: from the end line down
        {pc::Profile::Vga, 0x0700, 7, 0},           // split with end 0: as given
        {pc::Profile::Vga, 0x2607, 0x1E, 0},        // hidden: the start beyond the cell
        {pc::Profile::EgaColour, 0x0607, 11, 12},   // the 14-line cell
        {pc::Profile::EgaColour, 0x2607, 0x1E, 0},  // hidden: the start beyond the cell
        {pc::Profile::EgaColour6, 0x0607, 6, 7},    // the 8-line cell
        {pc::Profile::CgaOnly, 0x0C0D, 12, 13},     // no emulation without an EGA BIOS
    };
    for (const Case& c : cases) {
        start(c.profile);
        int10(0x0100, 0, c.cx);
        EXPECT_EQ(pc::peekw(0x40, 0x60), c.cx);
        EXPECT_EQ(pc::crtcRegister(false, 0x0A), c.start)
            << pc::profileName(c.profile) << std::hex << " " << c.cx;
        EXPECT_EQ(pc::crtcRegister(false, 0x0B), c.end)
            << pc::profileName(c.profile) << std::hex << " " << c.cx;
    }
    // Emulation off (12h BL=34h AL=1, 0087h bit 0): the shape as given.
    start();
    EXPECT_EQ(pc::lo(int10(0x1201, 0x0034).ax), 0x12);
    EXPECT_EQ(pc::peek(0x40, 0x87) & 1, 1);
    int10(0x0100, 0, 0x0607);
    EXPECT_EQ(pc::crtcRegister(false, 0x0A), 6);
    EXPECT_EQ(pc::crtcRegister(false, 0x0B), 7);
    int10(0x1200, 0x0034);
    EXPECT_EQ(pc::peek(0x40, 0x87) & 1, 0);
}

TEST(CursorEmulation, ModeSetProgramsTheBiosShapeAndTheHostSeesIt) {
    start();
    const pc::VideoView v = pc::videoView();
    EXPECT_EQ(pc::peekw(0x40, 0x60), 0x0607);
    EXPECT_EQ(v.cursorStart, 6);
    EXPECT_EQ(v.cursorEnd, 7);
    EXPECT_EQ(v.crtcCursorStart, 13);
    EXPECT_EQ(v.crtcCursorEnd, 14);
    EXPECT_EQ(v.charHeight, 16);
    EXPECT_FALSE(v.cursorHidden);
    int10(0x1201, 0x0034);     // emulation off
    int10(0x0100, 0, 0x0E0D);  // start below the end: the VGA shows no cursor
    EXPECT_TRUE(pc::videoView().cursorHidden);
}

// ------------------------------------------------------- CRTC tables

TEST(CrtcTables, ModeSetProgramsTheWholeTable) {
    struct Case {
        pc::Profile profile;
        uint8_t mode;
        bool mono;
        std::vector<uint8_t> regs;  // R00h-R18h
    } cases[] = {
        {pc::Profile::Vga, 0x03, false, {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                         0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                         0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF}},
        {pc::Profile::Vga, 0x07, true, {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                        0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                        0x8F, 0x28, 0x0F, 0x96, 0xB9, 0xA3, 0xFF}},
        {pc::Profile::Vga, 0x12, false, {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00,
                                         0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C,
                                         0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF}},
        {pc::Profile::EgaColour, 0x03, false, {0x5B, 0x4F, 0x53, 0x37, 0x51, 0x5B, 0x6C, 0x1F, 0x00,
                                               0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x5E, 0x2B,
                                               0x5D, 0x28, 0x0F, 0x5E, 0x0A, 0xA3, 0xFF}},
        {pc::Profile::EgaMono, 0x07, true, {0x60, 0x4F, 0x56, 0x3A, 0x51, 0x60, 0x70, 0x1F, 0x00,
                                            0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x5E, 0x2E,
                                            0x5D, 0x28, 0x0D, 0x5E, 0x6E, 0xA3, 0xFF}},
        {pc::Profile::CgaOnly,
         0x03,
         false,
         {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07}},
        {pc::Profile::MdaOnly,
         0x07,
         true,
         {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C}},
    };
    for (const Case& c : cases) {
        start(c.profile);
        int10(c.mode);
        std::vector<uint8_t> got;
        for (size_t i = 0; i < c.regs.size(); ++i) got.push_back(pc::crtcRegister(c.mono, uint8_t(i)));
        EXPECT_EQ(got, c.regs) << pc::profileName(c.profile) << " mode " << int(c.mode);
    }
}

TEST(CrtcTables, ReadBackWhereTheAdapterAllows) {
    // The VGA reads every register back; the EGA and the 6845 only the
    // start address, the cursor address and the light pen.
    for (auto [p, readable] : {std::pair{pc::Profile::Vga, true},
                               {pc::Profile::EgaColour, false},
                               {pc::Profile::CgaOnly, false}}) {
        start(p);
        pc::out(0x3D4, 0x01);
        EXPECT_EQ(pc::in(0x3D5), readable ? 0x4F : 0xFF) << pc::profileName(p);
        pc::out(0x3D4, 0x0F);
        pc::out(0x3D5, 0x5A);
        EXPECT_EQ(pc::in(0x3D5), 0x5A) << pc::profileName(p);
    }
    // The VGA's controller moves to 3B4h with a monochrome mode.
    start();
    int10(0x0007);
    pc::out(0x3B4, 0x01);
    EXPECT_EQ(pc::in(0x3B5), 0x4F);
    EXPECT_EQ(pc::in(0x3D5), 0xFF);
    pc::Regs r = int10(0x1200, 0xFF10);
    EXPECT_EQ(pc::hi(r.bx), 1);  // BH from the mode in effect
    int10(0x0003);
    EXPECT_EQ(pc::hi(int10(0x1200, 0xFF10).bx), 0);
}

// ------------------------------------------------------- mode 7 on the VGA

TEST(VgaMode7, MonochromeTextInB000WithNineBySixteenCells) {
    start();
    int10(0x0007);
    pc::VideoView v = pc::videoView();
    EXPECT_TRUE(v.mono);
    EXPECT_EQ(v.base, 0xB0000u);
    EXPECT_EQ(v.rows, 25);
    EXPECT_EQ(v.charHeight, 16);
    EXPECT_EQ(pc::peekw(0x40, 0x63), 0x3B4);
    EXPECT_EQ(pc::peekw(0x40, 0x10) & 0x30, 0x30);
    EXPECT_EQ(pc::peekw(0x40, 0x60), 0x0B0C);
    EXPECT_EQ(v.crtcCursorStart, 13);
    EXPECT_EQ(v.crtcCursorEnd, 14);
    int10(0x0E41);
    EXPECT_EQ(pc::peek(0xB000, 0), 'A');
    // The colour window is not decoded meanwhile; back in mode 3 it is.
    EXPECT_EQ(pc::peek(0xB800, 0), 0xFF);
    int10(0x0003);
    EXPECT_EQ(pc::peek(0xB800, 1), 0x07);
    EXPECT_EQ(pc::peek(0xB000, 0), 0xFF);
    EXPECT_EQ(pc::peekw(0x40, 0x10) & 0x30, 0x20);
}

// ------------------------------------------------------- palette and DAC

TEST(Palette, BlinkToggleFollowsTheDataAreaAndTheView) {
    for (pc::Profile p : {pc::Profile::Vga, pc::Profile::EgaColour}) {
        start(p);
        EXPECT_TRUE(pc::videoView().blink);
        EXPECT_EQ(pc::peek(0x40, 0x65) & 0x20, 0x20);
        int10(0x1003, 0x0000);  // intensity: attribute bit 7 is a bright background
        EXPECT_FALSE(pc::videoView().blink) << pc::profileName(p);
        EXPECT_EQ(pc::peek(0x40, 0x65) & 0x20, 0);
        int10(0x1003, 0x0001);
        EXPECT_TRUE(pc::videoView().blink);
        EXPECT_EQ(pc::peek(0x40, 0x65) & 0x20, 0x20);
    }
    start(pc::Profile::CgaOnly);
    int10(0x1003, 0x0000);
    EXPECT_TRUE(pc::videoView().blink);  // no EGA BIOS: no such function
}

TEST(Palette, RegistersAndDacChangeTheColoursShown) {
    start();
    pc::VideoView v = pc::videoView();
    EXPECT_EQ((std::vector<uint8_t>{v.colours[1][0], v.colours[1][1], v.colours[1][2]}),
              (std::vector<uint8_t>{0, 0, 170}));
    EXPECT_EQ((std::vector<uint8_t>{v.colours[6][0], v.colours[6][1], v.colours[6][2]}),
              (std::vector<uint8_t>{170, 85, 0}));
    EXPECT_EQ((std::vector<uint8_t>{v.colours[15][0], v.colours[15][1], v.colours[15][2]}),
              (std::vector<uint8_t>{255, 255, 255}));
    // Palette register 1 -> DAC 3Fh (white); read back with 07h.
    int10(0x1000, 0x3F01);
    EXPECT_EQ(pc::hi(int10(0x1007, 0x0001).bx), 0x3F);
    EXPECT_EQ(pc::videoView().colours[1][2], 255);
    // DAC register 3Fh to orange, read back with 15h.
    int10(0x1010, 0x003F, 0x2000, 0x3F00);
    pc::Regs r = int10(0x1015, 0x003F);
    EXPECT_EQ(pc::hi(r.dx), 0x3F);
    EXPECT_EQ(pc::hi(r.cx), 0x20);
    EXPECT_EQ(pc::lo(r.cx), 0x00);
    v = pc::videoView();
    EXPECT_EQ((std::vector<uint8_t>{v.colours[1][0], v.colours[1][1], v.colours[1][2]}),
              (std::vector<uint8_t>{255, 129, 0}));
    // All sixteen and the overscan from memory (02h), read back (09h).
    for (int i = 0; i < 17; ++i) pc::poke(0x2000, uint16_t(i), uint8_t(16 - i));
    int10(0x1002, 0, 0, 0x0000, 0x2000);
    int10(0x1009, 0, 0, 0x0100, 0x2000);
    EXPECT_EQ(bytes(0x2000, 0x100, 17), bytes(0x2000, 0, 17));
    EXPECT_EQ(pc::hi(int10(0x1008).bx), 0);  // overscan read back
    // A block of DAC registers (12h), read back (17h), summed to grey (1Bh).
    const uint8_t block[6] = {0x3F, 0, 0, 0, 0x3F, 0};
    for (int i = 0; i < 6; ++i) pc::poke(0x2000, uint16_t(0x200 + i), block[i]);
    int10(0x1012, 0x0010, 2, 0x0200, 0x2000);
    int10(0x1017, 0x0010, 2, 0x0300, 0x2000);
    EXPECT_EQ(bytes(0x2000, 0x300, 6), bytes(0x2000, 0x200, 6));
    int10(0x101B, 0x0010, 2);
    r = int10(0x1015, 0x0010);
    EXPECT_EQ(pc::hi(r.dx), 19);  // 30% of 63
    EXPECT_EQ(pc::hi(r.cx), 19);
    r = int10(0x1015, 0x0011);
    EXPECT_EQ(pc::hi(r.dx), 37);  // 59% of 63
    // Colour paging state (13h, 1Ah).
    int10(0x1013, 0x0100);  // sixteen pages of 16
    int10(0x1013, 0x0301);  // page 3
    r = int10(0x101A);
    EXPECT_EQ(r.bx, 0x0301);
    // The next mode set loads the defaults again, unless 12h BL=31h turned that off.
    int10(0x0003);
    EXPECT_EQ(pc::hi(int10(0x1007, 0x0001).bx), 0x01);
    int10(0x1000, 0x3F01);
    EXPECT_EQ(pc::lo(int10(0x1201, 0x0031).ax), 0x12);
    int10(0x0003);
    EXPECT_EQ(pc::hi(int10(0x1007, 0x0001).bx), 0x3F);
}

// A program may program the attribute controller and the DAC through their
// ports: the BIOS reads back, and the display shows, the same registers.
TEST(Palette, PortsReachTheSameRegisters) {
    start();
    pc::in(0x3DA);         // the attribute controller's turn back to the index
    pc::out(0x3C0, 0x02);  // palette register 2
    pc::out(0x3C0, 0x3F);
    EXPECT_EQ(pc::hi(int10(0x1007, 0x0002).bx), 0x3F);
    pc::out(0x3C0, 0x22);  // the index again (bit 5: the display on)
    EXPECT_EQ(pc::in(0x3C1), 0x3F);
    pc::out(0x3C8, 0x3F);  // DAC 3Fh: red, green, blue
    pc::out(0x3C9, 0x10);
    pc::out(0x3C9, 0x20);
    pc::out(0x3C9, 0x30);
    EXPECT_EQ(pc::in(0x3C7), 0x00);
    pc::Regs r = int10(0x1015, 0x003F);
    EXPECT_EQ(pc::hi(r.dx), 0x10);
    EXPECT_EQ(pc::hi(r.cx), 0x20);
    EXPECT_EQ(pc::lo(r.cx), 0x30);
    EXPECT_EQ(pc::videoView().colours[2][2], 0x30 * 255 / 63);
    pc::out(0x3C7, 0x3F);
    EXPECT_EQ(pc::in(0x3C7), 0x03);
    EXPECT_EQ(pc::in(0x3C9), 0x10);
    EXPECT_EQ(pc::in(0x3C9), 0x20);
    EXPECT_EQ(pc::in(0x3C9), 0x30);
    EXPECT_EQ(pc::in(0x3C9), 0x00);  // on to DAC 40h
    // The EGA's attribute controller takes writes and reads nothing back; it has no DAC.
    start(pc::Profile::EgaColour);
    pc::in(0x3DA);
    pc::out(0x3C0, 0x01);
    pc::out(0x3C0, 0x3F);
    EXPECT_EQ(pc::videoView().colours[1][0], 255);
    EXPECT_EQ(pc::in(0x3C1), 0xFF);
    EXPECT_EQ(pc::in(0x3C9), 0xFF);
    start(pc::Profile::CgaOnly);
    pc::out(0x3C0, 0x01);
    pc::out(0x3C0, 0x3F);
    EXPECT_EQ(pc::videoView().colours[1][0], 0);  // no attribute controller at all
}

TEST(Palette, GreySummingAppliesToDacLoads) {
    start();
    EXPECT_EQ(pc::lo(int10(0x1200, 0x0033).ax), 0x12);
    EXPECT_EQ(pc::peek(0x40, 0x89) & 0x02, 0x02);
    int10(0x1010, 0x0005, 0x0000, 0x3F00);  // pure red: its luminance
    pc::Regs r = int10(0x1015, 0x0005);
    EXPECT_EQ(pc::hi(r.dx), 19);
    EXPECT_EQ(pc::hi(r.cx), 19);
    EXPECT_EQ(pc::lo(r.cx), 19);
    int10(0x0003);  // the default palette summed too: blue (DAC 1) is dark grey
    r = int10(0x1015, 0x0001);
    EXPECT_EQ(pc::hi(r.dx), pc::lo(r.cx));
}

TEST(Palette, EgaRegistersAreWriteOnly) {
    start(pc::Profile::EgaColour);
    int10(0x1000, 0x3F01);
    pc::Regs r = int10(0x1007, 0x1201);
    EXPECT_EQ(r.bx, 0x1201);                        // no read-back function on the EGA
    EXPECT_EQ(pc::videoView().colours[1][0], 255);  // palette rgbRGB 3Fh: white
}

// ------------------------------------------------------- 12h BL=32h..36h

TEST(AltSelect, VgaControlsAnswerAndRefuseUnknownRequests) {
    start();
    for (uint8_t bl : {0x31, 0x32, 0x33, 0x34, 0x36}) {
        EXPECT_EQ(pc::lo(int10(0x1200, bl).ax), 0x12) << std::hex << int(bl);
        EXPECT_EQ(pc::lo(int10(0x1202, bl).ax), 0x02) << std::hex << int(bl);
    }
    for (uint8_t al : {0x00, 0x01, 0x02, 0x03, 0x80})
        EXPECT_EQ(pc::lo(int10(uint16_t(0x1200 | al), 0x0035).ax), 0x12);
    EXPECT_EQ(pc::lo(int10(0x1204, 0x0035).ax), 0x04);
    // Video addressing off: the processor no longer reaches video memory or
    // the adapter's ports (what the display shows stays).
    pc::poke(0xB800, 0, 'v');
    int10(0x1201, 0x0032);
    EXPECT_EQ(pc::peek(0xB800, 0), 0xFF);
    EXPECT_EQ(pc::memory()[0xB8000], 'v');
    pc::out(0x3D4, 0x01);
    EXPECT_EQ(pc::in(0x3D5), 0xFF);  // nor its ports
    int10(0x1200, 0x0032);
    EXPECT_EQ(pc::peek(0xB800, 0), 'v');
    // Refresh off blanks what the display shows; on again at the next call.
    int10(0x1201, 0x0036);
    EXPECT_TRUE(pc::videoView().screenOff);
    int10(0x1200, 0x0036);
    EXPECT_FALSE(pc::videoView().screenOff);
}

// ------------------------------------------------------- 1Ah, 1Bh

TEST(DisplayCombination, ReadAndWrite) {
    start();
    pc::Regs r = int10(0x1A00);
    EXPECT_EQ(pc::lo(r.ax), 0x1A);
    EXPECT_EQ(r.bx, 0x0008);    // active: VGA with a colour display; no alternate
    r = int10(0x1A01, 0x0207);  // VGA mono active, CGA alternate
    EXPECT_EQ(pc::lo(r.ax), 0x1A);
    EXPECT_EQ(pc::peek(0x40, 0x8A), 0x0E);
    EXPECT_EQ(int10(0x1A00).bx, 0x0207);
    int10(0x1A01, 0x0909);  // a pair the table lacks: not stored
    EXPECT_EQ(int10(0x1A00).bx, 0x0207);
    EXPECT_EQ(pc::lo(int10(0x1A02).ax), 0x02);
    start(pc::Profile::EgaColour);
    EXPECT_EQ(int10(0x1A00, 0x1234).ax, 0x1A00);  // the EGA lacks it
}

TEST(StateInfo, FunctionalityBlockAndStaticTable) {
    start();
    int10(0x1112);
    at(3, 7);
    at(1, 2, 5);
    pc::Regs r;
    r.ax = 0x1B00;
    r.bx = 0;
    r.es = 0x2000;
    r.di = 0x0100;
    pc::softInt(0x10, r);
    EXPECT_EQ(pc::lo(r.ax), 0x1B);
    const std::vector<uint8_t> b = bytes(0x2000, 0x0100, 64);
    EXPECT_EQ(pc::peekw(0x2000, 0x0100), 0x0180);
    EXPECT_EQ(pc::peekw(0x2000, 0x0102), 0xC000);
    EXPECT_EQ(b[0x04], 3);
    EXPECT_EQ(pc::peekw(0x2000, 0x0105), 80);
    EXPECT_EQ(pc::peekw(0x2000, 0x0107), 0x2000);  // page length of 50 rows
    EXPECT_EQ(pc::peekw(0x2000, 0x010B), 0x0307);
    EXPECT_EQ(pc::peekw(0x2000, 0x010B + 10), 0x0102);
    EXPECT_EQ(pc::peekw(0x2000, 0x011E), 0x3D4);
    EXPECT_EQ(b[0x22], 50);
    EXPECT_EQ(pc::peekw(0x2000, 0x0123), 8);
    EXPECT_EQ(b[0x25], 0x08);
    EXPECT_EQ(b[0x26], 0x00);
    EXPECT_EQ(pc::peekw(0x2000, 0x0127), 16);
    EXPECT_EQ(b[0x29], 4);     // pages of 2000h in the 32K window
    EXPECT_EQ(b[0x2A], 2);     // 400 scan lines
    EXPECT_EQ(b[0x2D], 0x30);  // cursor emulation on, blink
    EXPECT_EQ(b[0x31], 3);     // 256K
    // The static functionality table it points to.
    const std::vector<uint8_t> sft = bytes(0xC000, 0x0180, 16);
    EXPECT_EQ(sft[0], 0xFF);  // modes 00h-07h
    EXPECT_EQ(sft[1], 0xE0);  // 0Dh-0Fh
    EXPECT_EQ(sft[2], 0x0F);  // 10h-13h
    EXPECT_EQ(sft[7], 0x07);  // 200, 350, 400 lines
    // BX other than 0 is not this function.
    r.ax = 0x1B00;
    r.bx = 1;
    pc::softInt(0x10, r);
    EXPECT_EQ(r.ax, 0x1B00);
}

// DAC blocks of more than 256 registers or more than a segment of bytes
// leave what their registers and bytes one by one leave: each register what
// the last load of it gave (12h), each byte of the buffer what the last
// store there wrote (17h), each register summed to grey once (1Bh).
TEST(Palette, LongDacBlocksLeaveWhatTheirStepsOneByOneLeave) {
    const auto dac = [] {
        std::vector<uint8_t> v;
        for (int i = 0; i < 256; ++i) {
            const pc::Regs r = int10(0x1015, uint16_t(i));
            v.insert(v.end(), {pc::hi(r.dx), pc::hi(r.cx), pc::lo(r.cx)});
        }
        return v;
    };
    for (const uint16_t count : {uint16_t(300), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(count);
        start();
        for (uint32_t i = 0; i < 0x10000; ++i) pc::poke(0x20000 + i, uint8_t(i * 7 + (i >> 8)));
        int10(0x1012, 0x0033, count, 0x0005, 0x2000);
        const std::vector<uint8_t> block = dac();
        start();
        for (uint32_t i = 0; i < count; ++i) {
            const auto byte = [i](uint32_t k) {
                const uint32_t at = uint16_t(5 + 3 * i + k);
                return uint8_t(at * 7 + (at >> 8));
            };
            int10(0x1010, uint16_t((0x33 + i) & 0xFF), uint16_t(byte(1) << 8 | byte(2)),
                  uint16_t(byte(0) << 8));
        }
        EXPECT_TRUE(dac() == block);
        // Read back into a buffer that overruns its segment (about 64K
        // stores past its end for FFFFh registers).
        int10(0x1017, 0x0071, count, 0xFFFE, 0x5000);
        std::vector<uint8_t> want(0x10000, 0);
        for (uint32_t j = 0; j < 3u * count; ++j)
            want[uint16_t(0xFFFE + j)] = block[((0x71 + j / 3) & 0xFF) * 3 + j % 3];
        EXPECT_TRUE(std::equal(want.begin(), want.end(), pc::memory() + 0x50000));
        int10(0x101B, 0x0080, count);
        const std::vector<uint8_t> grey = dac();
        for (int i = 0; i < 256; ++i) {
            const uint8_t* d = &block[3 * i];
            const uint8_t y = uint8_t((30 * d[0] + 59 * d[1] + 11 * d[2] + 50) / 100);
            const bool summed = count >= 256 || ((i - 0x80) & 0xFF) < count;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(grey[3 * i + k], summed ? y : d[k]) << i;
        }
    }
}

// A block the caller names at ES:DI or ES:DX is written as the string
// instructions write: the offset wraps within the segment, so a block that
// starts near FFFFh goes on at ES:0000 and never into the next 64 KiB.
TEST(CallerBuffers, WrapWithinTheirSegment) {
    struct Case {
        const char* name;
        uint16_t ax, bx, cx;
        int n;  // bytes the function writes
    } cases[] = {
        {"1Bh functionality and state", 0x1B00, 0, 0, 64},
        {"1009h palette registers", 0x1009, 0, 0, 17},
        {"1017h DAC block", 0x1017, 0x0000, 40, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        auto call = [&](uint16_t es, uint16_t off) {
            pc::Regs r;
            r.ax = c.ax;
            r.bx = c.bx;
            r.cx = c.cx;
            r.dx = off;
            r.di = off;
            r.es = es;
            pc::softInt(0x10, r);
        };
        call(0x2000, 0x0100);  // the block where it does not wrap
        const std::vector<uint8_t> want = bytes(0x2000, 0x0100, c.n);
        for (int i = 0; i < 64; ++i) pc::poke(0x40000 + uint32_t(i), 0xA5);
        call(0x3000, 0xFFF0);
        EXPECT_EQ(bytes(0x3000, 0xFFF0, c.n), want);
        EXPECT_EQ(bytes(0x4000, 0, 64), std::vector<uint8_t>(64, 0xA5));  // the next 64 KiB
        // From the top of the ROM segment the wrap lands in ROM (writes
        // ignored), not in the interrupt vectors at 0000:0000.
        const std::vector<uint8_t> vectors = bytes(0, 0, 0x100);
        call(0xF000, 0xFFF0);
        EXPECT_EQ(bytes(0, 0, 0x100), vectors);
    }
}

TEST(CallerBuffers, ReadsWrapWithinTheirSegment) {
    start();
    // Sixteen palette registers and the overscan (1002h) from 3000:FFF8.
    for (int i = 0; i < 17; ++i) pc::poke(0x3000, uint16_t(0xFFF8 + i), uint8_t(0x20 + i));
    pc::poke(0x40000, 0x3F);
    int10(0x1002, 0, 0, 0xFFF8, 0x3000);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pc::hi(int10(0x1007, uint16_t(i)).bx), 0x20 + i) << i;
    EXPECT_EQ(pc::hi(int10(0x1008).bx), 0x30);  // the overscan from 3000:0008
}

// ------------------------------------------------------- 13h

void putString(const std::vector<uint8_t>& s) {
    for (size_t i = 0; i < s.size(); ++i) pc::poke(0x3000, uint16_t(i), s[i]);
}

TEST(WriteString, FourSubfunctions) {
    struct Case {
        const char* name;
        uint8_t al;
        std::vector<uint8_t> str;
        uint16_t count;
        std::vector<std::string> text, attr;
        uint16_t cursorAfter;
    } cases[] = {
        {"characters, cursor stays", 0, {'a', 'b', 'c'}, 3, {"", "  abc"}, {"", "..WWW"}, 0x0000},
        {"characters, cursor moves", 1, {'a', 'b', 'c'}, 3, {"", "  abc"}, {"", "..WWW"}, 0x0105},
        {"pairs, cursor stays", 2, {'a', 0x70, 'b', 0x0F}, 2, {"", "  ab"}, {"", "..RB"}, 0x0000},
        {"pairs, cursor moves", 3, {'a', 0x70, 'b', 0x0F}, 2, {"", "  ab"}, {"", "..RB"}, 0x0104},
        // CR and LF as the teletype does them; in pairs they take no attribute byte.
        {"pairs with CR LF",
         3,
         {'a', 0x70, '\r', '\n', 'b', 0x0F},
         4,
         {"", "  a", "b"},
         {"", "..R", "B"},
         0x0201},
        {"backspace over a cell", 1, {'a', 'b', 0x08, 'c'}, 4, {"", "  ac"}, {"", "..WW"}, 0x0104},
        {"AL 4 refused", 4, {'a'}, 1, {}, {""}, 0x0000},
        {"CX 0 refused", 1, {'a'}, 0, {}, {""}, 0x0000},
    };
    for (const Case& c : cases) {
        start();
        putString(c.str);
        int10(uint16_t(0x1300 | c.al), 0x001F, c.count, 0x0102, 0x3000, 0x0000);
        EXPECT_TRUE(matches(screen_text::activePage(), c.text, c.attr)) << c.name;
        EXPECT_EQ(cursor(), c.cursorAfter) << c.name;
    }
}

TEST(WriteString, WrapsAndScrollsAtTheBottom) {
    start();
    at(5, 5);
    putString({'x', 'y', 'z'});
    int10(0x1301, 0x0070, 3, 0x184E, 0x3000, 0);  // from row 24, column 78
    auto s = screen_text::activePage();
    EXPECT_EQ(s.text[23].substr(78), "xy");
    EXPECT_EQ(s.text[24].substr(0, 1), "z");
    EXPECT_EQ(s.rawAttr[24][0], 0x70);
    EXPECT_EQ(s.rawAttr[24][1], 0x70);  // the new line in the attribute at the cursor
    EXPECT_EQ(cursor(), 0x1801);
    // BEL beeps and writes nothing.
    putString({0x07});
    int10(0x1301, 0x0007, 1, 0x0000, 0x3000, 0);
    EXPECT_FALSE(pc::speakerTimeline().empty());
    EXPECT_EQ(pc::peek(0xB800, 0), ' ');
}

// 13h does what these calls made one by one do: 09h (one cell) at the
// cursor for each character and the cursor moved on with 02h (past the row
// end to column 0 of the next row; from the last row through a teletype LF
// made with the cursor still on the last cell), CR, LF, BS and BEL through
// 0Eh.
// The string is read as the calls go: from plain memory, from video memory
// its own cells overwrite (on the colour adapter's memory also where it
// answers again), and from the data area over the page's cursor.
struct WriteStringCase {
    const char* name;
    pc::Profile profile;
    uint8_t mode, al, page, active;
    uint16_t es, bp, dx, cx, cols;
};

// The string of `c` written by the calls 13h is made of.
void writeStringByCalls(const WriteStringCase& c) {
    const uint16_t saved = cursor(c.page);
    const int cols = pc::peekw(0x40, 0x4A);
    const int rows = c.profile == pc::Profile::NoEgaBios ? 25 : pc::peek(0x40, 0x84) + 1;
    int row = c.dx >> 8, col = c.dx & 0xFF;
    const auto move = [&c](int r, int k) {
        int10(0x0200, uint16_t(c.page << 8), 0, uint16_t(uint8_t(r) << 8 | uint8_t(k)));
    };
    move(row, col);
    uint16_t p = c.bp;
    for (int n = c.cx; n > 0; --n) {
        const uint8_t ch = pc::peek(c.es, p++);
        if (ch == '\r' || ch == '\n' || ch == '\b' || ch == 7) {
            int10(uint16_t(0x0E00 | ch));
            row = cursor(c.page) >> 8;
            col = cursor(c.page) & 0xFF;
            continue;
        }
        const uint8_t attr = c.al >= 2 ? pc::peek(c.es, p++) : 0x1E;
        int10(uint16_t(0x0900 | ch), uint16_t(c.page << 8 | attr), 1);
        if (++col == cols) {
            col = 0;
            if (row == rows - 1) {
                int10(0x0E0A);
                --row;
            }
            ++row;
        }
        move(row, col);
    }
    if (!(c.al & 1)) move(saved >> 8, saved & 0xFF);
}

TEST(WriteString, LeavesWhatTheCallsItIsMadeOfLeave) {
    using Case = WriteStringCase;
    const Case cases[] = {
        {"wraps, scrolls, CR LF BS", pc::Profile::Vga, 3, 1, 0, 0, 0x3000, 0, 0x1640, 900, 0},
        {"pairs on a page not shown", pc::Profile::Vga, 3, 2, 2, 0, 0x3000, 0xFF00, 0x1800, 700, 0},
        {"over its own string", pc::Profile::Vga, 3, 3, 0, 0, 0xB800, 0x0050, 0x0000, 500, 0},
        {"from the data area", pc::Profile::Vga, 3, 1, 0, 0, 0x0040, 0x0040, 0x1700, 40, 0},
        {"from the data area, cursor not moved", pc::Profile::Vga, 3, 0, 1, 1, 0x0000, 0x0452, 0x184A, 20, 0},
        {"where the memory answers again", pc::Profile::NoEgaBios, 3, 1, 0, 0, 0xBC00, 0x0010, 0x0000, 700,
         0},
        {"a row longer than 256 cells", pc::Profile::Vga, 3, 1, 0, 0, 0x3000, 0, 0x05FA, 800, 300},
        {"monochrome pairs", pc::Profile::EgaMono, 7, 3, 0, 0, 0xB000, 0x0F00, 0x1830, 600, 0},
        {"graphics mode", pc::Profile::Vga, 0x13, 1, 0, 0, 0x3000, 0, 0x1810, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> after[2];
        for (int byCalls = 0; byCalls < 2; ++byCalls) {
            start(c.profile);
            int10(c.mode);
            if (c.active) int10(uint16_t(0x0500 | c.active));
            if (c.cols) pc::pokew(0x40, 0x4A, c.cols);
            uint32_t seed = 12345;
            const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
            for (uint32_t i = 0; i < 0x10000; ++i) pc::poke(0xB0000 + i, uint8_t('a' + next() % 26));
            // A string in the data area is what the data area holds.
            for (uint32_t i = 0; i < 2u * c.cx && c.es >= 0x1000; ++i) {
                const uint32_t v = next();
                const uint8_t ch =
                    v % 16 == 0 && i >= 32 ? uint8_t("\r\n\b"[v / 16 % 3]) : uint8_t(0x21 + v / 16 % 90);
                pc::poke(pc::linear(c.es, uint16_t(c.bp + i)), ch);
            }
            const uint16_t bx = uint16_t(c.page << 8 | 0x1E);
            if (!byCalls) {
                int10(uint16_t(0x1300 | c.al), bx, c.cx, c.dx, c.es, c.bp);
            } else {
                writeStringByCalls(c);
            }
            int10(0x0F00);  // the ticks of a beep taken at the next call
            after[byCalls].assign(pc::memory(), pc::memory() + 0x100000);
            for (bool mono : {false, true})
                for (uint8_t reg : {0x0C, 0x0D, 0x0E, 0x0F})
                    after[byCalls].push_back(pc::crtcRegister(mono, reg));
        }
        EXPECT_TRUE(after[0] == after[1]);
    }
}

// ------------------------------------------- teletype off the screen

TEST(TeletypeOffTheScreen, WritesAtTheCursorAndMovesOnWithoutWrapOrScroll) {
    start();
    pc::poke(0xB800, 0, 'T');
    at(30, 200);
    int10(0x0E41);
    EXPECT_EQ(cursor(), (30 << 8) | 201);
    EXPECT_EQ(pc::peek(0xB800, uint16_t((30 * 80 + 200) * 2)), 'A');
    EXPECT_EQ(pc::peek(0xB800, 0), 'T');  // no scroll
    int10(0x0E0A);                        // LF below the last row: one row down
    EXPECT_EQ(cursor(), (31 << 8) | 201);
    at(30, 79);  // the last column: on to column 0 of the next row, no scroll
    int10(0x0E42);
    EXPECT_EQ(cursor(), 31 << 8);
    EXPECT_EQ(pc::peek(0xB800, 0), 'T');
}

// ------------------------------------------- which BIOS has which function

TEST(FunctionTable, EachProfileAnswersItsBiosFunctions) {
    struct Row {
        pc::Profile profile;
        bool palette, blinkToggle, writeString, dcc, state, scanLines;
    } rows[] = {
        {pc::Profile::Vga, true, true, true, true, true, true},
        {pc::Profile::EgaColour, false, true, true, false, false, false},
        {pc::Profile::EgaMono, false, true, true, false, false, false},
        {pc::Profile::CgaOnly, false, false, false, false, false, false},
        {pc::Profile::NoEgaBios, false, false, true, false, false, false},
        {pc::Profile::PcJr, false, false, false, false, false, false},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(pc::profileName(w.profile));
        start(w.profile);
        EXPECT_EQ(int10(0x1007, 0x0001).bx != 0x0001, w.palette);
        int10(0x1003, 0x0000);
        EXPECT_EQ(!pc::videoView().blink, w.blinkToggle);
        putString({'s'});
        int10(0x1300, 0x0007, 1, 0x0000, 0x3000, 0);
        EXPECT_EQ(pc::peek(w.profile == pc::Profile::EgaMono ? 0xB000 : 0xB800, 0) == 's', w.writeString);
        EXPECT_EQ(pc::lo(int10(0x1A00).ax) == 0x1A, w.dcc);
        pc::Regs r;
        r.ax = 0x1B00;
        r.es = 0x2000;
        pc::softInt(0x10, r);
        EXPECT_EQ(pc::lo(r.ax) == 0x1B, w.state);
        EXPECT_EQ(pc::lo(int10(0x1201, 0x0030).ax) == 0x12, w.scanLines);
    }
}

}  // namespace
