// The interrupt path and the video service read the machine afresh on every
// call: code replaced at an address, a vector rewritten, data-area fields and
// video memory changed behind the BIOS's back all take effect at the next
// call, as on the real machine.
#include "pc/pc.h"
#include "pc/video_quick.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace pc_dispatch_test {

pc::Regs call(uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::softInt(n, r);
    return r;
}

void setAx1(pc::Regs& r) { r.ax = 1; }
void setAx2(pc::Regs& r) { r.ax = 2; }

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
        pc::boot(pc::Profile::Vga);
        pc::setVector(0x60, kAt);
    }
    void TearDown() override { pc::setLogging(false); }
    static constexpr pc::Addr kAt{0x2000, 0x0100};
};

TEST_F(Dispatch, CodeReplacedOrRemovedAtAnAddressTakesEffectAtTheNextCall) {
    pc::installHandler(kAt, setAx1);
    EXPECT_EQ(call(0x60, 0).ax, 1);
    EXPECT_EQ(call(0x60, 0).ax, 1);  // the same handler twice in a row
    pc::installHandler(kAt, setAx2);
    EXPECT_EQ(call(0x60, 0).ax, 2);
    int seen = 0;
    pc::installHandler(kAt, [&seen](pc::Regs& r) { r.ax = uint16_t(++seen + 10); });
    EXPECT_EQ(call(0x60, 0).ax, 11);
    pc::removeHandler(kAt);
    pc::Regs r;
    r.ax = 0x4242;
    EXPECT_FALSE(pc::softInt(0x60, r));
    EXPECT_EQ(r.ax, 0x4242);
    // A boot takes every handler away, then installs the BIOS again.
    pc::installHandler(kAt, setAx1);
    pc::boot(pc::Profile::Vga);
    pc::setVector(0x60, kAt);
    EXPECT_FALSE(pc::softInt(0x60, r));
    EXPECT_EQ(call(0x10, 0x0F00).ax, 0x5003);
}

TEST_F(Dispatch, AHandlerThatReplacesItselfFinishesItsCall) {
    int calls = 0;
    pc::installHandler(kAt, [&calls](pc::Regs& r) {
        ++calls;
        pc::installHandler(kAt, setAx2);  // destroys the code now running
        pc::Regs inner;
        pc::softInt(0x60, inner);  // reaches the new code at once
        r.ax = uint16_t(inner.ax + 40 + calls);
    });
    EXPECT_EQ(call(0x60, 0).ax, 43);
    EXPECT_EQ(call(0x60, 0).ax, 2);
    EXPECT_EQ(calls, 1);
}

TEST_F(Dispatch, HookingTheVideoVectorBetweenTwoBiosCalls) {
    call(0x10, 0x0200, 0, 0, 0x0000);
    int hooked = 0;
    const pc::Addr bios = pc::getVector(0x10);
    pc::installHandler(kAt, [&hooked](pc::Regs&) { ++hooked; });
    pc::setVector(0x10, kAt);
    call(0x10, 0x0941, 0x0007, 1);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(pc::peek(0xB800, 0), ' ');
    pc::setVector(0x10, bios);
    call(0x10, 0x0941, 0x0007, 1);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(pc::peek(0xB800, 0), 'A');
}

// Calls that alternate between two vectors (a program's mode query makes
// 10h and 11h in turn) keep both handlers at hand; a vector rewritten, code
// replaced or removed, or a third vector in between, takes effect at the
// next call all the same.
TEST_F(Dispatch, TwoVectorsInTurnFollowEveryChange) {
    constexpr pc::Addr kOther{0x2000, 0x0200};
    pc::installHandler(kAt, setAx1);
    pc::installHandler(kOther, setAx2);
    pc::setVector(0x61, kOther);
    auto turns = [](uint16_t at60, uint16_t at61) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(call(0x60, 0).ax, at60) << "turn " << i;
            EXPECT_EQ(call(0x61, 0).ax, at61) << "turn " << i;
        }
    };
    turns(1, 2);
    pc::setVector(0x61, kAt);  // both vectors lead to one handler
    turns(1, 1);
    pc::setVector(0x61, kOther);
    turns(1, 2);
    pc::installHandler(kOther, [](pc::Regs& r) { r.ax = 3; });  // code replaced
    turns(1, 3);
    EXPECT_EQ(call(0x10, 0x0F00).ax, 0x5003);  // a third vector between
    turns(1, 3);
    pc::removeHandler(kAt);  // an IRET stub: AX stays
    turns(0, 3);
    pc::setVector(0x60, pc::Addr{0x1FF0, 0x0300});  // another form of kOther's address
    turns(3, 3);
}

