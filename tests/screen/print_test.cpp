// Positioned print: fields, caret codes, control characters, output options.
#include <string>

#include "screen_fixture.h"

using namespace scrtest;

namespace {

using PrintTest = ScreenTest;

TEST_F(PrintTest, PrintAtWritesInTheCurrentAttributeAndLeavesTheCursorAfter) {
    ScrSelectAttr(2);
    ScrPrintAt(1, 1, "abc");
    auto s = screen_text::activePage();
    EXPECT_TRUE(screen_text::matches(s, {"", " abc"}, {"", ".RRR"}));
    EXPECT_EQ(s.cursorRow, 1);
    EXPECT_EQ(s.cursorCol, 4);
    ScrPrintAt(2, 0, "n=%d %s", 42, "ok");
    EXPECT_TRUE(
        screen_text::matches(screen_text::activePage(), {"", " abc", "n=42 ok"}, {"", ".RRR", "RRRRRRR"}));
}

TEST_F(PrintTest, FieldLengthCutsAndBlankFills) {
    UseRecorder();
    struct Case {
        int16_t length;
        const char* text;
        std::vector<Call> calls;
    } cases[] = {
        {10, "abc", {{4, 2, 3, 3, "abc", 7}, {2, 2, 6, 7, " ", 7}}},
        {10, "abcdefghijklmno", {{4, 2, 3, 10, "abcdefghij", 7}}},
        {ScrUnbounded, "abcdefghijklmno", {{4, 2, 3, 15, "abcdefghijklmno", 7}}},
        {10, "", {{2, 2, 3, 10, " ", 7}}},
        {0, "abc", {}},
        {-5, "abc", {}},
    };
    for (const auto& c : cases) {
        Calls().clear();
        ScrVPrintField(2, 3, c.length, ScrKeepAttr, c.text, nullptr);
        EXPECT_EQ(Calls(), c.calls) << "length " << c.length << " text " << c.text;
    }
}

TEST_F(PrintTest, FieldOnScreenIsTextThenBlanks) {
    Put(0, 0, std::string(12, 'Z'), 0x1E);
    ScrPrintField(0, 0, 10, ScrKeepAttr, "abc");
    EXPECT_EQ(Grid(0, 0, 0, 12), "|abc       ZZ|  07x10 1Ex2\n");
    EXPECT_EQ(CursorOf(), (Cursor{0, 10})) << "the default handler leaves the cursor after the fill";
}

TEST_F(PrintTest, CaretCodes) {
    struct Case {
        const char* text;
        const char* grid;
        int16_t toggles;
    } cases[] = {
        {"a^^b", "|a^b   |  07x6\n", 0},
        {"a^xb", "|axb   |  07x6\n", 0},
        {"abc^", "|abc   |  07x6\n", 0},  // a caret at the end: the fill follows
        {"^bx^B", "|x     |  87x1 07x5\n", 0},
        {"^Bx", "|x     |  87x6\n", ScrBlink},  // the fill is in the flipped attribute
        {"^hx", "|x     |  0Fx6\n", ScrBright},
        {"^rx", "|x     |  70x6\n", ScrReverse},
        {"^ux", "|x     |  01x6\n", ScrUnderline},
        {"^R^Ux", "|x     |  10x6\n", ScrReverse | ScrUnderline},
        {"^^^", "|^     |  07x6\n", 0},
        {"^", "|      |  07x6\n", 0},
    };
    for (const auto& c : cases) {
        ScrReplaceToggles(0);
        ScrPrintField(0, 0, 6, ScrKeepAttr, c.text);
        EXPECT_EQ(Grid(0, 0, 0, 6), c.grid) << c.text;
        EXPECT_EQ(ScrToggles(), c.toggles) << c.text;
    }
}

TEST_F(PrintTest, BrightRunThenDim) {
    ScrPrintAt(0, 0, "^Hbright^H dim");
    EXPECT_TRUE(screen_text::matches(screen_text::activePage(), {"bright dim"}, {"BBBBBB...."}));
    EXPECT_EQ(ScrToggles(), 0);
    EXPECT_EQ(ScrAttrByte(), 0x07);
}

TEST_F(PrintTest, HandlerCallsForACaretText) {
    UseRecorder();
    ScrPrintAt(0, 0, "^Hbright^H dim");
    // The text before the first caret is empty: its run reaches the handler
    // with count 0.
    const std::vector<Call> want = {
        {4, 0, 0, 0, "", 0x07}, {4, 0, 0, 6, "bright", 0x0F}, {4, 0, 6, 4, " dim", 0x07}};
    EXPECT_EQ(Calls(), want);
}

TEST_F(PrintTest, TogglesPersistInTheEntryAcrossCalls) {
    ScrPrintAt(0, 0, "^Rabc");
    ScrPrintAt(1, 0, "d");
    EXPECT_EQ(Grid(0, 1, 0, 4),
              "|abc |  70x3 07x1\n"
              "|d   |  70x1 07x3\n");
    ScrSelectAttr(1);
    EXPECT_EQ(ScrAttrByte(), 0x0F) << "other entries keep their own toggles";
    ScrSelectAttr(0);
    EXPECT_EQ(ScrAttrByte(), 0x70);
}

TEST_F(PrintTest, AttributeArgumentSelectsForTheCallOnly) {
    ScrPrintField(0, 0, 4, 2, "ab");
    EXPECT_EQ(Grid(0, 0, 0, 5), "|ab   |  70x4 07x1\n");
    EXPECT_EQ(ScrCurrentAttr(), 0);
    EXPECT_EQ(ScrAttrByte(), 0x07);

    // Caret codes flip the toggles of the entry selected for the call.
    ScrPrintField(1, 0, ScrUnbounded, 2, "^Hx");
    EXPECT_EQ(Grid(1, 1, 0, 2), "|x |  78x1 07x1\n");
    EXPECT_EQ(ScrToggles(), 0);
    ScrSelectAttr(2);
    EXPECT_EQ(ScrToggles(), ScrBright);
    ScrReplaceToggles(0);

    // 16 or more: the current entry, reselected at the end.
    ScrSelectAttr(1);
    ScrPrintField(2, 0, 2, 16, "ab");
    EXPECT_EQ(Grid(2, 2, 0, 3), "|ab |  0Fx2 07x1\n");
    EXPECT_EQ(ScrCurrentAttr(), 1);

    // -2: current entry; a direct byte stays in force.
    ScrSetAttrByte(0x4E);
    ScrPrintField(3, 0, 2, ScrKeepAttr, "ab");
    EXPECT_EQ(Grid(3, 3, 0, 3), "|ab |  4Ex2 07x1\n");
    EXPECT_EQ(ScrAttrByte(), 0x4E);
    // 0..15 applies the entry, and the reselect applies the previous one.
    ScrPrintField(4, 0, 2, 0, "ab");
    EXPECT_EQ(Grid(4, 4, 0, 3), "|ab |  07x3\n");
    EXPECT_EQ(ScrAttrByte(), 0x0F);
}

TEST_F(PrintTest, CharsOnlyKeepsTheScreenAttributesIncludingTabsAndFill) {
    Put(0, 0, std::string(14, 'Z'), 0x1E);
    UseRecorder();
    ScrPrintField(0, 0, 12, ScrCharsOnly, "a\tb");
    const std::vector<Call> want = {
        {3, 0, 0, 1, "a", 7}, {1, 0, 1, 7, " ", 7}, {3, 0, 8, 1, "b", 7}, {1, 0, 9, 3, " ", 7}};
    EXPECT_EQ(Calls(), want);
    ScrSetOutput(nullptr);
    ScrSelectAttr(2);
    ScrPrintField(0, 0, 12, ScrCharsOnly, "a\tb");
    EXPECT_EQ(Grid(0, 0, 0, 14), "|a       b   ZZ|  1Ex14\n");
}

TEST_F(PrintTest, LineFeedKeepsTheColumn) {
    ScrPrintAt(3, 5, "ab\ncd");
    EXPECT_EQ(Grid(3, 4, 4, 10),
              "| ab   |  07x6\n"
              "|   cd |  07x6\n");
    EXPECT_EQ(CursorOf(), (Cursor{4, 9}));
}

TEST_F(PrintTest, LineFeedOnTheLastRowScrollsTheScreen) {
    Put(0, 0, "first", 0x07);
    Put(1, 0, "second", 0x07);
    Put(24, 0, "last", 0x07);
    ScrSelectAttr(2);
    ScrPrintAt(24, 0, "x\ny");
    std::vector<std::string> text(25), attr(25);
    text[0] = "second";
    text[23] = "xast";
    attr[23] = "R";
    text[24] = " y";
    attr[24] = std::string(80, 'R');  // the new bottom line: blanks in 70h
    EXPECT_TRUE(screen_text::matches(screen_text::activePage(), text, attr));
    EXPECT_EQ(CursorOf(), (Cursor{24, 2}));

    // Several rows below the bottom scroll by as many lines.
    ScrRepeatChar(23, 0, 3, ScrKeepAttr, '\n');
    EXPECT_EQ(Grid(22, 24, 0, 6),
              "| y    |  70x6\n"
              "|      |  70x6\n"
              "|      |  70x6\n");
    EXPECT_EQ(CursorOf(), (Cursor{24, 0}));
}

TEST_F(PrintTest, TabReachesTheNextMultipleOf8OrTheFieldEnd) {
    UseRecorder();
    struct Case {
        int16_t col, length;
        std::vector<Call> calls;
    } cases[] = {
        {5, ScrUnbounded, {{2, 0, 5, 3, " ", 7}, {4, 0, 8, 1, "x", 7}}},
        {8, ScrUnbounded, {{2, 0, 8, 8, " ", 7}, {4, 0, 16, 1, "x", 7}}},
        {0, 2, {{2, 0, 0, 2, " ", 7}}},
        {13, 4, {{2, 0, 13, 3, " ", 7}, {4, 0, 16, 1, "x", 7}}},
    };
    for (const auto& c : cases) {
        Calls().clear();
        ScrVPrintField(0, c.col, c.length, ScrKeepAttr, "\tx", nullptr);
        EXPECT_EQ(Calls(), c.calls) << "column " << c.col << " length " << c.length;
    }
}

TEST_F(PrintTest, BackspaceAndCarriageReturn) {
    ScrPrintAt(0, 0, "abc\b\bX");
    ScrPrintAt(1, 1, "\b\b\bY");
    ScrPrintAt(2, 0, "abc\rZ");
    EXPECT_EQ(Grid(0, 2, 0, 4),
              "|aXc |  07x4\n"
              "|Y   |  07x4\n"
              "|Zbc |  07x4\n");
    ScrPrintAt(3, 5, "ab\b");
    EXPECT_EQ(CursorOf(), (Cursor{3, 6})) << "a backspace moves the cursor";
    ScrPrintAt(3, 5, "ab\r");
    EXPECT_EQ(CursorOf(), (Cursor{3, 0})) << "a carriage return moves the cursor";
}

TEST_F(PrintTest, BellSoundsWithoutUsingACell) {
    ScrPrintAt(0, 0, "a\ab");
    EXPECT_EQ(TonesPlayed(), 4);
    EXPECT_EQ(Grid(0, 0, 0, 3), "|ab |  07x3\n");
}

TEST_F(PrintTest, AFullFieldIgnoresControlsButNotCaretCodes) {
    ScrSetCursor(9, 9);
    ScrPrintField(5, 0, 2, ScrKeepAttr, "ab\a\b\n\r\t^Hc");
    EXPECT_EQ(TonesPlayed(), 0);
    EXPECT_EQ(CursorOf(), (Cursor{5, 2}));
    EXPECT_EQ(Grid(5, 6, 0, 4),
              "|ab  |  07x4\n"
              "|    |  07x4\n");
    EXPECT_EQ(ScrToggles(), ScrBright);
}

TEST_F(PrintTest, RawControlsPrintsControlCharactersAsGlyphs) {
    ScrDefineAttr(3, 7, 1, 1, ScrRawControls);
    UseRecorder();
    // The entry selected for the call decides, though entry 0 is current.
    ScrPrintField(0, 0, ScrUnbounded, 3, "a\a\n\tb");
    const std::vector<Call> want = {{4, 0, 0, 5, "a\a\n\tb", 0x17}};
    EXPECT_EQ(Calls(), want);
    EXPECT_EQ(TonesPlayed(), 0);

    ScrSetOutput(nullptr);
    ScrPrintField(1, 0, ScrUnbounded, 3, "\a\n");
    EXPECT_EQ(CharAt(1, 0), 7);
    EXPECT_EQ(CharAt(1, 1), 10);
    EXPECT_EQ(CursorOf(), (Cursor{1, 2}));
}

TEST_F(PrintTest, OtherLowCodesAndHighCharactersArePrintedAsText) {
    UseRecorder();
    ScrPrintAt(0, 0,
               "a\x0b\x0c\x01"
               "b\xC8\xFF");
    const std::vector<Call> want = {{4, 0, 0, 1, "a", 7},
                                    {2, 0, 1, 1, "\x0b", 7},
                                    {2, 0, 2, 1, "\x0c", 7},
                                    {2, 0, 3, 1, "\x01", 7},
                                    {4, 0, 4, 3, "b\xC8\xFF", 7}};
    EXPECT_EQ(Calls(), want);
}

TEST_F(PrintTest, NoFormatAndNoMarkupOptions) {
    ScrPrintAt(0, 0, "100%%");
    ScrDefineAttr(3, 7, 0, 1, ScrNoFormat);
    ScrPrintField(1, 0, ScrUnbounded, 3, "100%%^Hx%d");
    ScrDefineAttr(4, 7, 0, 1, ScrNoMarkup);
    ScrPrintField(2, 0, ScrUnbounded, 4, "^Hx^^%d", 5);
    EXPECT_EQ(Grid(0, 2, 0, 8),
              "|100%    |  07x8\n"
              "|100%%x%d|  07x5 0Fx3\n"
              "|^Hx^^5  |  07x8\n");
    ScrSelectAttr(4);
    EXPECT_EQ(ScrToggles(), 0);
}

TEST_F(PrintTest, CaretCodesFromAStringArgumentAreActedUpon) {
    ScrPrintAt(0, 0, "%s!", "x^Ry");
    EXPECT_EQ(Grid(0, 0, 0, 4), "|xy! |  07x1 70x2 07x1\n");
    EXPECT_EQ(ScrToggles(), ScrReverse);
}

TEST_F(PrintTest, FormattedTextIsCutAt255Characters) {
    UseRecorder();
    const std::string big(300, 'q');
    ScrPrintAt(0, 0, "%s", big.c_str());
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].count, 255);
    // Text without a '%' is not formatted, so not cut.
    Calls().clear();
    ScrPrintAt(0, 0, big.c_str());
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].count, 300);
}

