// Integer <-> text conversions, field edits and the 16-bit parser.
#include "toolkit/num.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace str_num_test {

// Checks the number conversions, in-place text edits and 16-bit parser by running tables of inputs
// through them and comparing text, return value and status. The conversion and edit tests work in
// a buffer prefilled with guard bytes, so a write past the result shows up as a changed byte. The
// parser reports through its return value, the caller's pointer and a status that later calls read
// back. That status outlives the call, so it must be read before the next parse, and the fixture
// resets it before each test.
constexpr unsigned char kGuard = 0xCC;

struct Buf {
    // The longest result in the tables is INT32_MIN in radix 2, a sign, 32 digits and the
    // terminator: 34 bytes, which leaves guard bytes behind it.
    char b[64];
    Buf() { std::memset(b, kGuard, sizeof b); }
    // Bytes after the text's terminator must still hold the guard.
    bool untouchedAfterText() const {
        // Needs a terminated text: in a buffer still full of guard bytes, strlen would run off the
        // end. The +1 steps over the terminator itself.
        for (size_t i = std::strlen(b) + 1; i < sizeof b; ++i)
            if (static_cast<unsigned char>(b[i]) != kGuard) return false;
        return true;
    }
};

class NumTest : public ::testing::Test {
protected:
    void SetUp() override { StrNumResetState(); }
};

// ------------------------------------------------------------ to text

enum class Conv { ULong, UInt, Int, Long };

struct ToTextCase {
    Conv conv;
    // Wide enough for both 0xFFFFFFFF and INT32_MIN, so one table serves signed and unsigned
    // conversions. The call narrows it to the type under test.
    int64_t value;
    // Radixes outside 2 to 36 are expected to fall back to decimal, so 255 in radix 1, 40, 0 or
    // -16 gives "255".
    int16_t radix;
    const char* expected;
};

TEST_F(NumTest, ConversionsToTextInEveryRadixWithFallbackAndExtremes) {
    const ToTextCase cases[] = {
        {Conv::UInt, 65535, 16, "FFFF"},
        {Conv::UInt, 0, 2, "0"},
        {Conv::UInt, 255, 1, "255"},
        {Conv::UInt, 255, 40, "255"},
        {Conv::UInt, 255, 0, "255"},
        {Conv::UInt, 255, -16, "255"},
        {Conv::UInt, 255, 2, "11111111"},
        {Conv::UInt, 511, 8, "777"},
        {Conv::ULong, 35, 36, "Z"},
        {Conv::ULong, 36, 36, "10"},
        {Conv::ULong, 0xFFFFFFFF, 2, "11111111111111111111111111111111"},
        {Conv::ULong, 0xFFFFFFFF, 10, "4294967295"},
        {Conv::ULong, 0xFFFFFFFF, 36, "1Z141Z3"},
        {Conv::ULong, 0xDEADBEEF, 16, "DEADBEEF"},
        {Conv::ULong, 12345, 7, "50664"},
        {Conv::ULong, 0, 36, "0"},
        {Conv::Int, -32768, 10, "-32768"},
        {Conv::Int, 32767, 10, "32767"},
        {Conv::Int, -1, 16, "-1"},
        {Conv::Int, -32768, 2, "-1000000000000000"},
        {Conv::Int, 0, 10, "0"},
        {Conv::Int, -255, 99, "-255"},
        {Conv::Long, -1, 16, "-1"},
        {Conv::Long, INT32_MIN, 10, "-2147483648"},
        {Conv::Long, INT32_MIN, 2, "-10000000000000000000000000000000"},
        {Conv::Long, INT32_MAX, 16, "7FFFFFFF"},
        {Conv::Long, 100000, 10, "100000"},
    };
    for (const auto& c : cases) {
        Buf buf;
        char* r = nullptr;
        switch (c.conv) {
            case Conv::ULong: r = StrFromULong(buf.b, uint32_t(c.value), c.radix); break;
            case Conv::UInt: r = StrFromUInt(buf.b, uint16_t(c.value), c.radix); break;
            case Conv::Int: r = StrFromInt(buf.b, int16_t(c.value), c.radix); break;
            case Conv::Long: r = StrFromLong(buf.b, int32_t(c.value), c.radix); break;
        }
        SCOPED_TRACE(std::to_string(c.value) + " radix " + std::to_string(c.radix));
        // The conversions return the start of the buffer they were given, so a call can be used
        // directly as a text argument.
        EXPECT_EQ(r, buf.b);
        EXPECT_STREQ(buf.b, c.expected);
        EXPECT_TRUE(buf.untouchedAfterText());
    }
}

