// Equipment, keyboard, printer and DOS services of the model, and its clock.
#include "pc/keyboard.h"
#include "pc/pc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace pc_services_test {

pc::Regs call(uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::softInt(n, r);
    return r;
}

struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct Exit {
    int status;
};

class Services : public ::testing::Test {
protected:
    void SetUp() override {
        pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 20, 30, 40});
        pc::boot(pc::Profile::Vga);
        pc::setFatalHook([](const std::string& m) { throw Fatal(m); });
        pc::setTerminateHook([](int status) { throw Exit{status}; });
    }
    void TearDown() override {
        pc::setFatalHook(nullptr);
        pc::setTerminateHook(nullptr);
    }
};

TEST_F(Services, EquipmentAndMemorySize) {
    EXPECT_EQ(call(0x11, 0).ax, pc::peekw(0x40, 0x10));
    EXPECT_EQ(call(0x11, 0).ax & 0x30, 0x20);
    EXPECT_EQ(call(0x12, 0).ax, 640);
}

TEST_F(Services, KeysComeOutInOrderAndNoneIsLostBeyondTheBuffer) {
    for (uint16_t k = 0; k < 40; ++k) pc::pushKey(uint16_t(0x1E00 + k));
    pc::Regs peek = call(0x16, 0x0100);
    EXPECT_EQ(peek.flags & pc::kZF, 0);
    EXPECT_EQ(peek.ax, 0x1E00);
    for (uint16_t k = 0; k < 40; ++k) EXPECT_EQ(call(0x16, 0x0000).ax, 0x1E00 + k);
    EXPECT_FALSE(pc::keyAvailable());
    EXPECT_NE(call(0x16, 0x0100).flags & pc::kZF, 0);
}

TEST_F(Services, KeysWaitingBeyondTheBufferMoveInAfterAProgramFlushesIt) {
    for (uint16_t k = 0; k < 20; ++k) pc::pushKey(uint16_t(0x1E00 + k));
    call(0x16, 0x0100);  // a gate call: the keys are typed, 15 fit
    // The program empties the buffer itself: head = tail.
    pc::pokew(0x40, 0x1A, pc::peekw(0x40, 0x1C));
    pc::Regs peek = call(0x16, 0x0100);
    EXPECT_EQ(peek.flags & pc::kZF, 0);
    EXPECT_EQ(peek.ax, 0x1E0F);  // the 15 in the buffer are gone, the rest follow
    for (uint16_t k = 15; k < 20; ++k) EXPECT_EQ(call(0x16, 0x0000).ax, 0x1E00 + k);
    EXPECT_FALSE(pc::keyAvailable());
}

TEST_F(Services, KeyWaitAsksTheIdleHookThenTheKeySource) {
    int idles = 0, asks = 0;
    pc::setIdleHook([&] { ++idles; });
    pc::setKeySource([&] {
        ++asks;
        pc::pushKey(0x4400);  // F10
        return true;
    });
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x4400);
    EXPECT_EQ(idles, 1);
    EXPECT_EQ(asks, 1);

    // A key the idle hook delivers is taken without asking the source.
    pc::setIdleHook([] { pc::pushKey(0x1C0D); });
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x1C0D);
    EXPECT_EQ(asks, 1);
}

// Buffer pointers a program wrote so that the head never meets the tail,
// over words that are no key of the 84-key keyboard: the key wait fails
// clearly instead of dropping keys for ever, and so does the poll.
TEST_F(Services, KeyWaitOverABufferThatNeverEmptiesFailsClearly) {
    for (uint16_t off = 0x1E; off < 0x3E; off += 2) pc::pokew(0x40, off, 0xFFFF);
    pc::pokew(0x40, 0x1A, 0x1E);  // head
    pc::pokew(0x40, 0x1C, 0x1F);  // tail at an odd offset: never reached
    EXPECT_THROW(call(0x16, 0x0000), Fatal);
    EXPECT_THROW(call(0x16, 0x0100), Fatal);  // the poll drops them as well
}

TEST_F(Services, KeyWaitWithNoWayToGetAKeyFailsClearly) {
    EXPECT_THROW(call(0x16, 0x0000), Fatal);
    pc::setKeySource([] { return false; });
    try {
        call(0x16, 0x0000);
        FAIL() << "no failure";
    } catch (const Fatal& f) {
        EXPECT_NE(std::string(f.what()).find("keyboard"), std::string::npos);
    }
    pc::setKeySource([] { return true; });  // claims a key but pushes none
    EXPECT_THROW(call(0x16, 0x0000), Fatal);
}

TEST_F(Services, PrinterStatusComesFromTheSink) {
    pc::usePrinterBuffer(0);
    EXPECT_EQ(pc::hi(call(0x17, 0x0061, 0, 0, 0).ax), 0x90);
    EXPECT_EQ(pc::hi(call(0x17, 0x000D, 0, 0, 0).ax), 0x90);
    EXPECT_EQ(pc::printerBuffer(0), (std::vector<uint8_t>{'a', 13}));
    pc::setPrinter(1, [](uint8_t) { return uint8_t(0x29); });  // busy, out of paper, time-out
    EXPECT_EQ(pc::hi(call(0x17, 0x0041, 0, 0, 1).ax), 0x29);
    EXPECT_EQ(pc::hi(call(0x17, 0x0041, 0, 0, 2).ax), 0x01);  // no printer: time-out
    EXPECT_EQ(pc::hi(call(0x17, 0x0041, 0, 0, 3).ax), 0x01);
    EXPECT_EQ(pc::printerBuffer(0).size(), 2u);
}

