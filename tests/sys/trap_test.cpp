// Traps and SyLongJmp, caught in process.
#include <gtest/gtest.h>

#include <csetjmp>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "toolkit/alloc.h"
#include "toolkit/trap.h"

namespace {

class TrapTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::boot();
        pc::useVirtualClock({1990, 5, 5, 12, 0, 0, 0});  // the BEL tone passes no real time
        SyResetState();
        blocksAtStart = SyHeapBlocksInUse();
    }
    void TearDown() override {
        pc::useRealClock();
        SyResetState();
    }
    uint32_t blocksAtStart = 0;
};

[[noreturn]] void RaiseFromDepth(int depth, int16_t code) {
    if (depth == 0) SyLongJmp(code);
    RaiseFromDepth(depth - 1, code);
}

int hookCalls = 0;
void CountingHook() { ++hookCalls; }

// Sets a trap and raises `code` ten calls deeper. The frame holding the
// setjmp is this function's alone, so no loop variable lives across it.
void RaiseUnderATrap(int16_t code, bool* landed, bool* ranOn) {
    volatile bool ran = false;
    volatile bool land = false;
    std::jmp_buf* ctx = SyTrapPush();
    if (setjmp(*ctx) == 0) {
        RaiseFromDepth(10, code);
        ran = true;
    } else {
        land = true;
    }
    *landed = land;
    *ranOn = ran;
}

TEST_F(TrapTest, RaiseFromDepthLandsOnTheMostRecentTrapWithItsCode) {
    for (int16_t code : {SyErrNoMem, SyErrBadTag, int16_t(5), int16_t(-1), int16_t(-32768), int16_t(32767)}) {
        bool landed = false, ranOn = false;
        RaiseUnderATrap(code, &landed, &ranOn);
        EXPECT_TRUE(landed) << code;
        EXPECT_FALSE(ranOn) << code;
        EXPECT_EQ(SyLastError(), code);
        EXPECT_EQ(SyHeapBlocksInUse(), blocksAtStart) << "the landed trap is released";
    }
}

TEST_F(TrapTest, SaveContextSeesTheCode) {
    std::jmp_buf* ctx = SyTrapPush();
    switch (setjmp(*ctx)) {
        case 0: SyLongJmp(SyErrBadTag);
        case SyErrBadTag: SUCCEED(); break;
        default: ADD_FAILURE() << "wrong code at the save point";
    }
}

TEST_F(TrapTest, ZeroArrivesAsOneWhileLastErrorIsZero) {
    volatile int arrived = -1;
    std::jmp_buf* ctx = SyTrapPush();
    switch (setjmp(*ctx)) {
        case 0: SyLongJmp(0);
        case 1: arrived = 1; break;
        default: arrived = 2;
    }
    EXPECT_EQ(arrived, 1);
    EXPECT_EQ(SyLastError(), 0);
}

TEST_F(TrapTest, PushThenPopLeavesTheStackAsBeforeAndClearsTheLastError) {
    volatile int outerLanded = 0;
    std::jmp_buf* outer = SyTrapPush();
    if (setjmp(*outer) == 0) {
        // Give the last error a value first.
        std::jmp_buf* first = SyTrapPush();
        if (setjmp(*first) == 0) SyLongJmp(7);
        EXPECT_EQ(SyLastError(), 7);

        std::jmp_buf* inner = SyTrapPush();
        EXPECT_EQ(SyLastError(), 0);
        if (setjmp(*inner) == 0) {
            SyTrapPop();
        } else {
            ADD_FAILURE() << "popped trap received a raise";
        }
        EXPECT_EQ(SyHeapBlocksInUse(), blocksAtStart + 1);
        SyLongJmp(-3);  // must reach the outer trap
    } else {
        outerLanded = 1;
    }
    EXPECT_EQ(outerLanded, 1);
    EXPECT_EQ(SyLastError(), -3);
    EXPECT_EQ(SyHeapBlocksInUse(), blocksAtStart);
}

TEST_F(TrapTest, NestedTrapsAndAHandlerThatRaisesAgain) {
    volatile int innerLanded = 0, outerLanded = 0;
    std::jmp_buf* outer = SyTrapPush();
    if (setjmp(*outer) == 0) {
        std::jmp_buf* inner = SyTrapPush();
        if (setjmp(*inner) == 0) {
            RaiseFromDepth(3, -10);
        } else {
            innerLanded = SyLastError();
            RaiseFromDepth(3, -20);  // the error handler raises again
        }
        ADD_FAILURE() << "not reached";
    } else {
        outerLanded = SyLastError();
    }
    EXPECT_EQ(innerLanded, -10);
    EXPECT_EQ(outerLanded, -20);
    EXPECT_EQ(SyHeapBlocksInUse(), blocksAtStart);
}

TEST_F(TrapTest, PopWithNoTrapChangesNothing) {
    SyTrapPop();
    SyTrapPop();
    EXPECT_EQ(SyHeapBlocksInUse(), blocksAtStart);
    EXPECT_EQ(SyLastError(), 0);
}

TEST_F(TrapTest, PushWithTheHeapExhaustedRaisesToTheEnclosingTrap) {
    volatile int landed = 0;
    std::jmp_buf* outer = SyTrapPush();
    if (setjmp(*outer) == 0) {
        SyHeapSetLimit(SyHeapBytesInUse());  // nothing more fits
        SyTrapPush();
        ADD_FAILURE() << "push succeeded without memory";
    } else {
        landed = SyLastError();
    }
    EXPECT_EQ(landed, SyErrNoMem);
    EXPECT_EQ(SyHeapBlocksInUse(), blocksAtStart);
}

