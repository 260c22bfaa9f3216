// Mode switch, BIOS video state save/restore and cursor shapes, checked on the
// model's data area, screen and recorded BIOS calls.
#include "toolkit/vidmode.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pc/pc.h"
#include "toolkit/detect.h"
#include "toolkit/vidscreen.h"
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

void Teletype(const char* s) {
    for (; *s; ++s) Bios(uint16_t(0x0E00 | uint8_t(*s)));
}
void SetEquipBits(uint8_t bits) { pc::poke(0x410, uint8_t((Bda(0x10) & 0xCF) | bits)); }
bool MemWritten(uint32_t lin) {
    for (const pc::MemRecord& r : pc::memLog())
        if (r.write && r.lin == lin) return true;
    return false;
}

// ------------------------------------------------------------ VidSetMode

TEST(VidSetMode, RowsOtherThan25Or43AreRefusedBeforeAnyCall) {
    for (int16_t rows : {30, 0, -1, 24, 44, 50}) {
        Boot(pc::Profile::Vga);
        Record();
        EXPECT_EQ(VidSetMode(3, rows), -1) << rows;
        EXPECT_TRUE(pc::callLog().empty());
        EXPECT_EQ(VidDetected, 0);
    }
}

struct Refusal {
    const char* name;
    pc::Profile profile;
    int16_t mode, rows;
};
const Refusal kRefusals[] = {
    {"mode 7 on colour only", pc::Profile::CgaOnly, 7, 25},
    {"mode 7 on vga", pc::Profile::Vga, 7, 25},
    {"mode 11", pc::Profile::Vga, 11, 25},
    {"mode 12", pc::Profile::Vga, 12, 25},
    {"mode 11 on pcjr", pc::Profile::PcJr, 11, 25},
    {"mode 17", pc::Profile::Vga, 17, 25},
    {"mode -2", pc::Profile::Vga, -2, 25},
    {"mode 8 without pcjr", pc::Profile::Vga, 8, 25},
    {"mode 9 on cga", pc::Profile::CgaOnly, 9, 25},
    {"mode 8 on pcjr 43 rows", pc::Profile::PcJr, 8, 43},
    {"mode 4 with 43 rows", pc::Profile::Vga, 4, 43},
    {"mode 13 with 43 rows", pc::Profile::Vga, 13, 43},
    {"mode 13 without ega", pc::Profile::CgaOnly, 13, 25},
    {"mode 15 on colour ega", pc::Profile::Vga, 15, 25},
    {"mode 16 on mono ega", pc::Profile::EgaMono, 16, 25},
    {"mode 3 on mono only", pc::Profile::MdaOnly, 3, 25},
    {"mode 3 on mono ega", pc::Profile::EgaMono, 3, 25},
    {"43 rows switches 6", pc::Profile::EgaColour6, 3, 43},
    {"43 rows without ega", pc::Profile::CgaOnly, 3, 43},
    {"43 rows mono without ega", pc::Profile::CgaMda, 7, 43},
    {"43 rows current mode no ega", pc::Profile::CgaOnly, -1, 43},
};

TEST(VidSetMode, RefusalsChangeNothingButClassAndDetection) {
    for (const Refusal& c : kRefusals) {
        SCOPED_TRACE(c.name);
        Boot(c.profile);
        const uint8_t equip = Bda(0x10), info = Bda(0x87), mode = Bda(0x49);
        VidPage = 0;
        Record();
        EXPECT_EQ(VidSetMode(c.mode, c.rows), -1);
        EXPECT_EQ(VidDetected, 1);
        EXPECT_NE(VidColour, -1);
        EXPECT_EQ(Bda(0x10), equip);
        EXPECT_EQ(Bda(0x87), info);
        EXPECT_EQ(Bda(0x49), mode);
        EXPECT_TRUE(VideoCalls(0x00).empty());
        EXPECT_EQ(VidSaved[0].valid, 0);
        EXPECT_EQ(VidSaved[1].valid, 0);
        // Detection's probes of the PGC memory put their bytes back; nothing
        // else is written.
        for (const pc::MemRecord& m : pc::memLog()) {
            if (m.lin < 0xC6000 || m.lin > 0xC63FF) {
                EXPECT_FALSE(m.write) << std::hex << m.lin;
            }
        }
    }
}