// What int 05h printed: the rows as strings, the leading CR LF and each
// row's own CR LF checked on the way.
std::vector<std::string> printedRows() {
    const std::vector<uint8_t>& b = pc::printerBuffer(0);
    std::vector<std::string> rows;
    if (b.size() < 2 || b[0] != 0x0D || b[1] != 0x0A) return {"no leading CR LF"};
    std::string cur;
    for (size_t i = 2; i < b.size(); ++i) {
        if (b[i] == 0x0D && i + 1 < b.size() && b[i + 1] == 0x0A) {
            rows.push_back(cur);
            cur.clear();
            ++i;
        } else {
            cur += char(b[i]);
        }
    }
    if (!cur.empty()) rows.push_back(cur + "<no CR LF>");
    return rows;
}

// int 05h prints the active page's text on printer 0 through int 17h: a CR
// LF, then every row (character 00h as a blank) with a CR LF after it, 25
// rows whatever the data area says; the cursor stays where it was and
// 0050:0000h ends at 00h.
TEST_F(Services, PrintScreenPrintsTheActivePageThroughInt17h) {
    for (uint8_t mode : {uint8_t(0x03), uint8_t(0x01)}) {
        SCOPED_TRACE(int(mode));
        pc::boot(pc::Profile::Vga);
        pc::usePrinterBuffer(0);
        call(0x10, mode);
        const int cols = mode == 0x03 ? 80 : 40;
        call(0x10, 0x0500 | 1);  // page 1 active
        call(0x10, 0x0200, 0x0100, 0, 0x0000);
        for (char c : std::string("top")) call(0x10, uint16_t(0x0E00 | uint8_t(c)), 0x0100);
        call(0x10, 0x0200, 0x0100, 0, 0x1800);
        call(0x10, 0x0A00, 0x0100, 1);  // 00h at the start of the last row
        call(0x10, 0x0200, 0x0100, 0, 0x1801);
        call(0x10, 0x0E00 | 'z', 0x0100);
        call(0x10, 0x0200, 0x0100, 0, 0x0A07);
        pc::poke(0x40, 0x84, 42);  // the system BIOS's routine does not look
        int calls = 0;
        const pc::Addr old17 = pc::getVector(0x17);
        pc::installHandler(pc::Addr{0x3000, 0}, [&](pc::Regs& r) {
            ++calls;
            pc::callFar(old17, r);
        });
        pc::setVector(0x17, pc::Addr{0x3000, 0});
        call(0x05, 0);
        pc::removeHandler(pc::Addr{0x3000, 0});
        const std::vector<std::string> rows = printedRows();
        ASSERT_EQ(rows.size(), 25u) << rows[0];
        EXPECT_EQ(rows[0], "top" + std::string(size_t(cols - 3), ' '));
        EXPECT_EQ(rows[24], " z" + std::string(size_t(cols - 2), ' '));
        for (const std::string& r : rows) EXPECT_EQ(r.size(), size_t(cols));
        EXPECT_EQ(calls, 2 + 25 * (cols + 2));
        EXPECT_EQ(call(0x10, 0x0300, 0x0100).dx, 0x0A07);
        EXPECT_EQ(pc::peek(0x50, 0), 0x00);
    }
}

