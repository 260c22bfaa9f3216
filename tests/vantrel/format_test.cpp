// Screens and scripts as text: golden grids, their parser and the diff, and
// the script's lines with their error messages.
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "vantrel/text.h"
#include "vantrel/vantrel.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vantrel;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

Screen small(int cols, int rows, const std::string& text) {
    Screen s;
    s.cols = cols;
    s.rows = rows;
    s.chars.assign(size_t(cols * rows), 0x20);
    s.attrs.assign(size_t(cols * rows), 0x07);
    for (size_t i = 0; i < text.size() && i < s.chars.size(); ++i) s.chars[i] = uint8_t(text[i]);
    s.curRow = 0;
    s.curCol = 0;
    return s;
}

}  // namespace

TEST(Glyphs, EveryByteHasOneGlyphThatReadsBack) {
    EXPECT_EQ(glyphOf(0x00), U' ');
    EXPECT_EQ(glyphOf(0x01), U'☺');
    EXPECT_EQ(glyphOf(0x7F), U'⌂');
    EXPECT_EQ(glyphOf(0xDB), U'█');
    for (int b = 1; b < 256; ++b) {
        uint8_t back = 0;
        ASSERT_TRUE(byteOfGlyph(glyphOf(uint8_t(b)), &back)) << b;
        EXPECT_EQ(back, b);
    }
    uint8_t x;
    EXPECT_FALSE(byteOfGlyph(U'€', &x));   // not in the code page
    EXPECT_FALSE(byteOfGlyph(U'\n', &x));  // a control is no glyph
}

// The screen shows glyphs, also for the control bytes, written as UTF-8.
TEST(Glyphs, ScreenGlyphsNotControls) {
    const struct {
        uint8_t b;
        const char* glyph;
    } cases[] = {
        {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x07, "•"}, {0x08, "◘"},      {0x0A, "◙"},
        {0x0D, "♪"}, {0x1B, "←"}, {0x1F, "▼"}, {0x20, " "}, {0x41, "A"}, {0x7F, "⌂"},      {0x80, "Ç"},
        {0xB3, "│"}, {0xC9, "╔"}, {0xDB, "█"}, {0xE1, "ß"}, {0xFE, "■"}, {0xFF, "\u00A0"},
    };
    for (const auto& c : cases) {
        std::string text;
        detail::putUtf8(glyphOf(c.b), &text);
        EXPECT_EQ(text, c.glyph) << int(c.b);
    }
    for (int b = 0; b < 256; ++b) {
        const char32_t u = glyphOf(uint8_t(b));
        EXPECT_TRUE(u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) << b;
    }
}

TEST(ScreenGrid, ShowsRowsAttributesAndCursor) {
    Screen s = small(6, 3, "Hi\x01 ok");
    s.attrs[6] = 0x70;
    s.attrs[7] = 0x1E;
    s.curRow = 1;
    s.curCol = 2;
    s.curStart = 12;
    s.curEnd = 13;
    EXPECT_EQ(formatScreen(s),
              "screen 6x3\n"
              " |Hi☺ ok|\n"
              ">|      |\n"
              " |      |\n"
              "attributes .=07 A=1E R=70\n"
              " |......|\n"
              " |RA....|\n"
              " |......|\n"
              "cursor 1 2 shape 12 13\n"
              "end\n");
}

TEST(ScreenGrid, CaptureOfTheModelReadsBackTheSame) {
    pc::boot(pc::Profile::Vga);
    // Every byte value once, in every attribute, and a hidden cursor.
    for (int i = 0; i < 256; ++i) {
        pc::poke(0xB800, uint16_t(i * 2), uint8_t(i));
        pc::poke(0xB800, uint16_t(i * 2 + 1), uint8_t(255 - i));
    }
    pc::Regs r;
    r.ax = 0x0100;
    r.cx = 0x2000;
    pc::softInt(0x10, r);
    Screen s = captureScreen();
    EXPECT_EQ(s.rows, 25);
    EXPECT_EQ(s.cols, 80);
    EXPECT_TRUE(s.curHidden);
    std::string text = formatScreen(s);
    EXPECT_NE(text.find("attributes hex\n"), std::string::npos);
    Screen back;
    std::string err;
    ASSERT_TRUE(parseScreen(lines(text), 1, &back, &err)) << err;
    EXPECT_TRUE(sameScreen(s, back)) << diffScreens(s, back, 1);
    EXPECT_EQ(formatScreen(back), text);

    // Whatever a program leaves in the data area reads back, even no columns.
    pc::pokew(0x0040, 0x004A, 0);
    Screen none = captureScreen();
    ASSERT_TRUE(parseScreen(lines(formatScreen(none)), 1, &back, &err)) << err << formatScreen(none);
    EXPECT_TRUE(sameScreen(none, back));
}