// ------------------------------------------------------------ edits

struct JustifyCase {
    const char* text;
    // A width no greater than the text's length, zero and negative included, leaves the text
    // whole.
    int16_t width;
    // Codes other than the three named ones leave the text unpadded. When centring, an odd spare
    // goes to the right: "ab" in width 5 has 3 to spare, 1 before and 2 after.
    int16_t code;
    const char* expected;
};

TEST_F(NumTest, JustifyPadsLeftRightCentredAndNeverCuts) {
    const JustifyCase cases[] = {
        {"ab", 5, StrJustLeft, "ab..."},
        {"ab", 5, StrJustRight, "...ab"},
        {"ab", 5, StrJustCentre, ".ab.."},
        {"ab", 6, StrJustCentre, "..ab.."},
        {"", 3, StrJustCentre, "..."},
        {"", 3, StrJustRight, "..."},
        {"abcdef", 3, StrJustRight, "abcdef"},
        {"abc", 3, StrJustLeft, "abc"},
        {"abc", 0, StrJustLeft, "abc"},
        {"abc", -4, StrJustCentre, "abc"},
        {"ab", 5, 3, "ab"},
        {"ab", 5, -1, "ab"},
    };
    for (const auto& c : cases) {
        Buf buf;
        std::strcpy(buf.b, c.text);
        SCOPED_TRACE(std::string("'") + c.text + "' width " + std::to_string(c.width) + " code " +
                     std::to_string(c.code));
        EXPECT_EQ(StrJustify(buf.b, c.width, c.code, '.'), buf.b);
        EXPECT_STREQ(buf.b, c.expected);
        EXPECT_TRUE(buf.untouchedAfterText());
    }
}

TEST_F(NumTest, InsertCharMovesTextUpAndInsertCharNKeepsWithinSize) {
    Buf a;
    std::strcpy(a.b, "abc");
    // This form takes no size, so the caller must have one spare byte for the text to move into.
    StrInsertChar(a.b, '+');
    EXPECT_STREQ(a.b, "+abc");
    EXPECT_TRUE(a.untouchedAfterText());

    struct {
        const char* text;
        // Counts the terminator: size 4 holds three characters, so "+abc" is cut to "+ab". Below 2
        // there is no room for the new character and the text stays as it was.
        int16_t size;
        const char* expected;
    } cases[] = {
        {"abc", 4, "+ab"}, {"abc", 5, "+abc"}, {"abc", 9, "+abc"}, {"abc", 2, "+"},
        {"abc", 1, "abc"}, {"abc", 0, "abc"},  {"abc", -3, "abc"}, {"", 2, "+"},
    };
    for (const auto& c : cases) {
        Buf buf;
        std::strcpy(buf.b, c.text);
        SCOPED_TRACE("size " + std::to_string(c.size));
        EXPECT_EQ(StrInsertCharN(buf.b, '+', c.size), buf.b);
        EXPECT_STREQ(buf.b, c.expected);
        // Smaller sizes are left out because the untouched "abc" is itself longer than they allow.
        if (c.size >= 2) {
            EXPECT_LE(std::strlen(buf.b) + 1, size_t(c.size));
        }
    }
}