// A printer error (time-out, I/O error, out of paper) ends the print with
// 0050:0000h = FFh, the cursor put back; other status bits do not. An int
// 05h while one prints (0050:0000h = 01h) returns at once.
TEST_F(Services, PrintScreenStopsAtAPrinterErrorAndDoesNotNest) {
    struct Case {
        uint8_t status;
        size_t printed;  // bytes printed before it stops (0: all)
        uint8_t flag;
    } cases[] = {{0x01, 3, 0xFF}, {0x08, 3, 0xFF}, {0x20, 3, 0xFF}, {0x10, 0, 0x00}, {0xD6, 0, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        pc::boot(pc::Profile::Vga);
        size_t n = 0;
        // The leading CR LF's status is not looked at; the first character's is.
        pc::setPrinter(0, [&](uint8_t) { return ++n >= 3 ? c.status : uint8_t(0x90); });
        call(0x10, 0x0200, 0, 0, 0x0305);
        call(0x05, 0);
        EXPECT_EQ(n, c.printed ? c.printed : size_t(2 + 25 * 82));
        EXPECT_EQ(pc::peek(0x50, 0), c.flag);
        EXPECT_EQ(call(0x10, 0x0300).dx, 0x0305);
    }
    pc::boot(pc::Profile::Vga);
    pc::usePrinterBuffer(0);
    pc::poke(0x50, 0, 0x01);
    call(0x05, 0);
    EXPECT_TRUE(pc::printerBuffer(0).empty());
    pc::poke(0x50, 0, 0x00);
    size_t n = 0;
    pc::setPrinter(0, [&](uint8_t) {
        if (++n == 10) call(0x05, 0);  // a print screen inside the print
        return uint8_t(0x90);
    });
    call(0x05, 0);
    EXPECT_EQ(n, size_t(2 + 25 * 82));
}

// The EGA's and VGA's alternate print screen (int 10h 12h BL=20h) prints
// the rows the data area says.
TEST_F(Services, AlternatePrintScreenPrintsTheRowsOfTheDataArea) {
    for (pc::Profile p : {pc::Profile::Vga, pc::Profile::EgaColour}) {
        pc::boot(p);
        pc::usePrinterBuffer(0);
        call(0x10, 0x1112);  // the 8x8 font: 50 rows on the VGA, 43 on the EGA
        const int rows = pc::peek(0x40, 0x84) + 1;
        EXPECT_GT(rows, 25);
        call(0x10, 0x0200, 0, 0, uint16_t((rows - 1) << 8));
        call(0x10, 0x0E00 | 'L');
        call(0x05, 0);
        EXPECT_EQ(printedRows().size(), 25u) << "the system BIOS's routine";
        pc::printerBuffer(0).clear();
        call(0x10, 0x1200, 0x0020);
        call(0x05, 0);
        const std::vector<std::string> printed = printedRows();
        ASSERT_EQ(printed.size(), size_t(rows));
        EXPECT_EQ(printed.back().substr(0, 2), "L ");
    }
}

TEST_F(Services, DosDateAndTime) {
    pc::Regs d = call(0x21, 0x2A00);
    EXPECT_EQ(d.cx, 2024);
    EXPECT_EQ(d.dx, 0x0506);
    EXPECT_EQ(pc::lo(d.ax), 1);  // Monday
    pc::Regs t = call(0x21, 0x2C00);
    EXPECT_EQ(t.cx, 0x0A14);
    EXPECT_EQ(t.dx, 0x1E28);
}

TEST_F(Services, AutoStepAdvancesOnEveryTimeRead) {
    pc::useVirtualClock(pc::DateTime{2024, 1, 1, 0, 0, 0, 0}, 3);
    EXPECT_EQ(call(0x21, 0x2C00).dx, 0x0000);
    EXPECT_EQ(call(0x21, 0x2C00).dx, 0x0003);
    call(0x21, 0x2A00);  // a date read does not step
    EXPECT_EQ(call(0x21, 0x2C00).dx, 0x0006);
    EXPECT_EQ(pc::clockNow().hundredths, 9);
}

TEST_F(Services, TimeReadAfterAnIdlePauseReturnsTheTimeAfterThePause) {
    // The idle hook takes time (the host redraws the screen there): a read
    // that waited returns the instant it ends at, not the one it began at.
    pc::setIdleHook([] { pc::advanceClock(7); });
    EXPECT_EQ(call(0x21, 0x2C00).dx, 0x1E28);
    EXPECT_EQ(call(0x21, 0x2C00).dx, 0x1E2F);  // the same instant: idle, 7 later
    EXPECT_EQ(call(0x21, 0x2C00).dx, 0x1E36);  // that instant read again: idle again
    pc::setIdleHook(nullptr);
}

struct Midnight {
    pc::DateTime start;
    int64_t advance;
    int year, month, day, hour, minute, second, hundredths, weekday;
};

class ClockCarry : public Services, public ::testing::WithParamInterface<Midnight> {};

TEST_P(ClockCarry, CarriesIntoTheNextDay) {
    const Midnight& c = GetParam();
    pc::useVirtualClock(c.start);
    pc::advanceClock(c.advance);
    pc::Regs d = call(0x21, 0x2A00);
    pc::Regs t = call(0x21, 0x2C00);
    EXPECT_EQ(d.cx, c.year);
    EXPECT_EQ(pc::hi(d.dx), c.month);
    EXPECT_EQ(pc::lo(d.dx), c.day);
    EXPECT_EQ(pc::lo(d.ax), c.weekday);
    EXPECT_EQ(pc::hi(t.cx), c.hour);
    EXPECT_EQ(pc::lo(t.cx), c.minute);
    EXPECT_EQ(pc::hi(t.dx), c.second);
    EXPECT_EQ(pc::lo(t.dx), c.hundredths);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClockCarry,
    ::testing::Values(Midnight{{1999, 12, 31, 23, 59, 59, 95}, 10, 2000, 1, 1, 0, 0, 0, 5, 6},
                      Midnight{{2024, 2, 28, 23, 59, 59, 99}, 1, 2024, 2, 29, 0, 0, 0, 0, 4},
                      Midnight{{2023, 2, 28, 23, 0, 0, 0}, 360000, 2023, 3, 1, 0, 0, 0, 0, 3},
                      Midnight{{2024, 4, 30, 12, 0, 0, 0}, 8640000 / 2, 2024, 5, 1, 0, 0, 0, 0, 3},
                      Midnight{{2000, 2, 28, 12, 0, 0, 0}, 8640000, 2000, 2, 29, 12, 0, 0, 0, 2},
                      Midnight{{2024, 1, 1, 0, 0, 0, 0}, 366LL * 8640000, 2025, 1, 1, 0, 0, 0, 0, 3},
                      // Past 2^31 and 2^32 seconds since 1970.
                      Midnight{{2038, 1, 19, 3, 14, 7, 0}, 100, 2038, 1, 19, 3, 14, 8, 0, 2},
                      Midnight{{2040, 2, 28, 23, 59, 59, 99}, 1, 2040, 2, 29, 0, 0, 0, 0, 3},
                      Midnight{{2098, 12, 31, 12, 0, 0, 0}, 365LL * 8640000, 2099, 12, 31, 12, 0, 0, 0, 4},
                      // Past DOS's last day the date stays there; the time of day runs on.
                      Midnight{{2099, 12, 31, 23, 59, 59, 99}, 1, 2099, 12, 31, 0, 0, 0, 0, 4},
                      Midnight{
                          {2099, 12, 31, 0, 0, 0, 0}, 400LL * 8640000 + 360000, 2099, 12, 31, 1, 0, 0, 0, 4}),
    [](const ::testing::TestParamInfo<Midnight>& i) {
        const pc::DateTime& s = i.param.start;
        return "From" + std::to_string(s.year) + "_" + std::to_string(s.month) + "_" + std::to_string(s.day) +
               "Plus" + std::to_string(i.param.advance) + "Hundredths";
    });

TEST_F(Services, RealClockIsTheHostsLocalTime) {
    pc::useRealClock();
    pc::DateTime t = pc::clockNow();
    std::tm lt{};
    lt.tm_year = t.year - 1900;
    lt.tm_mon = t.month - 1;
    lt.tm_mday = t.day;
    lt.tm_hour = t.hour;
    lt.tm_min = t.minute;
    lt.tm_sec = t.second;
    lt.tm_isdst = -1;
    EXPECT_LE(std::llabs(int64_t(std::mktime(&lt)) - int64_t(std::time(nullptr))), 2);
    EXPECT_GE(t.hundredths, 0);
    EXPECT_LE(t.hundredths, 99);
    EXPECT_FALSE(pc::clockIsVirtual());
}

// The real clock's reading of host instants, in a zone of its own: 64-bit
// seconds, so dates after 2038 are right; outside DOS's years the date is the
// range's nearest end and the time of day the instant's.
TEST_F(Services, RealClockReadsHostInstantsPast2038) {
    const char* was = std::getenv("TZ");
    const std::string saved = was ? was : "";
    const struct {
        const char* tz;
        int64_t secs;
        long ns;
        pc::DateTime want;
    } cases[] = {
        {"UTC0", 2147483647, 0, {2038, 1, 19, 3, 14, 7, 0}},
        {"UTC0", 2147483648, 990'000'000, {2038, 1, 19, 3, 14, 8, 99}},
        {"UTC0", 4294967296, 5'000'000, {2099, 12, 31, 6, 28, 16, 0}},  // 2106-02-07
        {"UTC0", 2214176400, 0, {2040, 3, 1, 1, 0, 0, 0}},
        {"UTC0", 4102444799, 0, {2099, 12, 31, 23, 59, 59, 0}},
        {"UTC0", 4102444800 + 3661, 0, {2099, 12, 31, 1, 1, 1, 0}},  // 2100-01-01
        {"UTC0", 315532800, 0, {1980, 1, 1, 0, 0, 0, 0}},
        {"UTC0", 0, 0, {1980, 1, 1, 0, 0, 0, 0}},                        // 1970
        {"UTC0", -86400 * 365 + 45296, 0, {1980, 1, 1, 12, 34, 56, 0}},  // 1969
        {"EST5", 2214176400, 0, {2040, 2, 29, 20, 0, 0, 0}},             // local time, west of Greenwich
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.secs) + " " + c.tz);
        setenv("TZ", c.tz, 1);
        tzset();
        const pc::DateTime t = pc::hostClockAt(c.secs, c.ns);
        EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second, t.hundredths}),
                  std::vector<int>({c.want.year, c.want.month, c.want.day, c.want.hour, c.want.minute,
                                    c.want.second, c.want.hundredths}));
    }
    if (was)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(Services, BusyWaitOnAStoppedVirtualClockFails) {
    EXPECT_THROW(
        {
            for (;;) call(0x21, 0x2C00);
        },
        Fatal);
}