// The screen shot is what the colour adapter shows from a start address near
// the end of its 16K: the rest of the first row comes from its start.
TEST(ScreenGrid, CaptureWrapsInTheAdaptersMemory) {
    pc::boot(pc::Profile::CgaOnly);
    pc::poke(0xB800, 0x3FFE, 'E');
    pc::poke(0xB800, 0x0000, 'S');
    pc::poke(0xB800, 0x0080, 'R');  // cell 64: the second row's first
    pc::out(0x3D4, 0x0C);
    pc::out(0x3D5, 0x1F);
    pc::out(0x3D4, 0x0D);
    pc::out(0x3D5, 0xF0);
    const Screen s = captureScreen();
    EXPECT_EQ(s.chars[15], 'E');
    EXPECT_EQ(s.chars[16], 'S');
    EXPECT_EQ(s.chars[80], 'R');
}

TEST(ScreenGrid, NulAndBlankAreTheSameGlyph) {
    Screen a = small(3, 1, "a b");
    Screen b = a;
    b.chars[1] = 0x00;
    EXPECT_TRUE(sameScreen(a, b));
    b.chars[1] = 0xFF;  // the blank-looking no-break space is a glyph of its own
    EXPECT_FALSE(sameScreen(a, b));
}

TEST(ScreenGrid, MalformedBlocksNameTheirLine) {
    const std::string good =
        "screen 3x2\n"
        ">|abc|\n"
        " |   |\n"
        "attributes .=07\n"
        " |...|\n"
        " |...|\n"
        "cursor 0 1 shape 6 7\n"
        "end\n";
    Screen s;
    std::string err;
    ASSERT_TRUE(parseScreen(lines(good), 10, &s, &err)) << err;
    EXPECT_EQ(s.chars[1], 'b');
    EXPECT_EQ(s.curCol, 1);

    struct Case {
        int line;  // 0-based line in `good` to replace
        const char* with;
        const char* error;  // expected message, with the file's line number
    } cases[] = {
        {0, "screen 3by2", "line 10: bad screen size"},
        {1, ">|abcd|", "line 11: screen row 0 has 4 cells, expected 3"},
        {2, "  |   |", "line 12: screen row 1: expected"},
        {2, " |a€b|", "line 12: column 1: '€' is not a code page 437 glyph"},
        {3, "attribs .=07", "line 13: expected \"attributes\""},
        {3, "attributes .=7", "line 13: bad legend entry \".=7\""},
        {4, " |.x.|", "line 14: column 1: 'x' is not in the legend"},
        {5, " |..|", "line 15: attribute row 1 has 2 cells, expected 3"},
        {6, "cursor 0 1", "line 16: expected \"cursor ROW COL shape START END [hidden]\""},
        {6, "cursor 1 1 shape 6 7", "line 16: the cursor is on row 1 but row 0 is marked"},
        {7, "ende", "line 17: expected \"end\""},
    };
    for (const auto& c : cases) {
        auto ls = lines(good);
        ls[size_t(c.line)] = c.with;
        err.clear();
        EXPECT_FALSE(parseScreen(ls, 10, &s, &err)) << c.with;
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << "for \"" << c.with << "\": " << err;
    }
    auto shortBlock = lines(good);
    shortBlock.resize(2);
    EXPECT_FALSE(parseScreen(shortBlock, 10, &s, &err));
    EXPECT_EQ(err, "line 12: screen ends after 1 of 2 rows");
}

// A font block (the glyphs a program loaded, after a dump's screen) reads
// back as written; a malformed one names its line.
TEST(FontBlock, FormatAndParseAreInverseAndBadBlocksNameTheirLine) {
    Font f;
    f.height = 3;
    for (int i = 0; i < 512 * 3; ++i) f.glyphs.push_back(uint8_t(i * 7));
    const std::string text = formatFont(f);
    auto ls = lines(text);
    ASSERT_EQ(ls.size(), 514u);
    EXPECT_EQ(ls[0], "font 3");
    EXPECT_EQ(ls[2], "151C23");  // glyph 1: bytes 3, 4, 5 (times 7)
    Font back;
    std::string err;
    ASSERT_TRUE(parseFont(ls, 30, &back, &err)) << err;
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.glyphs, f.glyphs);
    struct Case {
        size_t line;
        const char* with;
        const char* error;
    } cases[] = {
        {0, "font 0", "line 30: expected \"font HEIGHT\""},
        {0, "fonts 3", "line 30: expected \"font HEIGHT\""},
        {1, "00112", "line 31: expected 3 hex bytes"},
        {512, "0011GG", "line 542: expected 3 hex bytes"},
        {513, "ende", "line 543: expected \"end\""},
    };
    for (const Case& c : cases) {
        auto bad = ls;
        bad[c.line] = c.with;
        EXPECT_FALSE(parseFont(bad, 30, &back, &err)) << c.with;
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
    }
    ls.resize(100);
    EXPECT_FALSE(parseFont(ls, 30, &back, &err));
    EXPECT_EQ(err.rfind("line 130: expected 512 glyph lines", 0), 0u) << err;
}

