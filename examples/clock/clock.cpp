// clock: a clock and month calendar on the PC text screen, built on the
// installed toolkit from outside its source tree.
//
// The top line shows the date and the time of day, redrawn every second from
// the DOS clock (TmNow) on a delay timer; below it the month's calendar with
// today marked; at the bottom a stopwatch in hundredths. Keys:
//   PgUp / PgDn   previous / next month      Home   back to this month
//   S             start / stop the stopwatch F10, Esc  end (exit status 0)
// Like any program under the record/playback test tool, it raises the
// pre-key and post-key hooks around every key it reads.
#include <cstdint>
#include <cstdlib>

#include "toolkit/hooks.h"
#include "toolkit/screen.h"
#include "toolkit/sys.h"
#include "toolkit/vidbios.h"

namespace {

constexpr int16_t kAttrText = 0, kAttrTitle = 1, kAttrToday = 2, kAttrWeekend = 3;
constexpr int16_t kCalendarRow = 4, kCalendarCol = 27;
constexpr int16_t kStopwatchRow = 14;

constexpr uint16_t kScanPgUp = 0x49, kScanPgDn = 0x51, kScanHome = 0x47, kScanF10 = 0x44;
constexpr uint16_t kCharEsc = 27;

const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};

struct Shown {
    int16_t year, month;  // the month on screen
};

struct Stopwatch {
    SyTimer* timer;   // started at the last S that set it going
    int32_t stopped;  // hundredths shown while it stands
    bool running;
};

// The BIOS keyboard service through the gate: function 01h reports a waiting
// key (zero flag clear) without taking it, 00h takes it.
bool keyWaiting() {
    uint16_t ax = 0x0100, bx = 0, cx = 0, dx = 0, flags = 0;
    VidBiosCall(0x16, &ax, &bx, &cx, &dx, &flags);
    return (flags & 0x0040) == 0;
}

uint16_t readKey() {
    uint16_t ax = 0x0000, bx = 0, cx = 0, dx = 0, flags = 0;
    VidBiosCall(0x16, &ax, &bx, &cx, &dx, &flags);
    return ax;
}

void today(int16_t* year, int16_t* month, int16_t* day) {
    TmSplit(TmNow(), year, month, day, nullptr, nullptr, nullptr);
}

void drawTime() {
    int16_t y, mo, d, h, mi, s;
    TmSplit(TmNow(), &y, &mo, &d, &h, &mi, &s);
    ScrPrintField(0, 0, 80, kAttrTitle, " %2d %s %4d   ^R%02d:%02d:%02d^R", d, kMonths[mo - 1], y, h, mi, s);
}

void drawCalendar(const Shown& m) {
    int16_t ty, tm, td;
    today(&ty, &tm, &td);
    ScrPrintField(kCalendarRow - 2, kCalendarCol, 27, kAttrText, "%|27s", kMonths[m.month - 1]);
    ScrPrintField(kCalendarRow - 1, kCalendarCol, 27, kAttrText, " Mo  Tu  We  Th  Fr  Sa  Su");
    // Weekday of the first, Monday 0; noon keeps the day whatever the zone.
    const int16_t first = int16_t((TmWeekday(TmMake(m.year, m.month, 1, 12, 0, 0)) + 6) % 7);
    const int16_t days = TmDaysInMonth(m.month, m.year);
    for (int16_t week = 0; week < 6; ++week) {
        ScrPrintField(kCalendarRow + week, kCalendarCol, 28, kAttrText, "");
        for (int16_t wd = 0; wd < 7; ++wd) {
            const int16_t day = int16_t(week * 7 + wd - first + 1);
            if (day < 1 || day > days) continue;
            const bool isToday = m.year == ty && m.month == tm && day == td;
            const int16_t attr = isToday ? kAttrToday : wd >= 5 ? kAttrWeekend : kAttrText;
            ScrPrintField(kCalendarRow + week, int16_t(kCalendarCol + wd * 4), 4, attr, "%3d ", day);
        }
    }
    ScrPrintField(kCalendarRow + 7, kCalendarCol - 7, 42, kAttrText, "%|42s",
                  "PgUp/PgDn month  Home today  S stopwatch");
}

void drawStopwatch(const Stopwatch& w) {
    const int32_t t = w.running ? SyTimerElapsed(w.timer) : w.stopped;
    ScrPrintField(kStopwatchRow, kCalendarCol, 27, kAttrText, "stopwatch %5ld.%02ld %s", t / 100, t % 100,
                  w.running ? "^Brunning^B" : "");
}

void step(Shown* m, int16_t by) {
    int16_t month = int16_t(m->month + by);
    m->year = int16_t(m->year + (month < 1 ? -1 : month > 12 ? 1 : 0));
    m->month = month < 1 ? 12 : month > 12 ? 1 : month;
}

}  // namespace

int main() {
    TmSetZone(0);  // the DOS clock is local time; the fields stay local
    ScrDefineAttrByte(kAttrText, 0x07);
    ScrDefineAttrByte(kAttrTitle, 0x1F);
    ScrDefineAttrByte(kAttrToday, 0x70);
    ScrDefineAttrByte(kAttrWeekend, 0x03);
    ScrSelectAttr(kAttrText);
    ScrScrollUp(0);
    ScrSetCursor(24, 0);

    Shown shown{};
    today(&shown.year, &shown.month, nullptr);
    Stopwatch watch{SyTimerNew(0), 0, false};
    SyTimer* tick = SyTimerNew(0);
    SyVectorRegs hookIn{}, hookOut{};

    drawCalendar(shown);
    drawStopwatch(watch);
    for (;;) {
        if (SyTimerElapsed(tick) >= 0) {
            drawTime();
            SyTimerStart(tick, 100 - TmHundredths());  // the next full second
        }
        if (watch.running) drawStopwatch(watch);
        if (!keyWaiting()) {
            SyDelay(1);
            continue;
        }
        SyVectorCall(SyHookPreKey, &hookIn, &hookOut);
        const uint16_t key = readKey();
        SyVectorCall(SyHookPostKey, &hookIn, &hookOut);
        const uint16_t scan = uint16_t(key >> 8), ch = uint16_t(key & 0xFF);
        if ((ch == 0 && scan == kScanF10) || ch == kCharEsc) break;
        if (ch == 0 && scan == kScanPgUp) step(&shown, -1);
        if (ch == 0 && scan == kScanPgDn) step(&shown, 1);
        if (ch == 0 && scan == kScanHome) today(&shown.year, &shown.month, nullptr);
        if (ch == 's' || ch == 'S') {
            if (watch.running)
                watch.stopped = SyTimerElapsed(watch.timer);
            else
                SyTimerStart(watch.timer, 0);
            watch.running = !watch.running;
        }
        drawCalendar(shown);
        drawStopwatch(watch);
    }
    SyTimerFree(tick);
    SyTimerFree(watch.timer);
    return 0;  // the screen stays as it is, the cursor on its last line
}
