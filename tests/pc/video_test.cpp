// The model's int 10h in text modes: what each call sequence leaves on the
// screen, in the data area and in the CRT controller.
#include "tests/support/int10.h"
#include "pc/pc.h"
#include "tests/support/screen_text.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc_video_test {

using screen_text::matches;

using biostest::int10;

void at(int row, int col, int page = 0) { int10(0x0200, uint16_t(page << 8), 0, uint16_t(row << 8 | col)); }
void cells(char ch, uint8_t attr, uint16_t count, int page = 0) {
    int10(uint16_t(0x0900 | uint8_t(ch)), uint16_t(page << 8 | attr), count);
}
void tty(const std::string& s) {
    for (char c : s) int10(uint16_t(0x0E00 | uint8_t(c)));
}
uint16_t cursor(int page = 0) { return pc::peekw(0x0040, uint16_t(0x50 + 2 * page)); }

class Video : public ::testing::Test {
protected:
    void SetUp() override {
        pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
        pc::boot(pc::Profile::Vga);
    }
};

// A sequence of BIOS calls and the top of the screen it leaves.
struct ScreenCase {
    const char* name;
    void (*run)();
    std::vector<std::string> text, attr;
    int row, col;  // the active page's cursor afterwards
};

const ScreenCase kScreens[] = {
    {"09h runs over the row end and leaves the cursor",
     [] {
         at(0, 78);
         cells('A', 0x1F, 3);
     },
     {"                                                                              AA", "A"},
     {"..............................................................................WW", "W"},
     0,
     78},
    {"09h with CX = 0 writes nothing",
     [] {
         at(1, 1);
         cells('A', 0x1F, 0);
     },
     {},
     {""},
     1,
     1},
    {"0Ah keeps each cell's attribute and ignores BL",
     [] {
         at(2, 0);
         cells('x', 0x70, 5);
         int10(0x0A00 | 'y', 0x001F, 3);
     },
     {"", "", "yyyxx"},
     {"", "", "RRRRR"},
     2,
     0},
    {"teletype wraps to the next row at once after the last column",
     [] {
         at(0, 78);
         tty("AB");
     },
     {"                                                                              AB"},
     {""},
     1,
     0},
    {"teletype BS stops at column 0 and erases nothing; CR goes to column 0",
     [] {
         at(3, 1);
         tty("\b\b\bXY\b\rZ");
     },
     {"", "", "", "ZY"},
     {""},
     3,
     1},
    {"teletype LF keeps the column",
     [] {
         at(0, 2);
         tty("a\nb");
     },
     {"  a", "   b"},
     {""},
     1,
     4},
    {"teletype BEL writes nothing and does not move",
     [] {
         at(0, 5);
         tty("\a");
     },
     {""},
     {""},
     0,
     5},
    {"06h scrolls a window up; new lines in BH; outside untouched",
     [] {
         for (int r = 0; r < 5; ++r) {
             at(r, 0);
             cells(char('a' + r), 0x07, 6);
         }
         int10(0x0601, 0x7000, 0x0101, 0x0303);  // rows 1..3, columns 1..3
         at(0, 0);
     },
     {"aaaaaa", "bcccbb", "cdddcc", "d   dd", "eeeeee"},
     {"", "", "", ".RRR"},
     0,
     0},
    {"07h scrolls a window down",
     [] {
         for (int r = 0; r < 4; ++r) {
             at(r, 0);
             cells(char('a' + r), 0x07, 3);
         }
         int10(0x0702, 0x1F00, 0x0000, 0x0301);  // rows 0..3, columns 0..1, 2 lines
         at(0, 0);
     },
     {"  a", "  b", "aac", "bbd"},
     {"WW", "WW"},
     0,
     0},
    {"06h with AL = 0 blanks the window",
     [] {
         at(0, 0);
         cells('z', 0x07, 240);
         int10(0x0600, 0x7000, 0x0001, 0x0102);
     },
     {"z  zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz",
      "z  zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz",
      "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"},
     {".RR", ".RR"},
     0,
     0},
    {"06h with more lines than the window holds blanks it",
     [] {
         at(0, 0);
         cells('z', 0x07, 3);
         int10(0x0609, 0x1F00, 0x0000, 0x0101);  // two rows, nine lines
     },
     {"  z"},
     {"WW", "WW"},
     0,
     0},
    {"06h clamps corners beyond the screen to it",
     [] {
         at(24, 70);
         cells('q', 0x07, 10);
         int10(0x0600, 0x7000, 0x1846, 0xC8C8);  // to row 200, column 200
     },
     {},
     {"", "", "", "", "",
      "", "", "", "", "",
      "", "", "", "", "",
      "", "", "", "", "",
      "", "", "", "", "......................................................................RRRRRRRRRR"},
     24,
     70},
    {"06h leaves a window whose top is below its bottom alone",
     [] {
         at(0, 0);
         cells('k', 0x07, 2);
         int10(0x0600, 0x7000, 0x0500, 0x0201);  // top 5, bottom 2
         int10(0x0600, 0x7000, 0x0005, 0x0101);  // left 5, right 1
     },
     {"kk"},
     {""},
     0,
     0},
    {"06h/07h leave an inverted window alone even when both corners lie beyond the screen",
     [] {
         at(24, 78);
         cells('k', 0x07, 2);
         int10(0x0600, 0x7000, 0x1A00, 0x194F);  // top 26, bottom 25
         int10(0x0700, 0x7000, 0x1864, 0x185A);  // left 100, right 90
         at(0, 0);
     },
     {"", "", "", "", "",
      "", "", "", "", "",
      "", "", "", "", "",
      "", "", "", "", "",
      "", "", "", "", "                                                                              kk"},
     {""},
     0,
     0},
};