// Interrupt 11h answers the equipment word as the data area holds it at
// that call, leaves every other register and the flags as an IRET gives them
// back (as pushed, IF as it stands), and a hook of its vector takes over at
// the next call.
TEST_F(Dispatch, EquipmentWordIsReadAtEveryCall) {
    for (const bool enabled : {true, false}) {
        pc::setInterruptsEnabled(enabled);
        for (const uint16_t word : {uint16_t(0x4463), uint16_t(0x0020), uint16_t(0xFFFF)}) {
            pc::pokew(0x40, 0x10, word);
            call(0x10, 0x0F00);  // another service between
            pc::Regs r;
            r.ax = 0x1111;
            r.bx = 0x2222;
            r.cx = 0x3333;
            r.dx = 0x4444;
            r.si = 0x5555;
            r.di = 0x6666;
            r.es = 0x7777;
            r.flags = 0x0002 | 0x0001 | 0x0080 | pc::kIF;  // CF and SF pushed, and IF
            EXPECT_TRUE(pc::softInt(0x11, r));
            EXPECT_EQ(r.ax, word);
            EXPECT_EQ(r.bx, 0x2222);
            EXPECT_EQ(r.cx, 0x3333);
            EXPECT_EQ(r.dx, 0x4444);
            EXPECT_EQ(r.si, 0x5555);
            EXPECT_EQ(r.di, 0x6666);
            EXPECT_EQ(r.es, 0x7777);
            EXPECT_EQ(r.flags, uint16_t(0x0083 | (enabled ? pc::kIF : 0))) << enabled;
            EXPECT_EQ(pc::interruptsEnabled(), enabled);
        }
    }
    pc::installHandler(kAt, setAx2);
    pc::setVector(0x11, kAt);
    EXPECT_EQ(call(0x11, 0).ax, 2);
}

// Data-area fields written by a program, then 02h and 09h: where the cell
// lands and what the CRT controller's cursor registers say.
struct PokedCase {
    const char* what;
    uint16_t off;  // data-area field (segment 0040h), a word
    uint16_t value;
    uint8_t page;       // page of the 02h and 09h calls
    uint16_t row, col;  // 02h position
    uint32_t cell;      // linear address 09h writes the character to
    uint16_t crtc;      // cursor address in CRTC registers 0Eh/0Fh
};
const PokedCase kPoked[] = {
    {"forty columns", 0x4A, 40, 0, 2, 3, 0xB8000 + (2 * 40 + 3) * 2, 2 * 40 + 3},
    {"page offset", 0x4E, 0x0200, 0, 1, 0, 0xB8000 + 160, 0x100 + 80},
    {"zero columns read as eighty", 0x4A, 0, 0, 1, 1, 0xB8000 + 162, 81},
    // Page 1 at an odd offset: the cell's two bytes straddle a 1 KiB
    // boundary. Not the active page, so the hardware cursor stays at 1,1.
    {"odd page size", 0x4C, 0x0FFF, 1, 0, 0, 0xB8000 + 0x0FFF, 81},
};

class PokedDataArea : public Dispatch, public ::testing::WithParamInterface<PokedCase> {};

TEST_P(PokedDataArea, BiosUsesTheFieldsAsTheyAreNow) {
    const PokedCase& c = GetParam();
    call(0x10, 0x0200, 0, 0, 0x0101);  // a position before the change
    pc::pokew(0x0040, c.off, c.value);
    call(0x10, 0x0200, uint16_t(c.page << 8), 0, uint16_t(c.row << 8 | c.col));
    call(0x10, 0x0941, uint16_t(c.page << 8 | 0x1E), 1);
    EXPECT_EQ(pc::peek(c.cell), 'A') << c.what;
    EXPECT_EQ(pc::peek(c.cell + 1), 0x1E) << c.what;
    // 08h reads the same cell back, 03h the position.
    EXPECT_EQ(call(0x10, 0x0800, uint16_t(c.page << 8)).ax, 0x1E41) << c.what;
    EXPECT_EQ(call(0x10, 0x0300, uint16_t(c.page << 8)).dx, c.row << 8 | c.col) << c.what;
    EXPECT_EQ(pc::crtcRegister(false, 0x0E), c.crtc >> 8) << c.what;
    EXPECT_EQ(pc::crtcRegister(false, 0x0F), c.crtc & 0xFF) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, PokedDataArea, ::testing::ValuesIn(kPoked),
                         [](const ::testing::TestParamInfo<PokedCase>& i) {
                             return case_name::of(i.param.what);
                         });

