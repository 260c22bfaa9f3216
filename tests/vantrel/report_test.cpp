// The reports of a play run on deliberately altered runs of a small script:
// what the terminal report, the HTML page, the JUnit XML and the PNG show for
// each alteration.
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "vantrel/report/keys.h"
#include "vantrel/report/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <sstream>

using namespace vantrel;

namespace {

// Two steps on a 10x3 screen: "hello" in white on blue, the cursor after it;
// key "a" prints "x"; F10 ends with status 0.
const char* const kScript = R"(vantrel script 1
steps 2
hooks yes
output console

step 1
screen 10x3
>|hello     |
 |          |
 |          |
attributes .=07 W=1F
 |WWWWW.....|
 |..........|
 |..........|
cursor 0 5 shape 6 7
end
key a @10
printer "x"

step 2
screen 10x3
>|helloa    |
 |          |
 |          |
attributes .=07 W=1F
 |WWWWW.....|
 |..........|
 |..........|
cursor 0 6 shape 6 7
end
key F10

final
screen 10x3
>|helloa    |
 |          |
 |          |
attributes .=07 W=1F
 |WWWWW.....|
 |..........|
 |..........|
cursor 0 6 shape 6 7
end
exit 0
)";

// A folder of this test process's own for the files a test writes (other
// builds of the project may run the same tests at the same time).
std::string privateDir() {
    static const std::string dir = [] {
        std::string t = testing::TempDir() + "vt_report_XXXXXX";
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back(0);
        const char* d = mkdtemp(buf.data());
        return d ? std::string(d) + "/" : testing::TempDir();
    }();
    // Gone at the end when the tests left nothing in it.
    static const struct Cleanup {
        ~Cleanup() { rmdir(dir.c_str()); }
    } cleanup;
    return dir;
}

Script parsed(const std::string& text) {
    Script s;
    std::string err;
    EXPECT_TRUE(parseScript(text, &s, &err)) << err;
    return s;
}

// The step's screen for an alteration.
Screen& screenOf(Step& st) { return st.more.edit().screen; }
std::string& printerOf(Step& st) { return st.more.edit().printer; }

struct Alteration {
    const char* name;
    std::function<void(Script&)> alter;
    std::vector<std::string> text;           // lines (or parts) the plain terminal report shows
    const char* junit;                       // the JUnit failure message holds this
    const char* html;                        // the HTML page holds this
    std::vector<std::pair<int, int>> cells;  // the cells (row, column) whose pixels change in the PNG
};

const std::vector<Alteration>& alterations() {
    static const std::vector<Alteration> table = {
        {"glyph",
         [](Script& a) { screenOf(a.steps[1]).chars[1] = 'a'; },
         {"s.vt:31: step 2, after key \"a\" (step 1): the screen differs\n"
          "  row  0  expected |helloa    |\n"
          "          actual   |halloa    |\n"
          "                     ^\n"},
         "step 2: the screen differs in 1 cell (row 0, column 1: expected 'e' white on blue; actual "
         "'a' white on blue)",
         "<i class=\"f15 b1 d\">a</i>",
         {{0, 1}}},
        {"attribute",
         [](Script& a) { screenOf(a.steps[1]).attrs[1] = 0x9F; },
         {"  row  0  expected |helloa    |\n", "                     ^\n",
          "  row 0, column 1: expected white on blue; actual white on blue, blinking\n"},
         "step 2: the screen differs in 1 cell (row 0, column 1: expected 'e' white on blue; actual "
         "'e' white on blue, blinking)",
         "<i class=\"f15 b1 k d\">e</i>",
         {{0, 1}}},
        {"cursor",
         [](Script& a) {
             screenOf(a.steps[1]).curCol = 7;
             screenOf(a.steps[1]).curStart = 0;
         },
         {"s.vt:31: step 2, after key \"a\" (step 1): the screen differs\n",
          "  cursor: expected at row 0, column 6, underline (lines 6-7); actual at row 0, column 7, full "
          "block "
          "(lines 0-7)\n"},
         "step 2: the screen differs: cursor expected at row 0, column 6, underline (lines 6-7), actual at "
         "row 0, "
         "column 7, full block (lines 0-7)",
         "actual at row 0, column 7, full block (lines 0-7)",
         {{0, 6}, {0, 7}}},
        {"printer",
         [](Script& a) { printerOf(a.steps[0]) = "y\x1b[2J"; },
         {"s.vt:17: step 1, after key \"a\": the printer output differs\n"
          "  expected \"x\"\n"
          "  actual   \"y\\x1B[2J\"\n"},
         "step 1: expected printer output &quot;x&quot;, actual &quot;y\\x1B[2J&quot;",
         "<td>step 1</td><td>&quot;x&quot;</td><td>&quot;y\\x1B[2J&quot;</td><td class=\"fail\">differs",
         {}},
        {"exit status",
         [](Script& a) { a.exitStatus = 3; },
         {"s.vt: the program's end differs\n"
          "  expected exit status 0\n"
          "  actual   exit status 3\n"},
         "the program ended with exit status 3; the script expects 0",
         "<td>exit status 0</td><td>exit status 3</td><td class=\"fail\">differs",
         {}},
        {"missing step",
         [](Script& a) {
             a.steps.pop_back();
             a.finalScreen = screenOf(a.steps[0]);
         },
         {"s.vt:31: step 2, after key \"a\" (step 1): the program ended (exit status 0) before reading this "
          "key; "
          "the script has 2 steps\n"},
         "step 2: the program ended (exit status 0) before reading this key; the script has 2 steps",
         "step 2, after key &quot;a&quot; &mdash; s.vt:31: not reached (the program ended before this key)",
         {}},
    };
    return table;
}

