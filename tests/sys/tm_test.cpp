// Date and time: seconds since 1970, the DOS clock, calendar operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/pc.h"
#include "toolkit/prim.h"
#include "toolkit/tm.h"
#include "toolkit/toolkit.h"

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date, computed independently
// of the module (era arithmetic, valid for any year).
int64_t CivilDays(int64_t y, int64_t m, int64_t d) {
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps it out of the month formula.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first to round down: -1
    // becomes -400 / 400 = -1.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Months are numbered from March = 0, and (153 * m + 2) / 5 gives the days before each: 0 for
    // March, 31 for April, 61 for May.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 moves day 0 from 0000-03-01 to
    // 1970-01-01. For that date the sum is 4 * 146097 + 135080 = 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

// Division by 4 is enough for 1902 to 2037, since the one century year in that range, 2000, is a
// leap year. It would be wrong for 1900 or 2100.
int DaysIn(int y, int m) {
    static const int kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && y % 4 == 0 ? 29 : kLen[m - 1];
}

// Keeps the low 32 bits, as the expected values need when the zone pushes a date past the range:
// 2037-12-31 23:59:59 in zone 32767 is 2147882819, which becomes -2147084477.
int32_t Wrap32(int64_t v) { return int32_t(v); }

// Minutes added to local time to get the stored value; 300 is the zone after a reset, and the last
// two are the limits of int16_t.
constexpr int16_t kZones[] = {300, 0, -60, 720, -720, 1439, 32767, -32768};

class TmTest : public ::testing::Test {
protected:
    void SetUp() override { ToolkitResetState(); }
    void TearDown() override { ToolkitResetState(); }
};

// A bad year is replaced by 1970 while the other fields stay, so 1901-06-01 gives 1970-06-01. A
// bad day, hour, minute or second is reported but still carried: day 0 of April 1980 is March 31.
TEST_F(TmTest, KnownValues) {
    struct Case {
        int16_t y, mo, d, h, mi, s, zone;
        int32_t want;
        int16_t status;
    } cases[] = {
        {1970, 1, 1, 0, 0, 0, 300, 18000, 0},
        {1970, 1, 1, 0, 0, 0, 0, 0, 0},
        {2037, 12, 31, 23, 59, 59, 300, 2145934799, 0},
        {1902, 1, 1, 0, 0, 0, 300, -2145898800, 0},
        {2038, 1, 1, 0, 0, 0, 300, 18000, 1},  // outside the accepted years: 1970
        {88, 2, 29, 12, 0, 0, 0, int32_t(CivilDays(1988, 2, 29) * 86400 + 43200), 0},
        {0, 2, 29, 0, 0, 0, 0, int32_t(CivilDays(2000, 2, 29) * 86400), 0},
        {1989, 2, 29, 0, 0, 0, 0, int32_t(CivilDays(1989, 3, 1) * 86400), 3},  // carries into March
        {1, 2, 29, 0, 0, 0, 0, int32_t(CivilDays(2001, 3, 1) * 86400), 3},
        {1999, 12, 31, 24, 0, 0, 0, int32_t(CivilDays(2000, 1, 1) * 86400), 4},
        {1999, 12, 31, 23, 60, 0, 0, int32_t(CivilDays(2000, 1, 1) * 86400), 5},
        {1999, 12, 31, 23, 59, 60, 0, int32_t(CivilDays(2000, 1, 1) * 86400), 6},
        {1980, 4, 0, 0, 0, 0, 0, int32_t(CivilDays(1980, 3, 31) * 86400), 3},
        {1901, 6, 1, 0, 0, 0, 0, int32_t(CivilDays(1970, 6, 1) * 86400), 1},
        {-5, 1, 2, 0, 0, 0, 0, 86400, 1},
        {138, 1, 1, 0, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // The zone is module state that TmMake reads, so it has to be set before each conversion.
        TmSetZone(c.zone);
        EXPECT_EQ(TmMake(c.y, c.mo, c.d, c.h, c.mi, c.s), c.want)
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s << " zone "
            << c.zone;
        EXPECT_EQ(TmStatus(), c.status) << c.y << "-" << c.mo << "-" << c.d;
    }
}

// Each call repairs the field named by the previous check and leaves the later ones bad, so a
// changed order of checks would show up as another status.
TEST_F(TmTest, StatusNamesTheFirstBadFieldInOrder) {
    TmMake(1990, 13, 40, 25, 61, 61);
    EXPECT_EQ(TmStatus(), TmBadMonth);
    TmMake(1990, 12, 32, 25, 61, 61);
    EXPECT_EQ(TmStatus(), TmBadDay);
    TmMake(1990, 12, 31, -1, 61, 61);
    EXPECT_EQ(TmStatus(), TmBadHour);
    TmMake(1990, 12, 31, 23, -1, 61);
    EXPECT_EQ(TmStatus(), TmBadMinute);
    TmMake(1990, 12, 31, 23, 59, -1);
    EXPECT_EQ(TmStatus(), TmBadSecond);
    TmMake(3000, 0, 0, 99, 99, 99);  // the year comes first and skips the rest
    EXPECT_EQ(TmStatus(), TmBadYear);
    TmMake(1990, 12, 31, 23, 59, 59);
    EXPECT_EQ(TmStatus(), TmOk);
}

TEST_F(TmTest, BadMonthReadsNothingOutsideTheTable) {
    // Any value is acceptable; the call must stay inside the month table.
    for (int16_t m : {int16_t(0), int16_t(13), int16_t(14), int16_t(-1), int16_t(32767), int16_t(-32768)}) {
        TmMake(1990, m, 1, 0, 0, 0);
        EXPECT_EQ(TmStatus(), TmBadMonth) << m;
    }
}

// Every day of every accepted year, in every zone, against an independent
// calendar; the short year forms give the same values, and TmSplit gives
// the fields back with four-digit years.
TEST_F(TmTest, EveryDayOfEveryYearInEveryZone) {
    // Assertions in this loop stop at the first mismatch; with 49674 dates in eight zones, one
    // wrong rule could otherwise print a flood of failures.
    for (int16_t zone : kZones) {
        TmSetZone(zone);
        for (int y = 1902; y <= 2037; ++y) {
            for (int m = 1; m <= 12; ++m) {
                for (int d = 1; d <= DaysIn(y, m); ++d) {
                    // A different time of day for each date covers all hours and minutes.
                    int h = (y + m * 31 + d) % 24, mi = (d * 7 + m) % 60, s = (y + d) % 60;
                    int64_t local = CivilDays(y, m, d) * 86400 + h * 3600 + mi * 60 + s;
                    int32_t want = Wrap32(local + int64_t(zone) * 60);
                    int32_t got =
                        TmMake(int16_t(y), int16_t(m), int16_t(d), int16_t(h), int16_t(mi), int16_t(s));
                    ASSERT_EQ(got, want) << y << "-" << m << "-" << d << " zone " << zone;
                    ASSERT_EQ(TmStatus(), TmOk);
                    // Short years count from 1900, so 2002 is 102 and 2037 is 137. Only 0 and 1
                    // are read as 2000 and 2001, which is possible because 1900 and 1901 are not
                    // accepted years.
                    int16_t shortYear = int16_t(y >= 2000 && y <= 2001 ? y - 2000 : y - 1900);
                    ASSERT_EQ(TmMake(shortYear, int16_t(m), int16_t(d), int16_t(h), int16_t(mi), int16_t(s)),
                              want)
                        << "short year " << shortYear;
                    int16_t sy, sm, sd, sh, smi, ss;
                    TmSplit(got, &sy, &sm, &sd, &sh, &smi, &ss);
                    ASSERT_EQ(std::vector<int>({sy, sm, sd, sh, smi, ss}),
                              std::vector<int>({y, m, d, h, mi, s}))
                        << "zone " << zone;
                }
            }
        }
    }
    // Year 0 and 1 stand for 2000 and 2001 (years 100 and 101 since 1900 alike).
    TmSetZone(0);
    EXPECT_EQ(TmMake(0, 3, 1, 0, 0, 0), TmMake(2000, 3, 1, 0, 0, 0));
    EXPECT_EQ(TmMake(1, 3, 1, 0, 0, 0), TmMake(101, 3, 1, 0, 0, 0));
}

// Every zone, at the ends of the range and a few dates between.
TEST_F(TmTest, EveryZoneRoundTrips) {
    struct Fields {
        int y, m, d, h, mi, s;
    } dates[] = {
        {1902, 1, 1, 0, 0, 0},      {2037, 12, 31, 23, 59, 59}, {1970, 1, 1, 0, 0, 0},
        {1969, 12, 31, 23, 59, 59}, {2000, 2, 29, 12, 34, 56},  {1988, 12, 31, 0, 0, 1},
    };
    // The counter is an int because an int16_t could never exceed 32767 and the loop would not
    // end.
    for (int zone = -32768; zone <= 32767; ++zone) {
        TmSetZone(int16_t(zone));
        for (const Fields& f : dates) {
            int64_t local = CivilDays(f.y, f.m, f.d) * 86400 + f.h * 3600 + f.mi * 60 + f.s;
            int32_t t =
                TmMake(int16_t(f.y), int16_t(f.m), int16_t(f.d), int16_t(f.h), int16_t(f.mi), int16_t(f.s));
            ASSERT_EQ(t, Wrap32(local + int64_t(zone) * 60)) << f.y << " zone " << zone;
            int16_t y, mo, d, h, mi, s;
            // Zones near the limits push the first and last dates past 32 bits, so the split has
            // to undo the wrap as well as the zone.
            TmSplit(t, &y, &mo, &d, &h, &mi, &s);
            ASSERT_EQ(std::vector<int>({y, mo, d, h, mi, s}),
                      std::vector<int>({f.y, f.m, f.d, f.h, f.mi, f.s}))
                << "zone " << zone;
        }
    }
}

TEST_F(TmTest, SplitEdges) {
    int16_t y, mo, d, h, mi, s;
    // Splitting takes the zone off again: 300 minutes before midnight is 19:00 on the previous
    // day.
    TmSplit(0, &y, &mo, &d, &h, &mi, &s);  // zone 300
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({1969, 12, 31, 19, 0, 0}));

    TmSetZone(0);
    // TmSplit is not held to the years TmMake accepts: both ends of the 32-bit range give real
    // dates, in 2038 and 1901.
    TmSplit(INT32_MAX, &y, &mo, &d, &h, &mi, &s);
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({2038, 1, 19, 3, 14, 7}));
    TmSplit(INT32_MIN, &y, &mo, &d, &h, &mi, &s);
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({1901, 12, 13, 20, 45, 52}));
    // One second before 1970 must round down to the previous day; truncation would leave day 0
    // with a negative time.
    TmSplit(-1, &y, &mo, &d, &h, &mi, &s);
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({1969, 12, 31, 23, 59, 59}));

    // Null pointers are skipped; the others are still written.
    int16_t onlyDay = 0;
    TmSplit(int32_t(CivilDays(2024, 2, 29) * 86400), nullptr, nullptr, &onlyDay, nullptr, nullptr, nullptr);
    EXPECT_EQ(onlyDay, 29);
}