class VideoScreens : public Video, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(VideoScreens, LeavesTheScreen) {
    const ScreenCase& c = GetParam();
    c.run();
    auto s = screen_text::activePage();
    EXPECT_TRUE(matches(s, c.text, c.attr));
    EXPECT_EQ(s.cursorRow, c.row);
    EXPECT_EQ(s.cursorCol, c.col);
}

INSTANTIATE_TEST_SUITE_P(Table, VideoScreens, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<ScreenCase>& i) {
                             return case_name::of(i.param.name);
                         });

// A mode set clears its whole window whatever wrote there since the last
// clear, by every path a store takes (a mode set that finds a block still as
// the last clear left it skips that block). The second mode set is the one
// checked; the window is its mode's (text blanks in 07h, graphics zeros).
struct ClearCase {
    const char* name;
    pc::Profile profile;
    uint8_t first, second;  // modes
    void (*write)();
    uint32_t base, size;  // the window the second mode set clears
};

const ClearCase kClears[] = {
    {"nothing written between", pc::Profile::Vga, 3, 3, [] {}, 0xB8000, 0x8000},
    {"a poke", pc::Profile::Vga, 3, 3, [] { pc::poke(0xB800, 0x7FFF, 'x'); }, 0xB8000, 0x8000},
    {"09h over many blocks", pc::Profile::Vga, 3, 3,
     [] {
         at(3, 5);
         cells('x', 0x1F, 5000);
     },
     0xB8000, 0x8000},
    {"0Ah characters only", pc::Profile::Vga, 3, 3,
     [] {
         at(0, 1);
         int10(0x0A78, 0, 999);
     },
     0xB8000, 0x8000},
    {"teletype and its scroll", pc::Profile::Vga, 3, 3,
     [] {
         at(24, 0);
         tty("abc\n");
     },
     0xB8000, 0x8000},
    {"06h window blank", pc::Profile::Vga, 3, 3, [] { int10(0x0600, 0x4F00, 0x0101, 0x0505); }, 0xB8000,
     0x8000},
    {"40 columns after 80", pc::Profile::Vga, 3, 1, [] { cells('x', 0x1F, 1); }, 0xB8000, 0x8000},
    {"VGA graphics after text", pc::Profile::Vga, 3, 0x12, [] {}, 0xA0000, 0x10000},
    {"VGA text after graphics", pc::Profile::Vga, 0x12, 3, [] {}, 0xB8000, 0x8000},
    {"CGA graphics after text", pc::Profile::CgaOnly, 3, 4, [] { cells('x', 0x1F, 100); }, 0xB8000, 0x4000},
    {"CGA text after graphics", pc::Profile::CgaOnly, 4, 3, [] {}, 0xB8000, 0x4000},
    {"CGA text after graphics and a poke", pc::Profile::CgaOnly, 4, 3, [] { pc::poke(0xB800, 0x2001, 9); },
     0xB8000, 0x4000},
    {"EGA monochrome text and a poke", pc::Profile::EgaMono, 7, 7, [] { pc::poke(0xB000, 0x4400, 9); },
     0xB0000, 0x8000},
    {"MDA text and a poke", pc::Profile::MdaOnly, 7, 7, [] { pc::poke(0xB000, 0x0C01, 9); }, 0xB0000, 0x1000},
    {"PCjr text after graphics", pc::Profile::PcJr, 4, 3, [] { pc::poke(0xB800, 0x1000, 9); }, 0xB8000,
     0x4000},
};

