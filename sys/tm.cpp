// Date and time: seconds since 1970 at Greenwich, the DOS clock, calendar.
#include "toolkit/tm.h"

#include "toolkit/prim.h"

namespace {

constexpr int16_t kInitialZone = 300;  // minutes west of Greenwich

int16_t gTmZone = kInitialZone;
int16_t gTmStatus = 0;
int16_t gTmHundredths = 0;

// Days before the first of months 1..13 in a common year (13 = the whole year).
constexpr int16_t kDaysBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// Four years of 1461 days, starting with 1970.
constexpr int32_t kCycleSeconds = 126230400;

// 32-bit signed arithmetic as the machine does it: results wrap on 32 bits.
int32_t wrap(int64_t v) { return int32_t(v); }

}  // namespace

int16_t TmDaysBefore(int16_t month, int16_t year) {
    if (month < 1 || month > 13) return 0;
    int16_t days = kDaysBefore[month - 1];
    if (month >= 3 && year % 4 == 0) days = int16_t(days + 1);
    return days;
}

int16_t TmDaysInMonth(int16_t month, int16_t year) {
    if (month < 1 || month > 12) return 0;
    return int16_t(TmDaysBefore(int16_t(month + 1), year) - TmDaysBefore(month, year));
}

int32_t TmMake(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute, int16_t second) {
    int16_t status = TmOk;
    int32_t y70;
    if (year >= 1902 && year <= 2037) {
        y70 = year - 1970;
    } else if (year >= 2 && year <= 137) {
        y70 = year - 70;
    } else if (year >= 0 && year <= 1) {
        y70 = year + 30;
    } else {
        status = TmBadYear;
        y70 = 0;
        year = 1970;
    }
    if (status == TmOk) {
        if (month < 1 || month > 12) {
            status = TmBadMonth;
        } else if (day < 1 || day > TmDaysInMonth(month, year)) {
            status = TmBadDay;
        } else if (hour < 0 || hour > 23) {
            status = TmBadHour;
        } else if (minute < 0 || minute > 59) {
            status = TmBadMinute;
        } else if (second < 0 || second > 59) {
            status = TmBadSecond;
        }
    }
    gTmStatus = status;

    // 29 Februaries between 1970-01-01 and 1 January of the year; y70 + 1969
    // is positive for every accepted year, so the division rounds down.
    int32_t days = y70 * 365 + ((y70 + 1969) / 4 - 492);
    days = days + TmDaysBefore(month, year) + day - 1;
    int64_t t = ((int64_t(days) * 24 + hour) * 60 + minute + gTmZone) * 60 + second;
    return wrap(t);
}

int16_t TmStatus() { return gTmStatus; }

int16_t TmHundredths() { return gTmHundredths; }

int32_t TmNow() {
    // The date is read before the time.
    SyIntRegs date{};
    date.ax = 0x2A00;
    SyDosCall(&date);
    SyIntRegs time{};
    time.ax = 0x2C00;
    SyDosCall(&time);
    gTmHundredths = int16_t(time.dx & 0xFF);
    return TmMake(int16_t(date.cx), int16_t(date.dx >> 8), int16_t(date.dx & 0xFF), int16_t(time.cx >> 8),
                  int16_t(time.cx & 0xFF), int16_t(time.dx >> 8));
}

void TmSplit(int32_t t, int16_t* year, int16_t* month, int16_t* day, int16_t* hour, int16_t* minute,
             int16_t* second) {
    int32_t local = wrap(int64_t(t) - int64_t(gTmZone) * 60);
    int32_t q = local / kCycleSeconds;
    int16_t y = int16_t(1970 + 4 * q);
    int32_t r = local - q * kCycleSeconds;
    if (r < 0) {
        r += kCycleSeconds;
        y = int16_t(y - 4);
    }
    int16_t sec = int16_t(r % 60);
    r /= 60;
    int16_t min = int16_t(r % 60);
    r /= 60;
    int16_t hr = int16_t(r % 24);
    int16_t days = int16_t(r / 24);  // 0..1460
    while (days >= TmDaysBefore(13, y)) {
        days = int16_t(days - TmDaysBefore(13, y));
        y = int16_t(y + 1);
    }
    int16_t mon = 1;
    while (days >= TmDaysBefore(int16_t(mon + 1), y)) mon = int16_t(mon + 1);
    int16_t d = int16_t(days - TmDaysBefore(mon, y) + 1);

    if (year != nullptr) *year = y;
    if (month != nullptr) *month = mon;
    if (day != nullptr) *day = d;
    if (hour != nullptr) *hour = hr;
    if (minute != nullptr) *minute = min;
    if (second != nullptr) *second = sec;
}

int16_t TmWeekday(int32_t t) {
    int16_t days = int16_t(t / 86400);           // no zone correction
    int16_t w = int16_t(int16_t(days + 4) % 7);  // 1970-01-01 was a Thursday
    if (w < 0) w = int16_t(w + 7);
    return w;
}

int16_t TmWorkdays(int32_t a, int32_t b) {
    // The difference of two seconds values needs 33 bits: spans beyond about
    // 68 years (24855 days) would wrap on 32 and count the wrong way. Whole
    // days then fit 16 bits up to the 32767-day limit.
    int16_t days = int16_t((int64_t(b) - a) / 86400);
    int16_t weeks = int16_t(days / 7);
    int16_t rest = int16_t(days % 7);
    int16_t wd = TmWeekday(a);
    if (wd == 0) {
        if (rest > 0) {
            rest = int16_t(rest - 1);
        } else if (rest < 0) {
            rest = int16_t(rest + 1);
        }
    } else {
        int16_t s = int16_t(rest + wd);
        if (s < 0) {
            rest = int16_t(rest + 2);
        } else if (s == 0) {
            rest = int16_t(rest + 1);
        } else if (s == 7) {
            rest = int16_t(rest - 1);
        } else if (s > 7) {
            rest = int16_t(rest - 2);
        }
    }
    return int16_t(5 * weeks + rest);
}

int16_t TmSetZone(int16_t minutes) {
    int16_t old = gTmZone;
    gTmZone = minutes;
    return old;
}

int16_t TmZone() { return gTmZone; }

void TmResetState() {
    gTmZone = kInitialZone;
    gTmStatus = 0;
    gTmHundredths = 0;
}