TEST_F(PrintTest, MissingArgumentsReadAsZero) {
    ScrPrintAt(0, 0, "n=%d");
    ScrVPrintField(1, 0, ScrUnbounded, ScrKeepAttr, "m=%u", nullptr);
    EXPECT_EQ(Grid(0, 1, 0, 4),
              "|n=0 |  07x4\n"
              "|m=0 |  07x4\n");
}

TEST_F(PrintTest, MinusOneContinuesAtTheCursor) {
    ScrPrintAt(2, 3, "ab");
    ScrPrintAt(-1, -1, "cd");
    ScrPrintAt(-1, 0, "X");
    ScrSetCursor(6, 1);
    ScrPrintAt(4, -1, "Y");
    EXPECT_EQ(Grid(2, 4, 0, 8),
              "|X  abcd |  07x8\n"
              "|        |  07x8\n"
              "| Y      |  07x8\n");
}

TEST_F(PrintTest, RepeatChar) {
    ScrRepeatChar(0, 0, 5, ScrKeepAttr, '-');
    ScrRepeatChar(1, 0, 3, 2, '=');
    ScrRepeatChar(2, 0, 2, ScrKeepAttr, 0x141);  // the low byte is the character
    EXPECT_EQ(Grid(0, 2, 0, 6),
              "|----- |  07x6\n"
              "|===   |  70x3 07x3\n"
              "|AA    |  07x6\n");
    EXPECT_EQ(ScrCurrentAttr(), 0);

    ScrRepeatChar(0, 3, 5, ScrKeepAttr, '\n');
    EXPECT_EQ(CursorOf(), (Cursor{5, 3}));
    ScrRepeatChar(4, 10, 3, ScrKeepAttr, '\b');
    EXPECT_EQ(CursorOf(), (Cursor{4, 7}));
    ScrRepeatChar(4, 2, 9, ScrKeepAttr, '\b');
    EXPECT_EQ(CursorOf(), (Cursor{4, 0}));
    ScrRepeatChar(4, 6, 1, ScrKeepAttr, '\r');
    EXPECT_EQ(CursorOf(), (Cursor{4, 0}));
    ScrRepeatChar(0, 0, 3, ScrKeepAttr, '\a');
    EXPECT_EQ(TonesPlayed(), 12);
}