class ModeSetClears : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ModeSetClears, TheWholeWindow) {
    const ClearCase& c = GetParam();
    pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
    // A run before the boot leaves tags of its own clears behind.
    pc::boot(pc::Profile::CgaOnly);
    int10(0x0004);
    pc::boot(c.profile);
    int10(c.first);
    c.write();
    int10(c.second);
    const bool text = c.second <= 3 || c.second == 7;
    for (uint32_t i = 0; i < c.size; ++i) {
        const uint8_t want = !text ? 0x00 : (i & 1) ? 0x07 : 0x20;
        ASSERT_EQ(pc::memory()[c.base + i], want) << "byte " << i << " of the window";
    }
}
INSTANTIATE_TEST_SUITE_P(Table, ModeSetClears, ::testing::ValuesIn(kClears),
                         [](const ::testing::TestParamInfo<ClearCase>& i) {
                             return case_name::of(i.param.name);
                         });

TEST_F(Video, WritesPastTheLastCellRunIntoTheNextPage) {
    at(24, 79);
    cells('E', 0x1F, 3);
    std::vector<std::string> text(25), attr(25);
    text[24] = std::string(79, ' ') + "E";
    attr[24] = std::string(79, '.') + "W";
    EXPECT_TRUE(matches(screen_text::activePage(), text, attr));
    // Page size is 1000h; the screen is FA0h bytes, so the run lands past the
    // visible cells, in the gap before page 1.
    EXPECT_EQ(pc::peek(0xB800, 0x0FA0), 'E');
    EXPECT_EQ(pc::peek(0xB800, 0x0FA3), 0x1F);
    EXPECT_EQ(cursor(), 0x184F);
}

TEST_F(Video, CellOffsetsWrapWithinTheVideoSegment) {
    at(0, 1);
    cells('w', 0x1F, 0x8000);  // offsets 2..FFFFh, then 0000h
    EXPECT_EQ(pc::peek(0xB800, 0), 'w');
    EXPECT_EQ(pc::peek(0xB800, 2), 'w');
    EXPECT_EQ(pc::peek(0xC000, 0x8000), 0xFF);  // nothing past the segment
}

TEST_F(Video, TeletypeScrollsAtTheBottomWithTheCursorCellsAttribute) {
    at(0, 0);
    tty("top");
    at(24, 0);
    cells('z', 0x1F, 1);  // the cell the cursor lands on after the wrap
    at(24, 79);
    tty("Q");
    std::vector<std::string> text(24);
    text[23] = "z" + std::string(78, ' ') + "Q";
    std::vector<std::string> attr(25);
    attr[23] = "W";
    attr[24] = std::string(80, 'W');
    auto s = screen_text::activePage();
    EXPECT_TRUE(matches(s, text, attr));
    EXPECT_EQ(s.cursorRow, 24);
    EXPECT_EQ(s.cursorCol, 0);
}

TEST_F(Video, LineFeedAtTheBottomTakesTheAttributeUnderTheCursorColumn) {
    at(24, 5);
    cells('m', 0x70, 1);
    tty("\n");
    auto s = screen_text::activePage();
    EXPECT_EQ(s.rawAttr[24][0], 0x70);
    EXPECT_EQ(s.text[23].substr(0, 6), "     m");
    EXPECT_EQ(cursor(), 0x1805);
}

