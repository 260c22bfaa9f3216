// What the terminal is asked to show for the PC's text screen: glyphs,
// colours, cursor, and the bytes sent when little changes.
#include "host/term.h"

#include <curses.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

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
        {0x20, 0, 16, false, CursorLook::Hidden},  // CH bit 5
        {0x26, 0x07, 8, false, CursorLook::Hidden},
        {28, 29, 14, false, CursorLook::Hidden},  // start below the cell
        {6, 7, 8, true, CursorLook::Hidden},
        {7, 2, 8, false, CursorLook::Block},  // split cursor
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
        struct stat st {};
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
    const struct { const char* term; } terms[] = {{"xterm"}, {"linux"}, {"screen"}};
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

// What the attribute controller shows: with blink off attribute bit 7 is a
// bright background; a palette or DAC change shows as the nearest colour the
// terminal has.
TEST(Colours, BlinkOffAndChangedPalettes) {
    using host::ColourDepth;
    host::ScreenImage std16;  // the standard colours
    const host::ColourMap standard = host::colourMap(std16.rgb, 256);
    EXPECT_TRUE(standard.standard);
    host::CellColours custom;
    // Blink on: bit 7 blinks on the dark background.
    host::CellLook l = host::cellLook(0x9F, false, ColourDepth::Sixteen, true, true, standard, &custom);
    EXPECT_EQ(l.pair, 1 + 15 * 8 + 4);
    EXPECT_EQ(l.flags, static_cast<unsigned long>(A_BLINK));
    // Blink off: bright blue background (ANSI 12), no blinking.
    l = host::cellLook(0x9F, false, ColourDepth::Sixteen, false, true, standard, &custom);
    EXPECT_EQ(l.pair, 129 + 15 * 8 + 12 - 8);
    EXPECT_EQ(l.flags, 0ul);
    // Without those pairs, or on 8 colours: the dark background, still no blink.
    EXPECT_EQ(host::cellLook(0x9F, false, ColourDepth::Sixteen, false, false, standard, &custom).pair,
              1 + 15 * 8 + 4);
    l = host::cellLook(0x9F, false, ColourDepth::Eight, false, false, standard, &custom);
    EXPECT_EQ(l.pair, 7 * 8 + 4);
    EXPECT_EQ(l.flags & A_BLINK, 0ul);

    // Colour 1 made orange by the DAC: xterm colour 208 (FF8700) on 256
    // colours, the nearest of the 16 elsewhere.
    host::ScreenImage changed;
    changed.rgb[1][0] = 255;
    changed.rgb[1][1] = 129;
    changed.rgb[1][2] = 0;
    const host::ColourMap m256 = host::colourMap(changed.rgb, 256);
    EXPECT_FALSE(m256.standard);
    EXPECT_EQ(m256.colour[1], 208);
    EXPECT_EQ(m256.colour[7], 7);
    l = host::cellLook(0x17, false, ColourDepth::Sixteen, true, true, m256, &custom);
    EXPECT_EQ(l.pair, -1);  // a pair the renderer makes
    EXPECT_EQ(custom.fg, 7);
    EXPECT_EQ(custom.bg, 208);
    const host::ColourMap m16 = host::colourMap(changed.rgb, 16);
    EXPECT_EQ(m16.colour[1], 3);  // brown (AA5500) is the nearest of the 16
}

TEST_F(Render, BrightBackgroundsAndChangedColoursReachTheTerminal) {
    open();
    host::ScreenImage s = blank();
    s.chars[0] = 'A';
    s.attrs[0] = 0x9F;
    s.blink = false;
    host::termDraw(s);
    std::string bytes = take();
    EXPECT_NE(bytes.find("104m"), std::string::npos) << bytes;  // bright blue background
    EXPECT_EQ(bytes.find("\x1b[5m"), std::string::npos) << bytes;
    // The DAC turns colour 1 orange: the screen is drawn again in xterm colour 208.
    s.rgb[1][0] = 255;
    s.rgb[1][1] = 129;
    s.rgb[1][2] = 0;
    s.attrs[0] = 0x1F;
    host::termDraw(s);
    bytes = take();
    EXPECT_NE(bytes.find("48;5;208m"), std::string::npos) << bytes;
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
    EXPECT_EQ(
        host::smallNotice(120, 20, 80, 25, "Ctrl+]"),
        " terminal 120x20 is smaller than the 80x25 screen: showing the top-left part; Ctrl+] twice quits ");
}

}  // namespace