struct Switch {
    const char* name;
    pc::Profile profile;
    int16_t mode, rows;
    uint8_t shownMode;
    int shownRows;
    uint8_t equipBits;
    int16_t cls;
};
const Switch kSwitches[] = {
    {"vga 3", pc::Profile::Vga, 3, 25, 3, 25, 0x20, 1},
    {"vga 3x43: 50 rows of 400 lines", pc::Profile::Vga, 3, 43, 3, 50, 0x20, 1},
    {"vga 1x43", pc::Profile::Vga, 1, 43, 1, 50, 0x20, 1},
    {"ega 1x43", pc::Profile::EgaColour, 1, 43, 1, 43, 0x20, 1},
    {"vga 10h", pc::Profile::Vga, 16, 25, 16, 25, 0x20, 1},
    {"vga 10h x43", pc::Profile::Vga, 16, 43, 16, 43, 0x20, 1},
    {"vga 0Dh", pc::Profile::Vga, 13, 25, 13, 25, 0x20, 1},
    {"vga 4", pc::Profile::Vga, 4, 25, 4, 25, 0x20, 1},
    {"ega 3x43", pc::Profile::EgaColour, 3, 43, 3, 43, 0x20, 1},
    {"ega6 3", pc::Profile::EgaColour6, 3, 25, 3, 25, 0x20, 1},
    {"ega mono 7", pc::Profile::EgaMono, 7, 25, 7, 25, 0x30, 0},
    {"ega mono 7x43", pc::Profile::EgaMono, 7, 43, 7, 43, 0x30, 0},
    {"ega mono 0Fh", pc::Profile::EgaMono, 15, 25, 15, 25, 0x30, 0},
    {"cga 1", pc::Profile::CgaOnly, 1, 25, 1, 25, 0x20, 1},
    {"cga 6", pc::Profile::CgaOnly, 6, 25, 6, 25, 0x20, 1},
    {"mda 7", pc::Profile::MdaOnly, 7, 25, 7, 25, 0x30, 0},
    {"cga+mda to 7", pc::Profile::CgaMda, 7, 25, 7, 25, 0x30, 0},
    {"convertible to 7", pc::Profile::Convertible, 7, 25, 7, 25, 0x30, 0},
    {"pgc emulating 3", pc::Profile::PgcEmulating, 3, 25, 3, 25, 0x20, 1},
    {"pcjr 9", pc::Profile::PcJr, 9, 25, 9, 25, 0x20, 1},
    {"vga current", pc::Profile::Vga, -1, 25, 3, 25, 0x20, 1},
    {"vga current x43", pc::Profile::Vga, -1, 43, 3, 50, 0x20, 1},
    {"ega current x43", pc::Profile::EgaColour, -1, 43, 3, 43, 0x20, 1},
    {"mda current", pc::Profile::MdaOnly, -1, 25, 7, 25, 0x30, 0},
};

TEST(VidSetMode, AdmittedSwitchesReachTheModel) {
    for (const Switch& c : kSwitches) {
        SCOPED_TRACE(c.name);
        Boot(c.profile);
        VidPage = 2;  // set back to 0 by the switch
        EXPECT_EQ(VidSetMode(c.mode, c.rows), c.mode == -1 ? c.shownMode : c.mode);
        const pc::VideoView v = pc::videoView();
        EXPECT_EQ(v.mode, c.shownMode);
        EXPECT_EQ(v.rows, c.shownRows);
        EXPECT_EQ(Bda(0x10) & 0x30, c.equipBits);
        EXPECT_EQ(VidColour, c.cls);
        EXPECT_EQ(VidPage, 0);
        if (VidEga == c.cls) {
            EXPECT_EQ(Bda(0x87) & 1, c.rows == 43 ? 1 : 0);
        }
        // Shapes of the target class: all 8 pages hold what the BIOS reports.
        const uint16_t type = uint16_t(Bda(0x60) | (Bda(0x61) << 8));
        const VidShapeTable& t = VidShapes[c.cls];
        EXPECT_EQ(t.valid, 1);
        for (const VidShapeEntry& e : t.page) {
            EXPECT_EQ(e.start, (type >> 8) & 0x0F);
            EXPECT_EQ(e.end, type & 0x0F);
            EXPECT_EQ(e.hidden, 0);
        }
        // The state after the switch is saved for the target class.
        EXPECT_EQ(VidSaved[c.cls].valid, 1);
        EXPECT_EQ(std::memcmp(VidSaved[c.cls].area1, pc::memory() + 0x449, 30), 0);
    }
}

