// The host's output stage on a recording byte sink: what it sends for an
// echoed key, for attributes that stay or change, and for a page that scrolls.
#include "host/termout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::Sgr;
using host::TermCaps;
using host::TermCell;
using host::TermOutput;

// An xterm-like terminal; `bce` says whether erasing fills with the current
// background.
TermCaps caps(bool bce) {
    TermCaps c;
    c.cup = "\x1b[%i%p1%d;%p2%dH";
    c.hpa = "\x1b[%i%p1%dG";
    c.vpa = "\x1b[%i%p1%dd";
    c.cuf = "\x1b[%p1%dC";
    c.cuu = "\x1b[%p1%dA";
    c.cud = "\x1b[%p1%dB";
    c.cuu1 = "\x1b[A";
    c.cud1 = "\n";
    c.cr = "\r";
    c.cub1 = "\b";
    c.ind = "\n";
    c.csr = "\x1b[%i%p1%d;%p2%dr";
    c.el = "\x1b[K";
    c.sgr0 = "\x1b[m";
    c.setaf = "\x1b[3%p1%dm";
    c.setab = "\x1b[4%p1%dm";
    c.bold = "\x1b[1m";
    c.blink = "\x1b[5m";
    c.rev = "\x1b[7m";
    c.smul = "\x1b[4m";
    c.bce = bce;
    return c;
}

const Sgr kGrey{7, 0, 0};  // grey on black
const Sgr kBar{0, 7, 0};   // black on grey

struct Stage {
    TermOutput out;
    std::string bytes;
    Stage(bool bce, int rows, int cols) {
        out.setup(caps(bce), rows, cols);
        fill(kGrey);
        draw(0, 0);  // the first update writes everything
    }
    void fill(const Sgr& s) {
        for (int r = 0; r < out.rows(); ++r)
            for (int c = 0; c < out.cols(); ++c) out.want(r, c) = TermCell{U' ', s, true};
    }
    void text(int r, int c, const std::string& s, const Sgr& g) {
        for (char ch : s) out.want(r, c++) = TermCell{char32_t(ch), g, true};
    }
    std::string draw(int curRow, int curCol, int scrollRows = 0) {
        bytes.clear();
        out.update(bytes, scrollRows, curRow, curCol);
        return bytes;
    }
};

TEST(TermOutput, AnEchoedKeyIsItsGlyphAlone) {
    Stage s(true, 25, 80);
    s.draw(3, 0);
    s.text(3, 0, "a", kGrey);
    EXPECT_EQ(s.draw(3, 1), "a");
    s.text(3, 1, "b", kGrey);
    EXPECT_EQ(s.draw(3, 2), "b");
    // Nothing changed: nothing sent.
    EXPECT_EQ(s.draw(3, 2), "");
    // A key in the last column leaves the cursor at the margin: where it is
    // then is not assumed.
    s.draw(5, 79);
    s.text(5, 79, "z", kGrey);
    EXPECT_EQ(s.draw(6, 0), "z\n\r");
    s.text(6, 0, "q", kGrey);
    EXPECT_EQ(s.draw(6, 1), "q");
}

TEST(TermOutput, AttributesStayFromOneUpdateToTheNext) {
    Stage s(true, 25, 80);
    s.text(3, 0, "ab", kBar);
    EXPECT_EQ(s.draw(3, 2), "\x1b[4d\x1b[30m\x1b[47mab");  // the cursor was at 0,0
    // The terminal keeps the bar's colours: the next cell in them sends none.
    s.text(3, 2, "c", kBar);
    EXPECT_EQ(s.draw(3, 3), "c");
    // Only what differs is set; an attribute turned off goes with a reset.
    s.text(3, 3, "d", Sgr{7, 7, 0});
    EXPECT_EQ(s.draw(3, 4), "\x1b[37md");
    s.text(3, 4, "e", Sgr{7, 7, host::kSgrBold | host::kSgrBlink});
    EXPECT_EQ(s.draw(3, 5), "\x1b[1m\x1b[5me");
    s.text(3, 5, "f", Sgr{7, 7, host::kSgrBold});
    EXPECT_EQ(s.draw(3, 6), "\x1b[m\x1b[1m\x1b[37m\x1b[47mf");
    // Leaving: one reset, then none while nothing is set.
    std::string out;
    s.out.resetAttributes(out);
    EXPECT_EQ(out, "\x1b[m");
    out.clear();
    s.out.resetAttributes(out);
    EXPECT_EQ(out, "");
    // After the terminal was changed behind the stage's back, a reset first.
    s.out.forget();
    s.fill(kGrey);
    const std::string all = s.draw(0, 0);
    EXPECT_EQ(all.rfind("\x1b[1;1H\x1b[m\x1b[37m\x1b[40m", 0), 0u) << all;
}

