// The toolkit's three interrupt gates (SyIntCall, VidBiosCall, ConInterrupt)
// side by side: each enters the interrupt in line, and must do what the
// model's general software interrupt does. A vector a tool rewrites, or code
// it installs, between two calls takes the second; the flags the handler
// starts with, the registers and flags it leaves, and the ticks that fell due
// before the call are the same through every gate.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "pc/pc.h"
#include "toolkit/con.h"
#include "toolkit/prim.h"
#include "toolkit/vidbios.h"

namespace gates_test {

// The registers of one call, in and out.
struct Block {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
};

// What a gate gave back: the registers it carries out, the carry flag as its
// result tells it, and the flags word where it hands that out.
struct Back {
    Block r;
    bool carry = false;
    int16_t result = 0;
    uint16_t flags = 0;  // VidBiosCall only
};

// One gate, and which registers it carries each way.
struct Gate {
    const char* name;
    Back (*call)(uint8_t n, const Block& in);
    bool siDi;                                       // SI and DI both ways
    bool bp;                                         // BP both ways
    bool esIn, esOut;                                // ES in (a 0 slot: the program's), ES out
    bool dsIn;                                       // DS in as the block has it (else the program's)
    enum { kNoDs, kHandlersDs, kProgramsDs } dsOut;  // DS out: none, as left, the caller's
    bool flagsOut;                                   // the whole flags word out
};

Back viaSyIntCall(uint8_t n, const Block& in) {
    SyIntRegs s{in.ax, in.bx, in.cx, in.dx, in.di, in.si, in.es, in.ds, in.bp};
    Back b;
    b.result = SyIntCall(n, &s);
    b.carry = b.result != 0;
    b.r = Block{s.ax, s.bx, s.cx, s.dx, s.si, s.di, s.bp, s.ds, s.es};
    return b;
}

Back viaVidBiosCall(uint8_t n, const Block& in) {
    uint16_t ax = in.ax, bx = in.bx, cx = in.cx, dx = in.dx, flags = 0;
    VidBiosEs = in.es;
    VidBiosBp = in.bp;
    Back b;
    b.result = VidBiosCall(n, &ax, &bx, &cx, &dx, &flags);
    b.carry = (flags & pc::kCF) != 0;
    b.flags = flags;
    b.r.ax = ax;
    b.r.bx = bx;
    b.r.cx = cx;
    b.r.dx = dx;
    b.r.bp = VidBiosBp;
    b.r.es = VidBiosEs;
    return b;
}

Back viaConInterrupt(uint8_t n, const Block& in) {
    ConRegs c{};
    c.ds = in.ds;
    c.es = in.es;
    c.si = in.si;
    c.di = in.di;
    c.ah = pc::hi(in.ax);
    c.al = pc::lo(in.ax);
    c.bh = pc::hi(in.bx);
    c.bl = pc::lo(in.bx);
    c.ch = pc::hi(in.cx);
    c.cl = pc::lo(in.cx);
    c.dh = pc::hi(in.dx);
    c.dl = pc::lo(in.dx);
    Back b;
    b.result = ConInterrupt(n, &c, &c);
    b.carry = b.result != 0;
    b.r.ax = pc::word(uint8_t(c.ah), uint8_t(c.al));
    b.r.bx = pc::word(uint8_t(c.bh), uint8_t(c.bl));
    b.r.cx = pc::word(uint8_t(c.ch), uint8_t(c.cl));
    b.r.dx = pc::word(uint8_t(c.dh), uint8_t(c.dl));
    b.r.si = c.si;
    b.r.di = c.di;
    b.r.es = c.es;
    b.r.ds = c.ds;
    return b;
}

void PrintTo(const Gate& g, std::ostream* os) { *os << g.name; }

const Gate kGates[] = {
    {"SyIntCall", viaSyIntCall, true, true, true, true, true, Gate::kHandlersDs, false},
    {"VidBiosCall", viaVidBiosCall, false, true, true, true, false, Gate::kNoDs, true},
    {"ConInterrupt", viaConInterrupt, true, false, true, true, true, Gate::kProgramsDs, false},
};

constexpr pc::Addr kTool{0x3000, 0x0400};
constexpr pc::Addr kOther{0x3000, 0x0500};
// A vector every gate may raise (VidBiosCall takes 10h..1Ch only) and that
// nothing else raises meanwhile.
constexpr uint8_t kFree = 0x18;

class Gates : public ::testing::TestWithParam<Gate> {
protected:
    void SetUp() override {
        pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
        pc::boot(pc::Profile::Vga);
        VidBiosResetState();
        pc::setInterruptsEnabled(true);
    }
    void TearDown() override { VidBiosResetState(); }
    static uint32_t ticks() {
        return uint32_t(pc::peekw(0x40, 0x6C) | uint32_t(pc::peekw(0x40, 0x6E)) << 16);
    }
};

// The handler starts as INT starts it: the block's registers, the flags the
// gate pushed (bit 1, IF as it was) with IF and TF cleared, interrupts off.
// Every register and flag it leaves comes back as it left them, the carry
// flag as the gate's result, IF on again after the call.
TEST_P(Gates, TheHandlerStartsAsAnInterruptStartsAndItsRegistersComeBackExactly) {
    const Gate& g = GetParam();
    struct Case {
        uint16_t flagsLeft;  // the flags the handler leaves (IF clear)
        uint16_t axLeft;
    };
    const Case cases[] = {
        {0x0002, 0xA1A1},                                       // nothing set
        {0x0002 | pc::kCF | 0x0040 | 0x0080 | 0x0800, 0xA1A1},  // CF, ZF, SF, OF
        {0x0002 | pc::kCF, 0x0000},                             // CF with AX 0
        {0x0002 | 0x0040 | 0x0004 | 0x0010, 0x7F01},            // ZF, PF, AF
    };
    const Block in{0x1101, 0x2202, 0x3303, 0x4404, 0x5505, 0x6606, 0x7707, 0x8808, 0x9909};
    const Block left{0, 0xB2B2, 0xC3C3, 0xD4D4, 0x5151, 0xD1D1, 0xB9B9, 0xD5D5, 0xE5E5};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(g.name) + " flags " + std::to_string(c.flagsLeft));
        pc::Regs seen;
        bool ifInside = true;
        pc::installHandler(kTool, [&](pc::Regs& r) {
            seen = r;
            ifInside = pc::interruptsEnabled();
            r.ax = c.axLeft;
            r.bx = left.bx;
            r.cx = left.cx;
            r.dx = left.dx;
            r.si = left.si;
            r.di = left.di;
            r.bp = left.bp;
            r.ds = left.ds;
            r.es = left.es;
            r.flags = c.flagsLeft;
        });
        pc::setVector(kFree, kTool);
        const Back b = g.call(kFree, in);