std::vector<uint8_t> testFont(int h);

// The cells whose pixels differ between two renderings of 9 x 16 cells.
std::vector<std::pair<int, int>> changedPixelCells(const Screen& x, const Screen& y) {
    PngOptions o;
    o.blinkOn = false;  // a blinking glyph shows in its off phase
    int w = 0, h = 0;
    auto px = renderScreen(x, testFont(16), o, &w, &h);
    auto py = renderScreen(y, testFont(16), o, &w, &h);
    std::vector<std::pair<int, int>> cells;
    for (int r = 0; r < x.rows; ++r)
        for (int c = 0; c < x.cols; ++c) {
            bool differs = false;
            for (int yy = 0; yy < 16 && !differs; ++yy)
                for (int xx = 0; xx < 9 && !differs; ++xx) {
                    size_t i = size_t((r * 16 + yy) * w + c * 9 + xx);
                    differs = px[i] != py[i];
                }
            if (differs) cells.push_back({r, c});
        }
    return cells;
}

TEST(Reports, EachAlterationIsShownInEveryReport) {
    Script e = parsed(kScript);
    for (const auto& alt : alterations()) {
        Script a = e;
        alt.alter(a);
        PlayResult result = comparePlay(e, a);
        auto diffs = differencesOf(result);
        ASSERT_FALSE(diffs.empty()) << alt.name;
        // The terminal: the place, the rows, the words.
        std::string r = textReport("s.vt", e, diffs, {});
        for (const auto& part : alt.text)
            EXPECT_NE(r.find(part), std::string::npos) << alt.name << ":\n" << r;
        EXPECT_EQ(r.find('\x1b'), std::string::npos) << alt.name << ": plain text has no escapes\n" << r;
        // JUnit: the failing step in the failure message.
        JUnitCase jc;
        jc.file = "s.vt";
        jc.failures = failureLines(result);
        std::string x = junitReport({jc});
        EXPECT_NE(x.find(std::string("<failure message=\"") + alt.junit), std::string::npos)
            << alt.name << ":\n"
            << x;
        // HTML: the outlined cell, the words, the compared printer and end.
        HtmlCase hc;
        hc.file = "s.vt";
        hc.expected = &e;
        hc.actual = &a;
        hc.diffs = diffs;
        std::string page = htmlReport({hc});
        EXPECT_NE(page.find(alt.html), std::string::npos) << alt.name;
        // Its list of failures words attributes as the terminal does, never in hex.
        EXPECT_EQ(page.find("&#39; 1F"), std::string::npos) << alt.name;
        EXPECT_EQ(page.find("' 1F"), std::string::npos) << alt.name;
        if (std::string(alt.name) == "glyph") {
            EXPECT_NE(
                page.find("<li>s.vt:31: step 2: the screen differs in 1 cell (row 0, column 1: expected "),
                std::string::npos)
                << page;
        }
        // PNG: the pixels of the altered cells change, and only those.
        const Screen& want = e.steps[1].screen();
        const Screen& got = a.steps.size() > 1 ? a.steps[1].screen() : want;
        EXPECT_EQ(changedPixelCells(want, got), alt.cells) << alt.name;
    }
    EXPECT_TRUE(compareRun(e, e).empty());
}

TEST(TextReport, ColourOnATerminalMarksCellsInsteadOfCarets) {
    Script e = parsed(kScript), a = e;
    screenOf(a.steps[1]).chars[1] = 'a';
    TextReportOptions o;
    o.colour = true;
    std::string r = textReport("s.vt", e, compareRun(e, a), o);
    EXPECT_NE(r.find("|h\x1b[1;4;7ma\x1b[0mlloa    |"), std::string::npos) << r;
    EXPECT_EQ(r.find('^'), std::string::npos) << r;
}

