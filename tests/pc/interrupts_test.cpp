// The PC's own interrupts in the model: the timer tick (int 08h chaining to
// 1Ch, the count at 0040:006C) and the keyboard (scan codes at port 60h with
// int 09h filling the buffer), taken at the next gate call when IF is set.
#include "pc/keyboard.h"
#include "pc/pc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pc_interrupts_test {

constexpr pc::Addr kHookAt{0x9000, 0x0000};

pc::Regs call(uint8_t n, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    pc::softInt(n, r);
    return r;
}

uint32_t bdaCount() { return uint32_t(pc::peekw(0x40, 0x6C) | uint32_t(pc::peekw(0x40, 0x6E)) << 16); }

// Ticks since midnight at a time of day: 65536 / 1193182 s each.
uint32_t ticksAt(int h, int m, int s, int cs) {
    const int64_t ns = (((int64_t(h) * 60 + m) * 60 + s) * 100 + cs) * 10'000'000;
    return uint32_t(static_cast<__int128>(ns) * 1193182 / (65536LL * 1'000'000'000));
}

class Interrupts : public ::testing::Test {
protected:
    void SetUp() override {
        pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 20, 30, 40});
        pc::boot(pc::Profile::Vga);
        pc::setFatalHook([](const std::string& m) { throw std::runtime_error(m); });
    }
    void TearDown() override {
        pc::removeHandler(kHookAt);
        pc::setFatalHook(nullptr);
    }
    // Hooks vector n with a handler that counts, then chains to the old one.
    int* hook(uint8_t n, std::function<void(pc::Regs&)> also = nullptr) {
        static int calls;
        calls = 0;
        const pc::Addr old = pc::getVector(n);
        pc::installHandler(kHookAt, [old, also](pc::Regs& r) {
            ++calls;
            if (also) also(r);
            pc::callFar(old, r);
        });
        pc::setVector(n, kHookAt);
        return &calls;
    }
};

TEST_F(Interrupts, TheTickCountFollowsTheClockAndInt1Ah00hReadsIt) {
    EXPECT_EQ(bdaCount(), ticksAt(10, 20, 30, 40));
    pc::advanceClock(100 * 60);  // a minute
    pc::Regs r = call(0x1A, 0x0000);
    EXPECT_EQ(uint32_t(r.cx) << 16 | r.dx, ticksAt(10, 21, 30, 40));
    EXPECT_EQ(bdaCount(), ticksAt(10, 21, 30, 40));
    EXPECT_EQ(r.ax & 0xFF, 0);  // no midnight passed
    // Setting the clock sets the count, as setting the time does on a PC.
    pc::useVirtualClock(pc::DateTime{2024, 5, 6, 1, 2, 3, 4});
    EXPECT_EQ(bdaCount(), ticksAt(1, 2, 3, 4));
}

TEST_F(Interrupts, AHookOf1ChOr08hIsCalledOncePerTickAtTheNextGateCall) {
    for (uint8_t vec : {uint8_t(0x1C), uint8_t(0x08)}) {
        SCOPED_TRACE(vec);
        pc::boot(pc::Profile::Vga);
        const int* calls = hook(vec);
        const uint32_t before = bdaCount();
        pc::advanceClock(1000);  // 10 s: 182 or 183 ticks
        EXPECT_EQ(*calls, 0) << "nothing runs before an interrupt boundary";
        EXPECT_EQ(bdaCount(), before);
        pc::in(0x61);  // any gate call is a boundary
        const uint32_t ticks = bdaCount() - before;
        EXPECT_GE(ticks, 182u);
        EXPECT_LE(ticks, 183u);
        EXPECT_EQ(uint32_t(*calls), ticks);
    }
}

