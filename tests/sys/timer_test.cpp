// Delay timers on the virtual DOS clock.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/toolkit.h"
#include "pc/pc.h"
#include "toolkit/prim.h"
#include "toolkit/alloc.h"
#include "toolkit/timer.h"
#include "toolkit/tm.h"
#include "toolkit/trap.h"

namespace {

// Checks the toolkit's delay timers against a virtual clock, so deadlines can be compared to the
// hundredth without real waiting. The fixture boots the simulated machine and resets the toolkit
// around each test, and each test sets its own start time before it creates a timer, because a
// deadline is worked out from the current clock. Some tests read the deadline fields directly,
// others move the clock by hand or let SyDelay run it forward. Heap block counts show that timers
// are released, and SyGuard turns raises into codes that can be compared.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::boot();
        ToolkitResetState();
    }
    void TearDown() override {
        pc::setLogging(false);
        pc::useRealClock();
        ToolkitResetState();
    }
};

// Widened to 64 bits before the multiplication: a 1990 date is over 600 million seconds, and a
// hundred times that no longer fits 32 bits.
int64_t Hundredths(const pc::DateTime& t) {
    // Seconds value of the fields with the module's zone, in hundredths.
    int32_t s = TmMake(int16_t(t.year), int16_t(t.month), int16_t(t.day), int16_t(t.hour), int16_t(t.minute),
                       int16_t(t.second));
    return int64_t(s) * 100 + t.hundredths;
}

// Start hundredths plus n carry into whole seconds: 95 + 7 = 102 gives one second and 2
// hundredths. The New Year's Eve row carries the same way through every field up to the year.
TEST_F(TimerTest, DeadlineFields) {
    struct Case {
        pc::DateTime at;
        int32_t n;
        pc::DateTime due;  // hundredths in the deadline's field
    } cases[] = {
        {{1990, 5, 5, 12, 0, 0, 95}, 7, {1990, 5, 5, 12, 0, 1, 2}},
        {{1990, 5, 5, 12, 0, 0, 30}, 250, {1990, 5, 5, 12, 0, 2, 80}},
        {{1990, 5, 5, 12, 0, 0, 0}, 0, {1990, 5, 5, 12, 0, 0, 0}},
        {{1990, 12, 31, 23, 59, 59, 98}, 7, {1991, 1, 1, 0, 0, 0, 5}},
        {{1990, 5, 5, 12, 0, 0, 99}, 360000, {1990, 5, 5, 13, 0, 0, 99}},
    };
    for (const Case& c : cases) {
        pc::useVirtualClock(c.at);
        SyTimer* t = SyTimerNew(c.n);
        EXPECT_EQ(t->tag, SyTagTimer);
        int32_t want = TmMake(int16_t(c.due.year), int16_t(c.due.month), int16_t(c.due.day),
                              int16_t(c.due.hour), int16_t(c.due.minute), int16_t(c.due.second));
        EXPECT_EQ(t->deadlineSeconds, want) << c.n;
        EXPECT_EQ(t->deadlineHundredths, c.due.hundredths) << c.n;
        SyTimerFree(t);
    }
    // A deadline before the start: the hundredths carry the sign of the total.
    pc::useVirtualClock({1990, 5, 5, 12, 0, 0, 10});
    // 10 - 250 = -240 hundredths, split by truncation into -2 seconds and -40 hundredths; rounding
    // down would give -3 and 60.
    SyTimer* t = SyTimerNew(-250);
    EXPECT_EQ(t->deadlineSeconds, TmMake(1990, 5, 5, 12, 0, 0) - 2);
    EXPECT_EQ(t->deadlineHundredths, -40);
    EXPECT_EQ(SyTimerElapsed(t), 250);
    SyTimerFree(t);
}

// Elapsed time counts from the deadline, not from the start, so it is negative while the timer
// runs. Time left is the same distance with the sign turned and held at zero.
TEST_F(TimerTest, LeftAndElapsed) {
    pc::useVirtualClock({2000, 2, 28, 23, 59, 58, 50});
    SyTimer* t = SyTimerNew(0);
    EXPECT_EQ(SyTimerLeft(t), 0) << "due at once";
    // Starting an existing timer again replaces its deadline, counted from the clock as it is now:
    // 58.50 + 3.00 seconds ends at 00:00:01.50 the next day.
    SyTimerStart(t, 300);
    EXPECT_EQ(SyTimerLeft(t), 300);
    EXPECT_EQ(SyTimerElapsed(t), -300);
    pc::advanceClock(299);
    EXPECT_EQ(SyTimerLeft(t), 1);
    pc::advanceClock(1);  // 2000-02-29 00:00:01.50: past midnight and onto the leap day
    EXPECT_EQ(SyTimerLeft(t), 0);
    EXPECT_EQ(SyTimerElapsed(t), 0);
    pc::advanceClock(1000);
    EXPECT_EQ(SyTimerLeft(t), 0) << "never negative";
    EXPECT_EQ(SyTimerElapsed(t), 1000);
    EXPECT_EQ(TmHundredths(), 50);
    SyTimerFree(t);
    EXPECT_EQ(SyHeapBlocksInUse(), 0u);
}