TEST(VidSetMode, FortyThreeRowsOnVga) {
    Boot(pc::Profile::Vga);
    Record();
    ASSERT_EQ(VidSetMode(3, 43), 3);
    EXPECT_EQ(Bda(0x87) & 1, 1);
    const auto sets = VideoCalls(0x00);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].in.ax, 0x0003);
    const auto fonts = VideoCalls(0x11);
    bool loaded = false;
    for (const auto& f : fonts)
        if (f.in.ax == 0x1112 && (f.in.bx & 0xFF) == 0) loaded = true;
    EXPECT_TRUE(loaded);
    bool prtsc = false;
    for (const auto& f : VideoCalls(0x12))
        if ((f.in.bx & 0xFF) == 0x20) prtsc = true;
    EXPECT_TRUE(prtsc);
    EXPECT_TRUE(pc::alternatePrintScreen());
    // Order: mode set, font, print screen.
    std::vector<uint16_t> order;
    for (const pc::CallRecord& c : pc::callLog())
        if (c.intNo == 0x10 &&
            (c.in.ax == 0x0003 || c.in.ax == 0x1112 || (c.in.ax == 0x1200 && (c.in.bx & 0xFF) == 0x20)))
            order.push_back(c.in.ax);
    EXPECT_EQ(order, (std::vector<uint16_t>{0x0003, 0x1112, 0x1200}));

    // The 8x8 font on the VGA's 400 lines: 50 rows.
    EXPECT_EQ(VidRows(), 50);
    const pc::VideoView v = pc::videoView();
    EXPECT_EQ(v.rows, 50);
    EXPECT_EQ(v.charHeight, 8);
    EXPECT_EQ(VidSetCursor(99, 0), 0x3100);
    EXPECT_EQ(VidPages(), 8);

    // Back to 25 rows: the bit is cleared again.
    ASSERT_EQ(VidSetMode(3, 25), 3);
    EXPECT_EQ(Bda(0x87) & 1, 0);
    EXPECT_EQ(pc::videoView().rows, 25);
}

TEST(VidSetMode, GraphicsModeOn43RowsUsesTheGraphicsFont) {
    Boot(pc::Profile::Vga);
    Record();
    ASSERT_EQ(VidSetMode(16, 43), 16);
    bool graphicsFont = false;
    for (const auto& f : VideoCalls(0x11)) {
        EXPECT_NE(f.in.ax, 0x1112);
        if (f.in.ax == 0x1123 && (f.in.bx & 0xFF) == 3) graphicsFont = true;
    }
    EXPECT_TRUE(graphicsFont);
}