// Each tick takes 1Ch where the vector points at that moment, and runs the
// handler installed there at that moment: after the vector is re-pointed,
// after the handler behind it is replaced in place or removed, and after a
// boot whose BIOS handlers are reinstalled.
TEST_F(Interrupts, EachTickFollowsTheVectorAndTheHandlerThereNow) {
    const pc::Addr other{0x2345, 0x0010};
    std::string seen;
    const auto tick = [] {  // exactly one: a hundredth at a time until it comes
        const uint32_t before = bdaCount();
        while (bdaCount() == before) {
            pc::advanceClock(1);
            pc::in(0x61);
        }
    };
    const auto mark = [&seen](char c) { return [&seen, c](pc::Regs&) { seen += c; }; };
    pc::installHandler(kHookAt, mark('a'));
    pc::installHandler(other, mark('b'));
    pc::setVector(0x1C, kHookAt);
    tick();
    pc::setVector(0x1C, other);
    tick();
    pc::setVector(0x1C, kHookAt);
    tick();
    pc::installHandler(kHookAt, mark('c'));  // replaced where the vector points
    tick();
    pc::removeHandler(kHookAt);  // now an IRET stub
    tick();
    pc::installHandler(kHookAt, mark('d'));
    tick();
    EXPECT_EQ(seen, "abacd");
    pc::boot(pc::Profile::Vga);  // the vector back at the BIOS's stub, the program's handlers gone
    seen.clear();
    tick();
    pc::setVector(0x1C, kHookAt);
    tick();
    EXPECT_EQ(seen, "");
    pc::installHandler(kHookAt, mark('e'));
    tick();
    EXPECT_EQ(seen, "e");
}

// With nothing hooked a run of ticks leaves the data area as the same ticks
// do with a hook on 1Ch that does nothing (each tick through int 08h and
// 1Ch): the count (past midnight, from a count at or past the day's end,
// from FFFFFFFFh), the midnight flag and the diskette motor count.
TEST_F(Interrupts, UnhookedTicksCountAsHookedOnesDo) {
    struct Case {
        uint32_t count;
        uint8_t motor, motorBits;
        int64_t hundredths;
    };
    const Case cases[] = {
        {0x1800B0 - 5, 0, 0xFF, 100},        {0x1800B0 + 100, 3, 0xFF, 100}, {0xFFFFFFFF, 200, 0x3A, 100},
        {0x1800B0 - 1000, 18, 0xA5, 300000}, {1234, 19, 0x0F, 100},          {0x1800AF, 1, 0x31, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<uint8_t> after[2];
        for (int hooked = 0; hooked < 2; ++hooked) {
            pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 20, 30, 40});
            pc::boot(pc::Profile::Vga);
            if (hooked) {
                pc::installHandler(kHookAt, [](pc::Regs&) {});
                pc::setVector(0x1C, kHookAt);
            }
            call(0x1A, 0x0100, uint16_t(c.count >> 16), uint16_t(c.count));
            pc::poke(0x40, 0x40, c.motor);
            pc::poke(0x40, 0x3F, c.motorBits);
            pc::advanceClock(c.hundredths);
            pc::in(0x61);
            for (uint16_t off : {0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x40, 0x3F})
                after[hooked].push_back(pc::peek(0x40, off));
            pc::removeHandler(kHookAt);
        }
        EXPECT_EQ(after[0], after[1]);
        EXPECT_NE(bdaCount(), c.count);
    }
}

// On the real clock ticks come as time passes, taken at gate calls: over the
// first gate calls of a process (the model reads the clock at each) and over
// later ones (a thread of its own watches the clock), as many as the time
// that passed holds, give or take the one in progress.
TEST_F(Interrupts, OnTheRealClockTicksComeAsTimePassesAtGateCalls) {
    pc::useRealClock();
    pc::boot(pc::Profile::Vga);
    const int* calls = hook(0x1C);
    const uint32_t start = bdaCount();
    const auto waitFor = [](int n) {
        const auto t0 = std::chrono::steady_clock::now();
        const uint32_t before = bdaCount();
        for (int i = 0; i < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(12));
            pc::in(0x61);
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        return std::pair<uint32_t, double>{bdaCount() - before, ms};
    };
    const auto [early, earlyMs] = waitFor(12);  // 144 ms or more: at least two ticks
    EXPECT_GE(early, 2u);
    EXPECT_LE(early, uint32_t(earlyMs / 54.9) + 1);
    for (int i = 0; i < 1000; ++i) pc::in(0x61);
    const auto [late, lateMs] = waitFor(12);
    EXPECT_GE(late, 2u);
    EXPECT_LE(late, uint32_t(lateMs / 54.9) + 2);     // the thread's 10 ms may hold one back to here
    EXPECT_EQ(uint32_t(*calls), bdaCount() - start);  // int 1Ch once a tick
    pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 20, 30, 40});
}