        EXPECT_EQ(seen.flags, 0x0002);
        EXPECT_FALSE(ifInside);
        EXPECT_TRUE(pc::interruptsEnabled());
        EXPECT_EQ(seen.ax, in.ax);
        EXPECT_EQ(seen.bx, in.bx);
        EXPECT_EQ(seen.cx, in.cx);
        EXPECT_EQ(seen.dx, in.dx);
        if (g.siDi) {
            EXPECT_EQ(seen.si, in.si);
            EXPECT_EQ(seen.di, in.di);
        }
        if (g.bp) {
            EXPECT_EQ(seen.bp, in.bp);
        }
        if (g.esIn) {
            EXPECT_EQ(seen.es, in.es);
        }
        EXPECT_EQ(seen.ds, g.dsIn ? in.ds : pc::kProgramDs);

        EXPECT_EQ(b.r.ax, c.axLeft);
        EXPECT_EQ(b.r.bx, left.bx);
        EXPECT_EQ(b.r.cx, left.cx);
        EXPECT_EQ(b.r.dx, left.dx);
        if (g.siDi) {
            EXPECT_EQ(b.r.si, left.si);
            EXPECT_EQ(b.r.di, left.di);
        }
        if (g.bp) {
            EXPECT_EQ(b.r.bp, left.bp);
        }
        if (g.esOut) {
            EXPECT_EQ(b.r.es, left.es);
        }
        if (g.dsOut != Gate::kNoDs) {
            EXPECT_EQ(b.r.ds, g.dsOut == Gate::kHandlersDs ? left.ds : pc::kProgramDs);
        }
        const bool cf = (c.flagsLeft & pc::kCF) != 0;
        EXPECT_EQ(b.carry, cf);
        // IRET: the handler's flags, IF back on as it was before the call.
        if (g.flagsOut) {
            EXPECT_EQ(b.flags, c.flagsLeft | pc::kIF);
        }
        if (g.call == viaConInterrupt) {
            EXPECT_EQ(b.result, cf ? (c.axLeft ? int16_t(c.axLeft) : int16_t(99)) : 0);
        } else if (g.call == viaSyIntCall) {
            EXPECT_EQ(b.result, cf ? -1 : 0);
        }
    }
}