TEST(TextReport, SideBySideWhenTheTerminalHoldsBothScreens) {
    Script e = parsed(kScript), a = e;
    screenOf(a.steps[1]).chars[1] = 'a';
    TextReportOptions o;
    o.width = 40;  // 2 * (10 + 2) + 10 = 34 columns needed
    std::string r = textReport("s.vt", e, compareRun(e, a), o);
    EXPECT_NE(r.find("    0  |helloa    |  |halloa    |\n"
                     "         ^             ^\n"),
              std::string::npos)
        << r;
    o.width = 31;  // too narrow for both; expected over actual is 19 + 12 columns
    r = textReport("s.vt", e, compareRun(e, a), o);
    EXPECT_NE(r.find("  row  0  expected |helloa    |\n"), std::string::npos) << r;
}

// Rows wider than the terminal (or 80 columns when it is unknown): each line
// fits, showing the changed cells with the rest of the row an ellipsis, and
// a window that does not start at column 0 says where it starts.
TEST(TextReport, RowsWiderThanTheTerminalShowAWindowAroundTheChange) {
    Script e = parsed(kScript);
    Screen wide;
    wide.rows = 2;
    wide.cols = 80;
    wide.chars.resize(160);
    wide.attrs.assign(160, 0x07);
    for (int c = 0; c < 80; ++c) wide.chars[size_t(c)] = uint8_t('0' + c % 10);
    for (int c = 0; c < 80; ++c) wide.chars[size_t(80 + c)] = ' ';
    e.steps[0].setScreen(wide);
    const std::string dots(1, '.');
    auto cells = [&](int from, int to) {
        std::string t;
        for (int c = from; c < to; ++c) t.push_back(char('0' + c % 10));
        return t;
    };
    const struct {
        int width;
        std::vector<int> changed;
        std::vector<std::string> lines;  // the report shows these lines, each whole
    } cases[] = {
        // Fits (19 + 80 + 2 = 101): the whole row.
        {101,
         {70},
         {"  row  0  expected |" + cells(0, 80) + "|",
          "          actual   |" + cells(0, 70) + "x" + cells(71, 80) + "|"}},
        // 80 columns: 57 cells, the change in the middle, clamped to the row's ends.
        {0, {1}, {"  row  0  expected |" + cells(0, 57) + "\u2026|", "                     ^"}},
        {80,
         {30},
         {"  row  0  expected |\u2026" + cells(2, 59) + "\u2026|",
          "  col  2  actual   |\u2026" + cells(2, 30) + "x" + cells(31, 59) + "\u2026|",
          "                    " + std::string(29, ' ') + "^"}},
        {0,
         {79},
         {"  row  0  expected |\u2026" + cells(23, 80) + "|",
          "  col 23  actual   |\u2026" + cells(23, 79) + "x|"}},
        // Changes farther apart than a window: a window for each.
        {80,
         {2, 75},
         {"  row  0  expected |" + cells(2, 59).insert(0, "\u2026") + "\u2026|",
          "  col 59  actual   |\u2026" + cells(59, 75) + "x" + cells(76, 80) + "|"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Script a = e;
        for (int col : c.changed) screenOf(a.steps[0]).chars[size_t(col)] = 'x';
        TextReportOptions o;
        o.width = c.width;
        std::string r = textReport("s.vt", e, compareRun(e, a), o);
        for (const auto& l : c.lines) EXPECT_NE(r.find("\n" + l + "\n"), std::string::npos) << l << "\n" << r;
        // Every line of the rows fits the terminal.
        const size_t width = size_t(c.width ? c.width : 80);
        std::istringstream in(r);
        for (std::string l; std::getline(in, l);) {
            if (l.rfind("  ", 0) != 0) continue;  // the title lines name the file
            size_t shown = 0;
            for (unsigned char ch : l) shown += (ch & 0xC0) != 0x80;
            EXPECT_LE(shown, width) << l;
        }
    }
}

// Three steps that fail the same way: the second and third say so in a line.
TEST(TextReport, AStepFailingTheSameWayAsTheOneBeforeTakesOneLine) {
    std::string text = kScript;
    // Step 2 again as step 3, F10 moving to step 3.
    size_t s2 = text.find("step 2\n"), fin = text.find("\nfinal\n");
    std::string step3 = text.substr(s2, fin - s2);
    step3.replace(0, 6, "step 3");
    // The program moved on: its cursor (the same in the run) and a cell that
    // matches are elsewhere now; the cells that differ are the same.
    step3.replace(step3.find("cursor 0 6"), 10, "cursor 0 8");
    step3.replace(step3.find(" |          |"), 13, " |  more    |");
    text.insert(fin, "\n" + step3);
    text.replace(text.find("key F10"), 7, "key b");
    text.replace(text.find("steps 2"), 7, "steps 3");
    Script e = parsed(text);
    ASSERT_EQ(e.steps.size(), 3u);
    Script a = e;
    screenOf(a.steps[1]).chars[0] = 'j';
    screenOf(a.steps[2]).chars[0] = 'j';
    a.finalScreen.chars[0] = 'j';
    std::string r = textReport("s.vt", e, compareRun(e, a), {});
    EXPECT_NE(r.find("s.vt:44: step 3, after key \"b\" (step 2): fails the same way as step 2\n"),
              std::string::npos)
        << r;
    EXPECT_NE(r.find("s.vt: final screen: fails the same way as step 3\n"), std::string::npos) << r;
    // Only step 2 is drawn.
    size_t drawn = 0;
    for (size_t at = r.find("actual   |jelloa"); at != std::string::npos;
         at = r.find("actual   |jelloa", at + 1))
        ++drawn;
    EXPECT_EQ(drawn, 1u) << r;
}

TEST(TextReport, MaxDiffsAndFirstFailureCountWhatTheyLeaveOut) {
    Script e = parsed(kScript), a = e;
    screenOf(a.steps[1]).chars[1] = 'a';
    printerOf(a.steps[0]) = "y";
    a.exitStatus = 3;
    auto diffs = compareRun(e, a);
    ASSERT_EQ(diffs.size(), 3u);
    TextReportOptions o;
    o.firstFailure = true;
    std::string r = textReport("s.vt", e, diffs, o);
    EXPECT_NE(r.find("the printer output differs"), std::string::npos) << r;
    EXPECT_EQ(r.find("the screen differs"), std::string::npos) << r;
    EXPECT_NE(r.find("... 2 more differences not shown (--first-failure)\n"), std::string::npos) << r;
    o.firstFailure = false;
    o.maxDiffs = 2;
    r = textReport("s.vt", e, diffs, o);
    EXPECT_NE(r.find("the screen differs"), std::string::npos) << r;
    EXPECT_NE(r.find("... 1 more difference not shown (--max-diffs 2)\n"), std::string::npos) << r;
}

// Each failed "expect" line is a failed check: counted, listed, and the
// first failure is the first of them.
TEST(TextReport, EachFailedCheckCountsAndTheFirstFailureIsTheFirstCheck) {
    Script e = parsed(kScript);
    e.steps[1].more.edit().checks = {
        {Check::Row, 0, 0, "hallo", 50}, {Check::Text, 0, 0, "zzz", 51}, {Check::Cursor, 2, 2, "", 52}};
    PlayResult r = comparePlay(e, e);
    EXPECT_EQ(r.checksFailed(), 3u);
    EXPECT_NE(
        playReport(r, "s.vt").find("FAIL s.vt: 2 steps, 2 keys read, 3 screens compared, 3 checks failed\n"),
        std::string::npos)
        << playReport(r, "s.vt");
    const std::vector<std::string> lines = {
        "step 2: expect row 0 \"hallo\" (line 50): row 0 reads \"helloa\"",
        "step 2: expect text \"zzz\" (line 51): no row holds it",
        "step 2: expect cursor 2,2 (line 52): the cursor is at 0,6"};
    EXPECT_EQ(failureLines(r), lines);
    std::string all = textReport("s.vt", e, differencesOf(r), {});
    for (const auto& l : lines) EXPECT_NE(all.find(l + "\n"), std::string::npos) << all;
    TextReportOptions o;
    o.firstFailure = true;
    std::string first = textReport("s.vt", e, differencesOf(r), o);
    EXPECT_NE(first.find(lines[0] + "\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("expect text"), std::string::npos) << first;
    EXPECT_EQ(first.find("expect cursor"), std::string::npos) << first;
    EXPECT_NE(first.find("helloa"), std::string::npos) << "the screen it saw\n" << first;
    EXPECT_NE(first.find("... 2 more differences not shown (--first-failure)\n"), std::string::npos) << first;
    // One step, one key: said in the singular.
    Script one = parsed("vantrel script 1\nhooks yes\nkey a\n");
    Script ran = one;
    ran.hasExit = true;
    ran.exitStatus = 1;
    ran.steps.clear();
    EXPECT_EQ(playReport(comparePlay(one, ran), "o.vt").substr(0, 60),
              "FAIL o.vt: 1 step, 0 keys read, 0 screens compared, 1 check ");
}

TEST(AttributeNames, ColourAndMonochrome) {
    struct Case {
        uint8_t attr;
        bool mono;
        const char* name;
    } cases[] = {
        {0x07, false, "light grey on black"},
        {0x1F, false, "white on blue"},
        {0x9F, false, "white on blue, blinking"},
        {0x70, false, "black on light grey"},
        {0x4E, false, "yellow on red"},
        {0xF8, false, "dark grey on light grey, blinking"},
        {0x07, true, "normal"},
        {0x0F, true, "bright"},
        {0x01, true, "underlined"},
        {0x09, true, "bright underlined"},
        {0x70, true, "reverse"},
        {0x00, true, "invisible"},
        {0x87, true, "normal, blinking"},
    };
    for (const auto& c : cases) EXPECT_EQ(attributeName(c.attr, c.mono), c.name) << int(c.attr);
}

TEST(JUnitReport, CasesFailuresAndTextThatXmlCannotHold) {
    std::vector<JUnitCase> cases(3);
    cases[0].file = "a.vt";
    cases[0].passed = true;
    cases[1].file = "dir/b<&>.vt";
    cases[1].failures = {"step 2: the screen differs", "step 3: expected printer output \"\x1b[2J\""};
    cases[1].output = "FAIL b\n\x01\xff";
    cases[2].file = "c.vt";
    cases[2].error = true;
    cases[2].failures = {"c.vt:4: unknown key name \"Hyper+Q\""};
    std::string x = junitReport(cases);
    EXPECT_NE(x.find("<testsuite name=\"vantrel\" tests=\"3\" failures=\"1\" errors=\"1\""),
              std::string::npos)
        << x;
    EXPECT_NE(x.find("<testcase name=\"a.vt\" classname=\"vantrel\" time=\"0.000\"/>"), std::string::npos)
        << x;
    EXPECT_NE(x.find("name=\"dir/b&lt;&amp;&gt;.vt\""), std::string::npos) << x;
    EXPECT_NE(x.find("<failure message=\"step 2: the screen differs; step 3: expected printer output "
                     "&quot;\\x1B[2J&quot;\" type=\"vantrel\">"),
              std::string::npos)
        << x;
    EXPECT_NE(x.find("<system-out>FAIL b&#10;\\x01\\xFF</system-out>"), std::string::npos) << x;
    EXPECT_NE(x.find("<error message=\"c.vt:4: unknown key name &quot;Hyper+Q&quot;\" type=\"bad script\">"),
              std::string::npos)
        << x;
}

// ------------------------------------------------------------------ PNG
// A font whose glyph for byte b has its row y set to the bits of (b + y):
// every glyph and row differs, so a misplaced row shows.
std::vector<uint8_t> testFont(int h) {
    std::vector<uint8_t> f(size_t(256 * h));
    for (int b = 0; b < 256; ++b)
        for (int y = 0; y < h; ++y) f[size_t(b * h + y)] = uint8_t(b + y);
    return f;
}

TEST(PngReport, CellsDrawnWithTheFontInTheDisplayColours) {
    Script e = parsed(kScript);
    Screen s = e.steps[0].screen();
    s.chars[11] = 0xC4;  // row 1, column 1: a line-drawing glyph
    s.attrs[11] = 0x4E;  // yellow on red
    s.attrs[12] = 0xCE;  // blinking
    auto font = testFont(16);
    std::string path = privateDir() + "cells.png";
    PngOptions o;
    std::string err;
    ASSERT_TRUE(writePng(path, s, font, o, &err)) << err;
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(readPng(path, &px, &w, &h, &err)) << err;
    ASSERT_EQ(w, 90);
    ASSERT_EQ(h, 48);
    auto at = [&](int x, int y) { return px[size_t(y * w + x)]; };
    auto bit = [&](uint8_t code, int y, int x) { return (uint8_t(code + y) & (0x80 >> x)) != 0; };
    // 'h' in white on blue: each pixel is the glyph's bit in one of the two colours.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(at(x, y), bit('h', y, x) ? 0xFFFFFFu : 0x0000AAu) << x << "," << y;
    // The ninth column is the background, except for C0h..DFh where it repeats the eighth.
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(at(8, y), 0x0000AAu);
        EXPECT_EQ(at(9 + 8, 16 + y), (uint8_t(0xC4 + y) & 1) ? 0xFFFF55u : 0xAA0000u) << y;
    }
    // The cursor at row 0, column 5 (an underline, 6-7 emulated on 16 lines: 13-14).
    for (int y = 0; y < 16; ++y) {
        bool line = y == 13 || y == 14;
        EXPECT_EQ(at(45 + 3, y), line || bit(' ', y, 3) ? 0xAAAAAAu : 0x000000u) << y;
    }
    // Blink: drawn on by default, off when asked.
    o.blinkOn = false;
    ASSERT_TRUE(writePng(path, s, font, o, &err)) << err;
    ASSERT_TRUE(readPng(path, &px, &w, &h, &err)) << err;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(at(18 + x, 16 + y), 0xAA0000u);
    std::remove(path.c_str());
}

TEST(PngReport, WritesWholeOrNotAtAll) {
    Script e = parsed(kScript);
    std::string err;
    // No font: nothing written, a message.
    std::string path = privateDir() + "none.png";
    std::remove(path.c_str());
    EXPECT_FALSE(writePng(path, e.steps[0].screen(), {}, PngOptions{}, &err));
    EXPECT_NE(err.find("ROM font"), std::string::npos) << err;
    EXPECT_FALSE(std::ifstream(path).good());
    // A folder that does not exist.
    EXPECT_FALSE(writePng("/nonexistent-dir/x.png", e.steps[0].screen(), testFont(16), PngOptions{}, &err));
    EXPECT_NE(err.find("/nonexistent-dir/x.png"), std::string::npos) << err;
}

// The font comes from the machine: what int 10h 1130h reports, read from model memory.
TEST(PngReport, RomFontIsWhatTheBiosReports) {
    pc::boot(pc::Profile::Vga);
    for (int h : {8, 14, 16}) {
        std::vector<uint8_t> f = romFont(h);
        ASSERT_EQ(f.size(), size_t(256 * h)) << h;
        pc::Regs r;
        r.ax = 0x1130;
        r.bx = uint16_t(h == 8 ? 0x0300 : h == 14 ? 0x0200 : 0x0600);
        pc::softInt(0x10, r);
        uint32_t base = pc::linear(r.es, r.bp);
        for (int b : {0x41, 0xC4, 0xDB})
            EXPECT_EQ(f[size_t(b * h + 3)], pc::peek(base + uint32_t(b * h + 3)));
    }
    // Real glyphs: 'A' and the full block have lines lit, the blank none.
    std::vector<uint8_t> f = romFont(16);
    auto lit = [&](int b) { return 16 - std::count(f.begin() + b * 16, f.begin() + b * 16 + 16, 0); };
    EXPECT_GT(lit('A'), 5);
    EXPECT_EQ(lit(0xDB), 16);
    EXPECT_EQ(lit(' '), 0);
    EXPECT_TRUE(romFont(10).empty());
    // No EGA-class BIOS: no function 11h, only the system BIOS's 8x8 glyphs
    // of 00h..7Fh.
    pc::boot(pc::Profile::CgaOnly);
    EXPECT_TRUE(romFont(16).empty());
    f = romFont(8);
    ASSERT_EQ(f.size(), 256u * 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f[size_t('A' * 8 + i)], pc::peek(0xF000, uint16_t(0xFA6E + 'A' * 8 + i)));
    EXPECT_GT(std::count_if(f.begin() + 'A' * 8, f.begin() + 'A' * 8 + 8, [](uint8_t v) { return v != 0; }),
              3);
    pc::boot(pc::Profile::Vga);
}

// ------------------------------------------------------------------ keys
TEST(KeyReference, EveryNameInTheTableParsesToItsCodes) {
    std::string ref = keyReference();
    std::istringstream in(ref);
    std::string line;
    int rows = 0;
    while (std::getline(in, line) && line.rfind("name ", 0) != 0) {
    }
    while (std::getline(in, line) && !line.empty()) {
        std::istringstream w(line);
        std::string name, codes[4];
        ASSERT_TRUE(w >> name >> codes[0] >> codes[1] >> codes[2] >> codes[3]) << line;
        ++rows;
        const char* prefix[4] = {"", "Shift+", "Ctrl+", "Alt+"};
        for (int m = 0; m < 4; ++m) {
            if (codes[m] == "-") continue;
            // A one-character name alone is that character as typed.
            std::string full = std::string(prefix[m]) + name;
            if (m == 0 && name.size() == 1) full = std::string(1, char(std::tolower(name[0])));
            if (m == 1 && name.size() == 1)
                continue;  // "A" is Shift+A, "!" is Shift+1: shown by their own rows
            uint16_t code = 0;
            ASSERT_TRUE(pc::keyFromName(full, &code)) << full;
            EXPECT_EQ(code, std::stoul(codes[m], nullptr, 16)) << full;
        }
    }
    EXPECT_EQ(size_t(rows), pc::keyTableSize());
}

}  // namespace

namespace {

// ------------------------------------------------------------------ HTML
// The page as a browser draws it: headless Chromium renders it to a PNG, and
// the pixels of known cells are checked.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

// The page as a headless browser draws it at 800 x 600, from files named
// after `name` in the test's folder.
bool browserShot(const std::string& page, const std::string& name, std::vector<uint32_t>* px, int* w, int* h,
                 std::string* err) {
    const std::string dir = privateDir();
    const std::string html = dir + name + ".html", png = dir + name + ".png", log = dir + name + ".log";
    if (!writeWhole(html, page, err)) return false;
    // A profile folder of its own, so no other browser's state is shared.
    char profile[] = "/tmp/vt_chromium_XXXXXX";
    if (!mkdtemp(profile)) {
        *err = "no profile folder";
        return false;
    }
    const std::string cmd =
        "chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run "
        "--force-device-scale-factor=1 --window-size=800,600 --user-data-dir='" +
        std::string(profile) + "' --screenshot='" + png + "' 'file://" + html + "' >'" + log + "' 2>&1";
    // The browser is given a second try: a screenshot it did not write is its trouble, not the page's.
    bool shot = false;
    for (int attempt = 0; attempt < 2 && !shot; ++attempt) {
        std::remove(png.c_str());
        shot = std::system(cmd.c_str()) == 0 && readPng(png, px, w, h, err);
    }
    std::system(("rm -rf '" + std::string(profile) + "'").c_str());
    if (!shot) *err = cmd + "\n" + *err;
    return shot;
}
void removeShot(const std::string& name) {
    for (const char* ext : {".html", ".png", ".log"}) std::remove((privateDir() + name + ext).c_str());
}

// The outlines (pure magenta, a colour no cell has) as boxes, left to right.
std::vector<Box> outlines(const std::vector<uint32_t>& px, int w, int h) {
    std::vector<Box> boxes;
    std::vector<bool> seen(px.size(), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            size_t i = size_t(y * w + x);
            if (seen[i] || px[i] != 0xFF00FF) continue;
            Box b;
            std::vector<std::pair<int, int>> todo{{x, y}};
            seen[i] = true;
            while (!todo.empty()) {
                auto [cx, cy] = todo.back();
                todo.pop_back();
                b.x0 = std::min(b.x0, cx), b.y0 = std::min(b.y0, cy);
                b.x1 = std::max(b.x1, cx), b.y1 = std::max(b.y1, cy);
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    int nx = cx + dx, ny = cy + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    size_t j = size_t(ny * w + nx);
                    if (seen[j] || px[j] != 0xFF00FF) continue;
                    seen[j] = true;
                    todo.push_back({nx, ny});
                }
            }
            boxes.push_back(b);
        }
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });
    return boxes;
}