// A graphics mode's picture (after a dump's screen) reads back as written;
// a malformed block names its line and leaves the screen's picture alone.
TEST(PictureBlock, FormatAndParseAreInverseAndBadBlocksNameTheirLine) {
    Screen s;
    s.pictureWidth = 5;
    s.pictureHeight = 3;
    for (int i = 0; i < 15; ++i) s.picture.push_back(uint8_t(i));
    const auto ls = lines(formatPicture(s));
    ASSERT_EQ(ls.size(), 5u);
    EXPECT_EQ(ls[0], "picture 5 3");
    EXPECT_EQ(ls[2], "56789");
    Screen back;
    std::string err;
    ASSERT_TRUE(parsePicture(ls, 7, &back, &err)) << err;
    EXPECT_EQ(back.picture, s.picture);
    EXPECT_EQ(back.pictureWidth, 5);
    EXPECT_EQ(back.pictureHeight, 3);
    EXPECT_EQ(formatPicture(Screen{}), "");  // a text screen has none
    struct Case {
        size_t line;
        const char* with;
        const char* error;
    } cases[] = {
        {0, "picture 5 0", "line 7: expected \"picture WIDTH HEIGHT\""},
        {0, "picture 5 3 1", "line 7: expected \"picture WIDTH HEIGHT\""},
        {0, "picture 5 2", "line 10: expected 2 pixel rows"},  // where its "end" should be
        {1, "0123", "line 8: expected 5 hex digits"},
        {3, "ABCDe", "line 10: expected 5 hex digits"},
        {4, "end2", "line 11: expected \"end\""},
    };
    for (const Case& c : cases) {
        auto bad = ls;
        bad[c.line] = c.with;
        Screen untouched;
        EXPECT_FALSE(parsePicture(bad, 7, &untouched, &err)) << c.with;
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
        EXPECT_TRUE(untouched.picture.empty());
    }
}

// In a script a screen drawn with a program's own font carries it after the
// screen's block, for a step's screen and the final one; it reads back.
TEST(FontBlock, ScriptScreensCarryTheirFont) {
    Script s;
    Step st;
    st.key = 0x1E61;
    Screen sc = small(3, 1, "abc");
    auto f = std::make_shared<Font>();
    f->height = 2;
    for (int i = 0; i < 1024; ++i) f->glyphs.push_back(uint8_t(i));
    sc.font = f;
    st.setScreen(sc);
    s.steps.push_back(st);
    s.hasFinal = true;
    s.finalScreen = sc;
    s.finalScreen.font = nullptr;
    const std::string text = formatScript(s);
    Script back;
    std::string err;
    ASSERT_TRUE(parseScript(text, &back, &err)) << err;
    ASSERT_TRUE(back.steps[0].screen().font);
    EXPECT_EQ(back.steps[0].screen().font->glyphs, f->glyphs);
    EXPECT_FALSE(back.finalScreen.font);
    EXPECT_EQ(formatScript(back), text);
    // A font block cut short: its line is named.
    const size_t at = text.find("font 2\n");
    ASSERT_NE(at, std::string::npos);
    std::string bad = text;
    bad.replace(bad.find('\n', at) + 1, 4, "zz00");
    EXPECT_FALSE(parseScript(bad, &back, &err));
    EXPECT_NE(err.find("expected 2 hex bytes"), std::string::npos) << err;
}