// Software interrupts through two vectors in turn reach the handler
// installed where each vector points at the moment of the call.
TEST_F(Interrupts, AlternatingSoftwareInterruptsReachTheHandlerThereNow) {
    const pc::Addr other{0x2345, 0x0010};
    std::string seen;
    const auto mark = [&seen](char c) { return [&seen, c](pc::Regs&) { seen += c; }; };
    pc::installHandler(kHookAt, mark('a'));
    pc::installHandler(other, mark('b'));
    pc::setVector(0x60, kHookAt);
    pc::setVector(0x61, other);
    const auto both = [] {
        pc::Regs r;
        pc::softInt(0x60, r);
        pc::softInt(0x61, r);
    };
    both();
    pc::installHandler(kHookAt, mark('c'));
    both();
    pc::removeHandler(other);
    both();
    pc::installHandler(other, mark('d'));
    both();
    EXPECT_EQ(seen, "abcbccd");
    pc::removeHandler(other);
}

TEST_F(Interrupts, TicksWaitWhileInterruptsAreDisabled) {
    const int* calls = hook(0x1C);
    const uint32_t before = bdaCount();
    pc::setInterruptsEnabled(false);
    pc::advanceClock(100);
    call(0x10, 0x0F00);
    pc::in(0x61);
    EXPECT_EQ(*calls, 0);
    EXPECT_EQ(bdaCount(), before);
    pc::setInterruptsEnabled(true);
    call(0x10, 0x0F00);
    EXPECT_EQ(uint32_t(*calls), bdaCount() - before);
    EXPECT_GE(*calls, 18);
}

TEST_F(Interrupts, MidnightRestartsTheCountAndSetsTheFlagThatTheReadClears) {
    pc::useVirtualClock(pc::DateTime{2024, 5, 6, 23, 59, 59, 90});
    // The BIOS's day has 1800B0h ticks (a rate of 1193180 Hz), a little
    // fewer than the timer gives: the last ones stay at the last count.
    EXPECT_EQ(ticksAt(23, 59, 59, 90), 0x1800B0u);
    EXPECT_EQ(bdaCount(), 0x1800AFu);
    pc::advanceClock(20);
    pc::Regs r = call(0x1A, 0x0000);
    EXPECT_EQ(r.ax & 0xFF, 1);
    EXPECT_LE(uint32_t(r.cx) << 16 | r.dx, 3u);
    EXPECT_EQ(call(0x1A, 0x0000).ax & 0xFF, 0);
    EXPECT_EQ(pc::peek(0x40, 0x70), 0);
}

TEST_F(Interrupts, AClockMovedOnByDaysMovesTheCountAtOnce) {
    const int* calls = hook(0x1C);
    pc::advanceClock(2LL * 24 * 3600 * 100 + 100 * 60);
    pc::Regs r = call(0x1A, 0x0000);
    EXPECT_EQ(uint32_t(r.cx) << 16 | r.dx, ticksAt(10, 21, 30, 40));
    EXPECT_EQ(r.ax & 0xFF, 1);
    EXPECT_EQ(*calls, 0);
}

TEST_F(Interrupts, AUserTickVectorPointingBackAtTheTimerEndsWithAMessage) {
    pc::setVector(0x1C, pc::getVector(0x08));
    pc::advanceClock(10);
    EXPECT_THROW(call(0x10, 0x0F00), std::runtime_error);
}

TEST_F(Interrupts, Int1Ah01hSetsTheCount) {
    call(0x1A, 0x0100, 0x0001, 0x2345);
    EXPECT_EQ(bdaCount(), 0x12345u);
}