TEST(TermOutput, ShortMovesWhereTheCursorIsNear) {
    Stage s(true, 25, 80);
    const struct {
        int fromRow, fromCol, toRow, toCol;
        const char* bytes;
    } cases[] = {
        {3, 0, 3, 5, "\x1b[6G"},  // ahead on the row, over cells of another colour
        {3, 10, 3, 0, "\r"},      // start of the row
        {3, 10, 3, 8, "\b\b"},      {3, 10, 2, 10, "\x1b[A"}, {3, 10, 20, 40, "\x1b[21;41H"},
        {3, 10, 3, 60, "\x1b[61G"},
    };
    for (const auto& c : cases) {
        s.text(3, 0, "xxxxx", kBar);  // cells the move passes over
        s.draw(c.fromRow, c.fromCol);
        std::string out;
        s.out.moveTo(out, c.toRow, c.toCol);
        EXPECT_EQ(out, c.bytes) << c.toRow << "," << c.toCol;
    }
    // Over cells in the current attributes, writing them again is shorter.
    s.text(4, 0, "abc", kGrey);
    s.text(4, 5, "d", kGrey);
    EXPECT_EQ(s.draw(4, 6), "\n\r\x1b[37m\x1b[40mabc  d");
}

// keyecho's count: a line printed at the bottom row, then the page scrolls.
std::string countLine(Stage& s, int n) {
    for (int r = 0; r + 1 < s.out.rows(); ++r)
        for (int c = 0; c < s.out.cols(); ++c) s.out.want(r, c) = s.out.want(r + 1, c);
    s.text(s.out.rows() - 2, 0, "count = " + std::to_string(n), kGrey);
    for (int c = 0; c < s.out.cols(); ++c) s.out.want(s.out.rows() - 1, c) = TermCell{U' ', kGrey, true};
    return s.draw(s.out.rows() - 1, 0, s.out.rows());
}

// Moves and colours are made once and used again: the second use of each
// sends what the first did, also on a terminal too big to keep a move to
// every cell, and for colours of the 256.
TEST(TermOutput, MovesAndColoursAreTheSameEachTime) {
    for (const auto& size : {std::pair{25, 80}, std::pair{300, 400}}) {
        Stage s(false, size.first, size.second);
        const int lastRow = size.first - 1, lastCol = size.second - 1;
        const std::string far = "\x1b[" + std::to_string(lastRow + 1) + ";" + std::to_string(lastCol) + "H";
        for (int round = 0; round < 2; ++round) {
            std::string out;
            s.out.moveTo(out, 0, 0);
            out.clear();
            s.out.moveTo(out, lastRow, lastCol - 1);
            EXPECT_EQ(out, far) << size.first << "x" << size.second << " round " << round;
            s.out.moveTo(out, 0, 0);
            s.text(1, 1, "c", Sgr{200, 17, 0});
            EXPECT_EQ(s.draw(1, 2), "\n\x1b[2G\x1b[3200m\x1b[417mc") << round;
            s.text(1, 1, "c", kGrey);
            s.draw(1, 2);
        }
    }
}

