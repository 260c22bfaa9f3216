// Mode and class queries, the clamped cursor, rows, pages, the working page
// and the attribute fill, checked on the model's screen and recorded calls.
#include "toolkit/vidscreen.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "toolkit/detect.h"
#include "toolkit/vidbios.h"
#include "video_fixture.h"

namespace {

using vidtest::Bda;
using vidtest::Bios;
using vidtest::Boot;
using vidtest::Calls;
using vidtest::Record;
using vidtest::Row;
using vidtest::Rows;
using vidtest::VideoCalls;

void BiosMode(uint8_t m) { Bios(m); }
void BiosCursor(uint8_t page, uint8_t row, uint8_t col) {
    Bios(0x0200, uint16_t(page << 8), 0, uint16_t((row << 8) | col));
}
uint16_t BiosCursorOf(uint8_t page) {
    return uint16_t(Bda(uint16_t(0x50 + 2 * page)) | (Bda(uint16_t(0x51 + 2 * page)) << 8));
}
void Font8x8() { Bios(0x1112); }  // 50 rows on the VGA (400 lines), 43 on the EGA

const std::map<uint8_t, char> kLegend = {{0x07, '.'}, {0x70, 'R'}, {0x17, 'b'}, {0x9E, 'Y'}};

class VidScreen : public ::testing::Test {
protected:
    void SetUp() override { Boot(pc::Profile::Vga); }
};

TEST_F(VidScreen, GetModeReportsModeColumnsPageAndClass) {
    int16_t mode = -9, cols = -9, page = -9;
    EXPECT_EQ(VidColour, -1);
    EXPECT_EQ(VidGetMode(&mode, &cols, &page), 1);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(cols, 80);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(VidColour, 1);

    Boot(pc::Profile::MdaOnly);
    EXPECT_EQ(VidGetMode(&mode, &cols, &page), 0);
    EXPECT_EQ(mode, 7);
    EXPECT_EQ(VidColour, 0);
}

TEST_F(VidScreen, ClassComesFromEquipmentBits4And5) {
    const std::pair<uint8_t, int16_t> cases[] = {{0x00, 1}, {0x10, 1}, {0x20, 1}, {0x30, 0}};
    for (auto [bits, cls] : cases) {
        pc::poke(0x410, uint8_t((Bda(0x10) & 0xCF) | bits));
        EXPECT_EQ(VidGetMode(nullptr, nullptr, nullptr), cls) << int(bits);
        EXPECT_EQ(VidColour, cls);
    }
}

TEST_F(VidScreen, SetCursorClampsToTheScreen) {
    struct Case {
        int16_t row, col;
        uint16_t want;
    };
    const Case cases[] = {
        {-5, 200, 0x004F}, {30, 10, 0x180A},   {24, 79, 0x184F},         {0, 0, 0x0000},
        {-1, -1, 0x0000},  {12, -300, 0x0C00}, {0x7FFF, 0x7FFF, 0x184F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uint16_t(VidSetCursor(c.row, c.col)), c.want) << c.row << "," << c.col;
        EXPECT_EQ(BiosCursorOf(0), c.want);
        int16_t r = -1, col = -1;
        EXPECT_EQ(uint16_t(VidGetCursor(&r, &col)), c.want);
        EXPECT_EQ(r, c.want >> 8);
        EXPECT_EQ(col, c.want & 0xFF);
    }
    // 40 columns, and 50 rows (the 8x8 font on the VGA's 400 lines).
    BiosMode(1);
    EXPECT_EQ(VidSetCursor(3, 50), 0x0327);
    BiosMode(3);
    Font8x8();
    EXPECT_EQ(VidSetCursor(60, 0), 0x3100);
}

TEST_F(VidScreen, SetCursorAddressesTheWorkingPage) {
    VidSetPage(2);
    Record();
    VidSetCursor(5, 6);
    ASSERT_EQ(VideoCalls(0x02).size(), 1u);
    EXPECT_EQ(VideoCalls(0x02)[0].in.bx >> 8, 2);
    EXPECT_EQ(BiosCursorOf(2), 0x0506);
    EXPECT_EQ(BiosCursorOf(0), 0x0000);
}

TEST_F(VidScreen, RowsWithoutEgaAreTwentyFiveWithoutAsking) {
    for (pc::Profile p : {pc::Profile::CgaOnly, pc::Profile::MdaOnly, pc::Profile::PcJr,
                          pc::Profile::NoEgaBios, pc::Profile::PgcEmulating}) {
        SCOPED_TRACE(pc::profileName(p));
        Boot(p);
        EXPECT_EQ(VidRows(), 25);
        EXPECT_EQ(VidDetected, 1);  // the first VidRows detects
        Record();
        EXPECT_EQ(VidRows(), 25);
        EXPECT_TRUE(pc::callLog().empty());
    }
}

// The queries and the cursor move reach whatever service the vectors lead
// to, with their registers and ES:BP as the gate passes them, and take its
// answer; with the vectors back at the BIOS they answer as the BIOS does.
TEST_F(VidScreen, CallsReachAHookedServiceWithTheirRegisters) {
    VidDetect();
    VidPage = 2;
    VidBiosEs = 0x1357;
    VidBiosBp = 0x2468;
    std::vector<pc::Regs> seen;
    const pc::Addr video{0x2000, 0x0100}, equipment{0x2000, 0x0200};
    pc::installHandler(video, [&seen](pc::Regs& r) {
        seen.push_back(r);
        switch (r.ax >> 8) {
            case 0x0F:
                r.ax = 0x2807;
                r.bx = 0x0500;
                break;  // mode 7, 40 columns, page 5
            case 0x03:
                r.cx = 0x0102;
                r.dx = 0x0A0B;
                break;
            case 0x11:
                r.dx = 0x002A;
                r.es = 0xABCD;
                r.bp = 0x1234;
                break;  // 43 rows
            default: break;
        }
    });
    pc::installHandler(equipment, [&seen](pc::Regs& r) {
        seen.push_back(r);
        r.ax = 0x0030;  // monochrome
    });
    const pc::Addr bios10 = pc::getVector(0x10), bios11 = pc::getVector(0x11);
    pc::setVector(0x10, video);
    pc::setVector(0x11, equipment);

    int16_t mode = 0, cols = 0, page = 0, row = 0, col = 0;
    EXPECT_EQ(VidGetMode(&mode, &cols, &page), 0);
    EXPECT_EQ(mode, 7);
    EXPECT_EQ(cols, 40);
    EXPECT_EQ(page, 5);
    EXPECT_EQ(VidRows(), 43);
    EXPECT_EQ(VidBiosEs, 0xABCD);
    EXPECT_EQ(VidBiosBp, 0x1234);
    EXPECT_EQ(VidGetCursor(&row, &col), 0x0A0B);
    EXPECT_EQ(VidSetCursor(99, 99), 0x2A27);  // clamped to 43 rows of 40 columns
    struct Want {
        uint16_t ax, bx, cx, dx, es, bp;
    };
    const Want want[] = {
        {0x0F00, 0, 0, 0, 0x1357, 0x2468},      {0, 0, 0, 0, 0x1357, 0x2468},  // VidGetMode
        {0x1130, 0, 0, 0, 0x1357, 0x2468},                                     // VidRows
        {0x0300, 0x0200, 0, 0, 0xABCD, 0x1234},                                // VidGetCursor
        {0x0F00, 0, 0, 0, 0xABCD, 0x1234},      {0, 0, 0, 0, 0xABCD, 0x1234},  // VidSetCursor
        {0x1130, 0, 0, 0, 0xABCD, 0x1234},      {0x0200, 0x0200, 0, 0x2A27, 0xABCD, 0x1234},
    };
    ASSERT_EQ(seen.size(), std::size(want));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(seen[i].ax, want[i].ax);
        EXPECT_EQ(seen[i].bx, want[i].bx);
        EXPECT_EQ(seen[i].cx, want[i].cx);
        EXPECT_EQ(seen[i].dx, want[i].dx);
        EXPECT_EQ(seen[i].es, want[i].es);
        EXPECT_EQ(seen[i].bp, want[i].bp);
    }

