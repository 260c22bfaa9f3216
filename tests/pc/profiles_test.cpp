// What each machine profile shows a program at power-on: model byte, data
// area, EGA BIOS answers, and which ports and memory answer.
#include "pc/pc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pc_profiles_test {

struct Machine {
    pc::Profile profile;
    uint8_t model;
    uint8_t equipVideo;  // equipment word bits 4-5
    uint8_t mode;
    uint16_t crtcPort;  // 0040:0063
    uint16_t cursorType;
    // EGA-class fields, 0 on older BIOSes.
    uint8_t rowsMinus1, charHeight, egaInfo, egaSwitches;
    // int 10h AX=1200h BX=FF10h CX=000Fh: BX and CX after the call.
    uint16_t egaBx, egaCx;
    bool mono, colour, pgcMemory;  // B000h, B800h, C600h answer
    bool monoCrtc, colourCrtc;     // write-read-back at 3B5h / 3D5h
    bool pgcEmulation;             // port 3D4h reads the byte at C600:03D4
};

const Machine kMachines[] = {
    // profile                 model equip mode crtc   cursor  rows h  info  sw    egaBx   egaCx   B000   B800
    // C600   3B5    3D5    emu
    {pc::Profile::Vga, 0xFC, 0x20, 3, 0x3D4, 0x0607, 24, 16, 0x60, 0x09, 0x0003, 0x0009, false, true, false,
     false, true, false},
    {pc::Profile::EgaColour, 0xFC, 0x20, 3, 0x3D4, 0x0607, 24, 14, 0x60, 0x09, 0x0003, 0x0009, false, true,
     false, false, true, false},
    {pc::Profile::EgaColour6, 0xFC, 0x20, 3, 0x3D4, 0x0607, 24, 8, 0x60, 0x06, 0x0003, 0x0006, false, true,
     false, false, true, false},
    {pc::Profile::EgaMono, 0xFC, 0x30, 7, 0x3B4, 0x0B0C, 24, 14, 0x62, 0x0B, 0x0103, 0x000B, true, false,
     false, true, false, false},
    {pc::Profile::CgaOnly, 0xFF, 0x20, 3, 0x3D4, 0x0607, 0, 0, 0, 0, 0xFF10, 0x000F, false, true, false,
     false, true, false},
    {pc::Profile::MdaOnly, 0xFF, 0x30, 7, 0x3B4, 0x0B0C, 0, 0, 0, 0, 0xFF10, 0x000F, true, false, false, true,
     false, false},
    {pc::Profile::CgaMda, 0xFF, 0x20, 3, 0x3D4, 0x0607, 0, 0, 0, 0, 0xFF10, 0x000F, true, true, false, true,
     true, false},
    {pc::Profile::PgcEmulating, 0xFF, 0x20, 3, 0x3D4, 0x0607, 0, 0, 0, 0, 0xFF10, 0x000F, false, true, true,
     false, true, true},
    {pc::Profile::PgcBeside, 0xFF, 0x20, 3, 0x3D4, 0x0607, 0, 0, 0, 0, 0xFF10, 0x000F, false, true, true,
     false, true, false},
    {pc::Profile::PcJr, 0xFD, 0x20, 3, 0x3D4, 0x0607, 0, 0, 0, 0, 0xFF10, 0x000F, false, true, false, false,
     true, false},
    {pc::Profile::Convertible, 0xF9, 0x20, 3, 0x3D4, 0x0607, 0, 0, 0, 0, 0xFF10, 0x000F, true, true, false,
     true, true, false},
    {pc::Profile::NoEgaBios, 0xFC, 0x20, 3, 0x3D4, 0x0607, 0, 0, 0, 0, 0xFF10, 0x000F, false, true, false,
     false, true, false},
};

bool answers(uint16_t seg, uint16_t off) {
    uint8_t old = pc::peek(seg, off);
    pc::poke(seg, off, 0x5A);
    bool ok = pc::peek(seg, off) == 0x5A;
    pc::poke(seg, off, 0xA5);
    ok = ok && pc::peek(seg, off) == 0xA5;
    pc::poke(seg, off, old);
    return ok;
}