// A key from the host: its scan codes, one int 09h each, as a resident tool
// that hooks 09h and reads port 60h sees them.
TEST_F(Interrupts, AKeyEntersAsScanCodesThroughPort60AndInt09h) {
    struct Case {
        uint16_t key;
        std::vector<uint8_t> codes;
    } cases[] = {
        {0x1E61, {0x1E, 0x9E}},              // a
        {0x1E41, {0x2A, 0x1E, 0x9E, 0xAA}},  // Shift+A
        {0x2E03, {0x1D, 0x2E, 0xAE, 0x9D}},  // Ctrl+C
        {0x2D00, {0x38, 0x2D, 0xAD, 0xB8}},  // Alt+X
        {0x5400, {0x2A, 0x3B, 0xBB, 0xAA}},  // Shift+F1
        {0x8500, {0x85}},                    // F11: no plain key, the pair as it is
        {0x00E9, {0x00}},                    // a character without a key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        pc::boot(pc::Profile::Vga);
        std::vector<uint8_t> seen;
        hook(0x09, [&](pc::Regs&) { seen.push_back(pc::in(0x60)); });
        pc::pushKey(c.key);
        EXPECT_TRUE(pc::keyAvailable());
        EXPECT_EQ(call(0x16, 0x1000).ax, c.key);
        EXPECT_EQ(seen, c.codes);
        EXPECT_EQ(pc::peek(0x40, 0x17), 0) << "every modifier is released";
    }
}

// Ctrl+Break, in the BIOS's order: the buffer emptied, 0040:0071h set to
// 80h, int 1Bh (which sees both), then 0000h stored as the key. Scroll Lock
// pressed with Ctrl toggles nothing.
TEST_F(Interrupts, CtrlBreakEmptiesTheBufferIssuesInt1BhAndStoresZero) {
    std::vector<uint8_t> codes;
    hook(0x09, [&](pc::Regs&) { codes.push_back(pc::in(0x60)); });
    const pc::Addr at1B{0x9000, 0x0100};
    struct Seen {
        uint16_t head, tail;
        uint8_t flag, shifts;
    };
    std::vector<Seen> seen;
    pc::installHandler(at1B, [&](pc::Regs&) {
        seen.push_back(
            Seen{pc::peekw(0x40, 0x1A), pc::peekw(0x40, 0x1C), pc::peek(0x40, 0x71), pc::peek(0x40, 0x17)});
    });
    pc::setVector(0x1B, at1B);
    // A buffer that has wrapped: the BIOS empties it to its start.
    pc::pokew(0x40, 0x1A, 0x0030);
    pc::pokew(0x40, 0x1C, 0x0030);
    for (uint16_t k : {0x1E61, 0x3062}) pc::pushKey(k);
    pc::pushKey(pc::kKeyCtrlBreak);
    pc::pushKey(0x2E63);
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x0000);
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x2E63);
    EXPECT_FALSE(pc::keyAvailable());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].head, 0x001E);
    EXPECT_EQ(seen[0].tail, 0x001E);
    EXPECT_EQ(seen[0].flag, 0x80);
    EXPECT_EQ(seen[0].shifts, 0x04);  // Ctrl down
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x1E, 0x9E, 0x30, 0xB0, 0x1D, 0x46, 0xC6, 0x9D, 0x2E, 0xAE}));
    EXPECT_EQ(pc::peek(0x40, 0x17), 0x00) << "Scroll Lock not toggled";
    EXPECT_EQ(pc::peek(0x40, 0x18), 0x00);
    pc::removeHandler(at1B);
}

// PrtSc with Shift issues int 05h from the keyboard interrupt and stores no
// key; with Ctrl it is the key 7200h (Alt, ranked first, gives nothing).
TEST_F(Interrupts, ShiftPrtScIssuesInt05h) {
    std::vector<uint8_t> codes;
    hook(0x09, [&](pc::Regs&) { codes.push_back(pc::in(0x60)); });
    const pc::Addr at05{0x9000, 0x0100};
    std::vector<uint8_t> shifts;
    pc::installHandler(at05, [&](pc::Regs&) { shifts.push_back(pc::peek(0x40, 0x17)); });
    pc::setVector(0x05, at05);
    pc::pushKey(pc::kKeyPrintScreen);
    pc::pushKey(0x7200);
    pc::pushKey(0x372A);
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x7200);
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x372A);
    EXPECT_FALSE(pc::keyAvailable());
    EXPECT_EQ(shifts, (std::vector<uint8_t>{0x02}));
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x2A, 0x37, 0xB7, 0xAA, 0x1D, 0x37, 0xB7, 0x9D, 0x37, 0xB7}));
    pc::removeHandler(at05);
}

