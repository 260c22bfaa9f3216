// Date and time as 32-bit signed seconds since 1970-01-01 00:00:00 Greenwich.
//
// Local fields convert with the time zone, minutes west of Greenwich (local
// time + zone minutes = Greenwich time), 300 at start; it changes only through
// TmSetZone. The status of the last TmMake and the hundredths of the last
// TmNow are module state, read through TmStatus() and TmHundredths().
//
// Years accepted by TmMake: 1902..2037; 2..137 as years since 1900; 0 and 1
// as 2000 and 2001. A year is a leap year when it is a multiple of 4.
#pragma once

#include <cstdint>

// Status values of TmMake.
constexpr int16_t TmOk = 0;
constexpr int16_t TmBadYear = 1;
constexpr int16_t TmBadMonth = 2;
constexpr int16_t TmBadDay = 3;
constexpr int16_t TmBadHour = 4;
constexpr int16_t TmBadMinute = 5;
constexpr int16_t TmBadSecond = 6;

// Seconds value of local fields; sets the status. Out-of-range fields carry
// into the next larger unit; a year outside the accepted forms counts as 1970.
int32_t TmMake(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute, int16_t second);
// Status of the last TmMake (also of the last TmNow); 0 at start.
int16_t TmStatus();
// The current DOS date and time (date read first); sets the hundredths and the status.
int32_t TmNow();
// Hundredths (0..99) of the last TmNow reading; 0 at start.
int16_t TmHundredths();
// Local fields of `t`; every non-null pointer receives its field, the year with four digits.
void TmSplit(int32_t t, int16_t* year, int16_t* month, int16_t* day, int16_t* hour, int16_t* minute,
             int16_t* second);
// Days of the year before the first of `month` (1..13, 13 = the whole year);
// 0 for a month outside 1..13.
int16_t TmDaysBefore(int16_t month, int16_t year);
// Length of `month` (1..12); 0 for a month outside 1..12.
int16_t TmDaysInMonth(int16_t month, int16_t year);
// 0 = Sunday .. 6 = Saturday of the Greenwich day of `t`.
int16_t TmWeekday(int32_t t);
// Mondays to Fridays from a's day (counted) to the day (b - a) whole days later
// (not counted); negative when b lies before a. Spans up to 32767 days.
int16_t TmWorkdays(int32_t a, int32_t b);
// Sets the zone (minutes west of Greenwich); returns the previous one.
int16_t TmSetZone(int16_t minutes);
// The current zone, minutes west of Greenwich; 300 at start.
int16_t TmZone();

// Program-start state (zone 300, status 0, hundredths 0), for tests.
void TmResetState();
