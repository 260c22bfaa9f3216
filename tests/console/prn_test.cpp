// Printer print, checked on the bytes the model's printer 0 received.
#include "toolkit/prn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"

namespace {

class Printer : public ::testing::Test {
protected:
    void SetUp() override {
        pc::boot(pc::Profile::Vga);
        pc::useVirtualClock(pc::DateTime{});
        pc::usePrinterBuffer(0);
        PrnResetState();
    }
    static std::vector<uint8_t> sent(int printer = 0) { return pc::printerBuffer(printer); }
    static std::vector<uint8_t> v(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
};

TEST_F(Printer, BreakpointNoticeEndsInCarriageReturnLineFeed) {
    PrnPrintf("doing breakpoint\n");
    EXPECT_EQ(sent(), v("doing breakpoint\r\n"));
}

TEST_F(Printer, FormattedTextByteByByte) {
    struct Case {
        const char* what;
        void (*print)();
        std::string want;
    } cases[] = {
        {"empty format", [] { PrnPrintf("%s", ""); }, ""},
        {"newline between", [] { PrnPrintf("a\nb"); }, "a\r\nb"},
        {"CR before newline", [] { PrnPrintf("\r\n"); }, "\r\r\n"},
        {"tab and backspace", [] { PrnPrintf("\tx\b"); }, "\tx\b"},
        {"conversions", [] { PrnPrintf("count = %d %s %c%%", 42, "ok", 'z'); }, "count = 42 ok z%"},
        {"high bytes", [] { PrnPrintf("\xB0\xDB"); }, "\xB0\xDB"},
    };
    for (const Case& c : cases) {
        pc::printerBuffer(0).clear();
        c.print();
        EXPECT_EQ(sent(), v(c.want)) << c.what;
    }
}

TEST_F(Printer, LongTextIsCutAt149Characters) {
    const std::string longText(200, 'x');
    PrnPrintf("%s", longText.c_str());
    EXPECT_EQ(sent(), v(std::string(149, 'x')));

    // A newline that still fits is sent as CR LF; what follows it is cut.
    pc::printerBuffer(0).clear();
    PrnPrintf("%s\nyyyy", std::string(148, 'x').c_str());
    EXPECT_EQ(sent(), v(std::string(148, 'x') + "\r\n"));
}

TEST_F(Printer, PutCharRefusesPrintersOutside0To2) {
    pc::setLogging(true);
    pc::clearLogs();
    EXPECT_EQ(PrnPutChar(3, 65), -1);
    EXPECT_EQ(PrnPutChar(-1, 65), -1);
    pc::setLogging(false);
    EXPECT_TRUE(pc::callLog().empty());
    EXPECT_TRUE(sent().empty());
}

TEST_F(Printer, PutCharReturnsTheStatusOfThatPrinter) {
    EXPECT_EQ(PrnPutChar(0, 0x141), 0x90);  // selected, not busy; low byte sent
    EXPECT_EQ(sent(), v("A"));

    // Printer 1 has nothing attached: the service reports a time-out.
    EXPECT_EQ(PrnPutChar(1, 'B') & 0x01, 0x01);

    pc::setPrinter(2, [](uint8_t) { return uint8_t(0x29); });  // out of paper, time-out
    EXPECT_EQ(PrnPutChar(2, 'C'), 0x29);
    EXPECT_EQ(sent(), v("A"));
}

TEST_F(Printer, StringBackspaceAndTabHelpers) {
    PrnPutString("l1\nl2\n");
    PrnBackspace();
    PrnTab();
    PrnPutString("");
    EXPECT_EQ(sent(), v("l1\r\nl2\r\n\b\t"));
}

TEST_F(Printer, PrintGoesOnWhateverTheStatus) {
    std::vector<uint8_t> got;
    pc::setPrinter(0, [&got](uint8_t b) {
        got.push_back(b);
        return uint8_t(0x01);  // time-out on every byte
    });
    PrnPrintf("ab\n");
    EXPECT_EQ(got, v("ab\r\n"));
}

}  // namespace