TEST_F(TmTest, DaysBeforeAndInMonth) {
    EXPECT_EQ(TmDaysInMonth(2, 2000), 29);
    EXPECT_EQ(TmDaysInMonth(2, 0), 29);
    EXPECT_EQ(TmDaysInMonth(2, 1988), 29);
    EXPECT_EQ(TmDaysInMonth(2, 88), 29);
    EXPECT_EQ(TmDaysInMonth(2, 1989), 28);
    EXPECT_EQ(TmDaysInMonth(12, 1989), 31);
    // Month 13 is a valid argument here and gives the length of the whole year, while
    // TmDaysInMonth treats 13 as outside its range.
    EXPECT_EQ(TmDaysBefore(13, 1989), 365);
    EXPECT_EQ(TmDaysBefore(13, 1988), 366);
    EXPECT_EQ(TmDaysBefore(2, 1988), 31);  // the leap day counts from March on
    EXPECT_EQ(TmDaysBefore(3, 1988), 60);
    // Outside the table: 0, nothing read beyond it.
    EXPECT_EQ(TmDaysBefore(0, 1988), 0);
    EXPECT_EQ(TmDaysBefore(14, 1988), 0);
    EXPECT_EQ(TmDaysInMonth(13, 1988), 0);
    EXPECT_EQ(TmDaysInMonth(0, 1988), 0);
}