int count(const std::vector<uint32_t>& px, int w, const Box& b, uint32_t colour) {
    int n = 0;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x) n += px[size_t(y * w + x)] == colour;
    return n;
}

TEST(HtmlReport, ABrowserDrawsTheScreensAndOutlinesTheDifferingCell) {
    Script e = parsed(kScript), a = e;
    // Step 2, row 0, column 1: 'e' in white on blue becomes 'a' in yellow on red.
    screenOf(a.steps[1]).chars[1] = 'a';
    screenOf(a.steps[1]).attrs[1] = 0x4E;
    HtmlCase c;
    c.file = "s.vt";
    c.expected = &e;
    c.actual = &a;
    c.diffs = compareRun(e, a);
    c.summary = "FAIL s.vt";
    std::string page = htmlReport({c});
    // One file, nothing fetched, nothing run.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);
    EXPECT_NE(page.find("s.vt:31"), std::string::npos);
    EXPECT_NE(page.find("row 0, column 1: expected white on blue; actual yellow on red"), std::string::npos);

    std::vector<uint32_t> px;
    int w = 0, h = 0;
    std::string err;
    ASSERT_TRUE(browserShot(page, "vt_report_page", &px, &w, &h, &err)) << err;
    auto boxes = outlines(px, w, h);
    ASSERT_EQ(boxes.size(), 2u) << "one outlined cell in the expected and one in the actual screen";
    for (const Box& b : boxes) {
        // A 2-pixel outline over the cell's edge: 9 x 16 and one pixel each side.
        EXPECT_EQ(b.x1 - b.x0 + 1, 11);
        EXPECT_EQ(b.y1 - b.y0 + 1, 18);
    }
    // Inside the outlines: the cells' own background and some of the glyph's colour.
    Box in0{boxes[0].x0 + 2, boxes[0].y0 + 2, boxes[0].x1 - 2, boxes[0].y1 - 2};
    Box in1{boxes[1].x0 + 2, boxes[1].y0 + 2, boxes[1].x1 - 2, boxes[1].y1 - 2};
    EXPECT_GT(count(px, w, in0, 0x0000AA), 20) << "expected: blue background";
    EXPECT_GT(count(px, w, in0, 0xFFFFFF), 2) << "expected: a white glyph";
    EXPECT_GT(count(px, w, in1, 0xAA0000), 20) << "actual: red background";
    EXPECT_GT(count(px, w, in1, 0xFFFF55), 2) << "actual: a yellow glyph";
    // The cell to the left, 'h', is not outlined and keeps white on blue.
    Box left{boxes[1].x0 + 1 - 9, boxes[1].y0 + 1, boxes[1].x0 - 1, boxes[1].y1 - 1};
    EXPECT_GT(count(px, w, left, 0x0000AA), 40);
    EXPECT_EQ(count(px, w, left, 0xFF00FF), 0);
    if (!HasFailure()) removeShot("vt_report_page");
}

