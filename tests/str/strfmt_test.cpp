// The StrFmt engine: directive language, argument walk, bounds, hooks.
#include "toolkit/strfmt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "pc/pc.h"
#include "toolkit/num.h"
#include "toolkit/prim.h"
#include "toolkit/toolkit.h"

namespace {

constexpr unsigned char kGuard = 0xCC;

// An argument of a table row, packed as the C++ front packs it.
using Arg = std::variant<int, long, const char*, double, StrFarArg>;

struct FmtCase {
    const char* format;
    std::vector<Arg> args;
    std::string expected;
    int16_t size = 100;
};

class StrFmtTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::boot(pc::Profile::Vga);
        ToolkitResetState();
    }
    void TearDown() override { ToolkitResetState(); }

    // Formats into a guarded buffer and checks that nothing at or beyond
    // `size` was touched and that the text fits.
    std::string fmt(int16_t size, const char* format, const uint8_t* args) {
        std::memset(buf, kGuard, sizeof buf);
        EXPECT_EQ(StrVFmt(buf, size, format, args), buf);
        const int from = size < 0 ? 0 : size;
        for (int i = from; i < int(sizeof buf); ++i) {
            if (static_cast<unsigned char>(buf[i]) != kGuard) {
                ADD_FAILURE() << "byte " << i << " written beyond size " << size;
                break;
            }
        }
        if (size < 1) return "<untouched>";
        EXPECT_LT(std::strlen(buf), size_t(size));
        return buf;
    }

    // Runs rows of format, arguments, size and expected text.
    void table(const std::vector<FmtCase>& cases) {
        for (const auto& c : cases) {
            StrArgPack pack;
            for (const Arg& a : c.args) std::visit([&](const auto& v) { pack.put(v); }, a);
            SCOPED_TRACE(std::string("format '") + c.format + "' size " + std::to_string(c.size));
            EXPECT_EQ(fmt(c.size, c.format, pack.bytes()), c.expected);
        }
    }

    char buf[512];
};

TEST_F(StrFmtTest, JustificationZeroFlagAndWidthAsMaximum) {
    table({
        {"%d", {42}, "42"},
        {"%5d", {42}, "   42"},
        {"%-5d", {42}, "42   "},
        {"%|6d", {42}, "  42  "},
        {"%|7d", {42}, "  42   "},
        {"%05d", {42}, "00042"},
        {"%05d", {-42}, "00-42"},
        {"%-05d", {42}, "42000"},
        {"%|05d", {42}, "04200"},
        {"%3d", {12345}, "123"},
        {"%3d", {-1234}, "-12"},
        {"%-3s|", {"abcdef"}, "abc|"},
        {"[%2c]", {'x'}, "[ x]"},
        {"%99999d", {7}, std::string(98, ' ') + "7"},  // width above the room: the room
    });
}

TEST_F(StrFmtTest, SignFlagAndConversionLetters) {
    table({
        {"%+d", {5}, "+5"},
        {"% d", {5}, " 5"},
        {"%+d", {-5}, "-5"},
        {"%+x", {255}, "+FF"},
        {"%+3d", {123}, "+12"},
        {"%+05d", {42}, "00+42"},
        {"%+c", {'A'}, "A"},  // not numeric: no sign
        {"%+s", {"ab"}, "ab"},
        {"%x %X", {255, 255}, "FF FF"},
        {"%o", {8}, "10"},
        {"%u", {-1}, "65535"},
        {"%d", {-32768}, "-32768"},
        {"%d", {70000}, "4464"},  // an int is packed as 16 bits
        {"%ld", {100000L}, "100000"},
        {"%lx", {-1L}, "FFFFFFFF"},
        {"%LD", {long(INT32_MIN)}, "-2147483648"},
        {"%lu %lo", {4000000000L, 8L}, "4000000000 10"},
        {"%+ld", {1L}, "+1"},
        {"%c%c", {'A', 'B'}, "AB"},
        {"%c|", {0}, "|"},
        {"%D%U", {1, 2}, "12"},
    });
}