TEST_F(TrapTest, TrappedRaiseCallsNoHook) {
    hookCalls = 0;
    SySetCleanup1(CountingHook);
    SySetCleanup2(CountingHook);
    std::jmp_buf* ctx = SyTrapPush();
    if (setjmp(*ctx) == 0) SyLongJmp(SyErrNoMem);
    EXPECT_EQ(hookCalls, 0);
}

// Counts destructions, to show which frames were unwound.
struct Witness {
    std::vector<std::string>* log;
    std::string name;
    ~Witness() { log->push_back(name); }
};

[[noreturn]] void OwnsAndRaises(std::vector<std::string>* log, int depth, int16_t code) {
    Witness w{log, "frame" + std::to_string(depth)};
    if (depth > 0) OwnsAndRaises(log, depth - 1, code);  // raises from the deepest frame
    SyLongJmp(code);
}

TEST_F(TrapTest, GuardUnwindsAbandonedFramesWithTheirDestructors) {
    std::vector<std::string> log;
    int16_t code = SyGuard([&] {
        Witness body{&log, "body"};
        OwnsAndRaises(&log, 2, SyErrBadTag);
    });
    EXPECT_EQ(code, SyErrBadTag);
    EXPECT_EQ(SyLastError(), SyErrBadTag);
    EXPECT_EQ(log, std::vector<std::string>({"frame0", "frame1", "frame2", "body"}));
    EXPECT_EQ(SyHeapBlocksInUse(), blocksAtStart);
}

TEST_F(TrapTest, GuardResults) {
    bool ran = false;
    EXPECT_EQ(SyGuard([&] { ran = true; }), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(SyHeapBlocksInUse(), blocksAtStart);
    EXPECT_EQ(SyGuard([] { SyLongJmp(0); }), 1);
    EXPECT_EQ(SyLastError(), 0);
    EXPECT_EQ(SyGuard([] { SyLongJmp(-258); }), -258);
}

TEST_F(TrapTest, GuardsAndSaveContextTrapsNest) {
    // A guard inside a save-context trap, and the reverse.
    volatile int outerLanded = 0;
    std::jmp_buf* outer = SyTrapPush();
    if (setjmp(*outer) == 0) {
        int16_t inner = SyGuard([] { SyLongJmp(-1); });
        EXPECT_EQ(inner, -1);
        SyLongJmp(-2);
    } else {
        outerLanded = SyLastError();
    }
    EXPECT_EQ(outerLanded, -2);

    int16_t guarded = SyGuard([] {
        volatile int innerLanded = 0;
        std::jmp_buf* ctx = SyTrapPush();
        if (setjmp(*ctx) == 0) {
            SyLongJmp(-3);
        } else {
            innerLanded = SyLastError();
        }
        EXPECT_EQ(innerLanded, -3);
        SyLongJmp(-4);  // the handler raises again: the guard is next out
    });
    EXPECT_EQ(guarded, -4);
    EXPECT_EQ(SyHeapBlocksInUse(), blocksAtStart);
}

TEST_F(TrapTest, OtherExceptionsLeaveThroughAGuardAndRemoveItsTrap) {
    EXPECT_THROW(SyGuard([] {
                     SyTrapPush();  // left behind by the body
                     throw std::runtime_error("not a raise");
                 }),
                 std::runtime_error);
    EXPECT_EQ(SyHeapBlocksInUse(), blocksAtStart);
    // With the stack empty again, a trap set now is the top.
    EXPECT_EQ(SyGuard([] { SyLongJmp(-9); }), -9);
}

}  // namespace

namespace {

// Row `r` of page 0 as text, and the attribute of each of its first `n` cells.
std::string RowText(int r, int n) {
    std::string s;
    for (int c = 0; c < n; ++c) s += char(pc::peek(0xB800, uint16_t((r * 80 + c) * 2)));
    return s;
}
std::vector<int> RowAttrs(int r, int n) {
    std::vector<int> a;
    for (int c = 0; c < n; ++c) a.push_back(pc::peek(0xB800, uint16_t((r * 80 + c) * 2 + 1)));
    return a;
}

TEST_F(TrapTest, BiosPutsActsOnFourControlsAndShowsEveryOtherByte) {
    // BS steps back over 'b'; TAB, VT, FF and bytes from 80h up are glyphs;
    // the high byte of a character is not printed; BEL writes nothing.
    SyBiosPuts("ab\bc\t\v\f\x80\xff\x07");
    SyBiosPutc(0x0141);
    EXPECT_EQ(RowText(0, 9), std::string("ac\t\v\f\x80\xff"
                                         "A ",
                                         9));
    EXPECT_EQ(RowAttrs(0, 9), std::vector<int>({0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x07}));
    EXPECT_EQ(pc::peek(0x40, 0x50), 8);  // cursor column
    SyBiosPuts("\r\nx");
    EXPECT_EQ(RowText(1, 2), "x ");
    EXPECT_EQ(RowAttrs(1, 2), std::vector<int>({0x70, 0x07}));
    EXPECT_EQ(pc::peek(0x40, 0x51), 1);  // cursor row
    EXPECT_EQ(pc::peek(0x40, 0x50), 1);
}

}  // namespace