TEST_F(NumTest, PrependAndPrependNCutAsTheirRoomAllows) {
    Buf a;
    std::strcpy(a.b, "abc");
    StrPrepend(a.b, "xy");
    EXPECT_STREQ(a.b, "xyabc");
    StrPrepend(a.b, "");
    EXPECT_STREQ(a.b, "xyabc");
    EXPECT_TRUE(a.untouchedAfterText());

    struct {
        const char* src;
        const char* dst;
        // The whole room, terminator included: "xyz" before "abcdef" in 5 gives "xyza". An empty
        // source changes nothing, even where the text already exceeds the size.
        int16_t size;
        const char* expected;
    } cases[] = {
        {"xy", "abc", 4, "xya"},      {"xy", "abc", 6, "xyabc"}, {"xy", "abc", 10, "xyabc"},
        {"xy", "abc", 3, "xy"},       {"xyz", "abc", 3, "xy"},   {"xy", "abc", 1, "abc"},
        {"xy", "abc", 0, "abc"},      {"", "abc", 2, "abc"},     {"xy", "", 5, "xy"},
        {"xyz", "abcdef", 5, "xyza"},
    };
    for (const auto& c : cases) {
        Buf buf;
        std::strcpy(buf.b, c.dst);
        // A full copy is needed because a cut can leave bytes of the old text behind the new
        // terminator, where the guard check would fail although nothing was written there.
        const Buf before = buf;
        SCOPED_TRACE(std::string(c.src) + " before " + c.dst + " size " + std::to_string(c.size));
        EXPECT_EQ(StrPrependN(buf.b, c.src, c.size), buf.b);
        EXPECT_STREQ(buf.b, c.expected);
        // Nothing at or beyond size changes.
        for (int i = c.size < 0 ? 0 : c.size; i < int(sizeof buf.b); ++i)
            EXPECT_EQ(buf.b[i], before.b[i]) << "byte " << i;
    }
}

// ------------------------------------------------------------ parsing

struct ParseCase {
    const char* text;
    int16_t radix;
    // When 0, a sign is not accepted at all: "+7" and "-5" both stop at offset 0 with no digits.
    int16_t isSigned;
    int32_t value;  // the 16-bit result, as int16_t for signed, uint16_t otherwise
    // Leaves out sign and prefix but counts leading zeros and digits that overflow: "0x1F" has 2,
    // "01F" has 3 and "FFFFF" has 5.
    int16_t digits;
    // 2 means only blanks were left, not that a number was read: "", "-" and "0x" give 2 with no
    // digits, so a caller must check both.
    int16_t complete;  // 2 or 0
    int16_t stopAt;    // where the caller's pointer is left
    // Lies past the blanks that follow the number, while stopAt lies right behind the last digit:
    // "12 \t x" gives 5 and 2.
    int16_t endAt;     // StrParseEnd
};