TEST(ScreenDiff, NamesStepRowColumnGlyphAndAttribute) {
    Screen e = small(4, 2, "keys");
    Screen a = e;
    a.chars[1] = 'x';
    a.attrs[6] = 0x70;
    a.curCol = 3;
    a.curHidden = true;
    EXPECT_EQ(diffScreens(e, a, 3),
              "step 3, row 0, column 1: expected 'e' 07, actual 'x' 07\n"
              "step 3, row 1, column 2: expected ' ' 07, actual ' ' 70\n"
              "step 3: expected the cursor at row 0, column 0, actual row 0, column 3\n"
              "step 3: expected cursor shape 6-7, actual 6-7 hidden\n");
    EXPECT_EQ(diffScreens(e, e, 1), "");
    // FFh shows as a no-break space, which reads as a blank: its code tells it apart.
    Screen nbsp = e;
    nbsp.chars[4] = 0xFF;
    EXPECT_EQ(diffScreens(e, nbsp, 2),
              "step 2, row 1, column 0: expected ' ' 07, actual '\u00A0' (FFh) 07\n");
    Screen big = small(80, 25, "");
    Screen other = big;
    for (auto& c : other.chars) c = '#';
    std::string d = diffScreens(big, other, 0);
    EXPECT_NE(d.find("final screen, row 0, column 0: expected ' ' 07, actual '#' 07\n"), std::string::npos);
    EXPECT_NE(d.find("final screen: 1980 more cells differ\n"), std::string::npos);
}

// In words (the step-by-step line) a cell names only what differs.
TEST(ScreenDiff, InWordsNamesOnlyWhatDiffers) {
    Screen e = small(4, 1, "keys");
    Screen a = e;
    a.chars[0] = 'x';   // glyph only
    a.attrs[1] = 0x1E;  // attribute only
    a.chars[2] = 'z';   // both
    a.attrs[2] = 0xF0;
    CompareRules words;
    words.attributeWords = true;
    EXPECT_EQ(diffScreens(e, a, 2, words),
              "step 2, row 0, column 0: expected 'k', actual 'x'\n"
              "step 2, row 0, column 1: 'e' expected light grey on black, actual yellow on blue\n"
              "step 2, row 0, column 2: expected 'y' light grey on black, actual 'z' black on light grey, "
              "blinking\n");
    words.mono = true;
    a = e;
    a.attrs[3] = 0x01;
    EXPECT_EQ(diffScreens(e, a, 1, words),
              "step 1, row 0, column 3: 's' expected normal, actual underlined\n");
}

// ------------------------------------------------------------------ scripts

TEST(ScriptText, KeysOnlyScriptWithNamesAndText) {
    Script s;
    std::string err;
    ASSERT_TRUE(
        parseScript("# typed keys\n"
                    "key \"hi\\n\"\n"
                    "key F1 @120\n"
                    "key Alt+X\n"
                    "key Up\n"
                    "key \"\n",
                    &s, &err))
        << err;
    EXPECT_TRUE(s.keysOnly);
    ASSERT_EQ(s.steps.size(), 7u);
    uint16_t h, i, nl, f1, altx, up, q;
    ASSERT_TRUE(pc::codeForChar('h', &h) && pc::codeForChar('i', &i) && pc::codeForChar('\n', &nl));
    ASSERT_TRUE(pc::keyFromName("F1", &f1) && pc::keyFromName("Alt+X", &altx) && pc::keyFromName("Up", &up));
    ASSERT_TRUE(pc::codeForChar('"', &q));
    EXPECT_EQ(s.steps[0].key, h);
    EXPECT_EQ(s.steps[1].key, i);
    EXPECT_EQ(s.steps[2].key, nl);
    EXPECT_EQ(s.steps[3].key, f1);
    EXPECT_EQ(s.steps[3].at, 120);
    EXPECT_EQ(s.steps[3].line, 3);
    EXPECT_EQ(s.steps[4].key, altx);
    EXPECT_EQ(s.steps[5].key, up);
    EXPECT_EQ(s.steps[6].key, q);
    EXPECT_EQ(f1, 0x3B00);
}

// A byte above 7Fh can be written as its glyph or as an escape; either way it
// is one key, the character without a scan code.
TEST(ScriptText, TextKeysAboveSevenFTakeGlyphsAndEscapes) {
    Script s;
    std::string err;
    ASSERT_TRUE(parseScript("key \"\u00e9\\x82\\\\\u2591\"\n", &s, &err)) << err;
    ASSERT_EQ(s.steps.size(), 4u);
    EXPECT_EQ(s.steps[0].key, 0x0082);  // é
    EXPECT_EQ(s.steps[1].key, 0x0082);
    uint16_t backslash;
    ASSERT_TRUE(pc::codeForChar('\\', &backslash));
    EXPECT_EQ(s.steps[2].key, backslash);
    EXPECT_EQ(s.steps[3].key, 0x00B0);  // light shade
    EXPECT_FALSE(parseScript("key \"\\\u00e9\"\n", &s, &err));
    EXPECT_EQ(err.rfind("1: unknown escape", 0), 0u) << err;
    EXPECT_FALSE(parseScript("key \"\u20ac\"\n", &s, &err));
    EXPECT_EQ(err, "1: text key is not a code page 437 character");
}

