// The C++ fronts of the formatter: packing that follows a literal format,
// run-time formats packed by type, and buffer sizes that cannot narrow.
#include "toolkit/strfmt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "toolkit/toolkit.h"

namespace str_strfront_test {

constexpr unsigned char kGuard = 0xCC;

class StrFrontTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::boot(pc::Profile::Vga);
        ToolkitResetState();
    }
};

enum class Colour : int { Red = 4 };

TEST_F(StrFrontTest, LiteralFormatDecidesTheWidthOfEachInteger) {
    char out[64];
    // The call that once printed "493216|0".
    EXPECT_STREQ(StrFmt(out, "%ld|%d", int32_t(100000), 7), "100000|7");
    EXPECT_STREQ(StrFmt(out, 64, "%ld|%d", int32_t(100000), 7), "100000|7");
    EXPECT_STREQ(StrFmt(out, "%ld %ld %ld", 70000, 70000L, int16_t(-5)), "70000 70000 -5");
    EXPECT_STREQ(StrFmt(out, "%lu %lx", uint16_t(65535), uint8_t(0xAB)), "65535 AB");
    // A 16-bit directive takes the low 16 bits, whatever the type.
    EXPECT_STREQ(StrFmt(out, "%d %u %x", 70000L, int64_t(-1), uint32_t(0x12345678)), "4464 65535 5678");
    EXPECT_STREQ(StrFmt(out, "%d|%ld", StrLong(-2), StrULong(3000000000u)), "-2|-1294967296");
    EXPECT_STREQ(StrFmt(out, "%c%c|%d", 'o', 'k', Colour::Red), "ok|4");
    // Texts, doubles and directives that read nothing stay in step.
    EXPECT_STREQ(StrFmt(out, "%s %5.1s|%%%q%P#%04ld %s", "ab", "cd", 12L, nullptr),
                 "ab     c|%%q##12 (null)");
}

TEST_F(StrFrontTest, RunTimeFormatPacksByType) {
    char out[64];
    const char* fmt = "%ld|%d";
    EXPECT_STREQ(StrFmt(out, 64, fmt, 70000L, 7), "70000|7");
    // By type an int is 16 bits: %ld reads it with the next argument's bits.
    EXPECT_STREQ(StrFmt(out, 64, fmt, 100000, 7), "493216|0");
    EXPECT_STREQ(StrFmt(out, StrRuntimeFmt("%ld|%d"), StrLong(100000), 7), "100000|7");
    char held[] = "%s=%d";
    EXPECT_STREQ(StrPrint(out, static_cast<char*>(held), "n", 3), "n=3");
}

// Sizes of any integer type reach the formatter unnarrowed: above 32767 they
// count as 32767, below 1 nothing is written.
TEST_F(StrFrontTest, SizeAboveTheLimitCountsAsTheLimit) {
    std::vector<char> big(40000, char(kGuard));
    const std::string text(33000, 'x');
    StrFmt(big.data(), 40000, "%s%s", text.c_str(), "tail");
    EXPECT_EQ(std::strlen(big.data()), 32766u);
    EXPECT_EQ(static_cast<unsigned char>(big[32767]), kGuard);
    std::fill(big.begin(), big.end(), char(kGuard));
    StrFmt(big.data(), uint16_t(65535), "%s", text.c_str());
    EXPECT_EQ(std::strlen(big.data()), 32766u);
    std::fill(big.begin(), big.end(), char(kGuard));
    StrFmt(big.data(), size_t(1) << 40, "%d", 5);
    EXPECT_STREQ(big.data(), "5");

    for (long size : {0L, -1L, -70000L}) {
        char out[8];
        std::memset(out, kGuard, sizeof out);
        StrFmt(out, size, "%d", 5);
        for (unsigned char c : out) EXPECT_EQ(c, kGuard) << "size " << size;
    }
}

TEST_F(StrFrontTest, ArrayGivesItsOwnSize) {
    char out[8 + 4];
    std::memset(out, kGuard, sizeof out);
    char(&field)[8] = *reinterpret_cast<char(*)[8]>(out);
    EXPECT_STREQ(StrFmt(field, "%s", "longer than eight"), "longer ");
    for (int i = 8; i < 12; ++i) EXPECT_EQ(static_cast<unsigned char>(out[i]), kGuard);
}

}  // namespace str_strfront_test