// The report's cursor is the one the shot draws: the lines the CRT
// controller of the script's machine draws for the cursor type, scaled to
// the page's 16-line cell. A CGA's 8-line cell shows a type of 12-13 not at
// all and 6-7 on the lower half; the MDA's 14-line cell its own lines; the
// VGA's BIOS rescales an underline (6-7, and keyecho's 12-13) to 13-14.
TEST(HtmlReport, TheCursorIsDrawnOnTheLinesTheMachinesControllerDraws) {
    struct Case {
        const char* profile;
        int start, end;
        int top, height;  // 0 height: no cursor
    } cases[] = {
        {"vga", 6, 7, 13, 2},  {"vga", 12, 13, 13, 2}, {"cga", 6, 7, 12, 4},
        {"cga", 12, 13, 0, 0}, {"mda", 11, 12, 12, 2}, {"ega", 0, 7, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.start) + "-" + std::to_string(c.end));
        Script e = parsed(kScript);
        e.profile = c.profile;
        Screen& s = screenOf(e.steps[0]);
        s.curStart = uint8_t(c.start);
        s.curEnd = uint8_t(c.end);
        HtmlCase hc;
        hc.file = "s.vt";
        hc.expected = &e;
        hc.passed = true;
        hc.mono = std::string(c.profile) == "mda";
        const std::string page = htmlReport({hc});
        const std::string first = page.substr(0, page.find("</details>"));
        const size_t at = first.find("<b style=\"top:");
        if (c.height == 0) {
            EXPECT_EQ(at, std::string::npos) << first;
            continue;
        }
        EXPECT_NE(first.find("<b style=\"top:" + std::to_string(c.top) +
                             "px;height:" + std::to_string(c.height) + "px\"></b>"),
                  std::string::npos)
            << first.substr(at == std::string::npos ? 0 : at, 60);
        // The same lines as the shot's drawing of that screen on that machine.
        pc::Profile p = pc::Profile::Vga;
        ASSERT_TRUE(pc::profileFromName(c.profile, &p));
        pc::boot(p);
        int from = 0, to = -1;
        ASSERT_TRUE(cursorLinesOnCell(s, crtcCursor(s), 16, &from, &to));
        EXPECT_EQ(from, c.top);
        EXPECT_EQ(to - from + 1, c.height);
    }
}