TEST_F(Services, TerminateAndUnknownDosFunctions) {
    try {
        call(0x21, 0x4C05);
        FAIL() << "no exit";
    } catch (const Exit& e) {
        EXPECT_EQ(e.status, 5);
    }
    pc::Regs r = call(0x21, 0xEE00);
    EXPECT_NE(r.flags & pc::kCF, 0);
    EXPECT_EQ(r.ax, 1);
    pc::Regs ok = call(0x21, 0x2A00);
    EXPECT_EQ(ok.flags & pc::kCF, 0);
}

TEST_F(Services, DosConsoleOutputGoesThroughTheTeletype) {
    call(0x21, 0x0200, 0, 0, 'h');
    call(0x21, 0x0200, 0, 0, '\t');
    call(0x21, 0x0200, 0, 0, 'i');
    EXPECT_EQ(pc::peek(0xB800, 0), 'h');
    EXPECT_EQ(pc::peek(0xB800, 16), 'i');
    EXPECT_EQ(pc::peekw(0x40, 0x50), 0x0009);
}

// A text that runs past offset FFFFh goes on at offset 0 of the same
// segment, for the '$' text (09h) and the handle write (40h) alike.
TEST_F(Services, DosTextWrapsWithinItsSegment) {
    const uint16_t ds = 0x2000;
    auto put = [&](uint16_t off, const char* s) {
        for (; *s; ++s, ++off) pc::poke(ds, off, uint8_t(*s));
    };
    put(0xFFFE, "ab");
    put(0x0000, "cd$");
    pc::poke(0x3000, 0x0000, 'X');  // what DS:FFFE + 2 would be without the wrap
    pc::Regs r;
    r.ax = 0x0900;
    r.ds = ds;
    r.dx = 0xFFFE;
    pc::softInt(0x21, r);
    r = pc::Regs{};
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = 4;
    r.ds = ds;
    r.dx = 0xFFFE;
    pc::softInt(0x21, r);
    EXPECT_EQ(r.ax, 4);
    std::string shown;
    for (uint16_t i = 0; i < 8; ++i) shown += char(pc::peek(0xB800, uint16_t(2 * i)));
    EXPECT_EQ(shown, "abcdabcd");
}