TEST_F(StrFmtTest, StringsPrecisionAndNull) {
    table({
        {"%s", {"abcdef"}, "abcdef"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%5.2s", {"abcdef"}, "   ab"},
        {"%-5.2s|", {"abcdef"}, "ab   |"},
        {"%3s", {"abcdef"}, "abc"},
        {"%.s|", {"abcdef"}, "|"},
        {"%. \t3s", {"abcdef"}, "abc"},
        {"%.-2s", {"abcdef"}, "abcdef"},
        {"%.+2s", {"abcdef"}, "ab"},
        {"%s", {""}, ""},
        {"%s", {(const char*)nullptr}, "(null)"},
        {"%.3s", {(const char*)nullptr}, "(nu"},
        {"%s-%s", {"a", "b"}, "a-b"},
    });
}

TEST_F(StrFmtTest, PercentUnknownLettersFlagsOutOfOrderAndFloatFallback) {
    table({
        {"%%", {}, "%"},
        {"%5%", {}, "    %"},
        {"%-3%|", {}, "%  |"},
        {"%k", {}, "%k"},
        {"%K", {}, "%K"},
        {"%lk", {}, "%k"},
        {"%ll", {}, "%l"},
        {"%1k", {}, "%"},  // width 1 is also the maximum
        {"%+-5d %d", {42}, "%-5d 42"},
        {"%f %d", {1.5, 7}, "See StrFmtFlts() 7"},
        {"%lf %d", {1.5, 7}, "See StrFmtFlts() 7"},
        {"%+f", {1.5}, "+See StrFmtFlts()"},
        {"%8f", {1.5}, "See StrF"},
        {"%E%G", {1.0, 2.0}, "See StrFmtFlts()See StrFmtFlts()"},
    });
}

TEST_F(StrFmtTest, SizeBoundsAndFormatsEndingInsideADirective) {
    table({
        {"abc", {}, "", 1},
        {"abcdef", {}, "abc", 4},
        {"%d", {1234}, "12", 3},
        {"a%5d", {42}, "a4", 3},
        {"%+d", {42}, "+4", 3},
        {"%|9s", {"ab"}, " ab ", 5},
        {"ab%d", {1}, "ab", 3},
        {"ab%", {}, "ab%"},
        {"ab%", {}, "ab", 3},
        {"ab%5", {}, "ab    %"},
        {"ab%-", {}, "ab%"},
        {"x%05", {}, "x0000%"},
        {"ab%l", {}, "ab%"},
        {"ab%.", {}, "ab%"},
        {"ab%.5", {}, "ab%"},
        {"%-4.", {}, "%   "},
        {"ab%P", {}, "ab"},
    });
    EXPECT_EQ(StrFmtPadChar, '0');  // a format ending right after P leaves it
}

TEST_F(StrFmtTest, SizeBelowOneWritesNothing) {
    EXPECT_EQ(fmt(0, "abc", nullptr), "<untouched>");
    EXPECT_EQ(fmt(-5, "abc", nullptr), "<untouched>");
    EXPECT_EQ(fmt(int16_t(-32768), "%d", nullptr), "<untouched>");
}

TEST_F(StrFmtTest, PadCharacterDirectiveLastsForLaterCalls) {
    char out[32];
    EXPECT_STREQ(StrFmt(out, 32, "%P*%08d", 42), "******42");
    EXPECT_EQ(StrFmtPadChar, '*');
    EXPECT_STREQ(StrFmt(out, 32, "%05d", 42), "***42");
    EXPECT_STREQ(StrFmt(out, 32, "%5d", 42), "   42");  // blanks without the zero flag
    EXPECT_STREQ(StrFmt(out, 32, "%pX%-04d|", 7), "7XXX|");
    StrFmtResetState();
    EXPECT_STREQ(StrFmt(out, 32, "%05d", 42), "00042");
}

TEST_F(StrFmtTest, ListShorterThanTheFormatReadsZeros) {
    EXPECT_EQ(fmt(100, "%d %ld %s %c|", nullptr), "0 0 (null) |");
    const auto pack = StrPackArgs(5);
    EXPECT_EQ(fmt(100, "%d %d %lx %s", pack.bytes()), "5 0 0 (null)");
    // Starting inside a pack, as a caller that walked part of it does.
    const auto two = StrPackArgs(1, 2);
    EXPECT_EQ(fmt(100, "%d %d", two.bytes() + 2), "2 0");
}

TEST_F(StrFmtTest, FarValuesNameProgramTextsOnlyInsideTheirPack) {
    // A real-mode text in the PC's memory.
    const char text[] = "in memory";
    for (size_t i = 0; i < sizeof text; ++i) pc::poke(0x2000, uint16_t(0x10 + i), uint8_t(text[i]));
    char out[64];
    EXPECT_STREQ(StrFmt(out, 64, "[%s]", StrFar(0x2000, 0x10)), "[in memory]");
    EXPECT_STREQ(StrFmt(out, 64, "[%.2s]", StrFar(0x2000, 0x10)), "[in]");

    // The slot encoding in a plain byte list is just an address (FFFF:FF00,
    // linear 0FEF0h after the 1 MiB wrap), even while a pack names texts.
    pc::poke(pc::linear(0xFFFF, 0xFF00), 'm');
    pc::poke(pc::linear(0xFFFF, 0xFF01), 0);
    const auto pack = StrPackArgs("program");
    EXPECT_EQ(fmt(64, "%s", pack.bytes()), "program");
    uint8_t plain[4];
    std::memcpy(plain, pack.bytes(), 4);
    EXPECT_EQ(plain[0] | plain[1] << 8 | plain[2] << 16 | uint32_t(plain[3]) << 24, StrFarSlotBase);
    EXPECT_EQ(fmt(64, "%s", plain), "m");

    // Any far value at all reads in bounds: here a segment's last offset.
    const uint8_t wild[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const std::string s = fmt(300, "%s", wild);
    EXPECT_LE(s.size(), 299u);
}

TEST_F(StrFmtTest, EachPackResolvesItsOwnTextsUntilItIsGone) {
    auto first = std::make_unique<StrArgPack>("first");
    auto second = std::make_unique<StrArgPack>("second", "third");
    uint8_t copy[4];
    std::memcpy(copy, second->bytes(), 4);
    EXPECT_EQ(fmt(64, "%s", first->bytes()), "first");
    EXPECT_EQ(fmt(64, "%s %s", second->bytes()), "second third");
    first.reset();  // not in the order they were made
    EXPECT_EQ(fmt(64, "%s %s", second->bytes()), "second third");
    second.reset();
    // Its far values are plain addresses again: FFFF:FF00 in the PC's memory.
    pc::poke(pc::linear(0xFFFF, 0xFF00), 0);
    EXPECT_EQ(fmt(64, "[%s]", copy), "[]");
    const auto later = StrPackArgs("later");
    EXPECT_EQ(fmt(64, "%s", later.bytes()), "later");
}

// A converter that walks the list itself: upper-cases the text of an S.
void upperConverter(char* out, int16_t size, char ch, const char** fmtCursor, const uint8_t** argCursor,
                    int16_t precision, char sign) {
    if (ch != 's') {
        StrFmtConvert(out, size, ch, fmtCursor, argCursor, precision, sign);
        return;
    }
    const uint8_t* a = *argCursor;
    const uint32_t far = uint32_t(a[0] | a[1] << 8 | a[2] << 16) | uint32_t(a[3]) << 24;
    char scratch[16];
    const char* text = StrFarText(far, scratch, sizeof scratch);
    int16_t i = 0;
    for (; text[i] && i < size - 1; ++i) out[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
    out[i] = 0;
    *argCursor += 4;
}

TEST_F(StrFmtTest, ConvertersReadFarValuesThroughStrFarText) {
    const char mem[] = "real mode";
    for (size_t i = 0; i < sizeof mem; ++i) pc::poke(0x3000, uint16_t(i), uint8_t(mem[i]));
    char out[64];
    StrFmtHook(upperConverter);
    EXPECT_STREQ(StrFmt(out, 64, "%s/%s/%s/%d", "prog", StrFar(0x3000, 0), nullptr, 5),
                 "PROG/REAL MODE/(NULL)/5");
    char scratch[4];
    EXPECT_STREQ(StrFarText(StrFarReal(0x3000, 0), scratch, sizeof scratch), "rea");
    char copied[8];
    EXPECT_EQ(StrFarCopy(copied, StrFarReal(0x3000, 5), 7), 4);
    EXPECT_STREQ(copied, "mode");
}

TEST_F(StrFmtTest, PackLayoutFollowsTheArgumentSizes) {
    const char* text = "t";
    const auto p = StrPackArgs('A', 0x1234, 70000L, StrLong(-2), StrULong(5), text, nullptr,
                               StrFar(0xB800, 0x0010), 1.0, (unsigned char)200, true);
    const uint8_t expected[] = {
        0x41, 0x00,                                      // char
        0x34, 0x12,                                      // int, 16 bits
        0x70, 0x11, 0x01, 0x00,                          // long 70000
        0xFE, 0xFF, 0xFF, 0xFF,                          // StrLong(-2)
        0x05, 0x00, 0x00, 0x00,                          // StrULong(5)
        0x00, 0xFF, 0xFF, 0xFF,                          // slot 0
        0x00, 0x00, 0x00, 0x00,                          // null
        0x10, 0x00, 0x00, 0xB8,                          // B800:0010, offset first
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // 1.0
        0xC8, 0x00,                                      // unsigned char
        0x01, 0x00,                                      // bool
    };
    ASSERT_EQ(p.length(), int16_t(sizeof expected));
    EXPECT_EQ(std::memcmp(p.bytes(), expected, sizeof expected), 0);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p.texts[0], text);
}

TEST_F(StrFmtTest, PackDropsWhatDoesNotFit) {
    StrArgPack p;
    for (int i = 0; i < 200; ++i) p.putWord(uint16_t(i));
    EXPECT_EQ(p.length(), StrArgBytes);
    p.putLong(1);
    p.putText("x");
    EXPECT_EQ(p.length(), StrArgBytes);
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(fmt(20, "%d", p.bytes() + StrArgBytes - 2), "127");
    EXPECT_EQ(fmt(20, "%d", p.bytes() + StrArgBytes), "0");
}

TEST_F(StrFmtTest, PrintHasTheLargeSize) {
    char big[200];
    std::memset(big, kGuard, sizeof big);
    EXPECT_EQ(StrPrint(big, "%s=%d", "n", 3), big);
    EXPECT_STREQ(big, "n=3");
    std::string many(150, 'x');
    StrPrint(big, many.c_str());
    EXPECT_EQ(big, many);
    const auto p = StrPackArgs(9);
    EXPECT_STREQ(StrVPrint(big, "%03d", p.bytes()), "009");
}

// ---------------------------------------------------------------- hooks

struct Seen {
    int16_t size;
    char ch;
    int16_t precision;
    char sign;
    char next;  // format character after the conversion character
    uint16_t arg;
};
std::vector<Seen> seen;

void recordingConverter(char* out, int16_t size, char ch, const char** fmtCursor, const uint8_t** argCursor,
                        int16_t precision, char sign) {
    const uint8_t* a = *argCursor;
    seen.push_back({size, ch, precision, sign, **fmtCursor, uint16_t(a[0] | a[1] << 8)});
    // Reads one more format character, as a converter may.
    if (**fmtCursor) ++*fmtCursor;
    *argCursor += 2;
    StrCopyN(out, "<hook>", size);
}

TEST_F(StrFmtTest, HookedConverterServesExactlyOneCall) {
    seen.clear();
    StrFmtHook(recordingConverter);
    char out[64];
    // The converter reads an argument for q, which the standard directives do
    // not: the format goes in as a run-time format.
    EXPECT_STREQ(StrFmt(out, 64, StrRuntimeFmt("a%+7.3qZb%-3xYc"), 11, 22), "a <hook>b<hoc");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].size, 8);  // width 7 + 1
    EXPECT_EQ(seen[0].ch, 'q');
    EXPECT_EQ(seen[0].precision, 3);
    EXPECT_EQ(seen[0].sign, '+');
    EXPECT_EQ(seen[0].next, 'Z');
    EXPECT_EQ(seen[0].arg, 11);
    EXPECT_EQ(seen[1].size, 4);
    EXPECT_EQ(seen[1].ch, 'x');
    EXPECT_EQ(seen[1].precision, -1);
    EXPECT_EQ(seen[1].sign, 0);
    EXPECT_EQ(seen[1].arg, 22);

    // The next call has the standard converter again.
    EXPECT_STREQ(StrFmt(out, 64, "%d", 5), "5");
    EXPECT_EQ(seen.size(), 2u);

    // A call that writes nothing still uses up the hook.
    StrFmtHook(recordingConverter);
    StrFmt(out, 0, "%d", 5);
    EXPECT_STREQ(StrFmt(out, 64, "%d", 6), "6");
    EXPECT_EQ(seen.size(), 2u);

    StrFmtHook(nullptr);
    EXPECT_STREQ(StrFmt(out, 64, "%d", 7), "7");
}