TEST(VidSetMode, ScrollingWorksOnAll43Rows) {
    Boot(pc::Profile::EgaColour);
    ASSERT_EQ(VidSetMode(3, 43), 3);
    const std::map<uint8_t, char> legend = {{0x07, '.'}};
    // Number the rows, with the last one written at row 42.
    for (int r = 0; r < 43; ++r) {
        VidSetCursor(int16_t(r), 0);
        char line[8];
        std::snprintf(line, sizeof line, "r%02d", r);
        Teletype(line);
    }
    EXPECT_EQ(Rows(42, 42, legend), Row("r42", {}, '.'));
    // A line feed on the last row scrolls all 43 rows up by one.
    Teletype("\r\n");
    EXPECT_EQ(pc::videoView().cursorRow, 42);
    EXPECT_EQ(Rows(0, 0, legend), Row("r01", {}, '.'));
    EXPECT_EQ(Rows(40, 42, legend), Row("r41", {}, '.') + Row("r42", {}, '.') + Row("", {}, '.'));
    // A whole-screen scroll of the BIOS window 0,0..42,79 does the same.
    Bios(0x0601, 0x0700, 0x0000, 0x2A4F);
    EXPECT_EQ(Rows(0, 0, legend), Row("r02", {}, '.'));
    EXPECT_EQ(Rows(40, 42, legend), Row("r42", {}, '.') + Row("", {}, '.') + Row("", {}, '.'));
}

