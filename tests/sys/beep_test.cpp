// Speaker tones: timer channel 2 and port 61h as the model's speaker records them.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/toolkit.h"
#include "pc/pc.h"
#include "toolkit/prim.h"
#include "toolkit/alloc.h"
#include "toolkit/beep.h"
#include "toolkit/tm.h"
#include "toolkit/trap.h"

namespace {

// Shorter than this (in hundredths: 100 microseconds) is an instant.
constexpr double kInstant = 0.01;

// A stretch of sound: frequency (0 for silence) and length in hundredths.
struct Tone {
    double hz;
    double hundredths;
};

// The tones the speaker sounded since `from` (a timeline index), silences
// between them included, each merged over repeated events of one state.
std::vector<Tone> TonesSince(size_t from, double until) {
    const auto& tl = pc::speakerTimeline();
    std::vector<Tone> tones;
    double lastAt = 0;
    double lastHz = -1;
    for (size_t i = from; i < tl.size(); ++i) {
        double hz = tl[i].on ? tl[i].hz : 0;
        if (lastHz >= 0 && std::fabs(hz - lastHz) < 1e-9) continue;
        if (lastHz >= 0 && tl[i].at > lastAt) {
            // Between two tones the speaker is off for the few instructions
            // of the next call: no silence to a listener.
            if (lastHz == 0 && tl[i].at - lastAt < kInstant && !tones.empty()) {
                lastHz = hz;
                continue;
            }
            tones.push_back({lastHz, tl[i].at - lastAt});
        }
        lastHz = hz;
        lastAt = tl[i].at;
    }
    if (lastHz > 0) tones.push_back({lastHz, until - lastAt});
    // Silences are only interesting between tones.
    while (!tones.empty() && tones.front().hz == 0) tones.erase(tones.begin());
    while (!tones.empty() && tones.back().hz == 0) tones.pop_back();
    return tones;
}

std::string Show(const std::vector<Tone>& tones) {
    std::ostringstream out;
    for (const Tone& t : tones) out << t.hz << " Hz for " << t.hundredths << "; ";
    return out.str();
}

double NowHundredths() { return double(pc::modelNanos()) / 1e7; }

void ExpectTones(const std::vector<Tone>& got, const std::vector<Tone>& want, double hzTol, double durTol) {
    ASSERT_EQ(got.size(), want.size()) << Show(got);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].hz, want[i].hz, hzTol) << "tone " << i << ": " << Show(got);
        EXPECT_NEAR(got[i].hundredths, want[i].hundredths, durTol) << "tone " << i << ": " << Show(got);
    }
}

class BeepTest : public ::testing::TestWithParam<pc::Profile> {
protected:
    void SetUp() override {
        pc::boot(GetParam());
        // The DOS clock moves 1 hundredth per time read, so delays end.
        pc::useVirtualClock({1990, 5, 5, 12, 0, 0, 0}, 1);
        ToolkitResetState();
    }
    void TearDown() override {
        pc::setLogging(false);
        pc::useRealClock();
        ToolkitResetState();
    }
    // Cycle counting where port 61h reads back the timer's output.
    bool counts() const { return GetParam() == pc::Profile::Vga; }
    // A tone timed by cycles lasts its rounded cycle count; one timed by
    // the clock may run one poll over.
    double durTol() const { return counts() ? 0.3 : 1.01; }
    double durOffset() const { return counts() ? 0 : 0.5; }
};

TEST_P(BeepTest, OneToneThenTheSpeakerIsOff) {
    size_t from = pc::speakerTimeline().size();
    SyBeep(1000, 50);
    EXPECT_EQ(pc::timer2Divisor(), 1193u);
    EXPECT_FALSE(pc::timer2Gate());
    EXPECT_FALSE(pc::speakerConnected());
    ExpectTones(TonesSince(from, NowHundredths()), {{1193182.0 / 1193, 50 + durOffset()}}, 0.01, durTol());
}

TEST_P(BeepTest, PortSequenceProbesInTheFirstBeepOnly) {
    pc::setLogging(true);
    pc::clearLogs();
    SyBeep(1000, 1);
    std::vector<pc::PortRecord> first = pc::portLog();
    pc::clearLogs();
    SyBeep(440, 1);
    std::vector<pc::PortRecord> second = pc::portLog();
    pc::setLogging(false);

    // The writes in order; of port 61h only the gate and speaker bits (0 and
    // 1) are compared here, the others must come back as they were read.
    ASSERT_FALSE(first.empty());
    EXPECT_FALSE(first[0].write);
    EXPECT_EQ(first[0].port, 0x61);
    const uint8_t kept = first[0].value & 0xDC;  // bit 5 is the timer's, read only
    auto writes = [kept](const std::vector<pc::PortRecord>& log) {
        std::vector<std::pair<int, int>> w;
        for (const pc::PortRecord& r : log) {
            if (!r.write) continue;
            if (r.port == 0x61) {
                EXPECT_EQ(r.value & 0xDC, kept) << "port 61h bits other than 0 and 1 changed";
                w.push_back({r.port, r.value & 3});
            } else {
                w.push_back({r.port, r.value});
            }
        }
        return w;
    };
    std::vector<std::pair<int, int>> want = {
        {0x43, 0xB6}, {0x42, 2},    {0x42, 0},    {0x61, 1},  // probe: divisor 2, gate only
        {0x43, 0xB6}, {0x42, 0xA9}, {0x42, 0x04}, {0x61, 3},  // 1000 Hz: divisor 1193
        {0x61, 0},
    };
    EXPECT_EQ(writes(first), want);
    // 440 Hz: divisor 2711 = 0A97h; no probe.
    want = {{0x43, 0xB6}, {0x42, 0x97}, {0x42, 0x0A}, {0x61, 3}, {0x61, 0}};
    EXPECT_EQ(writes(second), want);
}