struct FloatSeen {
    char ch;
    int16_t precision;
    double value;
};
std::vector<FloatSeen> floats;

void fakeFloatPlain(char* buf40, const uint8_t** argCursor, char ch, int16_t precision) {
    double v;
    std::memcpy(&v, *argCursor, sizeof v);
    floats.push_back({ch, precision, v});
    std::snprintf(buf40, 40, "%.*f", precision, v);
}

TEST_F(StrFmtTest, FloatConverterFillsTheNumberBufferAndIsRemovable) {
    floats.clear();
    StrFmtSetFloat(fakeFloatPlain);
    char out[64];
    EXPECT_STREQ(StrFmt(out, 64, "%f|%.2e|%+.1G|%d", 1.5, 2.25, 3.0, 9), "1.500000|2.25|+3.0|9");
    ASSERT_EQ(floats.size(), 3u);
    EXPECT_EQ(floats[0].ch, 'f');
    EXPECT_EQ(floats[0].precision, 6);
    EXPECT_EQ(floats[1].ch, 'e');
    EXPECT_EQ(floats[1].value, 2.25);
    EXPECT_EQ(floats[2].ch, 'G');
    // The precision is limited to the field's room.
    EXPECT_STREQ(StrFmt(out, 64, "%3.9f", 1.0), "1.0");
    EXPECT_EQ(floats.back().precision, 3);
    // It lasts for later calls until removed.
    EXPECT_STREQ(StrFmt(out, 64, "%.0f", 2.0), "2");
    StrFmtSetFloat(nullptr);
    EXPECT_STREQ(StrFmt(out, 64, "%f", 2.0), "See StrFmtFlts()");
}