TEST_F(NumTest, ParseIntStatusWrapPrefixAndSign) {
    const ParseCase cases[] = {
        {"  -12  ", 10, 1, -12, 2, 2, 5, 7},
        {"12ab", 10, 1, 12, 2, 0, 2, 2},
        {"12 \t x", 10, 1, 12, 2, 0, 2, 5},
        {"+7", 10, 1, 7, 1, 2, 2, 2},
        {"+7", 10, 0, 0, 0, 0, 0, 0},
        {"-5", 10, 0, 0, 0, 0, 0, 0},
        {"70000", 10, 0, 4464, 5, 2, 5, 5},
        {"65535", 10, 1, -1, 5, 2, 5, 5},
        {"-32768", 10, 1, -32768, 5, 2, 6, 6},
        {"-", 10, 1, 0, 0, 2, 1, 1},
        {"", 10, 1, 0, 0, 2, 0, 0},
        {"   ", 10, 1, 0, 0, 2, 3, 3},
        {" \tx", 10, 1, 0, 0, 0, 2, 2},
        {"0x1F", 16, 0, 31, 2, 2, 4, 4},
        {"0X1f", 16, 1, 31, 2, 2, 4, 4},
        {"0", 16, 0, 0, 1, 2, 1, 1},
        {"01F", 16, 0, 31, 3, 2, 3, 3},
        {"0x", 16, 0, 0, 0, 2, 2, 2},
        {"0xg", 16, 0, 0, 0, 0, 2, 2},
        {"1g", 16, 0, 1, 1, 0, 1, 1},
        {"-1F", 16, 1, -31, 2, 2, 3, 3},
        {"0-1", 16, 1, 0, 1, 0, 1, 1},
        {"FFFFF", 16, 0, 0xFFFF, 5, 2, 5, 5},
        {"78", 8, 0, 7, 1, 0, 1, 1},
        {"1012", 2, 0, 5, 3, 0, 3, 3},
        {"9a", 36, 0, 9, 1, 0, 1, 1},
        {"12", 1, 0, 0, 0, 0, 0, 0},
        {"12", -10, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const char* p = c.text;
        SCOPED_TRACE(std::string("'") + c.text + "' radix " + std::to_string(c.radix));
        const int16_t r = StrParseInt(&p, c.radix, c.isSigned);
        // The parser returns int16_t for both kinds, so an unsigned result must pass through
        // uint16_t first. Otherwise 0xFFFF would compare as -1.
        EXPECT_EQ(c.isSigned ? int32_t(r) : int32_t(uint16_t(r)), c.value);
        EXPECT_EQ(StrParseDigits(), c.digits);
        EXPECT_EQ(StrParseComplete(), c.complete);
        EXPECT_EQ(p - c.text, c.stopAt);
        EXPECT_EQ(StrParseEnd() - c.text, c.endAt);
    }
}

TEST_F(NumTest, WrappersLeaveTheCallersPointerAndReportTheEnd) {
    const char* text = "0x1F rest";
    const char* keep = text;
    EXPECT_EQ(StrHexToInt(text), 31);
    EXPECT_EQ(text, keep);
    EXPECT_EQ(StrParseDigits(), 2);
    // The digits end at offset 4 and the blank is skipped, so the end is at the 'r', which also
    // makes the parse incomplete.
    EXPECT_EQ(StrParseEnd(), text + 5);
    EXPECT_EQ(StrParseComplete(), 0);

    EXPECT_EQ(StrOctToInt("78"), 7);
    EXPECT_EQ(StrDecToInt("  -12  "), -12);
    EXPECT_EQ(StrParseComplete(), 2);
    // The value wraps modulo 65536 without any sign of it in the result: 70000 - 65536 = 4464.
    EXPECT_EQ(StrDecToUInt("70000"), 4464);
    EXPECT_EQ(StrDecToUInt("65535"), 65535);
    EXPECT_EQ(StrDecToUInt("-5"), 0);
    // Only the digit count tells the 0 of a refused text from the 0 of a real "0", which has one
    // digit.
    EXPECT_EQ(StrParseDigits(), 0);
    EXPECT_EQ(StrHexToInt("0"), 0);
    EXPECT_EQ(StrParseDigits(), 1);
}

TEST_F(NumTest, EveryParseClearsTheStatusFirstAndResetRestoresStart) {
    StrDecToInt("123");
    EXPECT_EQ(StrParseDigits(), 3);
    EXPECT_EQ(StrParseComplete(), 2);
    // A text without digits must not leave the 3 and 2 of the previous parse standing.
    StrDecToInt("x");
    EXPECT_EQ(StrParseDigits(), 0);
    EXPECT_EQ(StrParseComplete(), 0);
    StrNumResetState();
    EXPECT_EQ(StrParseDigits(), 0);
    EXPECT_EQ(StrParseComplete(), 0);
    // After a parse this points into the caller's text, so the reset has to drop it.
    EXPECT_EQ(StrParseEnd(), nullptr);
}

}  // namespace str_num_test
