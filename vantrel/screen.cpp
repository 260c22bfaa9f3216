// Screens: capture of the active page, the golden-grid text, its parser and
// the readable difference of two screens.
#include "vantrel/text.h"
#include "vantrel/vantrel.h"

#include <cstdio>
#include <map>

namespace vantrel {

using detail::hex2;

namespace {

// The legend characters: the usual letters first, then the rest of printable
// ASCII except the grid's bar and the blank.
constexpr const char* kLegendPool =
    "ACDEFGHIJKLMNOPQSTUVXYZacdefghijklmnopqrstuvwxyz123456789!#$%&()*+,-/:;<=@[]^_`{}~\"'\\";
// The legend character of a masked attribute, when the screen has one.
constexpr char kAnyAttrChar = '?';

// The usual attributes' letters. A plain table: the tool formats screens at
// the process's exit, after the destructors of function statics may have run.
struct LegendLetter {
    uint8_t attr;
    char letter;
};
constexpr LegendLetter kDefaultLegend[] = {{0x00, '0'}, {0x07, '.'}, {0x0F, 'B'},
                                           {0x17, 'b'}, {0x1F, 'W'}, {0x70, 'R'}};

// A legend for the attributes a screen uses; false when there are more than
// the legend characters can name.
bool makeLegend(const Screen& s, std::map<uint8_t, char>* legend) {
    bool used[256] = {};
    for (size_t i = 0; i < s.attrs.size(); ++i)
        if (!(s.maskAt(i) & kAnyAttr)) used[s.attrs[i]] = true;
    std::string taken;
    for (auto [a, c] : kDefaultLegend)
        if (used[a]) {
            (*legend)[a] = c;
            taken.push_back(c);
        }
    const char* pool = kLegendPool;
    for (int a = 0; a < 256; ++a) {
        if (!used[a] || legend->count(uint8_t(a))) continue;
        if (*pool == 0) return false;
        (*legend)[uint8_t(a)] = *pool++;
    }
    return true;
}

std::string glyphText(uint8_t b) {
    std::string s;
    detail::putUtf8(glyphOf(b), &s);
    return s;
}

// A cell's glyph in quotes as a report shows it; FFh, a no-break space that
// reads as a blank, carries its code.
std::string cellText(uint8_t b) {
    std::string t = "'";
    t += glyphText(b);
    t += b == 0xFF ? "' (FFh)" : "'";
    return t;
}

bool sameGlyph(uint8_t a, uint8_t b) {
    if (a == 0) a = 0x20;
    if (b == 0) b = 0x20;
    return a == b;
}

std::string lineMsg(int lineNo, const std::string& msg) {
    return "line " + std::to_string(lineNo) + ": " + msg;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) w.push_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

std::string stripEnd(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// " |....|" or ">|....|": the mark and the cells between the bars.
bool splitRow(const std::string& raw, char* mark, std::string* body) {
    std::string line = stripEnd(raw);
    if (line.size() < 3 || line[1] != '|' || line.back() != '|') return false;
    *mark = line[0];
    *body = line.substr(2, line.size() - 3);
    return true;
}

void maskCell(Screen* s, size_t i, uint8_t bits) {
    if (s->mask.empty()) s->mask.assign(s->chars.size(), 0);
    s->mask[i] |= bits;
}

bool sameCell(const Screen& e, size_t ie, const Screen& a, size_t ia, const CompareRules& rules) {
    uint8_t m = e.maskAt(ie);
    if (!(m & kAnyGlyph) && !sameGlyph(e.chars[ie], a.chars[ia])) return false;
    if (!(m & kAnyAttr) && !rules.ignoreAttributes && e.attrs[ie] != a.attrs[ia]) return false;
    return true;
}

}  // namespace

std::string shown(const std::string& bytes) {
    std::string out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        uint8_t b = uint8_t(bytes[pos]);
        if (b >= 0x20 && b < 0x7F) {
            out.push_back(char(b));
            ++pos;
            continue;
        }
        size_t at = pos;
        char32_t u;
        // Printable UTF-8 stays; C1 controls (U+0080..U+009F) and bytes that
        // are no UTF-8 are escaped.
        if (b >= 0x80 && detail::nextUtf8(bytes, &pos, &u) && u >= 0xA0 && u != 0x2028 && u != 0x2029 &&
            !(u >= 0xD800 && u < 0xE000) && u < 0x110000) {
            out.append(bytes, at, pos - at);
            continue;
        }
        pos = at + 1;
        out += "\\x" + hex2(b);
    }
    return out;
}

std::string screenText(const Screen& s) {
    std::string out;
    for (int r = 0; r < s.rows; ++r) {
        std::string row;
        for (int c = 0; c < s.cols; ++c) row += glyphText(s.chars[size_t(r * s.cols + c)]);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out += (r == s.curRow ? ">|" : " |") + row + "\n";
    }
    return out;
}

Screen captureScreen() {
    pc::VideoView v = pc::videoView();
    Screen s;
    s.rows = v.rows;
    s.cols = v.cols;
    const uint8_t* m = pc::memory();
    size_t n = size_t(v.rows) * size_t(v.cols);
    s.chars.resize(n);
    s.attrs.resize(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t lin = (v.base + uint32_t(i) * 2) & 0xFFFFF;
        s.chars[i] = m[lin];
        s.attrs[i] = m[(lin + 1) & 0xFFFFF];
    }
    s.curRow = v.cursorRow;
    s.curCol = v.cursorCol;
    s.curStart = v.cursorStart;
    s.curEnd = v.cursorEnd;
    s.curHidden = v.cursorHidden;
    return s;
}

std::string formatScreen(const Screen& s) {
    std::string out = "screen " + std::to_string(s.cols) + "x" + std::to_string(s.rows) + "\n";
    for (int r = 0; r < s.rows; ++r) {
        out += (r == s.curRow) ? ">|" : " |";
        for (int c = 0; c < s.cols; ++c) {
            size_t i = size_t(r * s.cols + c);
            if (s.maskAt(i) & kAnyGlyph)
                detail::putUtf8(kMaskGlyph, &out);
            else
                out += glyphText(s.chars[i]);
        }
        out += "|\n";
    }
    std::map<uint8_t, char> legend;
    bool letters = makeLegend(s, &legend);
    bool anyMasked = false;
    for (uint8_t m : s.mask) anyMasked = anyMasked || (m & kAnyAttr);
    if (letters) {
        out += "attributes";
        for (auto [a, ch] : legend) out += std::string(" ") + ch + "=" + hex2(a);
        if (anyMasked) out += std::string(" ") + kAnyAttrChar + "=any";
        out += "\n";
    } else {
        out += "attributes hex\n";
    }
    for (int r = 0; r < s.rows; ++r) {
        out += " |";
        for (int c = 0; c < s.cols; ++c) {
            size_t i = size_t(r * s.cols + c);
            uint8_t a = s.attrs[i];
            if (s.maskAt(i) & kAnyAttr)
                out += letters ? std::string(1, kAnyAttrChar) : std::string("??");
            else if (letters)
                out.push_back(legend[a]);
            else
                out += hex2(a);
        }
        out += "|\n";
    }
    out += "cursor " + std::to_string(s.curRow) + " " + std::to_string(s.curCol) + " shape " +
           std::to_string(s.curStart) + " " + std::to_string(s.curEnd);
    if (s.curHidden) out += " hidden";
    out += "\nend\n";
    return out;
}

bool parseScreen(const std::vector<std::string>& lines, int firstLineNo, Screen* out,
                 std::string* err) {
    size_t li = 0;
    auto lineNo = [&](size_t i) { return firstLineNo + int(i); };
    auto fail = [&](size_t i, const std::string& msg) {
        *err = lineMsg(lineNo(i), msg);
        return false;
    };
    if (lines.empty()) return fail(0, "screen block expected");
    auto head = words(stripEnd(lines[0]));
    long cols = 0, rows = 0;
    if (head.size() != 2 || head[0] != "screen")
        return fail(0, "expected \"screen COLSxROWS\"");
    size_t x = head[1].find('x');
    if (x == std::string::npos || !detail::parseInt(head[1].substr(0, x), 0, 255, &cols) ||
        !detail::parseInt(head[1].substr(x + 1), 0, 255, &rows))
        return fail(0, "bad screen size \"" + head[1] + "\" (expected COLSxROWS, each 0..255)");

    Screen s;
    s.cols = int(cols);
    s.rows = int(rows);
    size_t n = size_t(rows * cols);
    s.chars.assign(n, 0x20);
    s.attrs.assign(n, 0x07);
    int markRow = -1;
    li = 1;
    for (int r = 0; r < rows; ++r, ++li) {
        if (li >= lines.size()) return fail(li, "screen ends after " + std::to_string(r) + " of " +
                                                    std::to_string(rows) + " rows");
        char mark;
        std::string body;
        if (!splitRow(lines[li], &mark, &body) || (mark != ' ' && mark != '>'))
            return fail(li, "screen row " + std::to_string(r) +
                                ": expected \" |...|\" (or \">|...|\" on the cursor's row)");
        if (mark == '>') {
            if (markRow >= 0) return fail(li, "two rows marked as the cursor's row");
            markRow = r;
        }
        size_t pos = 0;
        int c = 0;
        while (pos < body.size()) {
            char32_t u;
            if (!detail::nextUtf8(body, &pos, &u)) return fail(li, "malformed UTF-8 in screen row");
            uint8_t b;
            if (u == kMaskGlyph) {
                if (c < cols) maskCell(&s, size_t(r * cols + c), kAnyGlyph);
                ++c;
                continue;
            }
            if (!byteOfGlyph(u, &b)) {
                std::string g;
                detail::putUtf8(u, &g);
                return fail(li, "column " + std::to_string(c) + ": '" + g +
                                    "' is not a code page 437 glyph");
            }
            if (c < cols) s.chars[size_t(r * cols + c)] = b;
            ++c;
        }
        if (c != cols)
            return fail(li, "screen row " + std::to_string(r) + " has " + std::to_string(c) +
                                " cells, expected " + std::to_string(cols));
    }

    if (li >= lines.size()) return fail(li, "expected \"attributes ...\" after the rows");
    auto legendWords = words(stripEnd(lines[li]));
    if (legendWords.empty() || legendWords[0] != "attributes")
        return fail(li, "expected \"attributes\" with a legend (C=HH ...) or \"attributes hex\"");
    bool hex = legendWords.size() == 2 && legendWords[1] == "hex";
    std::map<char, uint8_t> legend;
    int anyChar = -1;  // the legend character of "may be anything"
    if (!hex) {
        for (size_t k = 1; k < legendWords.size(); ++k) {
            const std::string& w = legendWords[k];
            uint8_t a;
            bool any = w.size() == 5 && w[1] == '=' && w.compare(2, 3, "any") == 0;
            if (!any && (w.size() != 4 || w[1] != '=' || !detail::parseHex2(w, 2, &a)))
                return fail(li, "bad legend entry \"" + shown(w) + "\" (expected C=HH, e.g. R=70, or C=any)");
            if (w[0] == '|') return fail(li, "'|' cannot name an attribute: it ends the rows");
            if (legend.count(w[0]) || anyChar == uint8_t(w[0]))
                return fail(li, std::string("legend names '") + shown(w.substr(0, 1)) + "' twice");
            if (any)
                anyChar = uint8_t(w[0]);
            else
                legend[w[0]] = a;
        }
    }
    ++li;
    for (int r = 0; r < rows; ++r, ++li) {
        if (li >= lines.size())
            return fail(li, "attribute map ends after " + std::to_string(r) + " rows");
        char mark;
        std::string body;
        if (!splitRow(lines[li], &mark, &body) || mark != ' ')
            return fail(li, "attribute row " + std::to_string(r) + ": expected \" |...|\"");
        size_t want = size_t(cols) * (hex ? 2 : 1);
        if (body.size() != want)
            return fail(li, "attribute row " + std::to_string(r) + " has " +
                                std::to_string(hex ? body.size() / 2 : body.size()) +
                                " cells, expected " + std::to_string(cols));
        for (int c = 0; c < cols; ++c) {
            uint8_t a = 0x07;
            if (hex && body.compare(size_t(c) * 2, 2, "??") == 0) {
                maskCell(&s, size_t(r * cols + c), kAnyAttr);
            } else if (!hex && anyChar >= 0 && uint8_t(body[size_t(c)]) == anyChar) {
                maskCell(&s, size_t(r * cols + c), kAnyAttr);
            } else if (hex) {
                if (!detail::parseHex2(body, size_t(c) * 2, &a))
                    return fail(li, "column " + std::to_string(c) + ": bad hex attribute");
            } else {
                auto it = legend.find(body[size_t(c)]);
                if (it == legend.end())
                    return fail(li, "column " + std::to_string(c) + ": '" +
                                        shown(std::string(1, body[size_t(c)])) + "' is not in the legend");
                a = it->second;
            }
            s.attrs[size_t(r * cols + c)] = a;
        }
    }

    if (li >= lines.size()) return fail(li, "expected \"cursor ROW COL shape START END\"");
    auto cur = words(stripEnd(lines[li]));
    long cr, cc, cs, ce;
    if ((cur.size() != 6 && cur.size() != 7) || cur[0] != "cursor" || cur[3] != "shape" ||
        !detail::parseInt(cur[1], 0, 255, &cr) || !detail::parseInt(cur[2], 0, 255, &cc) ||
        !detail::parseInt(cur[4], 0, 255, &cs) || !detail::parseInt(cur[5], 0, 255, &ce) ||
        (cur.size() == 7 && cur[6] != "hidden"))
        return fail(li, "expected \"cursor ROW COL shape START END [hidden]\"");
    s.curRow = int(cr);
    s.curCol = int(cc);
    s.curStart = int(cs);
    s.curEnd = int(ce);
    s.curHidden = cur.size() == 7;
    if (markRow >= 0 && markRow != s.curRow)
        return fail(li, "the cursor is on row " + std::to_string(s.curRow) + " but row " +
                            std::to_string(markRow) + " is marked with '>'");
    ++li;
    if (li >= lines.size() || stripEnd(lines[li]) != "end")
        return fail(li, "expected \"end\" to close the screen");
    if (li + 1 != lines.size()) return fail(li + 1, "text after the screen's \"end\"");
    *out = s;
    return true;
}

bool sameScreen(const Screen& a, const Screen& b, const CompareRules& rules) {
    if (a.rows != b.rows || a.cols != b.cols || a.curRow != b.curRow || a.curCol != b.curCol ||
        a.curStart != b.curStart || a.curEnd != b.curEnd || a.curHidden != b.curHidden)
        return false;
    if (a.chars.size() != b.chars.size()) return false;
    for (size_t i = 0; i < a.chars.size(); ++i)
        if (!sameCell(a, i, b, i, rules)) return false;
    return true;
}

std::string diffScreens(const Screen& e, const Screen& a, int step, const CompareRules& rules) {
    std::string where = step > 0 ? "step " + std::to_string(step) : "final screen";
    std::string out;
    if (e.rows != a.rows || e.cols != a.cols) {
        out += where + ": expected a " + std::to_string(e.cols) + "x" + std::to_string(e.rows) +
               " screen, actual " + std::to_string(a.cols) + "x" + std::to_string(a.rows) + "\n";
    }
    int rows = std::min(e.rows, a.rows), cols = std::min(e.cols, a.cols);
    int shown = 0, more = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            size_t ie = size_t(r * e.cols + c), ia = size_t(r * a.cols + c);
            if (sameCell(e, ie, a, ia, rules)) continue;
            if (shown == 20) {
                ++more;
                continue;
            }
            ++shown;
            out += where + ", row " + std::to_string(r) + ", column " + std::to_string(c) +
                   ": expected " + cellText(e.chars[ie]) + " " + hex2(e.attrs[ie]) +
                   ", actual " + cellText(a.chars[ia]) + " " + hex2(a.attrs[ia]) + "\n";
        }
    if (more) out += where + ": " + std::to_string(more) + " more cells differ\n";
    if (e.curRow != a.curRow || e.curCol != a.curCol)
        out += where + ": expected the cursor at row " + std::to_string(e.curRow) + ", column " +
               std::to_string(e.curCol) + ", actual row " + std::to_string(a.curRow) +
               ", column " + std::to_string(a.curCol) + "\n";
    if (e.curStart != a.curStart || e.curEnd != a.curEnd || e.curHidden != a.curHidden) {
        auto shape = [](const Screen& s) {
            return std::to_string(s.curStart) + "-" + std::to_string(s.curEnd) +
                   (s.curHidden ? " hidden" : "");
        };
        out += where + ": expected cursor shape " + shape(e) + ", actual " + shape(a) + "\n";
    }
    return out;
}

}  // namespace vantrel