TEST_F(TimerTest, DelayEndsAtItsDeadlineAcrossDateChanges) {
    struct Case {
        pc::DateTime start;
        int16_t n;
    } cases[] = {
        {{1990, 5, 5, 12, 0, 0, 0}, 7},       {{1990, 5, 5, 23, 59, 59, 98}, 7},  // midnight
        {{1999, 12, 31, 23, 59, 59, 99}, 1},                                      // year and century
        {{1996, 2, 28, 23, 59, 50, 0}, 1500}, {{1990, 5, 5, 12, 0, 0, 0}, 32767},
    };
    for (const Case& c : cases) {
        pc::useVirtualClock(c.start, 1);
        int64_t begin = Hundredths(pc::clockNow());
        SyDelay(c.n);
        int64_t end = Hundredths(pc::clockNow());
        // The last poll saw the deadline; the clock moved on by that read only.
        EXPECT_GE(end - begin, c.n) << c.n;
        EXPECT_LE(end - begin, c.n + 2) << c.n;
        EXPECT_EQ(SyHeapBlocksInUse(), 0u);
    }
    // The end of the midnight case, as the clock shows it.
    pc::useVirtualClock({1990, 5, 5, 23, 59, 59, 98}, 1);
    SyDelay(7);
    pc::DateTime now = pc::clockNow();
    EXPECT_EQ(std::vector<int>({now.day, now.hour, now.minute, now.second}), std::vector<int>({6, 0, 0, 0}));
    // 98 + 7 = 105, so the deadline is at 5 hundredths; 6 allows for the clock moving on with a
    // read.
    EXPECT_GE(now.hundredths, 5);
    EXPECT_LE(now.hundredths, 6);
}

TEST_F(TimerTest, DelayOfNothingReadsNoClockAndAllocatesNothing) {
    // With a clock that moves when read, a single read inside SyDelay would show up as nonzero
    // hundredths at the end.
    pc::useVirtualClock({1990, 5, 5, 12, 0, 0, 0}, 1);
    pc::setLogging(true);
    pc::clearLogs();
    SyDelay(0);
    SyDelay(-5);
    SyDelay(-32768);
    pc::setLogging(false);
    EXPECT_TRUE(pc::callLog().empty());
    EXPECT_EQ(SyHeapBlocksInUse(), 0u);
    EXPECT_EQ(pc::clockNow().hundredths, 0);
}

TEST_F(TimerTest, BadTimersRaiseBeforeAnythingChanges) {
    pc::useVirtualClock({1990, 5, 5, 12, 0, 0, 0});
    SyTimer foreign{0x7A02, 123, 45};
    SyTimer dead{SyTagDead, 123, 45};
    // The cast gives all three list elements one type; a bare nullptr would stop the loop's list
    // type from being deduced.
    for (SyTimer* t : {&foreign, &dead, static_cast<SyTimer*>(nullptr)}) {
        EXPECT_EQ(SyGuard([&] { SyTimerStart(t, 10); }), SyErrBadTag);
        EXPECT_EQ(SyGuard([&] { SyTimerFree(t); }), SyErrBadTag);
    }
    EXPECT_EQ(foreign.tag, 0x7A02);
    EXPECT_EQ(foreign.deadlineSeconds, 123);
    EXPECT_EQ(foreign.deadlineHundredths, 45);
    EXPECT_EQ(dead.tag, SyTagDead);
}

// The limit is one byte short of a trap plus a timer, so the guard can still set its trap and the
// timer's allocation is what raises. SyDelay fails alike because it needs a timer of its own.
TEST_F(TimerTest, NoMemoryForATimer) {
    pc::useVirtualClock({1990, 5, 5, 12, 0, 0, 0}, 1);
    // Room for the guard's trap record, not for a timer.
    SyHeapSetLimit(SyHeapBytesInUse() + sizeof(SyTrap) + sizeof(SyTimer) - 1);
    EXPECT_EQ(SyGuard([] { SyTimerNew(5); }), SyErrNoMem);
    EXPECT_EQ(SyGuard([] { SyDelay(5); }), SyErrNoMem);
    EXPECT_EQ(SyHeapBlocksInUse(), 0u);
}

}  // namespace
