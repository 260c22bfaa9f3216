// The clock: the DOS clock (the host's local time or a virtual one), the
// model's time base behind timed devices, and the BIOS time-of-day service
// (interrupt 1Ah).
#include "pc/model.h"
#include "pc/pc.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>
#include <thread>

namespace pc {

int daysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

namespace {

using Steady = std::chrono::steady_clock;

bool gVirtual = false;
uint64_t gTimeBaseReads = 0;  // reads of the time base (detail::nowNs)
int64_t gVirtNs = 0;          // virtual instant: ns since 1970-01-01 00:00, local
int gAutoStep = 0;            // hundredths per DOS time read
int64_t gModelNs = 0;         // model time base while the clock is virtual
int64_t gRealBaseModel = 0;   // model time base at the last switch to real time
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

int daysIn(int y, int m) { return daysInMonth(y, m); }

int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Fields out of range are brought into range (the clock shows a real instant).
int64_t toNs(const DateTime& t) {
    int y = clampInt(t.year, 1980, 2099);
    int m = clampInt(t.month, 1, 12);
    int d = clampInt(t.day, 1, daysIn(y, m));
    int64_t days = daysFromCivil(y, m, d);
    int64_t h = (((int64_t(clampInt(t.hour, 0, 23)) * 60 + clampInt(t.minute, 0, 59)) * 60 +
                  clampInt(t.second, 0, 59)) *
                     100 +
                 clampInt(t.hundredths, 0, 99));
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

// DOS keeps dates from 1980-01-01 to 2099-12-31 (its set-date function
// takes no other year). An instant outside them shows the nearest end of that
// range as its date, with its own time of day, so a program's time reads and
// delays go on as usual.
DateTime inDosRange(DateTime t) {
    if (t.year < 1980) t.year = 1980, t.month = 1, t.day = 1;
    if (t.year > 2099) t.year = 2099, t.month = 12, t.day = 31;
    return t;
}

DateTime realNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return hostClockAt(int64_t(ts.tv_sec), ts.tv_nsec);
}

// The timer tick: channel 0 of the timer divides 1193182 Hz by 65536, so a
// tick comes every 65536 / 1193182 s (18.2 a second). Tick n after the base
// falls at gTickBase + n * 65536e9 / 1193182 model nanoseconds.
constexpr int64_t kPitHz = 1193182;
constexpr int64_t kTickNsNum = 65536LL * 1'000'000'000;  // / kPitHz: ns per tick
constexpr uint32_t kTicksPerDay = 0x1800B0;
// More ticks than this due at once (a virtual clock moved on by hours) move
// the count at once instead of running int 08h for each.
constexpr int64_t kMaxCatchUpTicks = 65536;

int64_t gTickBase = 0;              // model ns of the tick boundary the count was set at
int64_t gTicksSinceBase = 0;        // ticks delivered since then
int64_t gTickDeadline = LLONG_MAX;  // model ns of the next tick
// The next tick on the host's steady clock (ns since its epoch) while the
// clock is real, for the ticker thread; LLONG_MAX while virtual.
std::atomic<int64_t> gRealDeadline{LLONG_MAX};

int64_t tickAt(int64_t n) { return gTickBase + int64_t(static_cast<__int128>(n) * kTickNsNum / kPitHz); }

void advanceVirtual(int64_t ns) {
    gVirtNs += ns;
    gModelNs += ns;
    if (gModelNs >= gTickDeadline) detail::raiseIrq();
}

int64_t steadyNs(Steady::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// On the real clock a tick is taken at the first gate call after it is due.
// Until a process has made kPolledCalls of them, every gate call reads the
// clock for it (the line is raised again after each); from then on a thread
// of the model's own wakes every 10 ms and raises the line once the next
// tick is due. A short run (a headless start to exit makes some dozens of
// gate calls) so never pays for starting a thread. The thread blocks every
// signal, so the host's handlers run on the program's thread.
constexpr int kPolledCalls = 256;
int gPollsLeft = kPolledCalls;

void tickerLoop() {
    for (;;) {
        const int64_t d = gRealDeadline.load(std::memory_order_relaxed);
        if (d != LLONG_MAX && steadyNs(Steady::now()) >= d) detail::raiseIrq();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void startTicker() {
    static bool started = false;
    if (started) return;
    started = true;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    std::thread(tickerLoop).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Tells whoever watches the clock when the next tick falls.
void publishDeadline() {
    if (gVirtual) {
        gRealDeadline.store(LLONG_MAX, std::memory_order_relaxed);
        if (gModelNs >= gTickDeadline) detail::raiseIrq();
        return;
    }
    gRealDeadline.store(steadyNs(gRealBaseSteady) + (gTickDeadline - gRealBaseModel),
                        std::memory_order_relaxed);
    if (gPollsLeft > 0) {
        --gPollsLeft;
        detail::raiseIrq();  // the next gate call looks at the clock again
    } else {
        startTicker();
    }
}

// Nanoseconds since local midnight of the clock's instant.
int64_t nsOfDay() {
    if (gVirtual) {
        int64_t r = gVirtNs % kNsPerDay;
        return r < 0 ? r + kNsPerDay : r;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm lt{};
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &lt);
    const int sec = lt.tm_sec > 59 ? 59 : lt.tm_sec;
    return ((int64_t(lt.tm_hour) * 60 + lt.tm_min) * 60 + sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

void useRealClock() {
    gRealBaseModel = detail::nowNs();
    gRealBaseSteady = Steady::now();
    gVirtual = false;
    gLastRead = -1;
    gSameReads = 0;
    detail::syncTicks();
}

void useVirtualClock(const DateTime& start, int autoStepHundredths) {
    gModelNs = detail::nowNs();
    gVirtual = true;
    gVirtNs = toNs(start);
    gAutoStep = autoStepHundredths > 0 ? autoStepHundredths : 0;
    gLastRead = -1;
    gSameReads = 0;
    detail::syncTicks();
}

bool clockIsVirtual() { return gVirtual; }

void advanceClock(int64_t hundredths) {
    if (gVirtual && hundredths > 0) advanceVirtual(hundredths * kNsPerHundredth);
}

DateTime clockNow() { return gVirtual ? inDosRange(fromNs(gVirtNs)) : realNow(); }

DateTime hostClockAt(int64_t unixSeconds, long nanoseconds) {
    // time_t and the year in tm are wide enough for any instant the host's
    // clock gives (64-bit seconds); only the date DOS shows is narrowed.
    static_assert(sizeof(time_t) >= 8, "64-bit seconds: dates after 2038");
    tm lt{};
    const time_t secs = time_t(unixSeconds);
    if (localtime_r(&secs, &lt) == nullptr) return inDosRange(DateTime{unixSeconds < 0 ? 1979 : 2100});
    DateTime t;
    t.year = int(int64_t(lt.tm_year) + 1900);
    t.month = lt.tm_mon + 1;
    t.day = lt.tm_mday;
    t.hour = lt.tm_hour;
    t.minute = lt.tm_min;
    t.second = lt.tm_sec > 59 ? 59 : lt.tm_sec;  // a leap second
    t.hundredths = int(std::clamp<long>(nanoseconds, 0, 999'999'999) / kNsPerHundredth);
    return inDosRange(t);
}

int64_t modelNanos() { return detail::nowNs(); }

uint64_t timeBaseReads() { return gTimeBaseReads; }

namespace detail {

int64_t nowNs() {
    ++gTimeBaseReads;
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

// The count the BIOS keeps at 0040:006C (ticks since midnight) and the
// midnight flag at 0070h, set from the clock's time of day as the BIOS sets
// them from the real-time clock at power-on and DOS when the time is set.
// The next tick falls where the time of day reaches the next whole tick.
void syncTicks() {
    const int64_t ns = nsOfDay();
    // The BIOS counts 1800B0h ticks a day (the rate rounded to 1193180 Hz),
    // so the last 2.6 ticks of the day stay at the day's last count.
    const int64_t exact = int64_t(static_cast<__int128>(ns) * kPitHz / kTickNsNum);
    const int64_t phase = ns - int64_t(static_cast<__int128>(exact) * kTickNsNum / kPitHz);
    const int64_t count = exact < int64_t(kTicksPerDay) ? exact : kTicksPerDay - 1;
    setBdaw(0x6C, uint16_t(count));
    setBdaw(0x6E, uint16_t(count >> 16));
    setBda(0x70, 0);
    gTickBase = nowNs() - phase;
    gTicksSinceBase = 0;
    gTickDeadline = tickAt(1);
    publishDeadline();
}

namespace {
// The data area after `n` (1..kMaxCatchUpTicks) runs of the BIOS's int 08h
// (timerTickService) with int 1Ch an IRET: each tick adds one to the count
// (a count at or past 1800B0h becomes 0 and sets the midnight flag; the
// count FFFFFFFFh wraps to 0 without it), and runs the motor count down to 0,
// where the motor bits of 003Fh are cleared.
void countTicks(int64_t ticks) {
    uint32_t count = uint32_t(bdaw(0x6C) | uint32_t(bdaw(0x6E)) << 16);
    bool midnight = false;
    int64_t n = ticks;
    if (count >= kTicksPerDay) {
        midnight = count != 0xFFFFFFFFu;
        count = 0;
        --n;
    }
    if (n >= int64_t(kTicksPerDay - count)) {
        n -= int64_t(kTicksPerDay - count);
        count = 0;
        midnight = true;
    }
    count += uint32_t(n);
    setBdaw(0x6C, uint16_t(count));
    setBdaw(0x6E, uint16_t(count >> 16));
    if (midnight) setBda(0x70, 1);
    const uint8_t motor = bda(0x40);
    if (motor != 0) {
        if (ticks < motor) {
            setBda(0x40, uint8_t(motor - ticks));
        } else {
            setBda(0x40, 0);
            setBda(0x3F, uint8_t(bda(0x3F) & 0xF0));
        }
    }
}
}  // namespace

void deliverTicks() {
    const int64_t now = nowNs();
    if (now >= gTickDeadline) {
        const int64_t due =
            int64_t(static_cast<__int128>(now - gTickBase) * kPitHz / kTickNsNum) - gTicksSinceBase;
        if (due > kMaxCatchUpTicks) {
            // The count jumps to the time of day; a jump of a day or more,
            // or one past midnight, leaves the midnight flag set.
            const uint32_t before = uint32_t(bdaw(0x6C) | uint32_t(bdaw(0x6E)) << 16);
            syncTicks();
            const uint32_t after = uint32_t(bdaw(0x6C) | uint32_t(bdaw(0x6E)) << 16);
            if (due >= int64_t(kTicksPerDay) || after < before) setBda(0x70, 1);
            return;
        }
        if (due > 0 && ticksOnlyCount()) {
            // What the BIOS's int 08h does `due` times over with nothing
            // hooked: the count, the midnight flag and the motor count as
            // they stand after the last of those ticks.
            countTicks(due);
            gTicksSinceBase += due;
            gTickDeadline = tickAt(gTicksSinceBase + 1);
        } else {
            for (int64_t i = 0; i < due; ++i) {
                ++gTicksSinceBase;
                gTickDeadline = tickAt(gTicksSinceBase + 1);
                hardwareInt(0x08);
            }
        }
    }
    publishDeadline();
}

// int 08h, the BIOS's timer interrupt: counts the tick (at 1800B0h ticks,
// 24 hours, the count restarts at 0 and the midnight flag is set), runs down
// the diskette motor count (a motor already off stays off, as later BIOSes
// have it), and calls the user timer tick, int 1Ch. The end-of-interrupt to
// the interrupt controller is not modelled (no controller).
void timerTickService(Regs& r) {
    uint32_t count = uint32_t(bdaw(0x6C) | uint32_t(bdaw(0x6E)) << 16) + 1;
    if (count >= kTicksPerDay) {
        count = 0;
        setBda(0x70, 1);
    }
    setBdaw(0x6C, uint16_t(count));
    setBdaw(0x6E, uint16_t(count >> 16));
    if (bda(0x40) != 0) {
        setBda(0x40, uint8_t(bda(0x40) - 1));
        if (bda(0x40) == 0) setBda(0x3F, uint8_t(bda(0x3F) & 0xF0));
    }
    // A vector 1Ch that leads back here (set to the timer interrupt's own
    // address) would recurse without end, as it would hang a PC.
    static int depth = 0;
    if (depth > 0) fatal("int 1Ch leads back into the timer interrupt (endless recursion)");
    ++depth;
    Regs user = r;
    try {
        biosInt(0x1C, user);
    } catch (...) {
        --depth;
        throw;
    }
    --depth;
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

// int 1Ah: 00h reads and 01h sets the tick count (ticks since midnight,
// 18.2 per second) in CX:DX; on AT-class machines 02h/04h read the real-time
// clock in BCD.
void timeOfDayService(Regs& r) {
    DateTime t = clockNow();
    switch (hi(r.ax)) {
        case 0x00:
            // The count int 08h keeps; AL the midnight flag, which the read
            // clears.
            r.cx = bdaw(0x6E);
            r.dx = bdaw(0x6C);
            setLo(r.ax, bda(0x70));
            setBda(0x70, 0);
            break;
        case 0x01:
            setBdaw(0x6E, r.cx);
            setBdaw(0x6C, r.dx);
            setBda(0x70, 0);
            break;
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
        default: break;
    }
}

}  // namespace detail

}  // namespace pc