TEST(VidSetMode, EquipmentBits) {
    struct Case {
        const char* name;
        pc::Profile profile;
        uint8_t before;
        int16_t mode;
        uint8_t after;
        bool written;
    };
    const Case cases[] = {
        {"40x25 colour bits stay for mode 2", pc::Profile::EgaColour, 0x10, 2, 0x10, false},
        {"80x25 colour bits stay", pc::Profile::EgaColour, 0x20, 2, 0x20, false},
        {"mono bits become colour", pc::Profile::EgaColour, 0x30, 2, 0x20, true},
        {"adapter-BIOS bits become colour", pc::Profile::EgaColour, 0x00, 3, 0x20, true},
        // The VGA's own mode set writes the bits of the mode it sets (the
        // layer itself leaves them).
        {"vga: 40x25 colour bits become 80x25", pc::Profile::Vga, 0x10, 2, 0x20, false},
        {"colour bits become mono", pc::Profile::CgaMda, 0x20, 7, 0x30, true},
        {"40x25 bits become mono", pc::Profile::CgaMda, 0x10, 7, 0x30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boot(c.profile);
        SetEquipBits(c.before);
        const uint8_t rest = Bda(0x10) & 0xCF;
        Record();
        ASSERT_EQ(VidSetMode(c.mode, 25), c.mode);
        EXPECT_EQ(Bda(0x10), rest | c.after);
        EXPECT_EQ(MemWritten(0x410), c.written);
    }
}

TEST(VidSetMode, MovesTheBiosBetweenAdapters) {
    // The equipment word is changed before the mode set: the BIOS without an
    // EGA programs the adapter it names.
    Boot(pc::Profile::CgaMda);
    ASSERT_EQ(VidSetMode(7, 25), 7);
    EXPECT_TRUE(pc::videoView().mono);
    EXPECT_EQ(VidShapes[0].page[0].start, 11);
    EXPECT_EQ(VidShapes[0].page[0].end, 12);
    EXPECT_EQ(VidSaved[1].valid, 1);  // the outgoing colour state
    EXPECT_EQ(VidSaved[1].area1[0], 3);
    EXPECT_EQ(VidSaved[0].area1[0], 7);

    ASSERT_EQ(VidSetMode(2, 25), 2);
    EXPECT_FALSE(pc::videoView().mono);
    EXPECT_EQ(pc::videoView().mode, 2);
    EXPECT_EQ(Bda(0x10) & 0x30, 0x20);
    EXPECT_EQ(VidColour, 1);
}

TEST(VidSetMode, EgaInfoByteWrittenOnlyWhenItChanges) {
    Boot(pc::Profile::Vga);
    Record();
    ASSERT_EQ(VidSetMode(3, 25), 3);
    EXPECT_FALSE(MemWritten(0x487));
    // Without an EGA-class adapter the byte is only copied by the state save.
    Boot(pc::Profile::CgaOnly);
    pc::poke(0x487, 0x00);
    Record();
    ASSERT_EQ(VidSetMode(3, 25), 3);
    EXPECT_FALSE(MemWritten(0x487));
}

TEST(VidSetMode, CurrentModeOnTheMonochromeSideOfTwoAdapters) {
    Boot(pc::Profile::CgaMda);
    ASSERT_EQ(VidSetMode(7, 25), 7);
    Record();
    ASSERT_EQ(VidSetMode(-1, 25), 7);
    EXPECT_EQ(Bda(0x10) & 0x30, 0x30);
    EXPECT_FALSE(MemWritten(0x410));
    EXPECT_EQ(VidColour, 0);
    EXPECT_TRUE(pc::videoView().mono);
}

TEST(VidSetMode, CurrentModeIgnoresTheKeptMemoryBit) {
    Boot(pc::Profile::Vga);
    pc::poke(0x449, 0x83);  // mode 3 set with bit 7: video memory was kept
    Record();
    ASSERT_EQ(VidSetMode(-1, 43), 3);
    ASSERT_EQ(VideoCalls(0x00).size(), 1u);
    EXPECT_EQ(VideoCalls(0x00)[0].in.ax, 0x0003);
    EXPECT_EQ(pc::videoView().rows, 50);
}

// ---------------------------------------------------------- VidSaveState

TEST(VidSaveState, RefusesBadArgumentsAndAnEmptyRestore) {
    Boot(pc::Profile::Vga);
    pc::setInterruptsEnabled(false);
    Record();
    EXPECT_EQ(VidSaveState(1, 0), 1);
    EXPECT_EQ(VidSaveState(1, 1), 1);
    EXPECT_EQ(VidSaveState(0, 2), 1);
    EXPECT_EQ(VidSaveState(0, -1), 1);
    EXPECT_EQ(VidSaveState(2, 0), 1);
    EXPECT_EQ(VidSaveState(-1, 1), 1);
    EXPECT_TRUE(pc::memLog().empty());
    EXPECT_FALSE(pc::interruptsEnabled());
    pc::setInterruptsEnabled(true);
    EXPECT_EQ(VidSaveState(1, 0), 1);
    EXPECT_TRUE(pc::interruptsEnabled());
}

TEST(VidSaveState, SavesAndRestoresTheFiveAreas) {
    Boot(pc::Profile::Vga);
    VidSetPage(3);
    // Recognisable bytes in every area.
    const std::pair<uint16_t, uint16_t> areas[] = {{0x49, 30}, {0x72, 2}, {0x84, 5}, {0xA8, 4}, {0x100, 1}};
    uint8_t v = 0x40;
    for (auto [off, n] : areas)
        for (uint16_t i = 0; i < n; ++i) pc::poke(0x400 + off + i, v++);
    const uint8_t beyond[] = {Bda(0x48), Bda(0x67), Bda(0x71), Bda(0x74), Bda(0x83),
                              Bda(0x89), Bda(0xA7), Bda(0xAC), Bda(0xFF), Bda(0x101)};
    Record();
    ASSERT_EQ(VidSaveState(0, 1), 0);
    EXPECT_TRUE(pc::interruptsEnabled());  // entered enabled, enabled again
    EXPECT_EQ(pc::memLog().size(), 42u);   // each byte of the five areas, read once
    for (const pc::MemRecord& m : pc::memLog()) EXPECT_FALSE(m.write);
    const VidSavedRecord& s = VidSaved[1];
    EXPECT_EQ(s.valid, 1);
    EXPECT_EQ(s.page, 3);
    EXPECT_EQ(s.area1[0], 0x40);
    EXPECT_EQ(s.area1[29], 0x5D);
    EXPECT_EQ(s.area2[0], 0x5E);
    EXPECT_EQ(s.area3[0], 0x60);
    EXPECT_EQ(s.area4[3], 0x68);
    EXPECT_EQ(s.area5[0], 0x69);
    EXPECT_EQ(VidSaved[0].valid, 0);

    // Spoil the areas, then restore them; bytes around them stay as they are.
    for (auto [off, n] : areas)
        for (uint16_t i = 0; i < n; ++i) pc::poke(0x400 + off + i, 0);
    VidSetPage(1);
    pc::setInterruptsEnabled(false);
    ASSERT_EQ(VidSaveState(1, 1), 0);
    EXPECT_FALSE(pc::interruptsEnabled());  // entered disabled, left disabled
    pc::setInterruptsEnabled(true);
    v = 0x40;
    for (auto [off, n] : areas)
        for (uint16_t i = 0; i < n; ++i) EXPECT_EQ(Bda(uint16_t(off + i)), v++) << std::hex << off;
    const uint8_t after[] = {Bda(0x48), Bda(0x67), Bda(0x71), Bda(0x74), Bda(0x83),
                             Bda(0x89), Bda(0xA7), Bda(0xAC), Bda(0xFF), Bda(0x101)};
    EXPECT_EQ(std::memcmp(beyond, after, sizeof after), 0);
    EXPECT_EQ(VidPage, 1);  // a restore leaves the working page
    EXPECT_EQ(VidSaved[1].page, 3);
}

// -------------------------------------------------------------- shapes

TEST(VidShape, ConvertsFourteenLineShapesOnAColourAdapter) {
    Boot(pc::Profile::CgaOnly);
    Record();
    EXPECT_EQ(VidSetShape(0, 12, 13, 1), 0);
    const auto types = VideoCalls(0x01);
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].in.cx, 0x0607);
    for (const VidShapeEntry& e : VidShapes[1].page) {
        EXPECT_EQ(e.start, 6);
        EXPECT_EQ(e.end, 7);
        EXPECT_EQ(e.hidden, 0);
    }
    EXPECT_EQ(VidShapes[1].valid, 1);
    EXPECT_EQ(VidShapes[0].valid, 0);

    Record();
    EXPECT_EQ(VidSetShape(1, 6, 7, 1), 1);
    ASSERT_EQ(VideoCalls(0x01).size(), 1u);
    EXPECT_EQ(VideoCalls(0x01)[0].in.cx, 0x3607);
    EXPECT_EQ(VidShapes[1].page[0].hidden, 1);
    EXPECT_EQ(VidShapes[1].page[1].hidden, 0);  // a valid table changes one page
    EXPECT_TRUE(pc::videoView().cursorHidden);
}