TEST_F(Dispatch, CursorPokedIntoTheDataAreaMovesTheNextWrite) {
    call(0x10, 0x0200, 0, 0, 0x0000);
    pc::pokew(0x0040, 0x50, 0x0305);  // row 3, column 5, without 02h
    call(0x10, 0x0958, 0x0070, 2);
    EXPECT_EQ(pc::peek(0xB800, (3 * 80 + 5) * 2), 'X');
    EXPECT_EQ(pc::peek(0xB800, (3 * 80 + 6) * 2 + 1), 0x70);
    EXPECT_EQ(pc::peek(0xB800, 0), ' ');
    // 02h to the position the data area already holds still programs the
    // controller, which the program may have changed through its ports.
    pc::out(0x3D4, 0x0F);
    pc::out(0x3D5, 0x00);
    call(0x10, 0x0200, 0, 0, 0x0305);
    EXPECT_EQ(pc::crtcRegister(false, 0x0F), (3 * 80 + 5) & 0xFF);
}

TEST_F(Dispatch, CellsPastTheAdaptersMemoryWrapOrStayAbsent) {
    // The colour adapter has 16K at B800h, answering again at BC00h: page
    // size 2000h puts page 2 on that alias, which is page 0's memory; page
    // size 4000h puts it at C000h, where nothing answers.
    pc::boot(pc::Profile::CgaOnly);
    pc::pokew(0x0040, 0x4C, 0x2000);
    call(0x10, 0x0200, 0x0200, 0, 0x0000);
    call(0x10, 0x0941, 0x0207, 3);
    EXPECT_EQ(pc::peek(0xB800, 0x4000), 'A');
    EXPECT_EQ(pc::peek(0xB800, 0x0004), 'A');
    EXPECT_EQ(pc::peek(0xB800, 0x0005), 0x07);
    pc::boot(pc::Profile::CgaOnly);
    pc::pokew(0x0040, 0x4C, 0x4000);
    call(0x10, 0x0200, 0x0200, 0, 0x0000);
    call(0x10, 0x0941, 0x0207, 3);
    EXPECT_EQ(pc::peek(0xB800, 0x8000), 0xFF);
    EXPECT_EQ(pc::peek(0xB800, 0x8001), 0xFF);
    EXPECT_EQ(pc::peek(0xB800, 0), ' ');
    EXPECT_EQ(pc::peek(0xB800, 0x4000), ' ');
}

// One cell written at the cursor (09h, 0Ah with CX = 1) into adapter memory
// that answers at more than one address (the colour adapter's 16K twice, the
// monochrome adapter's 4K eight times, the PCjr's page of RAM) lands at every
// address of that memory exactly as a program's own stores of the same bytes
// do, with the call log on or off, and the next boot puts all of it back.
struct AliasedCase {
    const char* what;
    pc::Profile profile;
    bool logging;
};
const AliasedCase kAliased[] = {
    {"colour adapter", pc::Profile::CgaOnly, false},
    {"colour adapter logged", pc::Profile::CgaOnly, true},
    {"monochrome adapter", pc::Profile::MdaOnly, false},
    {"monochrome adapter logged", pc::Profile::MdaOnly, true},
    {"pcjr", pc::Profile::PcJr, false},
    {"pcjr logged", pc::Profile::PcJr, true},
};

class AliasedCell : public Dispatch, public ::testing::WithParamInterface<AliasedCase> {};