    // Back at the BIOS: its answers, its font pointer in the pass-through words.
    pc::setVector(0x10, bios10);
    pc::setVector(0x11, bios11);
    EXPECT_EQ(VidGetMode(&mode, &cols, &page), 1);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(cols, 80);
    EXPECT_EQ(VidRows(), 25);
    pc::Regs font;
    font.ax = 0x1130;
    pc::softInt(0x10, font);
    EXPECT_EQ(VidBiosEs, font.es);
    EXPECT_EQ(VidBiosBp, font.bp);
    BiosCursor(2, 4, 5);
    EXPECT_EQ(VidGetCursor(&row, &col), 0x0405);
    EXPECT_EQ(VidSetCursor(7, 8), 0x0708);
    EXPECT_EQ(BiosCursorOf(2), 0x0708);
}

TEST_F(VidScreen, RowsWithEgaComeFromTheFontInformation) {
    VidDetect();
    Record();
    EXPECT_EQ(VidRows(), 25);
    ASSERT_EQ(Calls(), std::vector<std::string>{"10/11"});
    EXPECT_EQ(pc::callLog()[0].in.ax, 0x1130);
    EXPECT_EQ(pc::callLog()[0].in.bx >> 8, 0);
    // The font pointer the service returned stays in the pass-through words.
    EXPECT_EQ(VidBiosEs, pc::callLog()[0].out.es);
    EXPECT_EQ(VidBiosBp, pc::callLog()[0].out.bp);

    Font8x8();
    EXPECT_EQ(VidRows(), 50);
}

