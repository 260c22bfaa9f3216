// The other BIOS services (equipment, memory size, keyboard, printer, time of
// day), DOS (interrupt 21h) and the clock behind them.
#include "pc/model.h"
#include "pc/pc.h"

#include <chrono>
#include <ctime>
#include <deque>
#include <thread>

namespace pc {

// ------------------------------------------------------------------ clock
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

int weekday(const DateTime& t) {
    int64_t days = daysFromCivil(t.year, t.month, t.day);
    int64_t w = (days + 4) % 7;  // 1970-01-01 was a Thursday
    return int(w < 0 ? w + 7 : w);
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

void stepForPortRead() {
    if (!gVirtual) return;
    int64_t edge = nextTimerEdge();
    if (edge >= 0)
        advanceVirtual(edge - gModelNs);
    else if (gAutoStep)
        advanceVirtual(1000);
}

}  // namespace detail

// --------------------------------------------------------------- keyboard
namespace {

// The BIOS keyboard buffer lives in the data area (0040:001E..003D, head at
// 001A, tail at 001C, 15 keys). Keys pushed while it is full wait in the
// keyboard's own queue and move in as the program takes keys, so none is lost.
std::deque<uint16_t> gPendingKeys;
KeySource gKeySource;

uint16_t bufStart() { return detail::bdaw(0x80); }
uint16_t bufEnd() { return detail::bdaw(0x82); }

uint16_t nextSlot(uint16_t p) {
    p = uint16_t(p + 2);
    return p >= bufEnd() ? bufStart() : p;
}

bool bufEmpty() { return detail::bdaw(0x1A) == detail::bdaw(0x1C); }

bool bufPut(uint16_t key) {
    uint16_t tail = detail::bdaw(0x1C);
    uint16_t next = nextSlot(tail);
    if (next == detail::bdaw(0x1A)) return false;
    detail::setBdaw(tail, key);
    detail::setBdaw(0x1C, next);
    return true;
}

void refill() {
    while (!gPendingKeys.empty() && bufPut(gPendingKeys.front())) gPendingKeys.pop_front();
}

uint16_t bufPeek() { return detail::bdaw(detail::bdaw(0x1A)); }

uint16_t bufTake() {
    uint16_t head = detail::bdaw(0x1A);
    uint16_t key = detail::bdaw(head);
    detail::setBdaw(0x1A, nextSlot(head));
    refill();
    return key;
}

// Waits for a key as function 00h does: the host gets a chance to feed the
// keyboard, then the key source is asked; with no way to get a key the wait
// fails instead of hanging.
uint16_t waitKey() {
    int emptyAnswers = 0;
    refill();
    while (bufEmpty()) {
        detail::idle();
        if (!bufEmpty()) break;
        if (!gKeySource || !gKeySource()) fatal("keyboard wait with no key to read");
        if (bufEmpty() && ++emptyAnswers >= 1000)
            fatal("keyboard wait: the key source returned no key");
    }
    return bufTake();
}

// ---------------------------------------------------------------- printers
struct Printer {
    PrinterSink sink;
    uint8_t status = 0x01;
    std::vector<uint8_t> buffer;
};
Printer gPrinters[3];

}  // namespace

void pushKey(uint16_t scanAndChar) {
    refill();
    if (!gPendingKeys.empty() || !bufPut(scanAndChar)) gPendingKeys.push_back(scanAndChar);
}

bool keyAvailable() { return !bufEmpty() || !gPendingKeys.empty(); }

void setKeySource(KeySource src) { gKeySource = std::move(src); }

void setPrinter(int printer, PrinterSink sink) {
    if (printer < 0 || printer > 2) return;
    gPrinters[printer].sink = std::move(sink);
    gPrinters[printer].status = gPrinters[printer].sink ? 0x90 : 0x01;
}

std::vector<uint8_t>& printerBuffer(int printer) {
    static std::vector<uint8_t> none;
    if (printer < 0 || printer > 2) {
        none.clear();
        return none;
    }
    return gPrinters[printer].buffer;
}

void usePrinterBuffer(int printer) {
    if (printer < 0 || printer > 2) return;
    setPrinter(printer, [printer](uint8_t b) {
        gPrinters[printer].buffer.push_back(b);
        return uint8_t(0x90);
    });
}

namespace detail {

void resetDevices() {
    gPendingKeys.clear();
    gKeySource = nullptr;
    for (auto& p : gPrinters) p = Printer{};
    setAltPrintScreen(false);
}

void equipmentService(Regs& r) { r.ax = bdaw(0x10); }

void memorySizeService(Regs& r) { r.ax = bdaw(0x13); }

void keyboardService(Regs& r) {
    switch (hi(r.ax)) {
        case 0x00: case 0x10:
            r.ax = waitKey();
            break;
        case 0x01: case 0x11:
            // Keys waiting beyond a buffer that the program emptied itself
            // (head set to tail) move in now.
            refill();
            if (!keyAvailable()) idle();
            if (bufEmpty()) {
                r.flags |= kZF;
            } else {
                r.flags &= uint16_t(~kZF);
                r.ax = bufPeek();
            }
            break;
        case 0x02: case 0x12:
            setLo(r.ax, bda(0x17));
            break;
        case 0x05:
            // Store a key in the buffer: AL 0 done, 1 buffer full.
            refill();
            setLo(r.ax, bufPut(r.cx) ? 0 : 1);
            break;
        default:
            break;
    }
}

// int 17h: AH 00h print AL, 01h initialise, 02h status; DX the printer. A
// printer that is not there (DX above 2, or no device) times out.
void printerService(Regs& r) {
    uint16_t n = r.dx;
    if (n > 2 || !gPrinters[n].sink) {
        if (hi(r.ax) <= 0x02) setHi(r.ax, 0x01);
        return;
    }
    Printer& p = gPrinters[n];
    switch (hi(r.ax)) {
        case 0x00:
            p.status = p.sink(lo(r.ax));
            setHi(r.ax, p.status);
            break;
        case 0x01: case 0x02:
            setHi(r.ax, p.status);
            break;
        default:
            break;
    }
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

namespace {

// DOS console output goes through the BIOS teletype; TAB becomes blanks up to
// the next multiple of 8.
void consoleOut(uint8_t ch) {
    if (ch == 0x09) {
        Regs q;
        q.ax = 0x0F00;
        videoService(q);
        q.ax = 0x0300;
        q.bx = word(hi(q.bx), 0);
        videoService(q);
        int col = lo(q.dx);
        do {
            teletype(' ');
            ++col;
        } while (col % 8);
        return;
    }
    teletype(ch);
}

// A key for DOS character input: the character, or 0 first and the scan code
// at the next call for a key without one.
int gPendingScan = -1;
uint8_t dosKey() {
    if (gPendingScan >= 0) {
        uint8_t s = uint8_t(gPendingScan);
        gPendingScan = -1;
        return s;
    }
    uint16_t k = waitKey();
    if (lo(k) == 0) gPendingScan = hi(k);
    return lo(k);
}

void dosFail(Regs& r, uint16_t code) {
    r.ax = code;
    setCarry(r, true);
}

}  // namespace

void dosService(Regs& r) {
    switch (hi(r.ax)) {
        case 0x00:
            terminate(0);
            break;
        case 0x01: {
            uint8_t c = dosKey();
            consoleOut(c);
            setLo(r.ax, c);
            break;
        }
        case 0x02:
            consoleOut(lo(r.dx));
            setLo(r.ax, lo(r.dx));
            break;
        case 0x06:
            if (lo(r.dx) != 0xFF) {
                consoleOut(lo(r.dx));
                setLo(r.ax, lo(r.dx));
            } else if (gPendingScan >= 0 || keyAvailable()) {
                setLo(r.ax, dosKey());
                r.flags &= uint16_t(~kZF);
            } else {
                idle();
                setLo(r.ax, 0);
                r.flags |= kZF;
            }
            break;
        case 0x07: case 0x08:
            setLo(r.ax, dosKey());
            break;
        case 0x09: {
            // Text at DS:DX up to '$', at most one segment.
            uint32_t base = linear(r.ds, r.dx);
            for (uint32_t i = 0; i < 0x10000; ++i) {
                uint8_t c = rd(base + i);
                if (c == '$') break;
                consoleOut(c);
            }
            setLo(r.ax, '$');
            break;
        }
        case 0x25:
            setVector(lo(r.ax), Addr{r.ds, r.dx});
            break;
        case 0x2A: {
            DateTime t = clockNow();
            r.cx = uint16_t(t.year);
            r.dx = word(uint8_t(t.month), uint8_t(t.day));
            setLo(r.ax, uint8_t(weekday(t)));
            break;
        }
        case 0x2C: {
            DateTime t = timeRead();
            r.cx = word(uint8_t(t.hour), uint8_t(t.minute));
            r.dx = word(uint8_t(t.second), uint8_t(t.hundredths));
            break;
        }
        case 0x30:
            r.ax = 0x1E03;  // DOS 3.30
            r.bx = 0;
            r.cx = 0;
            break;
        case 0x35: {
            Addr a = getVector(lo(r.ax));
            r.es = a.seg;
            r.bx = a.off;
            break;
        }
        case 0x40:
            // Write to a handle: standard output and error are the console.
            if (r.bx == 1 || r.bx == 2) {
                uint32_t base = linear(r.ds, r.dx);
                for (uint32_t i = 0; i < r.cx; ++i) consoleOut(rd(base + i));
                r.ax = r.cx;
                setCarry(r, false);
            } else {
                dosFail(r, 6);  // invalid handle
            }
            break;
        case 0x4C:
            terminate(lo(r.ax));
            break;
        default:
            dosFail(r, 1);  // invalid function
            break;
    }
}

}  // namespace detail

}  // namespace pc
