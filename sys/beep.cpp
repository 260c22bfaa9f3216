// Speaker tones on timer channel 2 and the bell tune.
#include "toolkit/beep.h"

#include "toolkit/prim.h"
#include "toolkit/timer.h"

namespace {

constexpr uint16_t kPitData2 = 0x42;    // timer channel 2 counter
constexpr uint16_t kPitControl = 0x43;  // timer mode/command register
constexpr uint16_t kSpeaker = 0x61;     // system control port B

// Channel 2, low byte then high byte, mode 3 (square wave), binary counting.
constexpr uint16_t kChannel2Square = 0xB6;

constexpr uint16_t kGate = 0x01;       // bit 0: gates timer channel 2
constexpr uint16_t kSpeakerOn = 0x02;  // bit 1: timer output to the speaker
constexpr uint16_t kOut2 = 0x20;       // bit 5: reads timer channel 2's output

constexpr int32_t kTimerClock = 1193000;  // Hz, as the divisors are computed
constexpr int16_t kLowestHz = 21;         // below this the divisor would not fit 16 bits
constexpr int kProbeReads = 1000;

constexpr int16_t kBuiltinFreqs[] = {330, 294, 262, 294, -1};  // about E4, D4, C4, D4
constexpr int16_t kBuiltinDurs[] = {4, -1};

bool gProbeDone = false;
bool gCycleReadback = false;
const int16_t* bellFreqs = kBuiltinFreqs;
const int16_t* bellDurs = kBuiltinDurs;

void setDivisor(uint16_t divisor) {
    SyOutPort(kPitControl, kChannel2Square);
    SyOutPort(kPitData2, divisor & 0xFF);
    SyOutPort(kPitData2, divisor >> 8);
}

// Finds out once whether the timer's output can be read back in bit 5: runs
// channel 2 fast (divisor 2) with the speaker off and looks for a change.
void probe() {
    gProbeDone = true;
    uint16_t v = SyInPort(kSpeaker) & ~(kGate | kSpeakerOn) & 0xFF;
    setDivisor(2);
    SyOutPort(kSpeaker, v | kGate);
    for (int i = 0; i < kProbeReads; ++i) {
        if ((SyInPort(kSpeaker) & kOut2) != (v & kOut2)) {
            gCycleReadback = true;
            break;
        }
    }
}

}  // namespace

void SyBeep(int16_t freq, int16_t dur) {
    if (!gProbeDone) probe();

    int32_t f = freq;
    uint16_t gate = kGate | kSpeakerOn;
    if (f == 0) {
        // A rest: the timer runs at 1000 Hz with the speaker off, so the
        // rest can be timed by its cycles like a tone.
        f = 1000;
        gate = kGate;
    }
    uint16_t divisor = f < kLowestHz ? uint16_t(0xFFFF) : uint16_t(kTimerClock / f);
    setDivisor(divisor);

    uint16_t e = SyInPort(kSpeaker) & ~(kGate | kSpeakerOn) & 0xFF;
    SyOutPort(kSpeaker, e | gate);
    if (gCycleReadback) {
        // Cycles of the tone in dur hundredths, rounded. A duration of 0 or
        // less sounds no cycle, whatever the sign of the frequency.
        int32_t count = dur > 0 ? (f * dur + 50) / 100 : 0;
        for (int32_t i = 0; i < count; ++i) {
            while ((SyInPort(kSpeaker) & kOut2) != 0) {
            }
            while ((SyInPort(kSpeaker) & kOut2) == 0) {
            }
        }
    } else {
        SyDelay(dur);
    }
    SyOutPort(kSpeaker, e);
}

void SyPlay(const int16_t* freqs, const int16_t* durs) {
    if (freqs == nullptr || durs == nullptr) return;
    const int16_t* cursor = durs;
    for (const int16_t* f = freqs; *f != -1; ++f) {
        int16_t d = *cursor;
        if (d == -1) {
            // The durations are used cyclically. An empty list keeps the
            // cursor on its terminator: every tone then has duration -1,
            // which switches it off at once.
            d = durs[0];
            cursor = d == -1 ? durs : durs + 1;
        } else {
            ++cursor;
        }
        SyBeep(*f, d);
    }
}

void SyBell() { SyPlay(bellFreqs, bellDurs); }

void SySetBell(const int16_t* freqs, const int16_t* durs) {
    bellFreqs = freqs != nullptr ? freqs : kBuiltinFreqs;
    bellDurs = durs != nullptr ? durs : kBuiltinDurs;
}

void SyBeepResetState() {
    gProbeDone = false;
    gCycleReadback = false;
    bellFreqs = kBuiltinFreqs;
    bellDurs = kBuiltinDurs;
}