// A tool hooks a vector between two calls: the second call reaches the tool,
// for the video service's calls that the gates make in place (10h 0Fh) as
// for a service entered as a plain handler (16h 02h); code the tool puts in
// place of its own takes the next call, and the vector set back reaches the
// BIOS again.
TEST_P(Gates, AToolHookingAVectorBetweenTwoCallsSeesTheSecond) {
    const Gate& g = GetParam();
    struct Case {
        uint8_t n;
        uint16_t ax;
        uint16_t biosAx;  // what the BIOS answers in AX
    };
    const Case cases[] = {{0x10, 0x0F00, 0x5003}, {0x16, 0x0200, 0x0200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(g.name) + " int " + std::to_string(c.n));
        const pc::Addr bios = pc::getVector(c.n);
        Block in;
        in.ax = c.ax;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(g.call(c.n, in).r.ax, c.biosAx);  // the handler cached

        int first = 0, second = 0;
        uint16_t seenAx = 0;
        pc::installHandler(kTool, [&](pc::Regs& r) {
            ++first;
            seenAx = r.ax;
            r.ax = 0x1234;
        });
        pc::setVector(c.n, kTool);
        EXPECT_EQ(g.call(c.n, in).r.ax, 0x1234);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(seenAx, c.ax);

        pc::installHandler(kTool, [&](pc::Regs& r) {
            ++second;
            r.ax = 0x4321;
        });
        EXPECT_EQ(g.call(c.n, in).r.ax, 0x4321);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 1);

        // Written a byte at a time, as a program would: the vector's new
        // value takes the next call.
        pc::installHandler(kOther, [](pc::Regs& r) { r.ax = 0x5678; });
        pc::poke(0, uint16_t(c.n * 4), uint8_t(kOther.off));
        pc::poke(0, uint16_t(c.n * 4 + 1), uint8_t(kOther.off >> 8));
        EXPECT_EQ(g.call(c.n, in).r.ax, 0x5678);

        pc::setVector(c.n, bios);
        EXPECT_EQ(g.call(c.n, in).r.ax, c.biosAx);
        EXPECT_EQ(first + second, 2);
        pc::removeHandler(kTool);
        pc::removeHandler(kOther);
    }
}