// The console's line editor reads into the caller's buffer at DS:DX, each
// byte's offset wrapping within DS: a buffer from DS:FFFDh on has its line
// at DS:FFFFh, DS:0000h, ...
struct LineCase {
    const char* what;
    std::vector<uint16_t> keys;  // scan code and character, as int 16h returns them
    uint8_t room;
    std::string line;  // what byte 1 counts, from byte 2 on (the CR after it)
    std::string echo;  // row 0 of the screen afterwards
};

std::vector<uint16_t> typed(const std::string& text) {
    std::vector<uint16_t> k;
    for (char c : text) k.push_back(uint16_t(0x1000 | uint8_t(c)));
    return k;
}

std::string row0(int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += char(pc::peek(0xB800, uint16_t(2 * i)));
    return t;
}

TEST_F(Services, DosBufferedInputEditsTheLineWithinItsSegment) {
    const uint16_t up = 0x4800, esc = 0x011B;
    std::vector<LineCase> cases = {
        {"plain", typed("abc\r"), 10, "abc", "abc       "},
        {"BS erases, a key without a character stores nothing", typed("ab\bc"), 10, "ac", "ac        "},
        {"a control character echoes as ^ and its letter", typed("x\x01y"), 10, "x\x01y", "x^Ay      "},
        {"erasing it takes back both columns", typed("x\x01\b\r"), 10, "x", "x         "},
        {"beyond the room the bell, nothing stored", typed("abcd\r"), 3, "ab", "ab        "},
    };
    cases[1].keys.insert(cases[1].keys.begin() + 1, up);
    cases[1].keys.push_back(0x1C0D);
    cases[2].keys.push_back(0x1C0D);
    LineCase escape{"ESC drops the line", typed("ab"), 10, "z", "ab\\       "};
    escape.keys.push_back(esc);
    for (uint16_t k : typed("z\r")) escape.keys.push_back(k);
    cases.push_back(escape);
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        pc::boot(pc::Profile::Vga);
        const uint16_t ds = 0x2000;
        for (uint32_t i = 0; i < 0x20; ++i)
            pc::poke(pc::linear(ds, 0) + 0x10000 + i, 0xCC);  // beyond the segment
        for (uint16_t i = 0; i < 0x20; ++i) pc::poke(ds, i, 0xCC);
        pc::poke(ds, 0xFFFD, c.room);
        for (uint16_t k : c.keys) pc::pushKey(k);
        pc::Regs r;
        r.ax = 0x0A00;
        r.ds = ds;
        r.dx = 0xFFFD;
        pc::softInt(0x21, r);
        EXPECT_EQ(pc::peek(ds, 0xFFFE), c.line.size());
        std::string got;
        for (size_t i = 0; i <= c.line.size(); ++i) got += char(pc::peek(ds, uint16_t(0xFFFF + i)));
        EXPECT_EQ(got, c.line + "\r");
        EXPECT_EQ(pc::peek(ds, uint16_t(0xFFFF + c.line.size() + 1)), 0xCC);
        for (uint32_t i = 0; i < 0x20; ++i) EXPECT_EQ(pc::peek(pc::linear(ds, 0) + 0x10000 + i), 0xCC);
        EXPECT_EQ(row0(10), c.echo);
        EXPECT_FALSE(pc::keyAvailable());
    }
    // A buffer with no room reads nothing: the key stays.
    pc::boot(pc::Profile::Vga);
    pc::pushKey(0x1E61);
    pc::poke(0x2000, 0, 0);
    pc::poke(0x2000, 1, 0x55);
    pc::Regs r;
    r.ax = 0x0A00;
    r.ds = 0x2000;
    pc::softInt(0x21, r);
    EXPECT_EQ(pc::peek(0x2000, 1), 0x55);
    EXPECT_TRUE(pc::keyAvailable());
}