TEST_P(BeepTest, RestsDivisorsAndBadDurations) {
    // A rest: the timer runs at 1000 Hz with the speaker disconnected.
    size_t from = pc::speakerTimeline().size();
    double start = NowHundredths();
    SyBeep(0, 20);
    EXPECT_EQ(pc::timer2Divisor(), 1193u);
    EXPECT_TRUE(TonesSince(from, NowHundredths()).empty()) << Show(TonesSince(from, NowHundredths()));
    EXPECT_NEAR(NowHundredths() - start, 20 + durOffset(), durTol());

    SyBeep(20, 1);
    EXPECT_EQ(pc::timer2Divisor(), 0xFFFFu);
    SyBeep(-440, 1);
    EXPECT_EQ(pc::timer2Divisor(), 0xFFFFu);
    SyBeep(21, 1);
    EXPECT_EQ(pc::timer2Divisor(), 56809u);
    SyBeep(32767, 1);
    EXPECT_EQ(pc::timer2Divisor(), 36u);

    // Durations of 0 or less switch the tone off at once, whatever the frequency.
    for (int16_t f : {int16_t(1000), int16_t(0), int16_t(-5), int16_t(-32768)}) {
        for (int16_t d : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
            double before = NowHundredths();
            SyBeep(f, d);
            EXPECT_LT(NowHundredths() - before, 0.5) << f << " Hz for " << d;
            EXPECT_FALSE(pc::timer2Gate());
        }
    }
}

TEST_P(BeepTest, PlayUsesTheDurationsCyclically) {
    const int16_t freqs[] = {440, 880, 660, -1};
    const int16_t durs[] = {10, 20, -1};
    size_t from = pc::speakerTimeline().size();
    SyPlay(freqs, durs);
    double o = durOffset();
    ExpectTones(TonesSince(from, NowHundredths()),
                {{1193182.0 / 2711, 10 + o}, {1193182.0 / 1355, 20 + o}, {1193182.0 / 1807, 10 + o}}, 0.01,
                durTol());
}

TEST_P(BeepTest, PlayWithARestBetweenTones) {
    const int16_t freqs[] = {500, 0, 500, -1};
    const int16_t durs[] = {10, -1};
    size_t from = pc::speakerTimeline().size();
    SyPlay(freqs, durs);
    double o = durOffset();
    ExpectTones(TonesSince(from, NowHundredths()),
                {{1193182.0 / 2386, 10 + o}, {0, 10 + o}, {1193182.0 / 2386, 10 + o}}, 0.01, durTol());
}

TEST_P(BeepTest, EmptyAndMissingLists) {
    const int16_t freqs[] = {440, 880, -1};
    const int16_t noDurs[] = {-1};
    const int16_t noFreqs[] = {-1};
    double before = NowHundredths();
    SyPlay(freqs, noDurs);  // every tone is switched off at once
    SyPlay(noFreqs, noDurs);
    SyPlay(nullptr, noDurs);
    SyPlay(freqs, nullptr);
    EXPECT_LT(NowHundredths() - before, 0.5);
    EXPECT_FALSE(pc::timer2Gate());
}

TEST_P(BeepTest, BellTune) {
    const double o = durOffset();
    const std::vector<Tone> builtin = {{1193182.0 / 3615, 4 + o},
                                       {1193182.0 / 4057, 4 + o},
                                       {1193182.0 / 4553, 4 + o},
                                       {1193182.0 / 4057, 4 + o}};
    size_t from = pc::speakerTimeline().size();
    SyBell();
    ExpectTones(TonesSince(from, NowHundredths()), builtin, 0.01, durTol());

    const int16_t freqs[] = {1000, 2000, -1};
    const int16_t durs[] = {3, -1};
    SySetBell(freqs, durs);
    from = pc::speakerTimeline().size();
    SyBell();
    ExpectTones(TonesSince(from, NowHundredths()), {{1193182.0 / 1193, 3 + o}, {1193182.0 / 596, 3 + o}},
                0.01, durTol());

    SySetBell(freqs, nullptr);  // built-in durations
    from = pc::speakerTimeline().size();
    SyBell();
    ExpectTones(TonesSince(from, NowHundredths()), {{1193182.0 / 1193, 4 + o}, {1193182.0 / 596, 4 + o}},
                0.01, durTol());

    SySetBell(nullptr, nullptr);
    from = pc::speakerTimeline().size();
    SyBell();
    ExpectTones(TonesSince(from, NowHundredths()), builtin, 0.01, durTol());
}

INSTANTIATE_TEST_SUITE_P(Machines, BeepTest, ::testing::Values(pc::Profile::Vga, pc::Profile::CgaOnly),
                         [](const auto& info) { return std::string(pc::profileName(info.param)); });

}  // namespace