TEST_F(PrintTest, RepeatCharHandlerCalls) {
    UseRecorder();
    struct Case {
        int16_t col, count, ch;
        std::vector<Call> calls;
    } cases[] = {
        {0, 5, '-', {{2, 1, 0, 5, "-", 7}}},
        {3, 1, '\t', {{2, 1, 3, 5, " ", 7}}},  // one tab whatever the count
        {3, 0, '\t', {{2, 1, 3, 5, " ", 7}}},
        {0, 2, 0x0B, {{2, 1, 0, 2, "\x0b", 7}}},  // a low code as its glyph
        {0, 0, '-', {{2, 1, 0, 0, "-", 7}}},      // count 0 reaches the handler
        {0, -4, '-', {{2, 1, 0, 0, "-", 7}}},     // a negative count writes nothing
        {0, 0, '\a', {}},
        {0, -1, 0x0B, {}},
    };
    for (const auto& c : cases) {
        Calls().clear();
        ScrRepeatChar(1, c.col, c.count, ScrKeepAttr, c.ch);
        EXPECT_EQ(Calls(), c.calls) << "count " << c.count << " char " << c.ch;
    }
    EXPECT_EQ(TonesPlayed(), 0);
}

TEST_F(PrintTest, PaintFieldSetsAttributesAndKeepsCharacters) {
    Put(0, 0, "hello!", 0x07);
    ScrPaintField(0, 0, 5, 2);
    EXPECT_EQ(Grid(0, 0, 0, 6), "|hello!|  70x5 07x1\n");
    EXPECT_EQ(ScrCurrentAttr(), 0);
    ScrSelectAttr(1);
    ScrPaintField(0, 1, 2, ScrCharsOnly);  // -1 and -2 paint the current byte
    ScrPaintField(0, 4, 1, ScrKeepAttr);
    EXPECT_EQ(Grid(0, 0, 0, 6), "|hello!|  70x1 0Fx2 70x1 0Fx1 07x1\n");

    UseRecorder();
    ScrPaintField(2, 3, 4, ScrKeepAttr);
    ScrPaintField(2, 3, 0, ScrKeepAttr);
    ScrPaintField(2, 3, -7, ScrKeepAttr);
    const std::vector<Call> want = {
        {0, 2, 3, 4, "<null>", 0x0F}, {0, 2, 3, 0, "<null>", 0x0F}, {0, 2, 3, 0, "<null>", 0x0F}};
    EXPECT_EQ(Calls(), want);
}

}  // namespace