bool crtcAnswers(uint16_t index) {
    pc::out(index, 0x0F);
    uint8_t old = pc::in(uint16_t(index + 1));
    pc::out(uint16_t(index + 1), 0x5A);
    bool ok = pc::in(uint16_t(index + 1)) == 0x5A;
    pc::out(uint16_t(index + 1), old);
    return ok;
}

class Profiles : public ::testing::TestWithParam<Machine> {
protected:
    void SetUp() override {
        pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
        pc::boot(GetParam().profile);
    }
};

TEST_P(Profiles, PowerOnState) {
    const Machine& m = GetParam();
    EXPECT_EQ(pc::profile(), m.profile);
    EXPECT_EQ(pc::peek(0xFFFF, 0x000E), m.model);
    EXPECT_EQ(pc::peekw(0x40, 0x10) & 0x30, m.equipVideo);
    EXPECT_EQ(pc::peekw(0x40, 0x10) & 0x01, 0x01);  // a diskette drive
    // The PC and XT report a full bank of planar memory in bits 2-3; later
    // machines keep those bits clear.
    EXPECT_EQ(pc::peekw(0x40, 0x10) & 0x0C, m.model == 0xFF ? 0x0C : 0x00);
    EXPECT_EQ(pc::peek(0x40, 0x49), m.mode);
    EXPECT_EQ(pc::peekw(0x40, 0x4A), 80);
    EXPECT_EQ(pc::peekw(0x40, 0x4C), 0x1000);
    EXPECT_EQ(pc::peekw(0x40, 0x63), m.crtcPort);
    EXPECT_EQ(pc::peekw(0x40, 0x60), m.cursorType);
    EXPECT_EQ(pc::peek(0x40, 0x62), 0);
    EXPECT_EQ(pc::peek(0x40, 0x84), m.rowsMinus1);
    EXPECT_EQ(pc::peekw(0x40, 0x85), m.charHeight);
    EXPECT_EQ(pc::peek(0x40, 0x87), m.egaInfo);
    EXPECT_EQ(pc::peek(0x40, 0x88), m.egaSwitches);
    // The save-pointer table is in the adapter's ROM on an EGA-class BIOS.
    EXPECT_EQ(pc::peekw(0x40, 0xAA), m.rowsMinus1 ? 0xC000 : 0);
    // That ROM starts with its signature; the VGA's also holds 0089h's and
    // 008Ah's power-on state.
    EXPECT_EQ(pc::peekw(0xC000, 0), m.rowsMinus1 ? 0xAA55 : 0xFFFF);
    EXPECT_EQ(pc::peek(0x40, 0x89), m.profile == pc::Profile::Vga ? 0x51 : 0x00);

    pc::Regs r;
    r.ax = 0x1200;
    r.bx = 0xFF10;
    r.cx = 0x000F;
    pc::softInt(0x10, r);
    EXPECT_EQ(r.bx, m.egaBx);
    EXPECT_EQ(r.cx, m.egaCx);
    EXPECT_EQ(r.ax, 0x1200);

    EXPECT_EQ(answers(0xB000, 0x0100), m.mono);
    EXPECT_EQ(answers(0xB800, 0x0100), m.colour);
    EXPECT_EQ(answers(0xC600, 0x03DB), m.pgcMemory);
    EXPECT_FALSE(answers(0xF000, 0x0000));  // ROM
    // RAM: 640K, and so much reported; the base PCjr's 128K, of which its
    // BIOS reports all but the display's 16K at the top.
    const bool jr = m.profile == pc::Profile::PcJr;
    EXPECT_TRUE(answers(jr ? 0x1000 : 0x9000, 0xFFF0));  // the top of RAM
    EXPECT_EQ(answers(0x2000, 0x0000), !jr);
    EXPECT_EQ(answers(0x9000, 0xFFF0), !jr);
    pc::Regs mem;
    pc::softInt(0x12, mem);
    EXPECT_EQ(mem.ax, jr ? 112 : 640);
    EXPECT_EQ(pc::peekw(0x40, 0x13), mem.ax);
    if (!m.pgcMemory) {
        EXPECT_EQ(pc::peek(0xC600, 0x03DB), 0xFF);
    }

    EXPECT_EQ(crtcAnswers(0x3B4), m.monoCrtc);
    EXPECT_EQ(crtcAnswers(0x3D4), m.colourCrtc);
    if (!m.monoCrtc) {
        EXPECT_EQ(pc::in(0x3B5), 0xFF);
    }
    pc::poke(0xC600, 0x03D4, 0x28);
    EXPECT_EQ(pc::in(0x3D4) == 0x28, m.pgcEmulation);

    // The screen is blank in 07h and the cursor at 0,0.
    pc::VideoView v = pc::videoView();
    EXPECT_EQ(v.base, m.mode == 7 ? 0xB0000u : 0xB8000u);
    EXPECT_EQ(pc::memory()[v.base], 0x20);
    EXPECT_EQ(pc::memory()[v.base + 1], 0x07);
    EXPECT_EQ(v.mono, m.mode == 7);
    EXPECT_EQ(v.cursorRow, 0);
    EXPECT_EQ(v.cursorCol, 0);

    // The name round-trips.
    pc::Profile back{};
    EXPECT_TRUE(pc::profileFromName(pc::profileName(m.profile), &back));
    EXPECT_EQ(back, m.profile);
}