// Ctrl+Num Lock holds the machine inside int 09h: the call that took the
// key returns only when the pause ends. Meanwhile time passes and ticks
// count (a 1Ch hook sees them), shift keys, Num Lock and releases do not end
// it, and the first other key press does, without being stored.
TEST_F(Interrupts, PauseHoldsInTheKeyboardInterruptUntilTheNextKey) {
    const int* ticks = hook(0x1C);
    // Pause again, SysReq (with its Alt), Shift+A, b.
    std::vector<uint16_t> answers = {pc::kKeyPause, pc::kKeySysReq, 0x1E41, 0x3062};
    size_t asked = 0;
    std::vector<uint8_t> heldAtAnswer;
    pc::setKeySource([&] {
        heldAtAnswer.push_back(pc::peek(0x40, 0x18) & 0x08);
        if (asked >= answers.size()) return false;
        pc::advanceClock(50);
        pc::pushKey(answers[asked++]);
        return true;
    });
    const uint32_t before = bdaCount();
    pc::pushKey(pc::kKeyPause);
    call(0x16, 0x0100);  // the poll that takes the key: it returns after the pause
    EXPECT_EQ(asked, 3u) << "Pause, SysReq and Shift keep it; A (with its Shift) ends it";
    EXPECT_EQ(heldAtAnswer, (std::vector<uint8_t>{0x08, 0x08, 0x08}));
    EXPECT_EQ(pc::peek(0x40, 0x18) & 0x08, 0);
    // 1.5 s passed from the fixture's 10:20:30.40.
    const uint32_t inPause = ticksAt(10, 20, 31, 90) - ticksAt(10, 20, 30, 40);
    EXPECT_EQ(bdaCount() - before, inPause);
    EXPECT_EQ(*ticks, int(inPause));
    EXPECT_EQ(pc::peek(0x40, 0x17), 0x00) << "Num Lock not toggled, every shift released";
    EXPECT_FALSE(pc::keyAvailable()) << "the A that ended it is not stored";
    // A key the keyboard already had ends it at once.
    asked = 0;
    pc::pushKey(pc::kKeyPause);
    pc::pushKey(0x2E63);
    pc::pushKey(0x2064);
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x2064);
    EXPECT_EQ(asked, 0u);

    // With no key to end it: the fatal hook, as for a key wait.
    pc::setKeySource(nullptr);
    pc::pushKey(pc::kKeyPause);
    EXPECT_THROW(call(0x16, 0x0100), std::runtime_error);
    pc::setKeySource(nullptr);
}

// SysReq on an AT: 0018h bit 2 while down, int 15h 85h (AL 00h press, 01h
// release; the BIOS's own answers AH 00h, CF clear), no key stored. The PC
// and XT BIOS know no scan code 54h.
TEST_F(Interrupts, SysReqCallsInt15h85hOnPressAndReleaseOnAnAt) {
    for (pc::Profile p : {pc::Profile::Vga, pc::Profile::CgaOnly}) {
        SCOPED_TRACE(pc::profileName(p));
        pc::boot(p);
        const bool at = p == pc::Profile::Vga;
        EXPECT_EQ(call(0x15, 0x8500).ax, 0x0000);
        std::vector<uint16_t> calls;
        std::vector<uint8_t> held;
        std::vector<bool> answeredOk;  // AH 00h, CF clear from the BIOS's own handler
        const pc::Addr old15 = pc::getVector(0x15);
        pc::installHandler(kHookAt, [&](pc::Regs& r) {
            const bool sysReq = pc::hi(r.ax) == 0x85;
            if (sysReq) {
                calls.push_back(r.ax);
                held.push_back(pc::peek(0x40, 0x18) & 0x04);
            }
            pc::callFar(old15, r);
            if (sysReq) answeredOk.push_back(pc::hi(r.ax) == 0x00 && !(r.flags & pc::kCF));
        });
        pc::setVector(0x15, kHookAt);
        pc::pushKey(pc::kKeySysReq);
        pc::pushKey(0x1E61);
        EXPECT_EQ(call(0x16, 0x0000).ax, 0x1E61);
        EXPECT_FALSE(pc::keyAvailable());
        if (at) {
            EXPECT_EQ(calls, (std::vector<uint16_t>{0x8500, 0x8501}));
            EXPECT_EQ(held, (std::vector<uint8_t>{0x04, 0x00}));
            EXPECT_EQ(answeredOk, (std::vector<bool>{true, true}));
        } else {
            EXPECT_TRUE(calls.empty());
        }
        EXPECT_EQ(pc::peek(0x40, 0x18), 0x00);
        pc::removeHandler(kHookAt);
    }
}