TEST(VidShape, ConversionTable) {
    const std::pair<int16_t, int16_t> lines[] = {{0, 0},  {7, 7},  {8, 4},  {9, 4},  {10, 5},   {11, 5},
                                                 {12, 6}, {13, 7}, {14, 7}, {15, 8}, {0x1C, 6}, {0x7F, 8}};
    for (auto [in, out] : lines) {
        Boot(pc::Profile::CgaOnly);
        VidSetShape(0, in, in, 1);
        EXPECT_EQ(VidShapes[1].page[0].start, out) << in;
        EXPECT_EQ(VidShapes[1].page[0].end, out) << in;
    }
}

TEST(VidShape, WhenToConvert) {
    struct Case {
        const char* name;
        pc::Profile profile;
        bool font8x8;      // 43 rows set straight through the BIOS
        bool noEmulation;  // bit 0 of 0040:0087 set
        bool converted;
    };
    const Case cases[] = {
        {"mda", pc::Profile::MdaOnly, false, false, false},
        {"cga", pc::Profile::CgaOnly, false, false, true},
        {"pcjr", pc::Profile::PcJr, false, false, true},
        {"vga, BIOS emulates", pc::Profile::Vga, false, false, true},
        {"vga, no emulation", pc::Profile::Vga, false, true, false},
        {"vga 43 rows", pc::Profile::Vga, true, true, true},
        {"ega mono", pc::Profile::EgaMono, false, false, false},
        {"ega mono 43 rows", pc::Profile::EgaMono, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boot(c.profile);
        if (c.font8x8) Bios(0x1112);
        if (c.noEmulation) pc::poke(0x487, uint8_t(Bda(0x87) | 1));
        Record();
        VidSetShape(0, 12, 13, 1);
        ASSERT_EQ(VideoCalls(0x01).size(), 1u);
        EXPECT_EQ(VideoCalls(0x01)[0].in.cx, c.converted ? 0x0607 : 0x0C0D);
    }
}

TEST(VidShape, LiteralLinesOn43RowsSwitchEmulationOffForTheCall) {
    Boot(pc::Profile::EgaColour);
    Bios(0x1112);  // 43 rows, bit 0 of 0040:0087 still clear
    ASSERT_EQ(Bda(0x87) & 1, 0);
    const pc::Addr bios = pc::getVector(0x10);
    int infoDuringCall = -1;
    pc::installHandler(pc::Addr{0x3000, 0x0200}, [&](pc::Regs& r) {
        if ((r.ax >> 8) == 0x01) infoDuringCall = pc::memory()[0x487];
        pc::callFar(bios, r);
    });
    pc::setVector(0x10, pc::Addr{0x3000, 0x0200});
    EXPECT_EQ(VidSetShape(0, 0x0C, 0x0D, 0), 0);
    EXPECT_EQ(infoDuringCall & 1, 1);
    EXPECT_EQ(Bda(0x87) & 1, 0);
    EXPECT_EQ(VidShapes[1].page[0].start, 12);  // lines as given
    EXPECT_EQ(VidShapes[1].page[0].end, 13);
    pc::setVector(0x10, bios);

    // Already set: left set, no write.
    pc::poke(0x487, uint8_t(Bda(0x87) | 1));
    Record();
    VidSetShape(0, 6, 7, 0);
    EXPECT_FALSE(MemWritten(0x487));
    EXPECT_EQ(Bda(0x87) & 1, 1);
}

TEST(VidShape, BackgroundWorkingPageChangesOnlyTheTable) {
    Boot(pc::Profile::CgaOnly);
    VidSetShape(0, 6, 7, 0);  // table valid, all pages 6..7
    VidSetPage(2);
    Record();
    EXPECT_EQ(VidSetShape(1, 1, 5, 0), 1);
    EXPECT_TRUE(VideoCalls(0x01).empty());
    EXPECT_EQ(VidShapes[1].page[2].start, 1);
    EXPECT_EQ(VidShapes[1].page[2].end, 5);
    EXPECT_EQ(VidShapes[1].page[2].hidden, 1);
    EXPECT_EQ(VidShapes[1].page[0].start, 6);

    // Reading it back comes from the table, not from the BIOS's one type.
    int16_t row = -1, col = -1, start = -1, end = -1;
    Bios(0x0200, 0x0200, 0, 0x0304);
    Record();
    EXPECT_EQ(VidGetShape(&row, &col, &start, &end), 1);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 4);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 5);
    EXPECT_TRUE(VideoCalls(0x01).empty());
}