struct PagesCase {
    const char* name;
    pc::Profile profile;
    uint8_t mode;
    bool font8x8;       // 43 rows (text) on the EGA-class adapter
    int egaMemoryCode;  // -1: as booted, else 0..3 written to 0040:0087 bits 5-6
    bool pokeMode;      // write the mode to 0040:0049 (a mode the model cannot set)
    uint8_t equipBits;  // 0: as booted
    int16_t want;
};

const PagesCase kPages[] = {
    // No EGA-class adapter driving the display.
    {"cga mode 0", pc::Profile::CgaOnly, 0, false, -1, false, 0, 8},
    {"cga mode 1", pc::Profile::CgaOnly, 1, false, -1, false, 0, 8},
    {"cga mode 2", pc::Profile::CgaOnly, 2, false, -1, false, 0, 4},
    {"cga mode 3", pc::Profile::CgaOnly, 3, false, -1, false, 0, 4},
    {"cga mode 4", pc::Profile::CgaOnly, 4, false, -1, false, 0, 1},
    {"cga mode 6", pc::Profile::CgaOnly, 6, false, -1, false, 0, 1},
    {"mda mode 7", pc::Profile::MdaOnly, 7, false, -1, false, 0, 1},
    {"pcjr mode 9", pc::Profile::PcJr, 9, false, -1, false, 0, 1},
    {"cga mode 0Bh", pc::Profile::CgaOnly, 0x0B, false, -1, true, 0, 0},
    {"cga mode 0Dh", pc::Profile::CgaOnly, 0x0D, false, -1, true, 0, 0},
    {"ega, mono class", pc::Profile::Vga, 3, false, -1, false, 0x30, 4},
    // The EGA-class adapter drives the display.
    {"vga mode 3", pc::Profile::Vga, 3, false, -1, false, 0, 8},
    {"vga mode 3 64K", pc::Profile::Vga, 3, false, 0, false, 0, 4},
    {"vga mode 3 50 rows", pc::Profile::Vga, 3, true, -1, false, 0, 8},
    {"vga mode 3 50 rows 128K", pc::Profile::Vga, 3, true, 1, false, 0, 4},
    {"vga mode 3 50 rows 64K", pc::Profile::Vga, 3, true, 0, false, 0, 2},
    {"vga mode 1", pc::Profile::Vga, 1, false, 0, false, 0, 8},
    {"vga mode 1 50 rows 64K", pc::Profile::Vga, 1, true, 0, false, 0, 4},
    {"vga mode 1 50 rows 128K", pc::Profile::Vga, 1, true, 1, false, 0, 8},
    {"vga mode 4", pc::Profile::Vga, 4, false, -1, false, 0, 1},
    {"vga mode 0Dh", pc::Profile::Vga, 0x0D, false, -1, false, 0, 8},
    {"vga mode 0Eh", pc::Profile::Vga, 0x0E, false, -1, false, 0, 4},
    {"vga mode 10h", pc::Profile::Vga, 0x10, false, -1, false, 0, 2},
    {"vga mode 10h 192K", pc::Profile::Vga, 0x10, false, 2, false, 0, 1},
    {"vga mode 9", pc::Profile::Vga, 9, false, -1, true, 0, 0},
    {"vga mode 0Fh", pc::Profile::Vga, 0x0F, false, -1, true, 0, 0},
    {"vga mode 11h", pc::Profile::Vga, 0x11, false, -1, true, 0, 0},
    {"ega mono mode 7", pc::Profile::EgaMono, 7, false, -1, false, 0, 1},
    {"ega mono mode 0Fh", pc::Profile::EgaMono, 0x0F, false, -1, false, 0, 0},
};