// Sunday is 0, and the weekday is the day count plus 4, modulo 7: 259200 is day 3, and 7 % 7 = 0.
// The zone, 300 here, is not applied.
TEST_F(TmTest, Weekday) {
    struct Case {
        int32_t t;
        int16_t want;
    } cases[] = {
        {0, 4},       // Thursday 1970-01-01
        {259200, 0},  // Sunday 1970-01-04
        {86399, 4},
        {-86400, 3},  // Wednesday 1969-12-31
        {-1, 4},      // whole-day count truncates toward zero: still day 0
        {int32_t(CivilDays(2000, 1, 1) * 86400), 6},
        {int32_t(CivilDays(1902, 1, 1) * 86400), 3},
        {int32_t(CivilDays(2037, 12, 31) * 86400), 4},
        {INT32_MAX, 2},  // Tuesday 2038-01-19
    };
    for (const Case& c : cases) EXPECT_EQ(TmWeekday(c.t), c.want) << c.t;
}

// Mondays to Fridays counted one by one, on the whole-day counts the
// weekday uses.
int BruteWorkdays(int32_t a, int32_t b) {
    int64_t start = a / 86400;
    // Whole days come from the elapsed time, not from the difference of two day numbers, so 22
    // hours across midnight count as none. The subtraction is widened because a long span does not
    // fit 32 bits.
    int64_t days = (int64_t(b) - a) / 86400;
    // The second modulo keeps days before 1970 in range: day -5 gives -1, then 6, a Saturday.
    auto weekday = [](int64_t day) { return int(((day + 4) % 7 + 7) % 7); };
    int n = 0;
    if (days >= 0) {
        // The starting day is counted and the end day is not: Friday noon to Monday noon covers
        // Friday, Saturday and Sunday, one workday.
        for (int64_t x = start; x < start + days; ++x) n += weekday(x) >= 1 && weekday(x) <= 5;
    } else {
        // Going backward covers the same days as the forward span and counts them as negative, so
        // swapping these two times only changes the sign.
        for (int64_t x = start + days; x < start; ++x) n -= weekday(x) >= 1 && weekday(x) <= 5;
    }
    return n;
}