// A read of the console (3Fh) takes a line, CR LF at its end; what a read's
// count leaves goes to the next read. The buffer wraps within DS.
TEST_F(Services, DosConsoleReadGivesTheLineOverReadsWithinItsSegment) {
    for (uint16_t k : typed("hi\r")) pc::pushKey(k);
    const uint16_t ds = 0x2000;
    pc::poke(ds, 0x0001, 0xCC);
    pc::poke(0x3000, 0x0001, 0xCC);
    auto read = [&](uint16_t handle, uint16_t cx, uint16_t dx) {
        pc::Regs r;
        r.ax = 0x3F00;
        r.bx = handle;
        r.cx = cx;
        r.ds = ds;
        r.dx = dx;
        pc::softInt(0x21, r);
        return r;
    };
    pc::Regs r = read(0, 3, 0xFFFE);
    EXPECT_EQ(r.flags & pc::kCF, 0);
    EXPECT_EQ(r.ax, 3);
    EXPECT_EQ(pc::peek(ds, 0xFFFE), 'h');
    EXPECT_EQ(pc::peek(ds, 0xFFFF), 'i');
    EXPECT_EQ(pc::peek(ds, 0x0000), '\r');
    EXPECT_EQ(pc::peek(ds, 0x0001), 0xCC);
    EXPECT_EQ(pc::peek(0x3000, 0x0000), 0x00);  // DS:FFFE + 2 without the wrap
    EXPECT_EQ(row0(3), "hi ");
    EXPECT_EQ(pc::peekw(0x40, 0x50), 0x0100);  // CR LF echoed: row 1, column 0
    r = read(0, 10, 0x0010);
    EXPECT_EQ(r.ax, 1);
    EXPECT_EQ(pc::peek(ds, 0x0010), '\n');
    // No key was read for that: the next read waits for a new line.
    for (uint16_t k : typed("ok\r")) pc::pushKey(k);
    EXPECT_EQ(read(0, 0, 0x0020).ax, 0);  // a count of 0 reads nothing
    EXPECT_TRUE(pc::keyAvailable());
    EXPECT_EQ(read(0, 10, 0x0020).ax, 4);
    EXPECT_EQ(pc::peek(ds, 0x0023), '\n');
    r = read(5, 10, 0x0030);
    EXPECT_NE(r.flags & pc::kCF, 0);
    EXPECT_EQ(r.ax, 6);  // invalid handle
}

std::string row(int r, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += char(pc::peek(0xB800, uint16_t(160 * r + 2 * i)));
    return t;
}

// A DOS input call with its buffer at 2000:0000 (room 10 for 0Ah, a count
// of 10 for 3Fh).
pc::Regs dosInput(uint16_t ax) {
    pc::poke(0x2000, 0, 10);
    pc::Regs r;
    r.ax = ax;
    r.cx = 10;
    r.ds = 0x2000;
    r.sp = 0x0100;
    pc::softInt(0x21, r);
    return r;
}

// Ctrl-C at an input that checks for it is not handed out: ^C and a new line
// are echoed and int 23h's own handler ends the program, status 0. 06h and
// 07h hand it out as any character.
TEST_F(Services, CtrlCAtDosInputEndsTheProgram) {
    for (uint16_t ax : {0x0100, 0x0800, 0x0A00, 0x3F00}) {
        SCOPED_TRACE(ax);
        pc::boot(pc::Profile::Vga);
        for (uint16_t k : typed("ab\x03z\r")) pc::pushKey(k);
        if (ax <= 0x0800) dosInput(ax);  // 'a'
        if (ax <= 0x0800) dosInput(ax);  // 'b'
        int status = -1;
        try {
            dosInput(ax);
        } catch (const Exit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(row(0, 5), ax == 0x0800 ? "^C   " : "ab^C ");
        EXPECT_EQ(pc::peekw(0x40, 0x50), 0x0100);  // the new line: row 1, column 0
        EXPECT_EQ(pc::peek(0x2000, 1), 0);         // nothing stored
        EXPECT_TRUE(pc::keyAvailable());           // "z" is left
    }
    for (uint16_t ax : {0x0700, 0x0600}) {
        pc::boot(pc::Profile::Vga);
        pc::pushKey(0x2E03);
        pc::Regs r;
        r.ax = ax;
        r.dx = 0xFF;
        pc::softInt(0x21, r);
        EXPECT_EQ(r.ax & 0xFF, 0x03) << ax;
        EXPECT_EQ(row(0, 2), "  ");
    }
}

// A program's int 23h handler, its vector read at each Ctrl-C: returning
// (IRET, or RETF with CF clear) has DOS start the function again, with the
// registers the handler gave back; RETF with CF set ends the program.
TEST_F(Services, CtrlCHandlerThatReturnsRestartsTheInput) {
    const pc::Addr hook{0x3000, 0x0010};
    struct Case {
        const char* what;
        bool retf, carry;
    };
    for (Case c : {Case{"IRET", false, false}, Case{"RETF, CF clear", true, false},
                   Case{"RETF, CF set", true, true}}) {
        SCOPED_TRACE(c.what);
        pc::boot(pc::Profile::Vga);
        int calls = 0;
        pc::Regs seen;
        pc::installHandler(hook, [&](pc::Regs& r) {
            ++calls;
            seen = r;
            if (c.carry) r.flags |= pc::kCF;
            if (c.retf) r.sp = uint16_t(r.sp - 2);
        });
        pc::setVector(0x23, hook);
        for (uint16_t k : typed("ab\x03xy\r")) pc::pushKey(k);
        int status = -1;
        try {
            dosInput(0x0A00);
        } catch (const Exit& e) {
            status = e.status;
        }
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen.ax, 0x0A00);  // the registers of the call
        EXPECT_EQ(seen.ds, 0x2000);
        EXPECT_EQ(row(0, 5), "ab^C ");
        if (c.carry) {
            EXPECT_EQ(status, 0);
            continue;
        }
        EXPECT_EQ(status, -1);
        EXPECT_EQ(pc::peek(0x2000, 1), 2);  // the line typed after the restart
        EXPECT_EQ(pc::peek(0x2000, 2), 'x');
        EXPECT_EQ(pc::peek(0x2000, 3), 'y');
        EXPECT_EQ(row(1, 3), "xy ");
    }
    // A handler that turns the call into another: 01h restarted as 07h
    // (no echo, no check) reads the next key as it is.
    pc::boot(pc::Profile::Vga);
    pc::installHandler(hook, [](pc::Regs& r) { r.ax = 0x0700; });
    pc::setVector(0x23, hook);
    pc::pushKey(0x2E03);
    pc::pushKey(0x2E03);
    EXPECT_EQ(dosInput(0x0100).ax, 0x0703);
    // A vector left at nothing acts as an IRET: the read goes on.
    pc::setVector(0x23, pc::Addr{0, 0});
    for (uint16_t k : typed("\x03q")) pc::pushKey(k);
    EXPECT_EQ(dosInput(0x0800).ax & 0xFF, 'q');
}