TEST(ScriptText, FormatAndParseAreInverse) {
    Script s;
    s.startPrinter = "\x1b@";
    for (uint16_t key : {uint16_t(0x3B00), uint16_t(0x1E61), uint16_t(0x1C0D), uint16_t(0x320D),
                         uint16_t(0x0000), uint16_t(0x00E9), uint16_t(0x4400), uint16_t(0x00FF)}) {
        Step st;
        st.key = key;
        st.at = int32_t(s.steps.size() * 10);
        if (s.steps.size() % 2 == 0) st.setScreen(small(5, 2, "ab" + std::to_string(key)));
        s.steps.push_back(st);
    }
    s.steps[1].breakpoint = true;
    s.steps[1].more.edit().printer = "doing breakpoint\n";
    s.steps[2].checkPrinter = false;
    s.hasFinal = true;
    s.finalScreen = small(5, 2, "end");
    s.hasExit = true;
    s.exitStatus = 0;
    s.hooks = false;

    std::string text = formatScript(s);
    Script back;
    std::string err;
    ASSERT_TRUE(parseScript(text, &back, &err)) << err << "\n" << text;
    EXPECT_EQ(formatScript(back), text);
    ASSERT_EQ(back.steps.size(), s.steps.size());
    for (size_t k = 0; k < s.steps.size(); ++k) {
        EXPECT_EQ(back.steps[k].key, s.steps[k].key) << k;
        EXPECT_EQ(back.steps[k].hasScreen(), s.steps[k].hasScreen()) << k;
    }
    EXPECT_TRUE(back.steps[1].breakpoint);
    EXPECT_EQ(back.steps[1].printer(), "doing breakpoint\n");
    EXPECT_FALSE(back.steps[2].checkPrinter);
    EXPECT_EQ(back.startPrinter, "\x1b@");
    EXPECT_FALSE(back.hooks);
    EXPECT_FALSE(back.keysOnly);
    EXPECT_NE(text.find("\nkey F1 @0\n"), std::string::npos);
    EXPECT_NE(text.find("\nkey \"\u0398\" @50\n"), std::string::npos) << text;  // CP437 E9h
    EXPECT_NE(text.find("\nkey 0x00FF @70\n"), std::string::npos) << text;      // a no-break space
    EXPECT_NE(text.find("\nprinter \"doing breakpoint\\n\"\n"), std::string::npos);
}