TEST_F(Video, BellBeepsThroughTimerChannel2) {
    int64_t before = pc::modelNanos();
    tty("\a");
    const auto& t = pc::speakerTimeline();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_TRUE(t[0].on);
    EXPECT_NEAR(t[0].hz, 1193182.0 / 0x533, 0.01);
    EXPECT_FALSE(t[1].on);
    EXPECT_NEAR(t[1].at - t[0].at, 10.0, 1e-6);  // a tenth of a second, on model time
    EXPECT_EQ(pc::modelNanos() - before, 100'000'000);
    EXPECT_FALSE(pc::speakerConnected());
}

TEST_F(Video, CursorPositionsAndShapesPerPage) {
    at(3, 4);
    EXPECT_EQ(pc::crtcRegister(false, 0x0F), 3 * 80 + 4);
    at(30, 100, 1);  // another page, out of the screen: stored as given
    EXPECT_EQ(cursor(1), 0x1E64);
    EXPECT_EQ(pc::crtcRegister(false, 0x0F), 3 * 80 + 4);  // hardware cursor stays
    int10(0x0100, 0, 0x0C0D);
    pc::Regs r = int10(0x0300, 0x0100);
    EXPECT_EQ(r.dx, 0x1E64);
    EXPECT_EQ(r.cx, 0x0C0D);
    EXPECT_EQ(pc::peekw(0x40, 0x60), 0x0C0D);
    EXPECT_FALSE(pc::videoView().cursorHidden);
    int10(0x0100, 0, 0x2607);
    EXPECT_TRUE(pc::videoView().cursorHidden);
    int10(0x1201, 0x0034);     // cursor emulation off: shapes go to the controller as given
    int10(0x0100, 0, 0x1C0D);  // start line beyond the 16-line cell
    EXPECT_TRUE(pc::videoView().cursorHidden);

    // Page 1 becomes the active page: its cursor becomes the hardware cursor.
    at(2, 3, 1);
    int10(0x0501);
    EXPECT_EQ(pc::peek(0x40, 0x62), 1);
    EXPECT_EQ(pc::peekw(0x40, 0x4E), 0x1000);
    EXPECT_EQ(pc::crtcRegister(false, 0x0F), (0x1000 / 2 + 2 * 80 + 3) & 0xFF);
    EXPECT_EQ(pc::videoView().base, 0xB9000u);
    tty("p");
    EXPECT_EQ(pc::peek(0xB900, 2 * (2 * 80 + 3)), 'p');
    EXPECT_EQ(cursor(1), 0x0204);
    EXPECT_EQ(cursor(0), 0x0304);
}

TEST_F(Video, ModeSetAndModeQuery) {
    at(5, 5);
    cells('x', 0x70, 100);
    at(1, 1, 3);
    int10(0x0100, 0, 0x0001);
    int10(0x0001);  // 40 x 25 colour
    pc::Regs r = int10(0x0F00, 0, 0x1234);
    EXPECT_EQ(r.ax, 0x2801);
    EXPECT_EQ(pc::hi(r.bx), 0);
    EXPECT_EQ(r.cx, 0x1234);  // 0Fh leaves CX alone
    EXPECT_EQ(pc::peek(0x40, 0x49), 1);
    EXPECT_EQ(pc::peekw(0x40, 0x4A), 40);
    EXPECT_EQ(pc::peekw(0x40, 0x4C), 0x0800);
    EXPECT_EQ(pc::peekw(0x40, 0x60), 0x0607);
    for (int p = 0; p < 8; ++p) EXPECT_EQ(cursor(p), 0) << p;
    auto s = screen_text::activePage();
    EXPECT_EQ(s.cols, 40);
    EXPECT_TRUE(matches(s, {}, {""}));

    int10(0x0502);
    EXPECT_EQ(pc::peekw(0x40, 0x4E), 0x1000);
    int10(0x0003);
    EXPECT_EQ(pc::peek(0x40, 0x62), 0);
    EXPECT_EQ(pc::peekw(0x40, 0x4E), 0);
    EXPECT_EQ(int10(0x0F00).ax, 0x5003);
}

// The 8x8 font on the scan lines of each adapter's mode 3: 350 on the EGA
// (43 rows), 400 on the VGA (50 rows).
struct TallCase {
    pc::Profile profile;
    int rows;
};
class TallText : public ::testing::TestWithParam<TallCase> {
protected:
    void SetUp() override {
        pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
        pc::boot(GetParam().profile);
    }
};