TEST(TermOutput, APageThatMovedUpScrollsOnTheTerminal) {
    for (bool bce : {true, false}) {
        Stage s(bce, 25, 80);
        for (int n = 1; n <= 30; ++n) countLine(s, n);
        const std::string b = countLine(s, 31);
        // The terminal scrolls at its bottom row; the new line comes in
        // blank in the current colours where the terminal erases so, and
        // is written in blanks where it does not.
        EXPECT_EQ(b.rfind("\n", 0), 0u) << bce;
        EXPECT_NE(b.find("count = 31"), std::string::npos);
        EXPECT_EQ(b.find("\x1b[m"), std::string::npos) << "no reset: " << b;
        EXPECT_EQ(b.find("\x1b[K"), std::string::npos) << "no erase: " << b;
        if (bce) {
            EXPECT_EQ(b, "\n\x1b[Acount = 31\n\r");
        } else {
            EXPECT_NE(b.find(std::string(80, ' ')), std::string::npos) << b;
            EXPECT_LE(b.size(), 100u) << b;
        }
    }
    // With rows below the page (a larger terminal), the page scrolls in a
    // region of its own, and the region is set back.
    Stage s(true, 27, 80);
    for (int n = 1; n <= 30; ++n) {
        for (int r = 0; r + 1 < 25; ++r)
            for (int c = 0; c < 80; ++c) s.out.want(r, c) = s.out.want(r + 1, c);
        s.text(23, 0, "count = " + std::to_string(n) + "   ", kGrey);
        for (int c = 0; c < 80; ++c) s.out.want(24, c) = TermCell{U' ', kGrey, true};
        s.draw(24, 0, 25);
    }
    s.text(26, 0, "tool", kBar);
    s.draw(24, 0);
    for (int r = 0; r + 1 < 25; ++r)
        for (int c = 0; c < 80; ++c) s.out.want(r, c) = s.out.want(r + 1, c);
    s.text(23, 0, "count = 99   ", kGrey);
    for (int c = 0; c < 80; ++c) s.out.want(24, c) = TermCell{U' ', kGrey, true};
    const std::string b = s.draw(24, 0, 25);
    EXPECT_EQ(b.rfind("\x1b[1;25r", 0), 0u) << b;
    EXPECT_NE(b.find("\x1b[1;27r"), std::string::npos) << b;
    EXPECT_EQ(b.find("tool"), std::string::npos) << b;
}

TEST(TermOutput, ErasesOnlyWhereTheTerminalFillsWithTheBackground) {
    for (bool bce : {true, false}) {
        Stage s(bce, 25, 80);
        const std::string line = "some text on this line and more of it";
        s.text(2, 0, line, kBar);
        s.draw(0, 0);
        s.fill(kGrey);
        const std::string b = s.draw(0, 0);
        if (bce) {
            EXPECT_NE(b.find("\x1b[37m\x1b[40m\x1b[K"), std::string::npos) << b;
            EXPECT_EQ(b.find(std::string(10, ' ')), std::string::npos) << b;
        } else {
            EXPECT_EQ(b.find("\x1b[K"), std::string::npos) << b;
            EXPECT_NE(b.find(std::string(line.size(), ' ')), std::string::npos) << b;
        }
    }
}

TEST(TermOutput, ColoursInTheOtherOrderWhereTheTerminalHasOnlyThose) {
    TermCaps c = caps(true);
    c.setf = "<f%p1%d>";
    c.setb = "<b%p1%d>";
    c.setaf.clear();
    c.setab.clear();
    TermOutput out;
    out.setup(c, 1, 4);
    // ANSI red (1) on blue (4) is setf 4, setb 1.
    out.want(0, 0) = TermCell{U'x', Sgr{1, 4, 0}, true};
    out.want(0, 1) = TermCell{U'y', Sgr{3, 6, 0}, true};  // yellow on cyan: 6, 3
    std::string b;
    out.update(b, 0, -1, 0);
    EXPECT_NE(b.find("<f4><b1>x<f6><b3>y"), std::string::npos) << b;
}

TEST(TermOutput, NeverSendsAControlByteForAGlyph) {
    Stage s(true, 2, 10);
    const char32_t glyphs[] = {0, 7, 0x1B, 0x7F, 0x9B, 0xD800, 0x110000, U'☺', U'█'};
    for (int i = 0; i < 9; ++i) s.out.want(i / 5, i % 5) = TermCell{glyphs[i], kGrey, true};
    const std::string b = s.draw(0, 0);
    EXPECT_NE(b.find("☺"), std::string::npos);
    EXPECT_NE(b.find("█"), std::string::npos);
    std::string plain;  // the bytes without the terminal's own sequences
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i] == 0x1B) {
            while (i < b.size() && !(b[i] >= 0x40 && b[i] <= 0x7E && b[i] != '[')) ++i;
            continue;
        }
        if (b[i] == '\r' || b[i] == '\n' || b[i] == '\b') continue;
        plain += b[i];
    }
    for (char c : plain) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << int(c);
    EXPECT_EQ(plain.find("\xc2\x9b"), std::string::npos);
}

}  // namespace