// A script is written again with its own line ending: its first line's.
TEST(ScriptText, RewriteKeepsTheFirstLinesEnding) {
    const std::string lf =
        "vantrel script 1\n# a note\nstep 1\nscreen 2x1\n>|ab|\nattributes .=07\n |..|\ncursor 0 1 shape 6 "
        "7\n"
        "end\nkey F1\nprinter \"a\\r\\n\"\nfinal\nexit 0\n";
    auto crlfOf = [](const std::string& t) {
        std::string o;
        for (char c : t) o += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return o;
    };
    std::string mixedCr = crlfOf(lf);
    mixedCr.replace(mixedCr.find("# a note\r\n"), 10, "# a note\n");  // one LF line among CR LF
    std::string mixedLf = lf;
    mixedLf.replace(mixedLf.find("# a note\n"), 9, "# a note\r\n");
    const struct {
        const char* name;
        std::string text;
        bool crlf;
    } cases[] = {
        {"LF", lf, false},
        {"CR LF", crlfOf(lf), true},
        {"CR LF first, one LF", mixedCr, true},
        {"LF first, one CR LF", mixedLf, false},
        {"with a byte order mark", "\xEF\xBB\xBF" + crlfOf(lf), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        std::string err;
        ASSERT_TRUE(parseScript(c.text, &s, &err)) << err;
        EXPECT_EQ(s.crlf, c.crlf);
        Script asLf = s;
        asLf.crlf = false;
        const std::string lfText = formatScript(asLf);
        // The printer's quoted "\r\n" stays an escape, not a line end.
        EXPECT_EQ(lfText.find('\r'), std::string::npos) << lfText;
        EXPECT_EQ(formatScript(s), c.crlf ? crlfOf(lfText) : lfText);
    }
}

// A recording the user ended while the program was busy: its end line, with
// or without its time, reads back as written.
TEST(ScriptText, StoppedWhileBusyReadsBack) {
    for (const char* end : {"exit stopped @400\n", "exit stopped\n"}) {
        SCOPED_TRACE(end);
        const std::string text = std::string(
                                     "vantrel script 1\nsteps 1\nhooks yes\noutput console\n\nstep 1\n"
                                     "key F1 @100\n\nfinal\n") +
                                 end;
        Script s;
        std::string err;
        ASSERT_TRUE(parseScript(text, &s, &err)) << err;
        EXPECT_TRUE(s.hasExit && s.exitStopped);
        EXPECT_FALSE(s.exitWaiting || s.hasFinal);
        EXPECT_EQ(s.stoppedAt, end[13] == '@' ? 400 : -1);
        EXPECT_EQ(formatScript(s), text);
    }
}

TEST(ScriptText, BadScriptsGiveTheLineAndWhy) {
    const std::string screen = "screen 2x1\n |ab|\nattributes .=07\n |..|\ncursor 0 0 shape 6 7\nend\n";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"key F1\nkey Fred\n", "2: unknown key name \"Fred\""},
        {"steps 3\nkey F1\nkey F2\n", "1: the script declares 3 steps but has 2"},
        {"steps 3\nkey \"abc\"\n", ""},
        {"step 1\nkey F1\nstep 3\nkey F2\n", "3: step 3 out of order: this is step 2"},
        {"step 1\nstep 2\n", "1: step 1 has no \"key\" line"},
        {"key F1\n" + screen, "2: step 2 has no \"key\" line"},
        {"key F1\nscreen 2x1\n |abc|\nend\n", "3: screen row 0 has 3 cells, expected 2"},
        {"key F1\nscreen 2x1\n |ab|\n", "2: screen has no \"end\" line"},
        // A size the tool cannot take is the fault, with or without an "end".
        {"key F1\nscreen 65535x1\n |a|\n", "2: bad screen size \"65535x1\""},
        {"key F1\nfinal\nscreen 80x256\nexit 0\n", "3: bad screen size \"80x256\""},
        {"key F1\nscreen 300x1\n |a|\nend\n", "2: bad screen size \"300x1\""},
        {"key F1\nscreen 80 25\n", "2: expected \"screen COLSxROWS\""},
        {"break\nkey F1\n", "1: \"break\" must follow the \"key\" line of its step"},
        {"key F1\nprinter \"a\\q\"\n", "2: unknown escape \\q"},
        {"key F1\nprinter abc\n", "2: expected a quoted text"},
        {"key F1\nexit 0\n", "2: \"exit\" belongs in the final part"},
        {"key F1\nfinal\nexit 256\n", "3: expected \"exit STATUS\""},
        {"key F1\nfinal\nexit stopped @soon\n", "3: bad time \"@soon\""},
        {"key F1\nfinal\nexit stopped 400\n", "3: bad time \"400\""},
        {"key F1\nfinal\nexit stoppedly\n", "3: expected \"exit STATUS\""},
        {"key F1\nfinal\nexit stopped @400\n", ""},
        {"key F1\nfinal\nexit stopped\n", ""},
        {"key F1\nfinal\nkey F2\n", "3: \"key\" after \"final\""},
        {"key F1 @soon\n", "1: bad time \"@soon\""},
        {"key F1\nvantrel script 1\n", "2: \"vantrel script\" must be the first line"},
        {"vantrel script 2\n", "1: unknown script version"},
        {"press F1\n", "1: unknown line \"press\""},
        {"key \"\"\n", "1: empty key text"},
    };
    for (const auto& c : cases) {
        Script s;
        std::string err;
        bool ok = parseScript(c.text, &s, &err);
        if (c.error.empty()) {
            EXPECT_TRUE(ok) << c.text << err;
            continue;
        }
        EXPECT_FALSE(ok) << c.text;
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << "for:\n" << c.text << "got: " << err;
    }
}

TEST(ScriptText, LoadPrefixesTheFileName) {
    std::string path = testing::TempDir() + "vt_bad.vt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("vantrel script 1\nkey Enter\nkey Hyper+Q\n", f);
    std::fclose(f);
    Script s;
    std::string err;
    EXPECT_FALSE(loadScript(path, &s, &err));
    EXPECT_EQ(err.rfind(path + ":3: unknown key name \"Hyper+Q\"", 0), 0u) << err;
    EXPECT_FALSE(loadScript(path + ".none", &s, &err));
    EXPECT_EQ(err.rfind(path + ".none: cannot read the script", 0), 0u) << err;
}

