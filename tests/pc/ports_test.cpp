// Timer channel 2 and the speaker port on the model's virtual time base.
#include "pc/pc.h"

#include <gtest/gtest.h>

namespace {

class Timer : public ::testing::Test {
protected:
    void SetUp() override {
        pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
        pc::boot(pc::Profile::Vga);
    }
    static void program(uint32_t divisor) {
        pc::out(0x43, 0xB6);
        pc::out(0x42, uint8_t(divisor));
        pc::out(0x42, uint8_t(divisor >> 8));
    }
    // Counts `cycles` output cycles the way a busy wait does; returns the
    // model nanoseconds they took.
    static int64_t countCycles(int cycles, uint16_t port = 0x61) {
        int64_t start = pc::modelNanos();
        for (int i = 0; i < cycles; ++i) {
            while (pc::in(port)&0x20) {
            }
            while (!(pc::in(port)&0x20)) {
            }
        }
        return pc::modelNanos() - start;
    }
};

struct Tone {
    uint32_t divisor;  // 0 stands for 65536
    int cycles;
};

class TimerTones : public Timer, public ::testing::WithParamInterface<Tone> {};

TEST_P(TimerTones, OutputTogglesAtTheProgrammedFrequency) {
    const Tone& t = GetParam();
    program(t.divisor);
    pc::out(0x61, 0x01);  // gate on, speaker off
    countCycles(1);       // align on a rising edge
    const double n = t.divisor == 0 ? 65536.0 : double(t.divisor);
    const double period = n / 1193182.0 * 1e9;
    const int64_t took = countCycles(t.cycles);
    EXPECT_NEAR(double(took), period * t.cycles, period * 0.01 + 2);
    EXPECT_TRUE(pc::speakerTimeline().empty());  // speaker never connected
}

INSTANTIATE_TEST_SUITE_P(Table, TimerTones,
                         ::testing::Values(Tone{1193, 500}, Tone{2, 1000}, Tone{3, 100}, Tone{56809, 21},
                                           Tone{0, 5}, Tone{0xFFFF, 3}),
                         [](const ::testing::TestParamInfo<Tone>& i) {
                             return "Divisor" + std::to_string(i.param.divisor) + "For" +
                                    std::to_string(i.param.cycles) + "Cycles";
                         });

TEST_F(Timer, OutputIsHighWhileTheGateIsOff) {
    program(1193);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(pc::in(0x61) & 0x20, 0x20);
    pc::out(0x61, 0x01);
    bool sawLow = false;
    for (int i = 0; i < 4 && !sawLow; ++i) sawLow = !(pc::in(0x61) & 0x20);
    EXPECT_TRUE(sawLow);
    EXPECT_EQ(pc::in(0x61) & 0x03, 0x01);  // latch bits read back
}

TEST_F(Timer, SpeakerTimelineRecordsEachChange) {
    program(1193);
    pc::out(0x61, 0x03);
    pc::advanceClock(50);
    program(2386);
    pc::advanceClock(25);
    pc::out(0x61, 0x00);
    const auto& t = pc::speakerTimeline();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_TRUE(t[0].on);
    EXPECT_NEAR(t[0].hz, 1193182.0 / 1193, 1e-9);
    // A new control word stops the count until the divisor is complete.
    EXPECT_TRUE(t[1].on);
    EXPECT_NEAR(t[1].at - t[0].at, 50.0, 1e-9);
    EXPECT_NEAR(t[1].hz, 1193182.0 / 2386, 1e-9);
    EXPECT_FALSE(t[2].on);
    EXPECT_NEAR(t[2].at - t[1].at, 25.0, 1e-9);
    EXPECT_EQ(pc::timer2Divisor(), 2386u);
}

// Not kept, the timeline stays empty while the hook still hears each
// change; boot keeps it again.
TEST_F(Timer, SpeakerTimelineNotKeptStaysEmptyAndBootKeepsItAgain) {
    program(1193);
    pc::out(0x61, 0x03);
    ASSERT_EQ(pc::speakerTimeline().size(), 1u);
    int heard = 0;
    pc::setSpeakerHook([&heard](const pc::SpeakerEvent&) { ++heard; });
    pc::keepSpeakerTimeline(false);
    EXPECT_TRUE(pc::speakerTimeline().empty());
    for (int i = 0; i < 100; ++i) {
        pc::advanceClock(1);
        pc::out(0x61, i % 2 ? 0x03 : 0x00);
    }
    EXPECT_TRUE(pc::speakerTimeline().empty());
    EXPECT_EQ(heard, 100);
    pc::boot(pc::Profile::Vga);
    program(1193);
    pc::out(0x61, 0x03);
    EXPECT_EQ(pc::speakerTimeline().size(), 1u);
}

TEST_F(Timer, XtClassMachinesLatchPort61AndShowTheTimerAtPort62) {
    pc::boot(pc::Profile::CgaOnly);
    program(1193);
    pc::out(0x61, 0x01);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(pc::in(0x61), 0x01);
    const double period = 1193.0 / 1193182.0 * 1e9;
    countCycles(1, 0x62);
    EXPECT_NEAR(double(countCycles(10, 0x62)), period * 10, period * 0.01 + 2);
}

}  // namespace