TEST_F(StrFmtTest, ParseStatusReflectsTheFormattersLastParse) {
    char out[16];
    StrFmt(out, 16, "%12d", 1);
    EXPECT_EQ(StrParseDigits(), 2);
}

}  // namespace

// Generated formats whose directives mean the same to this formatter and to
// snprintf: d u o X c s with their 16- and 32-bit forms, left justification,
// a sign flag on signed numbers, zeros before a non-negative number without
// sign, a precision on texts, and widths no smaller than the field's text
// (a width here is also a maximum). The expected line is snprintf's, one
// directive at a time.
TEST(StrFmtAgainstSnprintf, GeneratedFormatsGiveTheSameText) {
    StrFmtResetState();
    std::mt19937 rng(20261222);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char* const texts[] = {"", "a", "frobnicate", "two words", "0123456789abcdef0123"};
    for (int round = 0; round < 3000; ++round) {
        std::string ours, expected;
        StrArgPack pack;
        const int directives = 1 + pick(6);
        for (int k = 0; k < directives; ++k) {
            // Literal text (no percent sign) between the directives.
            const int lit = pick(5);
            for (int i = 0; i < lit; ++i) {
                const char c = char(' ' + 1 + pick(94));
                ours += c == '%' ? '#' : c;
                expected += c == '%' ? '#' : c;
            }
            const char letters[] = "duoXcs";
            const char letter = letters[pick(6)];
            const bool isLong = (letter != 'c' && letter != 's') && pick(2);
            const bool left = pick(3) == 0;
            std::string flags = left ? "-" : "";
            char piece[128];
            std::string field;  // the directive for snprintf
            if (letter == 's') {
                const char* t = texts[pick(5)];
                const int precision = pick(3) == 0 ? pick(12) : -1;
                const int shown =
                    precision < 0 ? int(std::strlen(t)) : std::min<int>(precision, int(std::strlen(t)));
                const int width = pick(2) ? shown + pick(6) : 0;
                field = "%" + flags + (width ? std::to_string(width) : "") +
                        (precision >= 0 ? "." + std::to_string(precision) : "") + "s";
                std::snprintf(piece, sizeof piece, field.c_str(), t);
                pack.put(t);
            } else if (letter == 'c') {
                const char c = char('!' + pick(90));
                const int width = pick(2) ? 1 + pick(5) : 0;
                field = "%" + flags + (width ? std::to_string(width) : "") + "c";
                std::snprintf(piece, sizeof piece, field.c_str(), c);
                pack.put(c);
            } else {
                const uint32_t raw = rng();
                const uint32_t v = isLong ? raw : (raw & 0xFFFF);
                const bool isSigned = letter == 'd';
                const int32_t sv = isLong ? int32_t(v) : int32_t(int16_t(v));
                std::string sign;
                if (isSigned && pick(3) == 0) sign = pick(2) ? "+" : " ";
                const bool zeros = !left && sign.empty() && (!isSigned || sv >= 0) && pick(3) == 0;
                // The text's length first, so the width is never below it.
                char bare[40];
                const std::string conv = std::string(isLong ? "l" : "") + letter;
                if (isSigned) {
                    std::snprintf(bare, sizeof bare, ("%" + sign + (isLong ? "ld" : "d")).c_str(),
                                  isLong ? long(sv) : long(sv));
                } else {
                    std::snprintf(bare, sizeof bare, ("%" + conv).c_str(), isLong ? (unsigned long)v : v);
                }
                const int width = pick(2) ? int(std::strlen(bare)) + pick(6) : 0;
                field = "%" + flags + sign + (zeros ? "0" : "") + (width ? std::to_string(width) : "") + conv;
                if (isSigned) {
                    if (isLong)
                        std::snprintf(piece, sizeof piece, field.c_str(), long(sv));
                    else
                        std::snprintf(piece, sizeof piece, field.c_str(), int(sv));
                } else {
                    if (isLong)
                        std::snprintf(piece, sizeof piece, field.c_str(), (unsigned long)v);
                    else
                        std::snprintf(piece, sizeof piece, field.c_str(), unsigned(v));
                }
                if (isLong)
                    pack.put(StrULong(v));
                else
                    pack.put(uint16_t(v));
            }
            // Letters are case-insensitive here; snprintf's lower-case x differs.
            std::string f = field;
            if (letter != 'X' && pick(2)) f.back() = char(std::toupper(f.back()));
            ours += f;
            expected += piece;
        }
        char out[512];
        StrVFmt(out, sizeof out, ours.c_str(), pack.bytes());
        ASSERT_EQ(std::string(out), expected) << "format '" << ours << "'";
    }
}