TEST(VidShape, GetShapeReadsTheDisplayedPageFromTheBios) {
    struct Case {
        uint16_t type;
        int16_t start, end, hidden;
    };
    const Case cases[] = {
        {0x0607, 6, 7, 0}, {0x2607, 6, 7, 1}, {0x4607, 6, 7, 1}, {0x0B0C, 11, 12, 0}, {0x1F1F, 15, 15, 0},
    };
    for (const Case& c : cases) {
        Boot(pc::Profile::CgaOnly);
        Bios(0x0100, 0, c.type);
        Bios(0x0200, 0, 0, 0x0A0B);
        int16_t row = -1, col = -1, start = -1, end = -1;
        Record();
        EXPECT_EQ(VidGetShape(&row, &col, &start, &end), c.hidden) << std::hex << c.type;
        EXPECT_EQ(row, 10);
        EXPECT_EQ(col, 11);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        // Recorded for every page, and set again literally on the displayed page.
        EXPECT_EQ(VidShapes[1].valid, 1);
        EXPECT_EQ(VidShapes[1].page[7].start, c.start);
        EXPECT_EQ(VidShapes[1].page[7].hidden, c.hidden);
        ASSERT_EQ(VideoCalls(0x01).size(), 1u);
        EXPECT_EQ(VideoCalls(0x01)[0].in.cx, uint16_t(((c.start | (c.hidden ? 0x30 : 0)) << 8) | c.end));
    }
}

}  // namespace