TEST_P(AliasedCell, ReachesEveryAddressOfTheMemory) {
    const AliasedCase& c = GetParam();
    // Past the data area: the cursor slots differ between the two ways.
    const auto image = [] { return std::vector<uint8_t>(pc::memory() + 0x500, pc::memory() + 0x100000); };
    pc::boot(c.profile);
    const std::vector<uint8_t> booted = image();
    const uint16_t seg = pc::peek(0x449) == 7 ? 0xB000 : 0xB800;
    const uint16_t cols = pc::peekw(0x44A);
    // Cells on two rows, the second at the end of the screen's memory of one
    // page (the last cell before an alias begins on the colour adapter).
    const uint16_t a = uint16_t((3 * cols + 5) * 2), b = uint16_t((24 * cols + cols - 1) * 2);
    for (uint16_t off : {a, b}) {
        pc::poke(seg, off, uint8_t(0x30 + off % 7));
        pc::poke(seg, uint16_t(off + 1), 0x07);
    }
    pc::poke(seg, a, 'A');
    pc::poke(seg, uint16_t(a + 1), 0x1E);
    pc::poke(seg, b, 'B');
    const std::vector<uint8_t> byProgram = image();

    pc::boot(c.profile);
    for (uint16_t off : {a, b}) {
        pc::poke(seg, off, uint8_t(0x30 + off % 7));
        pc::poke(seg, uint16_t(off + 1), 0x07);
    }
    pc::setLogging(c.logging);
    call(0x10, 0x0200, 0, 0, uint16_t(3 << 8 | 5));
    call(0x10, 0x0941, 0x001E, 1);
    call(0x10, 0x0200, 0, 0, uint16_t(24 << 8 | (cols - 1)));
    call(0x10, 0x0A42, 0x0000, 1);
    pc::setLogging(false);
    EXPECT_TRUE(image() == byProgram) << c.what;
    pc::boot(c.profile);
    EXPECT_TRUE(image() == booted) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, AliasedCell, ::testing::ValuesIn(kAliased),
                         [](const ::testing::TestParamInfo<AliasedCase>& i) {
                             return case_name::of(i.param.what);
                         });

TEST_F(Dispatch, LoggingSwitchedOnInsideAHandlerRecordsOnlyTheCallsAfterIt) {
    pc::installHandler(kAt, [](pc::Regs& r) {
        pc::setLogging(true);
        pc::Regs q;
        q.ax = 0x0F00;
        pc::softInt(0x10, q);
        r.ax = 0x7777;
    });
    call(0x60, 0x1234);
    ASSERT_EQ(pc::callLog().size(), 1u);
    EXPECT_EQ(pc::callLog()[0].intNo, 0x10);
    EXPECT_EQ(pc::callLog()[0].in.ax, 0x0F00);
    EXPECT_EQ(pc::callLog()[0].out.ax, 0x5003);
    // Logged calls through the cache record what they entered.
    call(0x60, 0x2222);
    ASSERT_EQ(pc::callLog().size(), 3u);
    EXPECT_EQ(pc::callLog()[1].intNo, 0x60);
    EXPECT_EQ(pc::callLog()[1].at.seg, kAt.seg);
    EXPECT_EQ(pc::callLog()[1].out.ax, 0x7777);
}

// What the CRT controller's cursor registers hold after 02h moved the cursor
// to row 3, column 5 and the program did something more: the address the
// BIOS computed then, whatever the data area says later, unless the BIOS or
// the program programmed the registers again.
struct CursorAfterCase {
    const char* what;
    void (*then)();
    uint16_t crtc;  // R0Eh:R0Fh of the colour controller
};
const CursorAfterCase kCursorAfter[] = {
    {"nothing more", [] {}, 3 * 80 + 5},
    {"columns written", [] { pc::pokew(0x0040, 0x4A, 40); }, 3 * 80 + 5},
    {"page offset written", [] { pc::pokew(0x0040, 0x4E, 0x1000); }, 3 * 80 + 5},
    {"position written", [] { pc::pokew(0x0040, 0x50, 0x0000); }, 3 * 80 + 5},
    {"controller port written", [] { pc::pokew(0x0040, 0x63, 0x03B4); }, 3 * 80 + 5},
    {"another page's cursor set", [] { call(0x10, 0x0200, 0x0100, 0, 0x0909); }, 3 * 80 + 5},
    {"the cursor set again", [] { call(0x10, 0x0200, 0, 0, 0x0A01); }, 10 * 80 + 1},
    {"a cell written", [] { call(0x10, 0x0958, 0x0007, 1); }, 3 * 80 + 5},
    {"a teletype character", [] { call(0x10, 0x0E41); }, 3 * 80 + 6},
    {"R0Fh written through the port",
     [] {
         pc::out(0x3D4, 0x0F);
         pc::out(0x3D5, 0x77);
     },
     3 * 80 + 5 - ((3 * 80 + 5) & 0xFF) + 0x77},
    {"columns written, then the cursor set",
     [] {
         pc::pokew(0x0040, 0x4A, 40);
         call(0x10, 0x0200, 0, 0, 0x0305);
     },
     3 * 40 + 5},
};

class CursorAfter : public Dispatch, public ::testing::WithParamInterface<CursorAfterCase> {};