TEST(ToolSetting, ModesAndErrors) {
    ToolOptions o;
    std::string err;
    ASSERT_TRUE(parseToolSetting("record:s.vt", "", &o, &err));
    EXPECT_EQ(o.mode, ToolOptions::Record);
    ASSERT_TRUE(parseToolSetting("", "keys.vt", &o, &err));
    EXPECT_EQ(o.mode, ToolOptions::Keys);
    EXPECT_EQ(o.script, "keys.vt");
    ASSERT_TRUE(parseToolSetting("", "", &o, &err));
    EXPECT_EQ(o.mode, ToolOptions::Off);
    EXPECT_FALSE(parseToolSetting("replay:x", "", &o, &err));
    EXPECT_EQ(err.rfind("PC_TOOL: unknown mode \"replay\"", 0), 0u);
    EXPECT_FALSE(parseToolSetting("play:", "", &o, &err));
    EXPECT_FALSE(parseToolSetting("play:x", "y", &o, &err));
    EXPECT_FALSE(parseToolSetting("fd:", "", &o, &err));
    EXPECT_FALSE(parseToolSetting("fd:999", "", &o, &err));  // no such descriptor
}

// Masks: cells whose glyph, attribute or both may be anything, in the grid
// (¤) and in the legend (C=any), and in hex legends (??).
TEST(ScreenMasks, MaskedCellsMatchAnythingInWhatTheyMask) {
    const std::string text =
        "screen 4x1\n"
        ">|a¤¤d|\n"
        "attributes .=07 ?=any\n"
        " |..??|\n"
        "cursor 0 0 shape 6 7\n"
        "end\n";
    Screen e;
    std::string err;
    ASSERT_TRUE(parseScreen(lines(text), 1, &e, &err)) << err;
    EXPECT_EQ(formatScreen(e), text);
    EXPECT_EQ(e.maskAt(0), 0);
    EXPECT_EQ(e.maskAt(1), kAnyGlyph);
    EXPECT_EQ(e.maskAt(2), kAnyGlyph | kAnyAttr);
    EXPECT_EQ(e.maskAt(3), kAnyAttr);
    const struct {
        int cell;
        uint8_t ch, attr;
        bool same;
    } cases[] = {
        {0, 'x', 0x07, false}, {0, 'a', 0x70, false},  // unmasked: both count
        {1, 'x', 0x07, true},  {1, 'x', 0x70, false},  // glyph masked: the attribute counts
        {2, 'x', 0x4E, true},                          // both masked
        {3, 'd', 0x4E, true},  {3, 'x', 0x07, false},  // attribute masked: the glyph counts
    };
    for (const auto& c : cases) {
        Screen a = small(4, 1, "abcd");
        a.chars[size_t(c.cell)] = c.ch;
        a.attrs[size_t(c.cell)] = c.attr;
        EXPECT_EQ(sameScreen(e, a), c.same) << "cell " << c.cell << " '" << c.ch << "' " << int(c.attr);
        EXPECT_EQ(diffScreens(e, a, 1).empty(), c.same) << diffScreens(e, a, 1);
    }
    Screen a = small(4, 1, "axcd");
    a.attrs[1] = 0x70;
    EXPECT_EQ(diffScreens(e, a, 2), "step 2, row 0, column 1: expected any glyph 07, actual 'x' 70\n");
    a = small(4, 1, "abcx");
    EXPECT_EQ(diffScreens(e, a, 2), "step 2, row 0, column 3: expected 'd' any attribute, actual 'x' 07\n");
    // A screen with too many attributes for letters masks in hex.
    Screen many = small(16, 16, "");
    for (int i = 0; i < 256; ++i) many.attrs[size_t(i)] = uint8_t(i);
    many.mask.assign(256, 0);
    many.mask[5] = kAnyAttr;
    std::string hex = formatScreen(many);
    EXPECT_NE(hex.find("attributes hex\n |0001020304??"), std::string::npos) << hex;
    Screen back;
    ASSERT_TRUE(parseScreen(lines(hex), 1, &back, &err)) << err;
    EXPECT_EQ(back.maskAt(5), kAnyAttr);
    EXPECT_EQ(formatScreen(back), hex);
}

TEST(ScreenMasks, IgnoringAttributesComparesGlyphsAndCursor) {
    Screen e = small(3, 1, "abc"), a = e;
    a.attrs[1] = 0x1F;
    CompareRules rules;
    rules.ignoreAttributes = true;
    EXPECT_FALSE(sameScreen(e, a));
    EXPECT_TRUE(sameScreen(e, a, rules));
    a.chars[1] = 'x';
    EXPECT_FALSE(sameScreen(e, a, rules));
    a = e;
    a.curCol = 2;
    EXPECT_NE(
        diffScreens(e, a, 1, rules).find("expected the cursor at row 0, column 0, actual row 0, column 2"),
        std::string::npos);
}