TEST(VidPages, TableOfModesAndAdapters) {
    for (const PagesCase& c : kPages) {
        SCOPED_TRACE(c.name);
        Boot(c.profile);
        if (c.egaMemoryCode >= 0) pc::poke(0x487, uint8_t((Bda(0x87) & 0x9F) | (c.egaMemoryCode << 5)));
        if (c.pokeMode)
            pc::poke(0x449, c.mode);
        else
            BiosMode(c.mode);
        if (c.font8x8) Font8x8();
        if (c.equipBits) pc::poke(0x410, uint8_t((Bda(0x10) & 0xCF) | c.equipBits));
        int16_t mode = 0;
        VidGetMode(&mode, nullptr, nullptr);
        ASSERT_EQ(mode, c.mode);
        Record();
        EXPECT_EQ(VidPages(), c.want);
        for (const std::string& call : Calls())
            EXPECT_TRUE(call == "10/0F" || call == "11" || call == "10/11" || call == "10/12") << call;
    }
}

TEST_F(VidScreen, SetPageClampsToTheModesPages) {
    const std::pair<int16_t, int16_t> cases[] = {{0, 0},   {3, 3},  {7, 7},     {8, 7},
                                                 {100, 7}, {-1, 0}, {-32768, 0}};
    for (auto [asked, got] : cases) {
        Record();
        EXPECT_EQ(VidSetPage(asked), got) << asked;
        EXPECT_EQ(VidPage, got);
        EXPECT_TRUE(VideoCalls(0x05).empty());
        EXPECT_TRUE(VideoCalls(0x02).empty());
    }
    Boot(pc::Profile::CgaOnly);
    EXPECT_EQ(VidSetPage(5), 3);
    BiosMode(6);
    EXPECT_EQ(VidSetPage(5), 0);
}

TEST_F(VidScreen, SetPageInAModeWithoutPagesUsesPage0) {
    pc::poke(0x449, 0x0F);  // no display pages on the EGA-class adapter
    ASSERT_EQ(VidPages(), 0);
    EXPECT_EQ(VidSetPage(3), 0);
    EXPECT_EQ(VidPage, 0);
    EXPECT_EQ(VidSetPage(-4), 0);
}

TEST_F(VidScreen, FillOfNothingMakesNoCall) {
    VidDetect();
    Record();
    EXPECT_EQ(VidFill(7, 1, 'x', 0), 0);
    EXPECT_TRUE(pc::callLog().empty());
}

TEST_F(VidScreen, FillOfOneCellIsOneCallAndNoQuery) {
    BiosCursor(0, 2, 5);
    Record();
    EXPECT_EQ(VidFill(0x0E, 0x09, 'A', 1), 0);
    ASSERT_EQ(Calls(), std::vector<std::string>{"10/09"});
    const pc::CallRecord& c = pc::callLog()[0];
    EXPECT_EQ(c.in.ax, 0x0941);
    EXPECT_EQ(c.in.bx, 0x009E);  // background 9 sets the blink/bright-background bit
    EXPECT_EQ(c.in.cx, 1);
    EXPECT_EQ(VidDetected, 0);
    EXPECT_EQ(Rows(2, 2, kLegend), Row("     A", {{'.', 5}, {'Y', 1}}, '.'));
}

