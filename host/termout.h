// The host's output stage: what the terminal shows now, cell by cell, with
// its current attributes and cursor position, and the bytes that make it show
// what the host wants next. It moves the cursor only where it is not already,
// sets only the attributes that differ from the terminal's current ones (kept
// from one update to the next), scrolls with the terminal's own scroll when
// the page moved up a line, and places the cursor last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr unsigned kSgrBold = 1, kSgrBlink = 2, kSgrUnderline = 4, kSgrReverse = 8;

// Graphic rendition: terminal colour numbers (-1: the terminal's own colour,
// as after an attribute reset) and flags.
struct Sgr {
    int fg = -1, bg = -1;
    unsigned flags = 0;
    bool operator==(const Sgr&) const = default;
};

struct TermCell {
    char32_t glyph = U' ';
    Sgr sgr;
    bool known = true;  // false: what the terminal shows there is not known
    bool operator==(const TermCell&) const = default;
};

// The capability strings the stage uses (terminfo names; empty when the
// terminal lacks one). Padding ("$<n>") is dropped when sent.
struct TermCaps {
    std::string cup, hpa, vpa, cuf, cuu, cud, cuu1, cud1, cr, cub1;
    std::string ind, csr, el;
    std::string sgr0, setaf, setab, bold, blink, rev, smul;
    std::string setf, setb;  // colours in the other order (blue 1, red 4), where setaf/setab are missing
    bool bce = false;        // erasing fills with the current background
};
// The capabilities of the terminal ncurses loaded (after newterm).
TermCaps termCapsFromTerminfo();

class TermOutput {
public:
    // A terminal of rows x cols whose contents, attributes and cursor
    // position are not known yet.
    void setup(const TermCaps& caps, int rows, int cols);
    // The terminal was changed behind the stage's back: everything unknown.
    void forget();
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // What the next update is to show.
    TermCell& want(int r, int c) { return want_[size_t(r * cols_ + c)]; }
    // Appends to `out` the bytes that make the terminal show what is wanted.
    // Rows 0..scrollRows-1 are the page that may have moved up a line (0: no
    // scrolling). The cursor ends at curRow, curCol (when curRow >= 0).
    void update(std::string& out, int scrollRows, int curRow, int curCol);
    // Puts the terminal back to its normal attributes (before anything the
    // shell will see).
    void resetAttributes(std::string& out);
    // Moves the cursor to r, c by the shortest means.
    void moveTo(std::string& out, int r, int c);

private:
    // A parameterised capability's bytes for each argument (one, or a pair
    // numbered a * span + b), made once: cursor moves and colours repeat.
    // A capability that keeps values between uses (%P, %g) is not kept.
    struct Memo {
        std::vector<std::string> text;
        std::vector<char> have;
        int span = 0;
        bool on = false;
        void setup(const std::string& cap, size_t size, int span);
    };
    std::string param(Memo& m, const std::string& cap, int a);
    std::string param(Memo& m, const std::string& cap, int a, int b);

    void setSgr(std::string& out, const Sgr& s);
    void put(std::string& out, const TermCell& c);
    bool rowsEqual(int wantRow, int haveRow) const;
    bool scrollPage(std::string& out, int n);

    TermCaps caps_;
    int rows_ = 0, cols_ = 0;
    std::vector<TermCell> want_, have_;
    Sgr cur_;
    bool sgrKnown_ = false;
    int row_ = -1, col_ = -1;  // cursor; -1 not known
    Memo cup_, hpa_, vpa_, cuf_, cuu_, cud_, fg_, bg_;
};

}  // namespace host
