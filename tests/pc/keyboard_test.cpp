#include "pc/keyboard.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* name;
    uint16_t code;
};

// Names and the code pairs int 16h function 00h returns for them.
const NameCase kNames[] = {
    {"F1", 0x3B00},         {"Shift+F1", 0x5400},   {"Ctrl+F1", 0x5E00},
    {"Alt+F1", 0x6800},     {"F10", 0x4400},        {"Alt+F10", 0x7100},
    {"Up", 0x4800},         {"Down", 0x5000},       {"Left", 0x4B00},
    {"Right", 0x4D00},      {"Home", 0x4700},       {"End", 0x4F00},
    {"PgUp", 0x4900},       {"PgDn", 0x5100},       {"Ins", 0x5200},
    {"Del", 0x5300},        {"Ctrl+Left", 0x7300},  {"Ctrl+PgUp", 0x8400},
    {"Enter", 0x1C0D},      {"Ctrl+Enter", 0x1C0A}, {"Esc", 0x011B},
    {"Backspace", 0x0E08},  {"Tab", 0x0F09},        {"Shift+Tab", 0x0F00},
    {"Space", 0x3920},      {"a", 0x1E61},          {"A", 0x1E41},
    {"!", 0x0221},          {"Ctrl+A", 0x1E01},     {"Ctrl+M", 0x320D},
    {"Alt+X", 0x2D00},      {"Alt+1", 0x7800},      {"Alt+0", 0x8100},
    {"Ctrl+2", 0x0300},     {"D", 0x2044},          {";", 0x273B},
    {"Keypad+", 0x4E2B},    {"0x4838", 0x4838},     {"Ctrl+Break", 0x0000},
    {"ctrl+break", 0x0000}, {"PrtSc", 0xFF01},      {"Ctrl+Keypad*", 0x7200},
    {"Pause", 0xFF02},      {"SysReq", 0xFF03},     {"ctrl+alt+del", 0xFF04},
};

TEST(KeyboardTable, NamesParseToTheirCodePairsAndBack) {
    for (const NameCase& c : kNames) {
        uint16_t code = 0;
        ASSERT_TRUE(pc::keyFromName(c.name, &code)) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        uint16_t again = 0;
        ASSERT_TRUE(pc::keyFromName(pc::keyName(code), &again)) << c.name << " -> " << pc::keyName(code);
        EXPECT_EQ(again, code) << c.name << " -> " << pc::keyName(code);
    }
}

TEST(KeyboardTable, ModifierNamesIgnoreCaseButSingleLettersKeepIt) {
    uint16_t code = 0;
    ASSERT_TRUE(pc::keyFromName("ctrl+c", &code));
    EXPECT_EQ(code, 0x2E03);
    ASSERT_TRUE(pc::keyFromName("f2", &code));
    EXPECT_EQ(code, 0x3C00);
    ASSERT_TRUE(pc::keyFromName("c", &code));
    EXPECT_EQ(code, 0x2E63);
}

TEST(KeyboardTable, UnknownNamesAndImpossibleCombinationsAreRefused) {
    uint16_t code = 0;
    for (const char* bad : {"", "F13", "Hyper+A", "Alt+;", "Ctrl+1", "0x0000", "0xZZZZ", "\x01"})
        EXPECT_FALSE(pc::keyFromName(bad, &code)) << bad;
}

TEST(KeyboardTable, TerminalBytesMapToKeyPresses) {
    struct {
        uint8_t ch;
        uint16_t code;
    } cases[] = {{'a', 0x1E61},  {'A', 0x1E41},  {'1', 0x0231},  {'!', 0x0221},  {'.', 0x342E},
                 {'*', 0x092A},  {'+', 0x0D2B},  {' ', 0x3920},  {0x0D, 0x1C0D}, {0x09, 0x0F09},
                 {0x1B, 0x011B}, {0x7F, 0x0E08}, {0x01, 0x1E01}, {0x0A, 0x240A}, {0x1A, 0x2C1A},
                 {0x00, 0x0300}, {0x1E, 0x071E}, {0x1F, 0x0C1F}, {0xE1, 0x00E1}};
    for (const auto& c : cases) {
        uint16_t code = 0;
        ASSERT_TRUE(pc::codeForChar(c.ch, &code)) << int(c.ch);
        EXPECT_EQ(code, c.code) << int(c.ch);
    }
}

TEST(KeyboardTable, AltCombinationsFollowTheBiosPrecedence) {
    EXPECT_EQ(pc::keyCode(pc::scanForChar('x'), pc::kKeyAlt), 0x2D00);
    EXPECT_EQ(pc::keyCode(0x3B, pc::kKeyAlt | pc::kKeyCtrl | pc::kKeyShift), 0x6800);
    EXPECT_EQ(pc::keyCode(0x3B, pc::kKeyCtrl | pc::kKeyShift), 0x5E00);
    EXPECT_EQ(pc::keyCode(0x48, pc::kKeyCtrl), 0);  // not reported by the plain service
    EXPECT_EQ(pc::scanForChar('Q'), 0x10);
    EXPECT_EQ(pc::scanForChar(0x05), 0);
}

}  // namespace