// The AT BIOS offers each code to int 15h 4Fh first: a hook may replace it
// (AL) or have it ignored (CF clear); the BIOS's own hands it back.
TEST_F(Interrupts, AnAtOffersEachScanCodeToInt15h4Fh) {
    pc::Regs r = call(0x15, 0x4F1E);
    EXPECT_EQ(r.ax, 0x4F1E);
    EXPECT_TRUE(r.flags & pc::kCF);
    std::vector<uint8_t> offered;
    const pc::Addr old15 = pc::getVector(0x15);
    pc::installHandler(kHookAt, [&](pc::Regs& q) {
        if (pc::hi(q.ax) == 0x4F) {
            offered.push_back(pc::lo(q.ax));
            if (pc::lo(q.ax) == 0x1E) q.ax = 0x4F30;                     // a becomes b
            if (pc::lo(q.ax) == 0x2E) return void(q.flags &= ~pc::kCF);  // c is dropped
        }
        pc::callFar(old15, q);
    });
    pc::setVector(0x15, kHookAt);
    for (uint16_t k : {0x1E61, 0x2E63, 0x2064}) pc::pushKey(k);
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x3062);
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x2064);
    EXPECT_FALSE(pc::keyAvailable());
    EXPECT_EQ(offered, (std::vector<uint8_t>{0x1E, 0x9E, 0x2E, 0xAE, 0x20, 0xA0}));
}

// Ctrl+Alt+Del: 0040:0072h = 1234h, then the restart, which ends the run
// through the fatal hook.
TEST_F(Interrupts, CtrlAltDelMarksTheWarmBootAndEndsTheRun) {
    pc::pushKey(pc::kKeyCtrlAltDel);
    try {
        call(0x16, 0x0100);
        ADD_FAILURE() << "no restart";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Ctrl+Alt+Del"), std::string::npos) << e.what();
    }
    EXPECT_EQ(pc::peekw(0x40, 0x72), 0x1234);
    // Del alone is no restart.
    pc::boot(pc::Profile::Vga);
    pc::pushKey(0x5300);
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x5300);
    EXPECT_EQ(pc::peekw(0x40, 0x72), 0x0000);
}

TEST_F(Interrupts, ShiftStatesFollowTheKeysAndCapsLockLeavesTheHostsKey) {
    std::vector<uint8_t> shifts;
    hook(0x09, [&](pc::Regs&) { shifts.push_back(pc::peek(0x40, 0x17)); });
    pc::pushKey(0x1E41);  // Shift+A: the BIOS has handled 2Ah when 1Eh comes
    call(0x16, 0x0100);
    ASSERT_EQ(shifts.size(), 4u);
    EXPECT_EQ(shifts[1], 0x02);  // left Shift down while the A goes in
    // With Caps Lock on the BIOS turns Shift round for letters; the key the
    // host typed still arrives as typed.
    pc::poke(0x40, 0x17, 0x40);
    pc::pushKey(0x1E61);
    pc::pushKey(0x1E41);
    call(0x16, 0x0000);
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x1E61);
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x1E41);
    EXPECT_EQ(pc::peek(0x40, 0x17), 0x40);
}