// A program's own font (the actual screen drawn with it): the browser draws
// each cell's glyph from it, in the cell's colours. The glyph of 'a' in
// attribute 4Eh (bit 3 set: the second map) is its top half.
TEST(HtmlReport, AProgramsOwnFontIsDrawnInItsCells) {
    Script e = parsed(kScript), a = e;
    Screen& got = screenOf(a.steps[1]);
    got.chars[1] = 'a';
    got.attrs[1] = 0x4E;
    auto font = std::make_shared<Font>();
    font->height = 16;
    font->glyphs.assign(512 * 16, 0);
    for (int y = 0; y < 8; ++y) font->glyphs[size_t((256 + 'a') * 16 + y)] = 0xFF;
    got.font = font;
    HtmlCase c;
    c.file = "s.vt";
    c.expected = &e;
    c.actual = &a;
    c.diffs = compareRun(e, a);
    const std::string page = htmlReport({c});
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    std::string err;
    ASSERT_TRUE(browserShot(page, "vt_report_font", &px, &w, &h, &err)) << err;
    auto boxes = outlines(px, w, h);
    ASSERT_EQ(boxes.size(), 2u);
    // Inside the actual screen's outline (the second): yellow in the top
    // half, the red background in the bottom half and no yellow there.
    const Box& b = boxes[1];
    const int mid = (b.y0 + b.y1) / 2;
    Box top{b.x0 + 2, b.y0 + 2, b.x1 - 2, mid - 1}, bottom{b.x0 + 2, mid + 2, b.x1 - 2, b.y1 - 2};
    EXPECT_GT(count(px, w, top, 0xFFFF55), 30) << "the glyph's top half in yellow";
    EXPECT_EQ(count(px, w, bottom, 0xFFFF55), 0) << "nothing of it in the bottom half";
    EXPECT_GT(count(px, w, bottom, 0xAA0000), 20);
    // The 'h' beside it, with the font's empty glyph: its blue only.
    Box left{b.x0 + 1 - 9, b.y0 + 1, b.x0 - 1, b.y1 - 1};
    EXPECT_EQ(count(px, w, left, 0xFFFFFF), 0);
    EXPECT_GT(count(px, w, left, 0x0000AA), 40);
    if (!HasFailure()) removeShot("vt_report_font");
}

}  // namespace

namespace {

// A screen of another size than the script's: said in words, every row of
// either drawn without reading past a screen.
TEST(Reports, ScreensOfAnotherSize) {
    Script e = parsed(kScript), a = e;
    Screen& got = screenOf(a.steps[1]);
    got.rows = 2;
    got.cols = 12;
    got.chars.assign(24, 'x');
    got.attrs.assign(24, 0x07);
    got.curRow = 1;
    auto diffs = compareRun(e, a);
    ASSERT_FALSE(diffs.empty());
    std::string r = textReport("s.vt", e, diffs, {});
    EXPECT_NE(r.find("  expected a 10x3 screen, actual 12x2\n"), std::string::npos) << r;
    EXPECT_NE(r.find("          actual   |xxxxxxxxxxxx|\n"), std::string::npos) << r;
    EXPECT_NE(r.find("          actual   (no such row)\n"), std::string::npos) << r;
    HtmlCase hc;
    hc.file = "s.vt";
    hc.expected = &e;
    hc.actual = &a;
    hc.diffs = diffs;
    EXPECT_NE(htmlReport({hc}).find("width:108px"),
              std::string::npos);  // the actual screen, 12 cells of 9 pixels
}

}  // namespace