TEST_P(TallText, EightLineFontRows) {
    const int rows = GetParam().rows, last = rows - 1;
    int10(0x0003);
    int10(0x1112, 0x0000);
    EXPECT_EQ(pc::peek(0x40, 0x84), last);
    EXPECT_EQ(pc::peekw(0x40, 0x85), 8);
    pc::Regs r = int10(0x1130, 0x0000);
    EXPECT_EQ(r.cx, 8);
    EXPECT_EQ(pc::lo(r.dx), last);
    EXPECT_NE(pc::linear(r.es, r.bp), 0u);
    pc::Regs r3 = int10(0x1130, 0x0300);
    EXPECT_EQ(r3.es, 0xC000);
    // 0Fh leaves CX alone, as the IBM BIOS does.
    EXPECT_EQ(int10(0x0F00, 0, 25).cx, 25);
    EXPECT_EQ(int10(0x0F00, 0, 0x1234).cx, 0x1234);

    // The bottom row is the last one: teletype scrolls there, and 06h clamps to it.
    at(last, 0);
    tty("last");
    at(last, 79);
    tty("!\n");
    auto s = screen_text::activePage();
    ASSERT_EQ(s.rows, rows);
    EXPECT_EQ(s.text[size_t(last - 2)].substr(0, 4), "last");
    EXPECT_EQ(s.text[size_t(last - 2)][79], '!');
    EXPECT_EQ(cursor(), last << 8);
    int10(0x0600, 0x7000, 0x0000, 0xFFFF);
    s = screen_text::activePage();
    EXPECT_EQ(s.rawAttr[size_t(last)][79], 0x70);
    EXPECT_EQ(pc::peek(0xB800, uint16_t(rows * 160 + 1)), 0x07);  // past the last row: untouched
}

// The BIOS option for programs that ask 0Fh for the rows in CX.
TEST_P(TallText, RowsInCxOption) {
    pc::boot(GetParam().profile, pc::BootOptions{true});
    EXPECT_EQ(int10(0x0F00, 0, 0x1234).cx, 0x1234);  // 25 rows: CX as it was
    int10(0x1112, 0x0000);
    EXPECT_EQ(int10(0x0F00, 0, 25).cx, GetParam().rows);
    pc::boot(GetParam().profile);
    int10(0x1112, 0x0000);
    EXPECT_EQ(int10(0x0F00, 0, 25).cx, 25);  // a boot without the option
}

INSTANTIATE_TEST_SUITE_P(Adapters, TallText,
                         ::testing::Values(TallCase{pc::Profile::EgaColour, 43},
                                           TallCase{pc::Profile::Vga, 50}),
                         [](const ::testing::TestParamInfo<TallCase>& i) {
                             return std::string(pc::profileName(i.param.profile));
                         });

TEST_F(Video, ModeSetWithBit7KeepsMemoryAndTheQueryReportsIt) {
    at(2, 0);
    cells('k', 0x1F, 3);
    int10(0x0083);  // mode 3, video memory kept
    EXPECT_TRUE(matches(screen_text::activePage(), {"", "", "kkk"}, {"", "", "WWW"}));
    EXPECT_EQ(pc::peek(0x40, 0x49), 3);
    EXPECT_EQ(pc::peek(0x40, 0x87) & 0x80, 0x80);
    EXPECT_EQ(pc::lo(int10(0x0F00).ax), 0x83);
    int10(0x0003);
    EXPECT_TRUE(matches(screen_text::activePage(), {}, {""}));
    EXPECT_EQ(pc::peek(0x40, 0x87) & 0x80, 0);
    EXPECT_EQ(pc::lo(int10(0x0F00).ax), 0x03);
}

// 01h/02h/04h load a font into the character generator and leave rows,
// cell height and page length alone; 11h/12h/14h also recalculate them from
// the mode's scan lines (the EGA has no 8x16 font: 14h does nothing there).
struct FontCase {
    pc::Profile profile;
    int height;                 // the cell after the mode set
    int last8, last16, last14;  // 0084h after 1112h, then 1114h, then 1111h
};
class FontLoads : public ::testing::TestWithParam<FontCase> {
protected:
    void SetUp() override {
        pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
        pc::boot(GetParam().profile);
    }
};

