#include "host/termout.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cstring>

namespace host {

namespace {

std::string capString(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return std::string();
    return s;
}

// A capability's bytes without padding ("$<5>"): a terminal emulator needs
// none, and the stage writes bytes, not timed output.
void append(std::string& out, const char* s) {
    if (s == nullptr) return;
    for (; *s; ++s) {
        if (s[0] == '$' && s[1] == '<') {
            const char* end = std::strchr(s, '>');
            if (end) {
                s = end;
                continue;
            }
        }
        out.push_back(*s);
    }
}

void append(std::string& out, const std::string& cap) { append(out, cap.c_str()); }

std::string param(const std::string& cap, int a) {
    if (cap.empty()) return std::string();
    std::string out;
    append(out, tiparm(cap.c_str(), a));
    return out;
}

std::string param(const std::string& cap, int a, int b) {
    if (cap.empty()) return std::string();
    std::string out;
    append(out, tiparm(cap.c_str(), a, b));
    return out;
}

std::string repeat(const std::string& cap, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) append(out, cap);
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    // Never a control byte: the glyph table gives pictures for 00h-1Fh.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = U'?';
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

}  // namespace

TermCaps termCapsFromTerminfo() {
    TermCaps c;
    c.cup = capString("cup");
    c.hpa = capString("hpa");
    c.vpa = capString("vpa");
    c.cuf = capString("cuf");
    c.cuu = capString("cuu");
    c.cud = capString("cud");
    c.cuu1 = capString("cuu1");
    c.cud1 = capString("cud1");
    c.cr = capString("cr");
    c.cub1 = capString("cub1");
    c.ind = capString("ind");
    c.csr = capString("csr");
    c.el = capString("el");
    c.sgr0 = capString("sgr0");
    c.setaf = capString("setaf");
    c.setab = capString("setab");
    c.setf = capString("setf");
    c.setb = capString("setb");
    c.bold = capString("bold");
    c.blink = capString("blink");
    c.rev = capString("rev");
    c.smul = capString("smul");
    c.bce = tigetflag(const_cast<char*>("bce")) > 0;
    return c;
}

void TermOutput::Memo::setup(const std::string& cap, size_t size, int n) {
    on = !cap.empty() && cap.find("%P") == std::string::npos && cap.find("%g") == std::string::npos;
    span = n;
    text.assign(on ? size : 0, std::string());
    have.assign(on ? size : 0, 0);
}

std::string TermOutput::param(Memo& m, const std::string& cap, int a) {
    if (!m.on || a < 0 || size_t(a) >= m.text.size()) return host::param(cap, a);
    if (!m.have[size_t(a)]) {
        m.text[size_t(a)] = host::param(cap, a);
        m.have[size_t(a)] = 1;
    }
    return m.text[size_t(a)];
}

std::string TermOutput::param(Memo& m, const std::string& cap, int a, int b) {
    if (!m.on || a < 0 || b < 0 || b >= m.span || size_t(a) * size_t(m.span) + size_t(b) >= m.text.size())
        return host::param(cap, a, b);
    const size_t i = size_t(a) * size_t(m.span) + size_t(b);
    if (!m.have[i]) {
        m.text[i] = host::param(cap, a, b);
        m.have[i] = 1;
    }
    return m.text[i];
}

void TermOutput::setup(const TermCaps& caps, int rows, int cols) {
    caps_ = caps;
    rows_ = rows > 0 ? rows : 0;
    cols_ = cols > 0 ? cols : 0;
    const size_t most = size_t(std::max(rows_, cols_)) + 1;
    // Moves to each cell of a screen of up to 65536 cells (2 MB at most);
    // a bigger terminal computes them each time.
    const size_t cells = size_t(rows_) * size_t(cols_);
    cup_.setup(caps_.cup, cells <= 65536 ? cells : 0, cols_);
    hpa_.setup(caps_.hpa, size_t(cols_), 0);
    vpa_.setup(caps_.vpa, size_t(rows_), 0);
    cuf_.setup(caps_.cuf, most, 0);
    cuu_.setup(caps_.cuu, most, 0);
    cud_.setup(caps_.cud, most, 0);
    fg_.setup(caps_.setaf.empty() ? caps_.setf : caps_.setaf, 256, 0);
    bg_.setup(caps_.setab.empty() ? caps_.setb : caps_.setab, 256, 0);
    want_.assign(size_t(rows_ * cols_), TermCell{});
    have_.assign(size_t(rows_ * cols_), TermCell{});
    forget();
}

void TermOutput::forget() {
    for (TermCell& c : have_) c.known = false;
    sgrKnown_ = false;
    row_ = col_ = -1;
}

void TermOutput::resetAttributes(std::string& out) {
    if (sgrKnown_ && cur_ == Sgr{}) return;
    append(out, caps_.sgr0);
    cur_ = Sgr{};
    sgrKnown_ = true;
}

void TermOutput::setSgr(std::string& out, const Sgr& s) {
    if (sgrKnown_ && cur_ == s) return;
    // An attribute that is on and not wanted goes only with a reset, as does
    // a colour that goes back to the terminal's own.
    if (!sgrKnown_ || (cur_.flags & ~s.flags) != 0 || (s.fg < 0 && cur_.fg >= 0) ||
        (s.bg < 0 && cur_.bg >= 0)) {
        append(out, caps_.sgr0);
        cur_ = Sgr{};
        sgrKnown_ = true;
    }
    const unsigned add = s.flags & ~cur_.flags;
    if (add & kSgrBold) append(out, caps_.bold);
    if (add & kSgrBlink) append(out, caps_.blink);
    if (add & kSgrUnderline) append(out, caps_.smul);
    if (add & kSgrReverse) append(out, caps_.rev);
    // setf/setb number the colours with blue 1 and red 4 (bits 0 and 2 of
    // the ANSI number swapped).
    auto swapped = [](int c) { return c < 16 ? (c & 0x0A) | ((c & 1) << 2) | ((c >> 2) & 1) : c; };
    if (s.fg >= 0 && s.fg != cur_.fg)
        out += caps_.setaf.empty() ? param(fg_, caps_.setf, swapped(s.fg)) : param(fg_, caps_.setaf, s.fg);
    if (s.bg >= 0 && s.bg != cur_.bg)
        out += caps_.setab.empty() ? param(bg_, caps_.setb, swapped(s.bg)) : param(bg_, caps_.setab, s.bg);
    cur_ = s;
}

void TermOutput::moveTo(std::string& out, int r, int c) {
    if (r == row_ && c == col_) return;
    std::string best = param(cup_, caps_.cup, r, c);
    auto consider = [&best](const std::string& s) {
        if (best.empty() || s.size() < best.size()) best = s;
    };
    // Vertical step first (the column stays, except after a line feed that
    // may also return the carriage), then the horizontal one.
    struct Step {
        std::string bytes;
        bool colKnown;
    };
    std::vector<Step> vertical;
    if (row_ == r) {
        vertical.push_back({std::string(), col_ >= 0});
    } else if (row_ >= 0) {
        if (!caps_.vpa.empty()) vertical.push_back({param(vpa_, caps_.vpa, r), col_ >= 0});
        if (r < row_) {
            if (!caps_.cuu.empty()) vertical.push_back({param(cuu_, caps_.cuu, row_ - r), col_ >= 0});
            if (!caps_.cuu1.empty() && row_ - r <= 4)
                vertical.push_back({repeat(caps_.cuu1, row_ - r), col_ >= 0});
        } else {
            if (!caps_.cud.empty()) vertical.push_back({param(cud_, caps_.cud, r - row_), col_ >= 0});
            // A line feed moves down (and may return the carriage); never on
            // the last row, where it would scroll.
            if (!caps_.cud1.empty() && r - row_ <= 4 && r < rows_) {
                const bool lf = caps_.cud1 == "\n";
                vertical.push_back({repeat(caps_.cud1, r - row_), col_ >= 0 && !lf});
            }
        }
    }
    for (const Step& v : vertical) {
        if (v.colKnown && col_ == c) consider(v.bytes);
        if (c == 0 && !caps_.cr.empty()) consider(v.bytes + caps_.cr);
        if (!caps_.hpa.empty()) consider(v.bytes + param(hpa_, caps_.hpa, c));
        if (c > 0 && !caps_.cr.empty() && !caps_.cuf.empty())
            consider(v.bytes + caps_.cr + param(cuf_, caps_.cuf, c));
        if (!v.colKnown) continue;
        if (c > col_) {
            if (!caps_.cuf.empty()) consider(v.bytes + param(cuf_, caps_.cuf, c - col_));
            // On the same row, writing again what the cells show in the
            // current attributes is often shorter than a move.
            if (row_ == r && sgrKnown_ && c - col_ <= 8) {
                std::string again = v.bytes;
                bool ok = true;
                for (int k = col_; k < c && ok; ++k) {
                    const TermCell& h = have_[size_t(r * cols_ + k)];
                    ok = h.known && h.sgr == cur_;
                    if (ok) appendUtf8(again, h.glyph);
                }
                if (ok) consider(again);
            }
        } else if (c < col_ && !caps_.cub1.empty() && col_ - c <= 4) {
            consider(v.bytes + repeat(caps_.cub1, col_ - c));
        }
    }
    out += best;
    row_ = r;
    col_ = c;
}

void TermOutput::put(std::string& out, const TermCell& c) {
    setSgr(out, c.sgr);
    appendUtf8(out, c.glyph);
    have_[size_t(row_ * cols_ + col_)] = TermCell{c.glyph, cur_, true};
    // After the last column the cursor waits at the margin: where it goes
    // next is the terminal's business, so the column is not known.
    if (++col_ >= cols_) col_ = -1;
}

bool TermOutput::rowsEqual(int wantRow, int haveRow) const {
    const TermCell* w = &want_[size_t(wantRow * cols_)];
    const TermCell* h = &have_[size_t(haveRow * cols_)];
    for (int c = 0; c < cols_; ++c)
        if (!(w[c] == h[c])) return false;
    return true;
}

// Moves rows 0..n-1 up a line with the terminal's scroll. The line that comes
// in at the bottom is blank in the current background where the terminal
// erases so (bce), else in a colour the stage cannot know.
bool TermOutput::scrollPage(std::string& out, int n) {
    if (caps_.ind.empty() || caps_.cup.empty()) return false;
    const bool region = n < rows_;
    if (region && caps_.csr.empty()) return false;
    if (region) {
        out += host::param(caps_.csr, 0, n - 1);
        row_ = col_ = -1;  // setting the region homes the cursor
    }
    // The new line's blanks: the wanted look of its last cell, when it is
    // one an erase can make (colours only).
    const TermCell& last = want_[size_t((n - 1) * cols_ + cols_ - 1)];
    const bool fill = caps_.bce && last.glyph == U' ' && last.sgr.flags == 0 && last.sgr.bg >= 0;
    if (fill) setSgr(out, last.sgr);
    moveTo(out, n - 1, 0);
    append(out, caps_.ind);
    // The column stays, or the carriage returns too: from column 0 it is 0.
    col_ = col_ == 0 ? 0 : -1;
    if (region) {
        out += host::param(caps_.csr, 0, rows_ - 1);
        row_ = col_ = -1;
    }
    for (int r = 0; r + 1 < n; ++r)
        std::copy(have_.begin() + (r + 1) * cols_, have_.begin() + (r + 2) * cols_,
                  have_.begin() + r * cols_);
    for (int c = 0; c < cols_; ++c) {
        TermCell& h = have_[size_t((n - 1) * cols_ + c)];
        h = fill ? TermCell{U' ', cur_, true} : TermCell{U' ', Sgr{}, false};
    }
    return true;
}

void TermOutput::update(std::string& out, int scrollRows, int curRow, int curCol) {
    if (scrollRows > rows_) scrollRows = rows_;
    if (scrollRows >= 3) {
        // Scroll when fewer rows differ after it than before.
        int before = 0;
        for (int r = 0; r < scrollRows; ++r) before += !rowsEqual(r, r);
        if (before >= 3) {
            int after = 1;
            for (int r = 0; r + 1 < scrollRows && after < before; ++r) after += !rowsEqual(r, r + 1);
            if (after < before) scrollPage(out, scrollRows);
        }
    }
    for (int r = 0; r < rows_; ++r) {
        TermCell* w = &want_[size_t(r * cols_)];
        TermCell* h = &have_[size_t(r * cols_)];
        // Where the terminal erases in the current background, a row that
        // ends in blanks of one colour is erased from the first of them that
        // differs: the blanks a clear would leave, in their colour.
        int erase = cols_;
        if (caps_.bce && !caps_.el.empty() && cols_ > 0) {
            const TermCell& last = w[cols_ - 1];
            if (last.glyph == U' ' && last.sgr.flags == 0 && last.sgr.bg >= 0) {
                int start = cols_;
                while (start > 0 && w[start - 1] == last) --start;
                int first = start;
                while (first < cols_ && w[first] == h[first]) ++first;
                if (cols_ - first > int(caps_.el.size())) erase = first;
            }
        }
        for (int c = 0; c < erase; ++c) {
            if (w[c] == h[c]) continue;
            moveTo(out, r, c);
            put(out, w[c]);
        }
        if (erase < cols_) {
            moveTo(out, r, erase);
            setSgr(out, w[cols_ - 1].sgr);
            append(out, caps_.el);
            for (int c = erase; c < cols_; ++c) h[c] = TermCell{U' ', cur_, true};
        }
    }
    if (curRow >= 0 && curRow < rows_ && curCol >= 0 && curCol < cols_) moveTo(out, curRow, curCol);
}

}  // namespace host