// Ctrl+Break: DOS's int 1Bh handler notes it, and the next function that
// checks for Ctrl-C acts as on a Ctrl-C typed: ^C, a new line, int 23h. An
// input waiting for a key sees it at once (the break's 0000h is no key);
// 06h and 07h read the Ctrl-C as a character.
TEST_F(Services, CtrlBreakIsACtrlCForTheNextDosFunctionThatChecks) {
    for (uint16_t ax : {0x0100, 0x0800, 0x0A00, 0x3F00}) {
        SCOPED_TRACE(ax);
        pc::boot(pc::Profile::Vga);
        for (uint16_t k : typed("ab")) pc::pushKey(k);
        pc::pushKey(pc::kKeyCtrlBreak);
        for (uint16_t k : typed("z\r")) pc::pushKey(k);
        int status = -1;
        try {
            dosInput(ax);
        } catch (const Exit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 0);
        // The break emptied the buffer: "ab" typed before it is gone.
        EXPECT_EQ(row(0, 3), "^C ");
        EXPECT_EQ(pc::peekw(0x40, 0x50), 0x0100);
        EXPECT_EQ(pc::peek(0x40, 0x71), 0x80);
        EXPECT_TRUE(pc::keyAvailable());  // "z" and CR are left
    }
    for (uint16_t ax : {0x0700, 0x0600}) {
        SCOPED_TRACE(ax);
        pc::boot(pc::Profile::Vga);
        pc::pushKey(pc::kKeyCtrlBreak);
        pc::pushKey(0x1E61);
        pc::Regs r = call(0x21, ax, 0, 0, 0xFF);
        EXPECT_EQ(r.ax & 0xFF, 0x03);
        EXPECT_EQ(call(0x21, ax, 0, 0, 0xFF).ax & 0xFF, 'a') << "the 0000h is read past";
        EXPECT_EQ(row(0, 2), "  ");
    }
    // Taken while the program did something else: the next output call
    // breaks, and with an int 23h that returns it is done after the ^C.
    const pc::Addr hook{0x3000, 0x0010};
    for (uint16_t ax : {0x0200, 0x0900, 0x4000}) {
        SCOPED_TRACE(ax);
        pc::boot(pc::Profile::Vga);
        int calls = 0;
        pc::installHandler(hook, [&](pc::Regs&) { ++calls; });
        pc::setVector(0x23, hook);
        pc::poke(0x2000, 0, 'x');
        pc::poke(0x2000, 1, '$');
        pc::pushKey(pc::kKeyCtrlBreak);
        EXPECT_EQ(call(0x16, 0x0100).ax, 0x0000) << "the BIOS's buffer holds 0000h";
        EXPECT_EQ(call(0x21, 0x3000).ax & 0xFF, 3) << "a function that does not check leaves it";
        pc::Regs r;
        r.ax = ax;
        r.bx = 1;
        r.cx = 1;
        r.dx = ax == 0x0200 ? 'x' : 0;
        r.ds = 0x2000;
        pc::softInt(0x21, r);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(row(0, 3), "^C ");
        EXPECT_EQ(row(1, 2), "x ");
        r.ax = ax;
        pc::softInt(0x21, r);
        EXPECT_EQ(calls, 1) << "one break, one Ctrl-C";
        EXPECT_EQ(row(1, 3), "xx ");
    }
    // A program that takes int 1Bh for itself: DOS sees no break, and its
    // console reads past the 0000h.
    pc::boot(pc::Profile::Vga);
    int breaks = 0;
    pc::installHandler(hook, [&](pc::Regs&) { ++breaks; });
    pc::setVector(0x1B, hook);
    pc::pushKey(pc::kKeyCtrlBreak);
    for (uint16_t k : typed("q\r")) pc::pushKey(k);
    dosInput(0x0A00);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(pc::peek(0x2000, 1), 1);
    EXPECT_EQ(pc::peek(0x2000, 2), 'q');
    EXPECT_EQ(row(0, 3), "q  ");
}