TEST_F(VidScreen, SampleBarIsRow3InReverse) {
    BiosCursor(0, 3, 0);
    EXPECT_EQ(VidFill(0, 7, 0x20, 80), 0);
    EXPECT_EQ(VidDetected, 1);  // the first VidRows of the program detects
    EXPECT_EQ(Rows(2, 4, kLegend), Row("", {}, '.') + Row("", {}, 'R') + Row("", {}, '.'));
    EXPECT_EQ(BiosCursorOf(0), 0x0300);
}

TEST_F(VidScreen, SampleBarOn40ColumnsCoversTwoRows) {
    Boot(pc::Profile::CgaOnly);
    BiosMode(1);
    BiosCursor(0, 3, 0);
    Record();
    VidFill(0, 7, 0x20, 80);
    EXPECT_EQ(VideoCalls(0x09).size(), 1u);  // mode 1: the BIOS runs over the row end
    EXPECT_EQ(Rows(2, 5, kLegend),
              Row("", {}, '.', 40) + Row("", {}, 'R', 40) + Row("", {}, 'R', 40) + Row("", {}, '.', 40));
    EXPECT_EQ(BiosCursorOf(0), 0x0300);
}

TEST_F(VidScreen, FillInMode3RunsRowByRowAndPutsTheCursorBack) {
    BiosCursor(0, 3, 40);
    VidDetect();
    Record();
    VidFill(7, 1, 'x', 100);
    // What the fill leaves: the rest of row 3 and 60 cells of row 4 in the
    // colour pair, the cursor back where it was.
    EXPECT_EQ(Rows(3, 5, kLegend), Row(std::string(40, ' ') + std::string(40, 'x'), {{'.', 40}}, 'b') +
                                       Row(std::string(60, 'x'), {{'b', 60}}, '.') + Row("", {}, '.'));
    EXPECT_EQ(BiosCursorOf(0), 0x0328);
}

TEST_F(VidScreen, FillInMode2IsOneCall) {
    BiosMode(2);
    BiosCursor(0, 3, 40);
    Record();
    VidFill(7, 1, 'x', 100);
    const auto writes = VideoCalls(0x09);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].in.cx, 100);
    EXPECT_TRUE(VideoCalls(0x02).empty());
    EXPECT_EQ(Rows(3, 4, kLegend), Row(std::string(40, ' ') + std::string(40, 'x'), {{'.', 40}}, 'b') +
                                       Row(std::string(60, 'x'), {{'b', 60}}, '.'));
    EXPECT_EQ(BiosCursorOf(0), 0x0328);
}

TEST_F(VidScreen, FillStopsAtTheLastCellOfTheScreen) {
    for (uint8_t mode : {3, 2}) {
        SCOPED_TRACE(int(mode));
        Boot(pc::Profile::Vga);
        BiosMode(mode);
        BiosCursor(0, 24, 70);
        Record();
        VidFill(7, 1, 'x', 2000);
        uint32_t written = 0;
        for (const auto& w : VideoCalls(0x09)) written += w.in.cx;
        EXPECT_EQ(written, 10u);
        EXPECT_EQ(Rows(23, 24, kLegend),
                  Row("", {}, '.') + Row(std::string(70, ' ') + "xxxxxxxxxx", {{'.', 70}}, 'b'));
        // The next page, right after the screen's last cell, is untouched.
        EXPECT_EQ(pc::memory()[0xB8000 + 0x1000], 0x20);
        EXPECT_EQ(pc::memory()[0xB8000 + 0x1001], 0x07);
        EXPECT_EQ(BiosCursorOf(0), 0x1846);
    }
}