TEST_F(Interrupts, HostKeysWaitWhileTheBufferIsFullAndABiosFullBufferBeeps) {
    const pc::Addr bios09 = pc::getVector(0x09);
    for (uint16_t k = 0; k < 15; ++k) EXPECT_EQ(call(0x16, 0x0500, uint16_t(0x1000 + k)).ax & 0xFF, 0);
    const int* calls = hook(0x09);
    pc::pushKey(0x1E61);
    call(0x16, 0x0100);
    EXPECT_EQ(*calls, 0) << "the keyboard holds the key while the buffer is full";
    EXPECT_TRUE(pc::speakerTimeline().empty());
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x1000);
    call(0x16, 0x0100);
    EXPECT_EQ(*calls, 2);  // press and release, now there is room
    for (uint16_t k = 1; k < 15; ++k) EXPECT_EQ(call(0x16, 0x0000).ax, 0x1000 + k);
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x1E61);

    // A key that arrives at a full buffer (a tool filled the last slot in
    // its int 09h hook) is lost with a beep.
    for (uint16_t k = 0; k < 14; ++k) call(0x16, 0x0500, uint16_t(0x1000 + k));
    pc::setVector(0x09, bios09);
    hook(0x09, [](pc::Regs&) {
        if (pc::in(0x60) == 0x30) call(0x16, 0x0500, 0x2F76);
    });
    pc::pushKey(0x3062);  // b
    call(0x16, 0x0100);
    ASSERT_FALSE(pc::speakerTimeline().empty());
    EXPECT_TRUE(pc::speakerTimeline().front().on);
    for (uint16_t k = 0; k < 14; ++k) EXPECT_EQ(call(0x16, 0x0000).ax, 0x1000 + k);
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x2F76);
    EXPECT_FALSE(pc::keyAvailable());
}

// The plain service reads the 84-key keyboard's keys only; the enhanced
// one reads every key.
TEST_F(Interrupts, ThePlainServiceDropsEnhancedOnlyKeysAndReadsGreyKeysAsKeypadKeys) {
    const uint16_t keys[] = {0x8500, 0x48E0, 0x01F0, 0x1E61};  // F11, grey Up, Alt+Esc, a
    for (uint16_t k : keys) pc::pushKey(k);
    pc::Regs peek = call(0x16, 0x0100);
    EXPECT_EQ(peek.ax, 0x4800);  // F11 is gone already
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x4800);
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x1E61);
    EXPECT_FALSE(pc::keyAvailable());

    for (uint16_t k : keys) pc::pushKey(k);
    EXPECT_EQ(call(0x16, 0x1100).ax, 0x8500);
    EXPECT_EQ(call(0x16, 0x1000).ax, 0x8500);
    EXPECT_EQ(call(0x16, 0x1000).ax, 0x48E0);
    EXPECT_EQ(call(0x16, 0x1000).ax, 0x0100);
    EXPECT_EQ(call(0x16, 0x1000).ax, 0x1E61);
}

TEST_F(Interrupts, HardwareInterruptsAreNotInTheCallLog) {
    pc::setLogging(true);
    pc::pushKey(0x1E61);
    pc::advanceClock(100);
    call(0x16, 0x0000);
    ASSERT_EQ(pc::callLog().size(), 1u);
    EXPECT_EQ(pc::callLog()[0].intNo, 0x16);
    pc::setLogging(false);
}

}  // namespace pc_interrupts_test

namespace pc_interrupts_test {

// A program polling and reading the keyboard while the host's turn (the idle
// hook) lets time pass and types keys: what it sees at each call, and what
// each tick's user hook sees (the count and the clock when it runs).
std::string pollTrace(int idleHundredths) {
    pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 20, 30, 40});
    pc::boot(pc::Profile::Vga);
    std::string trace, ticks;
    pc::installHandler(kHookAt, [&ticks](pc::Regs&) {
        ticks += " 1Ch@" + std::to_string(bdaCount()) + "/" + std::to_string(pc::clockNow().hundredths);
    });
    pc::setVector(0x1C, kHookAt);
    int turns = 0;
    pc::setIdleHook([&turns, idleHundredths] {
        pc::advanceClock(idleHundredths);
        if (++turns % 4 == 0) pc::pushKey(turns % 8 == 0 ? 0x1E61 : 0x8500);  // a, then F11 (enhanced only)
    });
    pc::setKeySource([] {
        pc::pushKey(0x3B00);
        return true;
    });
    const uint16_t fns[] = {0x0100, 0x1100, 0x0200, 0x0100, 0x0000, 0x1100, 0x1000, 0x0100, 0x0000, 0x1200};
    for (int round = 0; round < 2; ++round)
        for (uint16_t fn : fns) {
            ticks.clear();
            pc::Regs r = call(0x16, fn);
            char line[80];
            std::snprintf(line, sizeof line, "%02Xh: AX %04X%s, count %u;", fn >> 8, r.ax,
                          (r.flags & 0x40) ? " ZF" : "", bdaCount());
            trace += line + ticks + "\n";
        }
    pc::setIdleHook(nullptr);
    pc::setKeySource(nullptr);
    pc::removeHandler(kHookAt);
    return trace;
}