TEST(ScreenMasks, BadMaskLegendsNameTheirLine) {
    const struct {
        const char* legend;
        const char* error;
    } cases[] = {
        {"attributes .=07 ?=anything", "line 3: bad legend entry \"?=anything\""},
        {"attributes .=07 .=any", "line 3: legend names '.' twice"},
        {"attributes |=any", "line 3: '|' cannot name an attribute"},
    };
    for (const auto& c : cases) {
        std::string text =
            std::string("screen 2x1\n>|ab|\n") + c.legend + "\n |..|\ncursor 0 0 shape 6 7\nend\n";
        Screen s;
        std::string err;
        EXPECT_FALSE(parseScreen(lines(text), 1, &s, &err)) << c.legend;
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
    }
}

namespace {

// The screen a partial check looks at: "count = 101" on row 2, the cursor at 3,3.
Screen checkedScreen() {
    Screen s = small(20, 4, "");
    const std::string row1 = "xyH", row2 = "  count = 101";
    for (size_t i = 0; i < row1.size(); ++i) s.chars[20 + i] = uint8_t(row1[i]);
    for (size_t i = 0; i < row2.size(); ++i) s.chars[40 + i] = uint8_t(row2[i]);
    s.curRow = 3;
    s.curCol = 3;
    return s;
}

}  // namespace

// Partial checks: a step states only what matters of its screen.
TEST(PartialChecks, EachCheckHoldsOrSaysWhatItLookedFor) {
    const struct {
        const char* line;
        const char* failure;  // "" when it holds
    } cases[] = {
        {"expect row 1 \"xyH\"", ""},
        {"expect row 1 \"xy\"", "step 1: expect row 1 \"xy\" (line 2): row 1 reads \"xyH\""},
        {"expect row 0 \"xyH\"", "step 1: expect row 0 \"xyH\" (line 2): row 0 reads \"\""},
        {"expect row 9 \"a\"", "step 1: expect row 9 \"a\" (line 2): the screen has 4 rows"},
        {"expect text \"count = 101\"", ""},
        {"expect text \"unt = 1\"", ""},
        {"expect text \"count = 100\"", "step 1: expect text \"count = 100\" (line 2): no row holds it"},
        {"expect cursor 3,3", ""},
        {"expect cursor 3, 3", ""},
        {"expect cursor 0,3", "step 1: expect cursor 0,3 (line 2): the cursor is at 3,3"},
    };
    for (const auto& c : cases) {
        Script e, a;
        std::string err;
        ASSERT_TRUE(parseScript(std::string("vantrel script 1\n") + c.line + "\nkey a\n", &e, &err))
            << c.line << err;
        ASSERT_EQ(e.steps.size(), 1u);
        EXPECT_TRUE(e.steps[0].comparesScreen());
        // The check reads back as it was written.
        Script again;
        ASSERT_TRUE(parseScript(formatScript(e), &again, &err)) << err;
        EXPECT_EQ(formatScript(again), formatScript(e));
        a.steps.resize(1);
        a.steps[0].key = e.steps[0].key;
        a.steps[0].setScreen(checkedScreen());
        a.hasExit = e.hasExit = true;
        PlayResult r = comparePlay(e, a);
        if (!*c.failure) {
            EXPECT_TRUE(r.passed()) << c.line << "\n" << playReport(r, "s.vt");
            continue;
        }
        ASSERT_EQ(r.findings.size(), 1u) << c.line;
        EXPECT_EQ(r.findings[0].kind, Finding::Check);
        EXPECT_EQ(r.findings[0].step, 1);
        EXPECT_EQ(r.verdicts[0], PlayResult::Failed);
        const std::string& m = r.findings[0].message;
        EXPECT_EQ(m.rfind(c.failure, 0), 0u) << m;
        // ... and shows the screen it looked at.
        EXPECT_NE(m.find("\n |  count = 101\n>|\n"), std::string::npos) << m;
    }
}

TEST(PartialChecks, BadChecksNameTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"expect row x \"a\"\nkey a\n", "1: expected \"expect row N \\\"TEXT\\\"\""},
        {"expect row 1 a\nkey a\n", "1: expected a quoted text"},
        {"expect text \"\"\nkey a\n", "1: empty text to expect"},
        {"expect text \"a\" b\nkey a\n", "1: text after the quoted text"},
        {"expect cursor 3\nkey a\n", "1: expected \"expect cursor ROW,COLUMN\""},
        {"expect colour 3\nkey a\n", "1: expected \"expect row N"},
        {"expect cursor 1,1\n", "1: step 1 has no \"key\" line"},
    };
    for (const auto& c : cases) {
        Script s;
        std::string err;
        EXPECT_FALSE(parseScript(c.text, &s, &err)) << c.text;
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.text << "got: " << err;
    }
}