TEST_P(CursorAfter, RegistersHoldWhatTheBiosLastProgrammed) {
    const CursorAfterCase& c = GetParam();
    call(0x10, 0x0200, 0, 0, 0x0305);
    c.then();
    // Through the ports, as a program reads them, and as a tool sees them.
    pc::out(0x3D4, 0x0E);
    const uint8_t high = pc::in(0x3D5);
    pc::out(0x3D4, 0x0F);
    const uint8_t low = pc::in(0x3D5);
    EXPECT_EQ(high << 8 | low, c.crtc) << c.what;
    EXPECT_EQ(pc::crtcRegister(false, 0x0E) << 8 | pc::crtcRegister(false, 0x0F), c.crtc) << c.what;
    EXPECT_EQ(pc::crtcRegister(true, 0x0E) << 8 | pc::crtcRegister(true, 0x0F), 0xFFFF) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, CursorAfter, ::testing::ValuesIn(kCursorAfter),
                         [](const ::testing::TestParamInfo<CursorAfterCase>& i) {
                             return case_name::of(i.param.what);
                         });

// The calls the interrupt path answers in place give every register what
// the BIOS's general function gives it, whatever the machine, the data
// area and the vectors hold: font information (11h/30h) for every BH, on
// machines with and without the function, and 0Fh on screens of 25 and 43
// rows, with and without the rows-in-CX option.
struct InPlaceCase {
    const char* what;
    pc::Profile profile;
    bool rowsInCx;
    void (*setup)();
};
const InPlaceCase kInPlace[] = {
    {"VGA", pc::Profile::Vga, false, [] {}},
    {"VGA 50 rows", pc::Profile::Vga, false, [] { call(0x10, 0x1112); }},
    {"EGA 43 rows", pc::Profile::EgaColour, false, [] { call(0x10, 0x1112); }},
    {"EGA 43 rows in CX", pc::Profile::EgaColour, true, [] { call(0x10, 0x1112); }},
    {"monochrome EGA", pc::Profile::EgaMono, false, [] {}},
    {"colour adapter", pc::Profile::CgaOnly, false, [] {}},
    {"PCjr", pc::Profile::PcJr, false, [] {}},
    {"fields and vectors written", pc::Profile::Vga, false,
     [] {
         pc::pokew(0x0040, 0x85, 0x1234);
         pc::poke(0x0040, 0x84, 0xFE);
         pc::poke(0x0040, 0x87, 0xE1);
         pc::setVector(0x1F, pc::Addr{0x1357, 0x2468});
         pc::setVector(0x43, pc::Addr{0xFEDC, 0xBA98});
     }},
};

class InPlace : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlace, CallsAnswerAsTheGeneralFunction) {
    const InPlaceCase& c = GetParam();
    pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
    pc::boot(c.profile, pc::BootOptions{c.rowsInCx});
    c.setup();
    std::vector<pc::Regs> calls;
    for (uint16_t bh = 0; bh <= 9; ++bh)
        calls.push_back(pc::Regs{0x1130, uint16_t(bh << 8 | 0x5A), 0xC0C0, 0xD0D0});
    calls.push_back(pc::Regs{0x0F00, 0x1234, 0xC0C0, 0xD0D0});
    calls.push_back(pc::Regs{0x0F77, 0x00FF, 25, 0});
    for (pc::Regs in : calls) {
        in.es = 0x1111;
        in.bp = 0x2222;
        pc::Regs quick = in, general = in;
        pc::softInt(0x10, quick);
        pc::detail::videoFunction(general);
        char at[64];
        std::snprintf(at, sizeof at, "%s, AX %04X BX %04X", c.what, in.ax, in.bx);
        EXPECT_EQ(quick.ax, general.ax) << at;
        EXPECT_EQ(quick.bx, general.bx) << at;
        EXPECT_EQ(quick.cx, general.cx) << at;
        EXPECT_EQ(quick.dx, general.dx) << at;
        EXPECT_EQ(quick.es, general.es) << at;
        EXPECT_EQ(quick.bp, general.bp) << at;
        EXPECT_EQ(quick.si, general.si) << at;
        EXPECT_EQ(quick.di, general.di) << at;
        EXPECT_EQ(quick.ds, general.ds) << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, InPlace, ::testing::ValuesIn(kInPlace),
                         [](const ::testing::TestParamInfo<InPlaceCase>& i) {
                             return case_name::of(i.param.what);
                         });

TEST_F(Dispatch, CursorMovedBeforeABootIsGone) {
    call(0x10, 0x0200, 0, 0, 0x0305);
    pc::boot(pc::Profile::Vga);
    EXPECT_EQ(pc::crtcRegister(false, 0x0E) << 8 | pc::crtcRegister(false, 0x0F), 0);
}

}  // namespace pc_dispatch_test