TEST_P(FontLoads, OnlyTheSecondFormRecalculates) {
    const FontCase& c = GetParam();
    for (uint16_t ax : {0x1101, 0x1102, 0x1104}) {
        int10(ax, 0x0000);
        EXPECT_EQ(pc::peek(0x40, 0x84), 24) << std::hex << ax;
        EXPECT_EQ(pc::peekw(0x40, 0x85), c.height) << std::hex << ax;
        EXPECT_EQ(pc::peekw(0x40, 0x4C), 0x1000) << std::hex << ax;
        EXPECT_EQ(pc::peekw(0x40, 0x60), 0x0607) << std::hex << ax;
    }
    int10(0x1112, 0x0000);
    EXPECT_EQ(pc::peek(0x40, 0x84), c.last8);
    int10(0x1114, 0x0000);
    EXPECT_EQ(pc::peek(0x40, 0x84), c.last16);
    int10(0x1111, 0x0000);
    EXPECT_EQ(pc::peek(0x40, 0x84), c.last14);
    EXPECT_EQ(pc::peekw(0x40, 0x85), 14);
}

INSTANTIATE_TEST_SUITE_P(Adapters, FontLoads,
                         ::testing::Values(FontCase{pc::Profile::EgaColour, 14, 42, 42, 24},
                                           FontCase{pc::Profile::Vga, 16, 49, 24, 27}),
                         [](const ::testing::TestParamInfo<FontCase>& i) {
                             return std::string(pc::profileName(i.param.profile));
                         });

TEST_F(Video, BellPutsTheSpeakerPortBackAsItWas) {
    pc::out(0x43, 0xB6);
    pc::out(0x42, 0xA9);
    pc::out(0x42, 0x04);
    pc::out(0x61, 0x03);  // a tone is playing
    tty("\a");
    EXPECT_TRUE(pc::timer2Gate());
    EXPECT_TRUE(pc::speakerConnected());
    EXPECT_TRUE(pc::speakerTimeline().back().on);
}

TEST(VideoModes, MonochromeGraphicsModeLivesAtA000) {
    pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
    pc::boot(pc::Profile::EgaMono);
    pc::poke(0xB000, 0, 'm');
    int10(0x000F);
    EXPECT_EQ(pc::peek(0x40, 0x49), 0x0F);
    EXPECT_EQ(pc::videoView().base, 0xA0000u);
    EXPECT_FALSE(pc::videoView().text);
    // The graphics mode's memory map opens A000h 64K; B000h does not answer.
    EXPECT_EQ(pc::peek(0xB000, 0), 0xFF);
    pc::poke(0xA000, 0, 'g');
    EXPECT_EQ(pc::peek(0xA000, 0), 'g');
    int10(0x0007);
    EXPECT_EQ(pc::videoView().base, 0xB0000u);
}

TEST_F(Video, FontLoadOnAnotherActivePageKeepsTheControllerWithTheDataArea) {
    int10(0x0501);
    at(2, 3, 1);
    int10(0x1112, 0x0000);  // 50 rows, page length 2000h: page 1 now starts there
    EXPECT_EQ(pc::peekw(0x40, 0x4E), 0x2000);
    const uint16_t start = 0x2000 / 2, cur = uint16_t(start + 2 * 80 + 3);
    EXPECT_EQ(pc::crtcRegister(false, 0x0C), pc::hi(start));
    EXPECT_EQ(pc::crtcRegister(false, 0x0D), pc::lo(start));
    EXPECT_EQ(pc::crtcRegister(false, 0x0E), pc::hi(cur));
    EXPECT_EQ(pc::crtcRegister(false, 0x0F), pc::lo(cur));
    EXPECT_EQ(pc::videoView().base, 0xB8000u + 0x2000);
}

TEST_F(Video, EgaInformationAndAlternatePrintScreen) {
    pc::Regs r = int10(0x1200, 0xFF10, 0x000F);
    EXPECT_EQ(r.bx, 0x0003);
    EXPECT_EQ(r.cx, 0x0009);
    EXPECT_FALSE(pc::alternatePrintScreen());
    int10(0x1200, 0x0020);
    EXPECT_TRUE(pc::alternatePrintScreen());
}