// DOS's console goes through the vectors: output through int 29h (the fast
// console output, whose own handler is the teletype), keys through int 16h.
// A hook there sees the traffic and can answer it.
TEST_F(Services, DosConsoleGoesThroughInt29hAndInt16h) {
    std::string out;
    const pc::Addr hook29{0x3000, 0x0010}, hook16{0x3000, 0x0020};
    pc::installHandler(hook29, [&](pc::Regs& r) { out += char(r.ax & 0xFF); });
    pc::installHandler(hook16, [](pc::Regs& r) {
        if ((r.ax >> 8) == 0x01)
            r.flags &= uint16_t(~pc::kZF);  // a key is there
        else
            r.ax = 0x1E61;  // 'a'
    });
    const pc::Addr bios29 = pc::getVector(0x29);
    pc::setVector(0x29, hook29);
    pc::setVector(0x16, hook16);
    const std::string text = "hi$";
    for (size_t i = 0; i < text.size(); ++i) pc::poke(0x2000, uint16_t(i), uint8_t(text[i]));
    pc::Regs r;
    r.ax = 0x0900;
    r.ds = 0x2000;
    pc::softInt(0x21, r);
    // A tab: blanks from the cursor's column (still 0: the hook wrote nothing) to the next stop.
    call(0x21, 0x0200, 0, 0, '\t');
    EXPECT_EQ(out, "hi" + std::string(8, ' '));
    EXPECT_EQ(pc::peek(0xB800, 0), ' ');
    EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, 'a');
    EXPECT_EQ(call(0x21, 0x0600, 0, 0, 0xFF).ax & 0xFF, 'a');
    // The BIOS's own int 29h writes through the teletype.
    pc::setVector(0x29, bios29);
    call(0x21, 0x0200, 0, 0, 'x');
    EXPECT_EQ(pc::peek(0xB800, 0), 'x');
}

// DOS's console text (09h and 40h) leaves the same screen, cursor and CRT
// controller whether int 29h and int 10h lead to the BIOS or to hooks that
// chain to it; a hook on either sees every character.
TEST_F(Services, DosConsoleTextIsTheSameThroughHooksThatChain) {
    const std::string unit = "ab\tcd\bef\rgh\n";
    std::string text;
    for (size_t i = 0; i < 1500; ++i) {
        const char c = unit[i % unit.size()];
        text += c == 'a' ? char('A' + i % 26) : c;
    }
    const pc::Addr hookAt{0x3000, 0x0010};
    for (const uint16_t fn : {uint16_t(0x0900), uint16_t(0x4000)}) {
        SCOPED_TRACE(fn);
        std::vector<uint8_t> after[3];
        for (int hooked = 0; hooked < 3; ++hooked) {
            pc::boot(pc::Profile::Vga);
            for (size_t i = 0; i < text.size(); ++i) pc::poke(0x2000, uint16_t(i), uint8_t(text[i]));
            pc::poke(0x2000, uint16_t(text.size()), '$');
            int calls = 0;
            if (hooked) {
                const uint8_t vec = hooked == 1 ? 0x29 : 0x10;
                const pc::Addr old = pc::getVector(vec);
                pc::installHandler(hookAt, [old, &calls](pc::Regs& r) {
                    ++calls;
                    pc::callFar(old, r);
                });
                pc::setVector(vec, hookAt);
            }
            pc::Regs r;
            r.ax = fn;
            r.bx = 1;
            r.cx = uint16_t(text.size());
            r.ds = 0x2000;
            pc::softInt(0x21, r);
            if (hooked) {
                EXPECT_GE(calls, int(text.size()));
            }
            pc::removeHandler(hookAt);
            after[hooked].assign(pc::memory() + 0x400, pc::memory() + 0x500);
            after[hooked].insert(after[hooked].end(), pc::memory() + 0xB8000, pc::memory() + 0xC0000);
            for (uint8_t reg : {0x0E, 0x0F}) after[hooked].push_back(pc::crtcRegister(false, reg));
        }
        EXPECT_TRUE(after[0] == after[1]);
        EXPECT_TRUE(after[0] == after[2]);
    }
}

// On the PCjr whose processor page is the RAM of the vector table, the
// console's cells are that memory: a character written over int 29h's vector
// sends the next ones where the vector now leads (no handler: nowhere).
TEST_F(Services, DosTextOverTheVectorsOfAPcJrGoesWhereTheyLead) {
    pc::boot(pc::Profile::PcJr);
    call(0x10, 0x0581, 0x0000);        // processor page 0
    call(0x10, 0x0200, 0, 0, 0x0102);  // row 1, column 2: the cell at 00A4h, vector 29h's offset
    const std::string text = "XYZ";
    for (size_t i = 0; i < text.size(); ++i) pc::poke(0x1000, uint16_t(i), uint8_t(text[i]));  // in its 128K
    pc::Regs r;
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = uint16_t(text.size());
    r.ds = 0x1000;
    pc::softInt(0x21, r);
    EXPECT_EQ(pc::peek(0x00A4), 'X');
    EXPECT_EQ(pc::peekw(0x00A6), 0xF000);  // vector 29h's segment: no Y there
    EXPECT_EQ(pc::peek(0xB800, 0x00A4), 'X');
}

}  // namespace pc_services_test