// A boot puts the machine back to power-on state whatever a run did before:
// video memory and data area written, memory poked in every block, a mode
// set, a vector hooked, a handler replaced, another profile booted between.
TEST_P(Profiles, BootAfterARunGivesThePowerOnStateAgain) {
    const pc::Profile p = GetParam().profile;
    const std::vector<uint8_t> powerOn(pc::memory(), pc::memory() + 0x100000);
    auto run = [] {
        pc::Regs r;
        r.ax = 0x0941;
        r.bx = 0x004E;
        r.cx = 0x4000;  // through every page and past them
        pc::softInt(0x10, r);
        r = pc::Regs{};
        r.ax = 0x0601;
        r.bx = 0x1700;
        r.dx = 0x184F;
        pc::softInt(0x10, r);
        for (uint32_t lin = 0; lin < 0x100000; lin += 0x400) pc::poke(lin + 0x123, 0x5A);
        pc::installHandler(pc::Addr{0x1234, 0x0000}, [](pc::Regs& regs) { regs.ax = 0xBEEF; });
        pc::setVector(0x10, pc::Addr{0x1234, 0x0000});
        pc::installHandler(pc::Addr{0xF000, 0xE110}, [](pc::Regs&) {});
        r = pc::Regs{};
        r.ax = 0x0001;  // a mode set, through the hooked vector: nothing happens
        pc::softInt(0x10, r);
    };
    for (const pc::Profile between : {p, pc::Profile::MdaOnly, pc::Profile::Vga}) {
        run();
        pc::boot(between);
        run();
        pc::boot(p);
        const uint8_t* m = pc::memory();
        for (uint32_t lin = 0; lin < 0x100000; ++lin) {
            if (m[lin] != powerOn[lin]) {
                ADD_FAILURE() << "byte " << std::hex << lin << " is " << int(m[lin]) << ", at power-on "
                              << int(powerOn[lin]) << " (profile booted between: " << pc::profileName(between)
                              << ")";
                break;
            }
        }
        // The BIOS's own handlers are back behind their vectors.
        pc::Regs r;
        r.ax = 0x0F00;
        pc::softInt(0x10, r);
        EXPECT_EQ(pc::lo(r.ax), GetParam().mode);
        r = pc::Regs{};
        pc::softInt(0x11, r);
        EXPECT_EQ(r.ax & 0x30, GetParam().equipVideo);
    }
}