TEST_F(VidScreen, FillOn43RowsReachesTheLastRow) {
    Font8x8();
    BiosCursor(0, 41, 78);
    VidFill(7, 1, 'x', 500);
    EXPECT_EQ(Rows(41, 42, kLegend),
              Row(std::string(78, ' ') + "xx", {{'.', 78}}, 'b') + Row(std::string(80, 'x'), {}, 'b'));
    EXPECT_EQ(BiosCursorOf(0), 0x294E);
}

TEST_F(VidScreen, FillFromACursorOffTheScreenWritesNothing) {
    BiosCursor(0, 30, 0);  // the BIOS stores an unclamped position as given
    Record();
    EXPECT_EQ(VidFill(7, 1, 'x', 5), 0);
    EXPECT_TRUE(VideoCalls(0x09).empty());
    EXPECT_EQ(BiosCursorOf(0), 0x1E00);
}

// One cell is one 09h without queries, wherever the cursor is: from a cursor
// stored off the screen the BIOS writes the cell that cursor names, past the
// screen's last cell, and no other.
TEST_F(VidScreen, FillOfOneCellOffTheScreenIsTheBiosWriteThere) {
    pc::pokew(0x450, 0x24FD);  // row 36, column 253, as a program may store it
    const std::vector<uint8_t> before(pc::memory() + 0xB8000, pc::memory() + 0xC0000);
    Record();
    EXPECT_EQ(VidFill(0x0E, 0x09, 'A', 1), 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"10/09"});
    const uint32_t cell = (36 * 80 + 253) * 2;
    for (uint32_t i = 0; i < before.size(); ++i) {
        const uint8_t want = i == cell ? 'A' : i == cell + 1 ? 0x9E : before[i];
        ASSERT_EQ(pc::memory()[0xB8000 + i], want) << std::hex << 0xB8000 + i;
    }
    EXPECT_EQ(BiosCursorOf(0), 0x24FD);
}

// Each further row's 09h goes out with BX as the previous 09h returned it: a
// BIOS (or a hook in front of it) that hands back another attribute in BL
// colours the rows after the first.
TEST_F(VidScreen, FillTakesBxBackFromEachCall) {
    const pc::Addr bios = pc::getVector(0x10);
    const pc::Addr hook{0x2000, 0x0100};
    pc::installHandler(hook, [bios](pc::Regs& r) {
        const bool write = (r.ax >> 8) == 0x09;
        pc::callFar(bios, r);
        if (write) r.bx = uint16_t((r.bx & 0xFF00) | 0x70);
    });
    pc::setVector(0x10, hook);
    BiosCursor(0, 0, 78);
    VidFill(7, 1, 'x', 84);
    pc::setVector(0x10, bios);
    EXPECT_EQ(Rows(0, 2, kLegend), Row(std::string(78, ' ') + "xx", {{'.', 78}, {'b', 2}}, '.') +
                                       Row(std::string(80, 'x'), {{'R', 80}}, '.') +
                                       Row("xx", {{'R', 2}}, '.'));
}

TEST_F(VidScreen, FillWritesOnTheWorkingPage) {
    VidSetPage(1);
    BiosCursor(1, 0, 78);
    Record();
    VidFill(7, 1, 'x', 4);
    for (const auto& c : pc::callLog()) {
        const int fn = c.in.ax >> 8;
        if (c.intNo == 0x10 && (fn == 0x09 || fn == 0x02 || fn == 0x03)) {
            EXPECT_EQ(c.in.bx >> 8, 1);
        }
    }
    // Page 1 holds the cells; the displayed page 0 does not.
    const uint8_t* m = pc::memory();
    EXPECT_EQ(m[0xB8000 + 0x1000 + 78 * 2], 'x');
    EXPECT_EQ(m[0xB8000 + 0x1000 + 81 * 2], 'x');
    EXPECT_EQ(m[0xB8000 + 0x1000 + 81 * 2 + 1], 0x17);
    EXPECT_EQ(Rows(0, 1, kLegend), Row("", {}, '.') + Row("", {}, '.'));
    EXPECT_EQ(BiosCursorOf(1), 0x004E);
    EXPECT_EQ(BiosCursorOf(0), 0x0000);
}

}  // namespace