TEST_F(TmTest, Workdays) {
    int32_t friNoon = int32_t(CivilDays(1990, 6, 1) * 86400 + 43200);
    int32_t monNoon = friNoon + 3 * 86400;
    EXPECT_EQ(TmWorkdays(friNoon, monNoon), 1);
    EXPECT_EQ(TmWorkdays(monNoon, friNoon), -1);
    EXPECT_EQ(TmWorkdays(friNoon, friNoon), 0);

    // Every starting weekday, spans of -40..40 days and parts of a day.
    for (int startDay = 0; startDay < 14; ++startDay) {
        // Starting at 01:00 lets the -7200 offset put the end at 23:00 of the day before, where
        // calendar days and elapsed whole days differ.
        int32_t a = int32_t(CivilDays(2001, 1, 1) * 86400) + startDay * 86400 + 3600;
        for (int span = -40; span <= 40; ++span) {
            for (int32_t extra : {0, 7200, -7200}) {
                int32_t b = a + span * 86400 + extra;
                ASSERT_EQ(TmWorkdays(a, b), BruteWorkdays(a, b))
                    << "start weekday " << TmWeekday(a) << " span " << span << " extra " << extra;
            }
        }
    }
    // The widest span: 32767 days.
    int32_t a = int32_t(CivilDays(1930, 1, 1) * 86400);
    // Both ends fit 32 bits, but the distance between them, 2831068800 seconds, does not, so this
    // also tests the subtraction inside TmWorkdays.
    int32_t b = int32_t(a + int64_t(32767) * 86400);
    EXPECT_EQ(TmWorkdays(a, b), BruteWorkdays(a, b));
    EXPECT_EQ(TmWorkdays(b, a), BruteWorkdays(b, a));
}

TEST_F(TmTest, SetZoneReturnsThePrevious) {
    EXPECT_EQ(TmZone(), 300);
    EXPECT_EQ(TmSetZone(-60), 300);
    EXPECT_EQ(TmZone(), -60);
    EXPECT_EQ(TmSetZone(0), -60);
    // With zone 0 the second day of 1970 is exactly 86400, which shows that the new zone is the
    // one in use.
    EXPECT_EQ(TmMake(1970, 1, 2, 0, 0, 0), 86400);
}

// The DOS clock through int 21h.
class TmNowTest : public TmTest {
protected:
    void SetUp() override {
        TmTest::SetUp();
        pc::boot();
    }
    void TearDown() override {
        pc::setLogging(false);
        pc::useRealClock();
        TmTest::TearDown();
    }
};

TEST_F(TmNowTest, ReadsTheDateBeforeTheTimeThroughDos) {
    pc::useVirtualClock({1994, 7, 15, 13, 45, 30, 57});
    pc::setLogging(true);
    pc::clearLogs();
    int32_t t = TmNow();
    pc::setLogging(false);
    EXPECT_EQ(t, TmMake(1994, 7, 15, 13, 45, 30));
    EXPECT_EQ(TmHundredths(), 57);
    EXPECT_EQ(TmStatus(), TmOk);
    std::vector<int> functions;
    for (const pc::CallRecord& c : pc::callLog()) {
        // Only int 21h calls are kept, by the function number in AH: 2Ah gets the date and 2Ch the
        // time.
        if (c.intNo == 0x21) functions.push_back(pc::hi(c.in.ax));
    }
    EXPECT_EQ(functions, std::vector<int>({0x2A, 0x2C}));
}

TEST_F(TmNowTest, ClockYearAfter2037GivesA1970ValueWithStatus1) {
    pc::useVirtualClock({2040, 3, 4, 5, 6, 7, 8});
    int32_t t = TmNow();
    // The status has to be read before the next TmMake call, which sets it anew for its own valid
    // date.
    EXPECT_EQ(TmStatus(), TmBadYear);
    EXPECT_EQ(t, TmMake(1970, 3, 4, 5, 6, 7));
    // The hundredths come from the clock even when its year is rejected.
    EXPECT_EQ(TmHundredths(), 8);
}

}  // namespace