// Every tick and key falls due where it did when each poll read the clock
// twice: the call's result, the count, and each tick's user hook (the count
// and the clock's hundredths where it runs), with 7 hundredths passing in
// each of the host's turns and keys typed there.
TEST(KeyboardPolls, TicksAndKeysFallDueAsTheClockSays) {
    EXPECT_EQ(pollTrace(7),
              "01h: AX 0100 ZF, count 677837; 1Ch@677836/47 1Ch@677837/47\n"
              "11h: AX 1100 ZF, count 677838; 1Ch@677838/54\n"
              "02h: AX 0200, count 677838;\n"
              "01h: AX 0100 ZF, count 677839; 1Ch@677839/61\n"
              "00h: AX 3B00, count 677842; 1Ch@677840/68 1Ch@677841/75 1Ch@677842/75\n"
              "11h: AX 1100 ZF, count 677843; 1Ch@677843/82\n"
              "10h: AX 3B00, count 677844; 1Ch@677844/89\n"
              "01h: AX 1E61, count 677845; 1Ch@677845/96\n"
              "00h: AX 1E61, count 677845;\n"
              "12h: AX 0000, count 677845;\n"
              "01h: AX 0100 ZF, count 677847; 1Ch@677846/3 1Ch@677847/3\n"
              "11h: AX 1100 ZF, count 677848; 1Ch@677848/10\n"
              "02h: AX 0200, count 677848;\n"
              "01h: AX 0100 ZF, count 677849; 1Ch@677849/17\n"
              "00h: AX 3B00, count 677852; 1Ch@677850/24 1Ch@677851/24 1Ch@677852/31\n"
              "11h: AX 1100 ZF, count 677853; 1Ch@677853/38\n"
              "10h: AX 3B00, count 677854; 1Ch@677854/45\n"
              "01h: AX 1E61, count 677856; 1Ch@677855/52 1Ch@677856/52\n"
              "00h: AX 1E61, count 677856;\n"
              "12h: AX 0000, count 677856;\n");
}

// The clock is read where something may have fallen due: on a virtual
// clock, where the interrupt line was raised (a key typed, the clock moved
// past a tick), at most once a call.
TEST(KeyboardPolls, TheClockIsReadOnlyWhereSomethingMayBeDue) {
    pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 20, 30, 40});
    pc::boot(pc::Profile::Vga);
    call(0x16, 0x0100);  // whatever boot left due is taken
    const auto readsOf = [](uint16_t ax) {
        const uint64_t before = pc::timeBaseReads();
        call(0x16, ax);
        return pc::timeBaseReads() - before;
    };
    const struct {
        const char* what;
        std::function<void()> before, hostTurn;
        uint16_t ax;
        uint64_t reads;
    } cases[] = {
        {"a poll, nothing due", nullptr, nullptr, 0x0100, 0},
        {"an enhanced poll, nothing due", nullptr, nullptr, 0x1100, 0},
        {"shift states", nullptr, nullptr, 0x0200, 0},
        {"a key typed before a read", [] { pc::pushKey(0x1E61); }, nullptr, 0x0000, 1},
        {"a key typed before an enhanced read", [] { pc::pushKey(0x1E61); }, nullptr, 0x1000, 1},
        {"a key typed before a poll", [] { pc::pushKey(0x1E61); }, nullptr, 0x0100, 1},
        {"a key in the buffer, read", nullptr, nullptr, 0x0000, 0},
        {"a key typed in the host's turn", nullptr, [] { pc::pushKey(0x1E61); }, 0x0100, 1},
        {"the clock past a tick in the host's turn", nullptr, [] { pc::advanceClock(10); }, 0x1100, 1},
        {"the clock past a tick before the poll", [] { pc::advanceClock(10); }, nullptr, 0x0100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        pc::setIdleHook(c.hostTurn);
        EXPECT_EQ(readsOf(c.ax), c.reads);
        pc::setIdleHook(nullptr);
    }
    while (pc::keyAvailable()) call(0x16, 0x0000);
}

}  // namespace pc_interrupts_test