// ---------------------------------------------------------- vector table

TEST_F(Video, InstalledHandlerIsReachedThroughItsVector) {
    int calls = 0;
    pc::installHandler(pc::Addr{0x2000, 0x0100}, [&](pc::Regs& r) {
        ++calls;
        EXPECT_FALSE(pc::interruptsEnabled());
        EXPECT_EQ(r.flags & pc::kIF, 0);
        r.ax = uint16_t(r.ax + 1);
    });
    pc::setVector(0x60, pc::Addr{0x2000, 0x0100});
    EXPECT_EQ(pc::peekw(0, 0x180), 0x0100);
    EXPECT_EQ(pc::peekw(0, 0x182), 0x2000);
    pc::Regs r;
    r.ax = 41;
    EXPECT_TRUE(pc::softInt(0x60, r));
    EXPECT_EQ(r.ax, 42);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(pc::interruptsEnabled());
    EXPECT_NE(r.flags & pc::kIF, 0);

    // Replacing the vector takes effect at the next interrupt.
    pc::installHandler(pc::Addr{0x2000, 0x0200}, [](pc::Regs& r) { r.ax = 7; });
    pc::pokew(0, 0x180, 0x0200);
    EXPECT_TRUE(pc::softInt(0x60, r));
    EXPECT_EQ(r.ax, 7);
    EXPECT_EQ(calls, 1);

    // A far call enters the same way.
    r.ax = 1;
    EXPECT_TRUE(pc::callFar(pc::Addr{0x2000, 0x0100}, r));
    EXPECT_EQ(r.ax, 2);
}

TEST_F(Video, EmptyVectorReturnsTheRegistersUnchanged) {
    EXPECT_EQ(pc::linear(pc::getVector(0xFE)), 0u);
    EXPECT_EQ(pc::linear(pc::getVector(0xFF)), 0u);
    pc::Regs r;
    r.ax = 0x1234;
    r.bx = 0x5678;
    r.flags = 0x0203;
    pc::Regs before = r;
    EXPECT_FALSE(pc::softInt(0xFE, r));
    EXPECT_EQ(r.ax, before.ax);
    EXPECT_EQ(r.bx, before.bx);
    EXPECT_EQ(r.flags, before.flags);
}

TEST_F(Video, FlagsAfterReturnFollowWhatTheHandlerChanged) {
    pc::installHandler(pc::Addr{0x3000, 0}, [](pc::Regs& r) { pc::setCarry(r, true); });
    pc::installHandler(pc::Addr{0x3000, 0x10}, [](pc::Regs&) {});
    pc::installHandler(pc::Addr{0x3000, 0x20}, [](pc::Regs& r) {
        pc::setCarry(r, false);
        r.flags |= pc::kIF;  // STI, RETF 2
    });
    pc::setVector(0x61, pc::Addr{0x3000, 0});
    pc::setVector(0x62, pc::Addr{0x3000, 0x10});
    pc::setVector(0x63, pc::Addr{0x3000, 0x20});

    pc::Regs r;
    r.flags = 0x0202;
    pc::softInt(0x61, r);
    EXPECT_EQ(r.flags, 0x0203);  // carry set by the handler, IF back as pushed

    r.flags = 0x0203;
    pc::softInt(0x62, r);
    EXPECT_EQ(r.flags, 0x0203);  // IRET: the caller's flags

    pc::setInterruptsEnabled(false);
    r.flags = 0x0003;
    pc::softInt(0x62, r);
    EXPECT_FALSE(pc::interruptsEnabled());
    pc::softInt(0x63, r);
    EXPECT_TRUE(pc::interruptsEnabled());
    EXPECT_EQ(r.flags, 0x0202);
}

TEST_F(Video, BiosAndDosVectorsPointIntoRom) {
    for (int n : {0x10, 0x11, 0x16, 0x17, 0x1A, 0x21}) {
        pc::Addr a = pc::getVector(uint8_t(n));
        EXPECT_EQ(a.seg, 0xF000) << n;
    }
    // One address per service.
    EXPECT_NE(pc::getVector(0x10).off, pc::getVector(0x16).off);
}

}  // namespace pc_video_test