// The video service's calls that the gates make in place give what the
// general way gives: the same AX..DX and flags as pc::softInt, every other
// register as it went in, the same screen, data area and hardware cursor,
// the interrupt flag as the general way leaves it (ConInterrupt turns it on
// after every call); and the calls they do not cover (a count other than 1,
// a page that has no cursor) the same as well.
TEST_P(Gates, VideoCallsMadeInPlaceGiveWhatTheGeneralWayGives) {
    const Gate& g = GetParam();
    struct Call {
        const char* what;
        uint16_t ax, bx, cx, dx;
    };
    const Call calls[] = {
        {"02h cursor", 0x0200, 0x0000, 0x7777, 0x0C28},
        {"02h cursor of page 1", 0x0200, 0x0100, 0, 0x0305},
        {"02h page 9 has none", 0x0200, 0x0900, 0, 0x0101},
        {"03h cursor", 0x0300, 0x0000, 0x1111, 0x2222},
        {"08h cell", 0x0800, 0x0000, 0, 0},
        {"09h cell", 0x0941, 0x001E, 1, 0x3333},
        {"0Ah character", 0x0A42, 0x0000, 1, 0},
        {"0Fh mode", 0x0F00, 0x1234, 0, 0},
        {"09h three cells", 0x0943, 0x0007, 3, 0},
        {"0Eh teletype", 0x0E44, 0x0007, 0, 0},
    };
    auto machine = [] {
        std::string s;
        for (uint16_t i = 0; i < 4000; ++i) s += char(pc::peek(0xB800, i));
        for (uint16_t i = 0x40; i < 0x70; ++i) s += char(pc::peek(0x40, i));
        for (uint8_t reg : {0x0E, 0x0F}) {
            pc::out(0x3D4, reg);
            s += char(pc::in(0x3D5));
        }
        return s;
    };
    for (const bool ifOn : {true, false})
        for (const Call& c : calls) {
            SCOPED_TRACE(std::string(g.name) + " " + c.what + (ifOn ? "" : ", interrupts off"));
            auto arrange = [ifOn] {
                pc::boot(pc::Profile::Vga);
                VidBiosResetState();
                pc::Regs r;
                r.ax = 0x0200;
                r.dx = 0x0507;
                pc::softInt(0x10, r);
                r = pc::Regs{};
                r.ax = 0x095A;
                r.bx = 0x0071;
                r.cx = 1;
                pc::softInt(0x10, r);
                pc::setInterruptsEnabled(ifOn);
            };
            arrange();
            pc::Regs want;
            want.ax = c.ax;
            want.bx = c.bx;
            want.cx = c.cx;
            want.dx = c.dx;
            want.flags = ifOn ? 0x0202 : 0x0002;
            pc::softInt(0x10, want);
            const bool wantIf = pc::interruptsEnabled() || g.call == viaConInterrupt;
            const std::string wantMachine = machine();

            arrange();
            const Block in{c.ax, c.bx, c.cx, c.dx, 0x5151, 0xD1D1, 0xB9B9, 0xD5D5, 0xE5E5};
            const Back b = g.call(0x10, in);
            EXPECT_EQ(b.r.ax, want.ax);
            EXPECT_EQ(b.r.bx, want.bx);
            EXPECT_EQ(b.r.cx, want.cx);
            EXPECT_EQ(b.r.dx, want.dx);
            EXPECT_FALSE(b.carry);
            if (g.flagsOut) {
                EXPECT_EQ(b.flags, want.flags);
            }
            if (g.siDi) {
                EXPECT_EQ(b.r.si, in.si);
                EXPECT_EQ(b.r.di, in.di);
            }
            if (g.bp) {
                EXPECT_EQ(b.r.bp, in.bp);
            }
            if (g.esOut) {
                EXPECT_EQ(b.r.es, in.es);
            }
            if (g.dsOut == Gate::kHandlersDs) {
                EXPECT_EQ(b.r.ds, in.ds);
            }
            EXPECT_EQ(pc::interruptsEnabled(), wantIf);
            EXPECT_EQ(machine(), wantMachine);
        }
}

// Timer ticks that fell due before a call are taken before its handler runs,
// the BIOS's in-place video calls included.
TEST_P(Gates, TicksDueAreTakenBeforeTheCall) {
    const Gate& g = GetParam();
    Block mode;
    mode.ax = 0x0F00;
    g.call(0x10, mode);
    const uint32_t before = ticks();
    pc::advanceClock(100);  // a second: 18 ticks
    EXPECT_EQ(g.call(0x10, mode).r.ax, 0x5003);
    const uint32_t afterVideo = ticks();
    EXPECT_GE(afterVideo - before, 18u);
    EXPECT_LE(afterVideo - before, 19u);

    uint32_t seen = 0;
    pc::installHandler(kTool, [&](pc::Regs&) { seen = ticks(); });
    pc::setVector(kFree, kTool);
    pc::advanceClock(100);
    g.call(kFree, Block{});
    EXPECT_GE(seen - afterVideo, 18u);
    EXPECT_EQ(seen, ticks());
}

INSTANTIATE_TEST_SUITE_P(EveryGate, Gates, ::testing::ValuesIn(kGates),
                         [](const ::testing::TestParamInfo<Gate>& i) { return std::string(i.param.name); });

}  // namespace gates_test