// Mode sets clear video memory a block at a time and mark the blocks with
// what they left; a boot then puts back every block that differs from the
// power-on image: those a graphics clear zeroed, those stored into after a
// clear, and none is missed when a text clear left them as the image holds
// them.
TEST_P(Profiles, BootAfterModeSetClearsGivesThePowerOnStateAgain) {
    const pc::Profile p = GetParam().profile;
    const std::vector<uint8_t> powerOn(pc::memory(), pc::memory() + 0x100000);
    auto modeSet = [](uint8_t mode) {
        pc::Regs r;
        r.ax = mode;
        pc::softInt(0x10, r);
    };
    auto store = [] {
        pc::Regs r;
        r.ax = 0x0958;
        r.bx = 0x0021;
        r.cx = 3;
        pc::softInt(0x10, r);
    };
    const std::vector<std::vector<int>> runs = {
        {GetParam().mode},                     // text clear: blanks, as at power-on
        {4},                                   // graphics clear: zeros
        {GetParam().mode, -1},                 // a store after the clear
        {4, GetParam().mode, 0x10, -1, 0x0D},  // the two kinds in turn
    };
    for (const std::vector<int>& steps : runs) {
        for (int step : steps) step < 0 ? store() : modeSet(uint8_t(step));
        pc::boot(p);
        EXPECT_TRUE(std::memcmp(pc::memory(), powerOn.data(), powerOn.size()) == 0)
            << "after " << steps.size() << " steps starting with mode " << steps[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Profiles, ::testing::ValuesIn(kMachines),
                         [](const ::testing::TestParamInfo<Machine>& i) {
                             return std::string(pc::profileName(i.param.profile));
                         });

TEST(ProfileNames, UnknownNameIsRefused) {
    pc::Profile p = pc::Profile::MdaOnly;
    EXPECT_FALSE(pc::profileFromName("hercules", &p));
    EXPECT_EQ(p, pc::Profile::MdaOnly);
}

// On a machine with both adapters the equipment bits pick the one that the
// mode set programs, as VidSetMode relies on.
TEST(ProfileModes, EquipmentBitsSelectTheAdapter) {
    pc::boot(pc::Profile::CgaMda);
    pc::pokew(0x40, 0x10, uint16_t((pc::peekw(0x40, 0x10) & ~0x30) | 0x30));
    pc::Regs r;
    r.ax = 0x0003;  // asks for 3; the monochrome adapter can only show 7
    pc::softInt(0x10, r);
    EXPECT_EQ(pc::peek(0x40, 0x49), 7);
    EXPECT_EQ(pc::peekw(0x40, 0x63), 0x3B4);
    EXPECT_EQ(pc::videoView().base, 0xB0000u);
    pc::pokew(0x40, 0x10, uint16_t((pc::peekw(0x40, 0x10) & ~0x30) | 0x20));
    r.ax = 0x0001;
    pc::softInt(0x10, r);
    EXPECT_EQ(pc::peek(0x40, 0x49), 1);
    EXPECT_EQ(pc::peekw(0x40, 0x63), 0x3D4);
}

TEST(ProfileModes, ModesTheMachineCannotShowAreIgnored) {
    struct Case {
        pc::Profile p;
        uint8_t mode;
        uint8_t after;
    };
    for (const Case& c :
         {Case{pc::Profile::CgaOnly, 7, 3}, Case{pc::Profile::Vga, 7, 7}, Case{pc::Profile::Vga, 0x13, 0x13},
          Case{pc::Profile::EgaColour, 7, 3}, Case{pc::Profile::EgaColour, 0x13, 3},
          Case{pc::Profile::EgaMono, 3, 7}, Case{pc::Profile::EgaColour6, 0x10, 3},
          Case{pc::Profile::CgaOnly, 8, 3}, Case{pc::Profile::PcJr, 8, 8}, Case{pc::Profile::Vga, 0x0D, 0x0D},
          Case{pc::Profile::Vga, 0x0B, 3}}) {
        pc::boot(c.p);
        pc::Regs r;
        r.ax = c.mode;
        pc::softInt(0x10, r);
        EXPECT_EQ(pc::peek(0x40, 0x49), c.after) << pc::profileName(c.p) << " mode " << int(c.mode);
    }
}

}  // namespace pc_profiles_test
