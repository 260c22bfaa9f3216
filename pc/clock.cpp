// The clock: the DOS clock (the host's local time or a virtual one), the
// model's time base behind timed devices, and the BIOS time-of-day service
// (interrupt 1Ah).
#include "pc/model.h"
#include "pc/pc.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace pc {

namespace {

using Steady = std::chrono::steady_clock;

bool gVirtual = false;
int64_t gVirtNs = 0;        // virtual instant: ns since 1970-01-01 00:00, local
int gAutoStep = 0;          // hundredths per DOS time read
int64_t gModelNs = 0;       // model time base while the clock is virtual
int64_t gRealBaseModel = 0; // model time base at the last switch to real time
Steady::time_point gRealBaseSteady = Steady::now();

// Busy-wait detection on DOS time reads.
int64_t gLastRead = -1;
long gSameReads = 0;

constexpr int64_t kNsPerHundredth = 10'000'000;
constexpr int64_t kNsPerDay = 86400LL * 1'000'000'000;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Fields out of range are brought into range (the clock shows a real instant).
int64_t toNs(const DateTime& t) {
    int y = clampInt(t.year, 1980, 2099);
    int m = clampInt(t.month, 1, 12);
    int d = clampInt(t.day, 1, daysIn(y, m));
    int64_t days = daysFromCivil(y, m, d);
    int64_t h = (((int64_t(clampInt(t.hour, 0, 23)) * 60 + clampInt(t.minute, 0, 59)) * 60 +
                  clampInt(t.second, 0, 59)) * 100 + clampInt(t.hundredths, 0, 99));
    return days * kNsPerDay + h * kNsPerHundredth;
}

DateTime fromNs(int64_t ns) {
    DateTime t;
    int64_t days = ns / kNsPerDay;
    int64_t rest = ns % kNsPerDay;
    if (rest < 0) {
        rest += kNsPerDay;
        --days;
    }
    civilFromDays(days, t.year, t.month, t.day);
    int64_t h = rest / kNsPerHundredth;
    t.hundredths = int(h % 100);
    h /= 100;
    t.second = int(h % 60);
    h /= 60;
    t.minute = int(h % 60);
    t.hour = int(h / 60);
    return t;
}

DateTime realNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm lt{};
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &lt);
    DateTime t;
    t.year = lt.tm_year + 1900;
    t.month = lt.tm_mon + 1;
    t.day = lt.tm_mday;
    t.hour = lt.tm_hour;
    t.minute = lt.tm_min;
    t.second = lt.tm_sec > 59 ? 59 : lt.tm_sec;
    t.hundredths = int(ts.tv_nsec / kNsPerHundredth);
    return t;
}

void advanceVirtual(int64_t ns) {
    gVirtNs += ns;
    gModelNs += ns;
}

}  // namespace

void useRealClock() {
    gRealBaseModel = detail::nowNs();
    gRealBaseSteady = Steady::now();
    gVirtual = false;
    gLastRead = -1;
    gSameReads = 0;
}

void useVirtualClock(const DateTime& start, int autoStepHundredths) {
    gModelNs = detail::nowNs();
    gVirtual = true;
    gVirtNs = toNs(start);
    gAutoStep = autoStepHundredths > 0 ? autoStepHundredths : 0;
    gLastRead = -1;
    gSameReads = 0;
}

bool clockIsVirtual() { return gVirtual; }

void advanceClock(int64_t hundredths) {
    if (gVirtual && hundredths > 0) advanceVirtual(hundredths * kNsPerHundredth);
}

DateTime clockNow() { return gVirtual ? fromNs(gVirtNs) : realNow(); }

int64_t modelNanos() { return detail::nowNs(); }

namespace detail {

int64_t nowNs() {
    if (gVirtual) return gModelNs;
    return gRealBaseModel +
           std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - gRealBaseSteady).count();
}

void passTime(int64_t ns) {
    if (ns <= 0) return;
    if (gVirtual)
        advanceVirtual(ns);
    else
        std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

void resetTimeBase() {
    gModelNs = 0;
    gRealBaseModel = 0;
    gRealBaseSteady = Steady::now();
    gLastRead = -1;
    gSameReads = 0;
}

int weekday(const DateTime& t) {
    int64_t days = daysFromCivil(t.year, t.month, t.day);
    int64_t w = (days + 4) % 7;  // 1970-01-01 was a Thursday
    return int(w < 0 ? w + 7 : w);
}

// A DOS time read: the current instant; a virtual clock then takes its step.
// A read that finds the same instant as the last one is a busy wait: the
// host may redraw, and on the real clock the model sleeps a millisecond; the
// clock is then read again, so the read returns the time it ends at.
DateTime timeRead() {
    DateTime t = clockNow();
    int64_t key = toNs(t);
    if (key == gLastRead) {
        ++gSameReads;
        detail::idle();
        if (!gVirtual) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (gSameReads >= 1'000'000) {
            fatal("the virtual clock never advances during a busy wait");
        }
        t = clockNow();
        key = toNs(t);
    }
    if (key != gLastRead) {
        gSameReads = 0;
        gLastRead = key;
    }
    if (gVirtual && gAutoStep) advanceVirtual(int64_t(gAutoStep) * kNsPerHundredth);
    return t;
}

void stepForPortRead() {
    if (!gVirtual) return;
    int64_t edge = nextTimerEdge();
    if (edge >= 0)
        advanceVirtual(edge - gModelNs);
    else if (gAutoStep)
        advanceVirtual(1000);
}

namespace {
uint8_t bcd(int v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }
}  // namespace

// int 1Ah: 00h ticks since midnight (18.2 per second) in CX:DX; on AT-class
// machines 02h/04h read the real-time clock in BCD.
void timeOfDayService(Regs& r) {
    DateTime t = clockNow();
    switch (hi(r.ax)) {
        case 0x00: {
            int64_t cs = ((int64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
            uint32_t ticks = uint32_t(cs * 1193182 / 65536 / 100);
            r.cx = uint16_t(ticks >> 16);
            r.dx = uint16_t(ticks);
            setLo(r.ax, 0);
            break;
        }
        case 0x02:
            if (!machineSpec().atTimerPort) {
                setCarry(r, true);
                break;
            }
            r.cx = word(bcd(t.hour), bcd(t.minute));
            r.dx = word(bcd(t.second), 0);
            setCarry(r, false);
            break;
        case 0x04:
            if (!machineSpec().atTimerPort) {
                setCarry(r, true);
                break;
            }
            r.cx = word(bcd(t.year / 100), bcd(t.year % 100));
            r.dx = word(bcd(t.month), bcd(t.day));
            setCarry(r, false);
            break;
        default:
            break;
    }
}

}  // namespace detail

}  // namespace pc
