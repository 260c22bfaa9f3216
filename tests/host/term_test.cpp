// What the terminal is asked to show for the PC's text screen: glyphs,
// colours, cursor, and the bytes sent when little changes.
#include "host/glyphs.h"
#include "host/term.h"

#include <curses.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

std::string utf8(char32_t u) {
    char b[4];
    return std::string(b, size_t(host::putUtf8(u, b)));
}

TEST(Glyphs, ScreenGlyphsNotControls) {
    const struct {
        uint8_t b;
        const char* glyph;
    } cases[] = {
        {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x07, "•"}, {0x08, "◘"},
        {0x0A, "◙"}, {0x0D, "♪"}, {0x1B, "←"}, {0x1F, "▼"}, {0x20, " "}, {0x41, "A"},
        {0x7F, "⌂"}, {0x80, "Ç"}, {0xB3, "│"}, {0xC9, "╔"}, {0xDB, "█"}, {0xE1, "ß"},
        {0xFE, "■"}, {0xFF, "\u00A0"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8(host::cp437Glyph(c.b)), c.glyph) << int(c.b);
    // No byte shows as a control character.
    for (int b = 0; b < 256; ++b) {
        char32_t u = host::cp437Glyph(uint8_t(b));
        EXPECT_TRUE(u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) << b;
    }
}

TEST(Glyphs, TypedCharactersMapBackToTheirByte) {
    for (int b = 0x20; b < 256; ++b) {
        if (b == 0x7F || b == 0xFF) continue;  // house; blank
        uint8_t got = 0;
        ASSERT_TRUE(host::cp437FromUnicode(host::cp437Glyph(uint8_t(b)), &got)) << b;
        EXPECT_EQ(got, b);
    }
    uint8_t got = 0;
    EXPECT_FALSE(host::cp437FromUnicode(U'\u20AC', &got));  // euro sign: not in the code page
    EXPECT_FALSE(host::cp437FromUnicode(U'\n', &got));
}

TEST(Colours, BiosNumbersBecomeAnsiNumbers) {
    // BIOS: 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown; ANSI: 1 red,
    // 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan.
    const int expect[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int b = 0; b < 16; ++b) EXPECT_EQ(host::ansiColour(b), expect[b]) << b;
}

TEST(Colours, AttributeBytesOnEachKindOfTerminal) {
    using host::ColourDepth;
    const struct {
        uint8_t attr;
        bool mono;
        ColourDepth depth;
        int pair;
        unsigned long flags;
        bool invisible;
    } cases[] = {
        {0x07, false, ColourDepth::Sixteen, 1 + 7 * 8 + 0, 0, false},   // grey on black
        {0x70, false, ColourDepth::Sixteen, 1 + 0 * 8 + 7, 0, false},   // the bar
        {0x1F, false, ColourDepth::Sixteen, 1 + 15 * 8 + 4, 0, false},  // bright white on blue
        {0x4E, false, ColourDepth::Sixteen, 1 + 11 * 8 + 1, 0, false},  // yellow on red
        {0x87, false, ColourDepth::Sixteen, 1 + 7 * 8 + 0, A_BLINK, false},
        {0x0E, false, ColourDepth::Eight, 3 * 8 + 0, A_BOLD, false},  // bold for bright
        {0x77, false, ColourDepth::Eight, 7 * 8 + 7, 0, false},       // the last of 64 pairs
        {0x00, false, ColourDepth::Eight, 7 * 8 + 0, 0, true},        // no pair 0: a grey blank
        {0x08, false, ColourDepth::Eight, 7 * 8 + 0, 0, false},       // dark grey shows grey
        {0x07, true, ColourDepth::Eight, 7 * 8 + 0, 0, false},
        {0x70, false, ColourDepth::None, 0, A_REVERSE, false},
        {0x00, false, ColourDepth::None, 0, 0, true},
        // Monochrome display: underline, reverse, invisible, intense.
        {0x07, true, ColourDepth::Sixteen, 1 + 7 * 8, 0, false},
        {0x01, true, ColourDepth::Sixteen, 1 + 7 * 8, A_UNDERLINE, false},
        {0x09, true, ColourDepth::Sixteen, 1 + 7 * 8, A_UNDERLINE | A_BOLD, false},
        {0x70, true, ColourDepth::Sixteen, 1 + 7 * 8, A_REVERSE, false},
        {0x00, true, ColourDepth::Sixteen, 1 + 7 * 8, 0, true},
        {0x0F, true, ColourDepth::Sixteen, 1 + 7 * 8, A_BOLD, false},
        {0xF0, true, ColourDepth::Sixteen, 1 + 7 * 8, A_REVERSE | A_BLINK, false},
    };
    for (const auto& c : cases) {
        host::CellLook l = host::cellLook(c.attr, c.mono, c.depth);
        EXPECT_EQ(l.pair, c.pair) << std::hex << int(c.attr) << " mono " << c.mono;
        EXPECT_EQ(l.flags, c.flags) << std::hex << int(c.attr) << " mono " << c.mono;
        EXPECT_EQ(l.invisible, c.invisible) << std::hex << int(c.attr) << " mono " << c.mono;
    }
}

TEST(Cursor, ScanLinesGiveTheLook) {
    using host::CursorLook;
    const struct {
        int start, end, height;
        bool hidden;
        CursorLook look;
    } cases[] = {
        {12, 13, 14, false, CursorLook::Underline},
        {12, 13, 16, false, CursorLook::Underline},
        {6, 7, 8, false, CursorLook::Underline},
        {0, 13, 14, false, CursorLook::Block},
        {0, 7, 8, false, CursorLook::Block},
        {4, 7, 8, false, CursorLook::Block},
        {0x20, 0, 16, false, CursorLook::Hidden},   // CH bit 5
        {0x26, 0x07, 8, false, CursorLook::Hidden},
        {28, 29, 14, false, CursorLook::Hidden},    // start below the cell
        {6, 7, 8, true, CursorLook::Hidden},
        {7, 2, 8, false, CursorLook::Block},        // split cursor
    };
    for (const auto& c : cases) {
        host::ScreenImage s;
        s.curStart = c.start;
        s.curEnd = c.end;
        s.charHeight = c.height;
        s.curHidden = c.hidden;
        EXPECT_EQ(host::cursorLook(s), c.look) << c.start << ".." << c.end << " of " << c.height;
    }
}

// The renderer writing into a file as an xterm would receive it.
class Render : public ::testing::Test {
protected:
    void open(int rows = 25, int cols = 80, const char* term = "xterm-256color") {
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
        std::string err;
        ASSERT_TRUE(host::termOpenStream(out_, term, rows, cols, &err)) << err;
    }
    void TearDown() override {
        host::termClose();
        if (out_) std::fclose(out_);
    }
    // Bytes written since the last call.
    std::string take() {
        std::fflush(out_);
        struct stat st{};
        fstat(fileno(out_), &st);
        std::string s(size_t(st.st_size) - pos_, '\0');
        pread(fileno(out_), s.data(), s.size(), off_t(pos_));
        pos_ = size_t(st.st_size);
        return s;
    }
    static host::ScreenImage blank() {
        host::ScreenImage s;
        s.chars.assign(2000, 0x20);
        s.attrs.assign(2000, 0x07);
        s.curStart = 12;
        s.curEnd = 13;
        s.charHeight = 16;
        return s;
    }
    FILE* out_ = nullptr;
    size_t pos_ = 0;
};

TEST_F(Render, GlyphsAndColoursReachTheTerminalWithoutControlBytes) {
    open();
    host::ScreenImage s = blank();
    s.chars[0] = 0x01;
    s.chars[1] = 'A';
    s.attrs[1] = 0x1F;
    s.chars[2] = 0x0D;
    s.chars[3] = 0x00;
    host::termDraw(s);
    std::string bytes = take();
    EXPECT_NE(bytes.find("☺"), std::string::npos);
    EXPECT_NE(bytes.find("♪"), std::string::npos);
    EXPECT_NE(bytes.find("A"), std::string::npos);
    // Bright white (97) on blue (44) for 0x1F.
    EXPECT_NE(bytes.find("97"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("44"), std::string::npos) << bytes;
    for (char c : bytes) {
        unsigned char u = static_cast<unsigned char>(c);
        EXPECT_FALSE(u < 0x20 && u != 0x1B && u != '\r' && u != '\n' && u != '\b') << int(u);
    }
}

// xterm, the Linux console and screen declare 8 colours and 64 colour pairs
// (pair 0 being the terminal's own colours): still colours, bold for bright.
TEST_F(Render, EightColourTerminalsShowColours) {
    const struct {
        const char* term;
    } terms[] = {{"xterm"}, {"linux"}, {"screen"}};
    for (const auto& t : terms) {
        open(25, 80, t.term);
        host::ScreenImage s = blank();
        s.chars[0] = 'A';
        s.attrs[0] = 0x1F;  // bright white on blue
        s.chars[1] = 'B';
        s.attrs[1] = 0x4E;  // yellow on red
        s.chars[2] = 'C';
        s.attrs[2] = 0x77;  // grey on grey: the last pair
        host::termDraw(s);
        std::string bytes = take();
        EXPECT_NE(bytes.find("44m"), std::string::npos) << t.term << ": " << bytes;  // blue background
        EXPECT_NE(bytes.find("41m"), std::string::npos) << t.term << ": " << bytes;  // red background
        EXPECT_NE(bytes.find("33m"), std::string::npos) << t.term << ": " << bytes;  // yellow as bold brown
        EXPECT_NE(bytes.find("47m"), std::string::npos) << t.term << ": " << bytes;  // grey background
        EXPECT_EQ(bytes.find("\x1b[7m"), std::string::npos) << t.term << ": not reverse";
        host::termClose();
        std::fclose(out_);
        out_ = nullptr;
        pos_ = 0;
    }
}

// A terminal that cannot place its cursor cannot show a screen: refused,
// with the type named.
TEST_F(Render, TerminalWithoutCursorAddressingIsRefused) {
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
    std::string err;
    EXPECT_FALSE(host::termOpenStream(out_, "dumb", 25, 80, &err));
    EXPECT_FALSE(host::termIsOpen());
    EXPECT_NE(err.find("\"dumb\""), std::string::npos) << err;
}

TEST_F(Render, OnlyChangesAreSent) {
    open();
    host::ScreenImage s = blank();
    host::termDraw(s);
    take();
    host::termDraw(s);
    EXPECT_EQ(take().size(), 0u);
    s.chars[3 * 80 + 5] = 'x';
    s.curCol = 6;
    s.curRow = 3;
    host::termDraw(s);
    std::string bytes = take();
    EXPECT_NE(bytes.find('x'), std::string::npos);
    EXPECT_LE(bytes.size(), 64u) << bytes;
}

TEST_F(Render, SmallTerminalShowsWhatFitsAndSaysSo) {
    host::termSetHostKeyName("Ctrl+]");
    open(20, 60);
    host::ScreenImage s = blank();
    s.chars[0] = 'Q';
    host::termDraw(s);
    std::string bytes = take();
    host::termSetHostKeyName("");
    EXPECT_NE(bytes.find("60x20 < 80x25"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("Ctrl+] twice quits"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find('Q'), std::string::npos);
}

// The notice is one terminal line: it never runs past the last column, says
// as much as fits, and names the host key as long as the key's words fit.
TEST(SmallNotice, FitsEveryWidthAndNamesTheHostKey) {
    for (const char* key : {"Ctrl+]", ""}) {
        const std::string quit = std::string(key) + " twice quits";
        for (int cols = 0; cols <= 160; ++cols) {
            const std::string n = host::smallNotice(cols, 20, 80, 25, key);
            EXPECT_LE(int(n.size()), cols) << key << " at " << cols << ": " << n;
            if (*key && cols >= int(quit.size()) + 2) {
                EXPECT_NE(n.find(quit), std::string::npos) << cols << ": " << n;
            }
            if (!*key) {
                EXPECT_EQ(n.find("twice"), std::string::npos) << n;
            }
            if (cols >= 60) {
                EXPECT_NE(n.find("80x25"), std::string::npos) << cols << ": " << n;
            }
        }
    }
    EXPECT_EQ(host::smallNotice(120, 20, 80, 25, "Ctrl+]"),
              " terminal 120x20 is smaller than the 80x25 screen: showing the top-left part; Ctrl+] twice quits ");
}

}  // namespace
