// Screens: capture of the active page, the golden-grid text, its parser and
// the readable difference of two screens.
#include "vantrel/text.h"
#include "vantrel/vantrel.h"

#include <algorithm>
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

using detail::sameGlyph;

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
    // The cells the CRT controller shows, from its start address on,
    // wrapping within the adapter's memory.
    if (v.text) {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t lin = pc::shownCell(v, uint32_t(i));
            s.chars[i] = m[lin];
            s.attrs[i] = m[lin + 1];
        }
    } else {
        // A graphics mode's memory holds pixels, not cells: the screen says
        // which mode it is on its first row, blank otherwise.
        std::fill(s.chars.begin(), s.chars.end(), uint8_t(' '));
        std::fill(s.attrs.begin(), s.attrs.end(), uint8_t(0x07));
        static const char kHex[] = "0123456789ABCDEF";
        const std::string notice =
            std::string("graphics mode ") + kHex[(v.mode >> 4) & 0x0F] + kHex[v.mode & 0x0F] + "h";
        for (size_t i = 0; i < notice.size() && i < n && i < size_t(v.cols); ++i)
            s.chars[i] = uint8_t(notice[i]);
        if (!pc::graphicsPicture(&s.picture, &s.pictureWidth, &s.pictureHeight)) {
            s.picture.clear();
            s.pictureWidth = s.pictureHeight = 0;
        }
    }
    s.curRow = v.cursorRow;
    s.curCol = v.cursorCol;
    s.curStart = v.cursorStart;
    s.curEnd = v.cursorEnd;
    s.curHidden = v.cursorHidden || !v.text;
    Font f;
    if (captureFont(&f)) {
        // Screens after a font load mostly share it: one copy for them all
        // (never destroyed: screens are captured at the process's exit too).
        static auto* last = new std::shared_ptr<const Font>();
        if (!*last || (*last)->height != f.height || (*last)->glyphs != f.glyphs)
            *last = std::make_shared<const Font>(std::move(f));
        s.font = *last;
    }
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

namespace {

// "screen COLSxROWS", each 0..255.
bool readScreenHead(const std::string& line, int* cols, int* rows, std::string* err) {
    auto head = words(stripEnd(line));
    long c = 0, r = 0;
    if (head.size() != 2 || head[0] != "screen") return *err = "expected \"screen COLSxROWS\"", false;
    size_t x = head[1].find('x');
    if (x == std::string::npos || !detail::parseInt(head[1].substr(0, x), 0, 255, &c) ||
        !detail::parseInt(head[1].substr(x + 1), 0, 255, &r))
        return *err = "bad screen size \"" + shown(head[1]) + "\" (expected COLSxROWS, each 0..255)", false;
    *cols = int(c);
    *rows = int(r);
    return true;
}

// The lines of one screen block read in order: the size, the glyph rows, the
// attribute legend and map, the cursor, the end.
class ScreenReader {
public:
    ScreenReader(const std::vector<std::string>& lines, int firstLineNo)
        : lines_(lines), first_(firstLineNo) {}

    bool run(Screen* out, std::string* err) {
        bool ok = size() && glyphRows() && legend() && attributeRows() && cursor() && end();
        if (!ok) {
            *err = err_;
            return false;
        }
        *out = std::move(s_);
        return true;
    }

private:
    bool fail(size_t i, const std::string& msg) {
        err_ = lineMsg(first_ + int(i), msg);
        return false;
    }
    bool more() const { return li_ < lines_.size(); }
    size_t cell(int r, int c) const { return size_t(r * s_.cols + c); }

    bool size() {
        if (lines_.empty()) return fail(0, "screen block expected");
        int cols = 0, rows = 0;
        std::string e;
        if (!readScreenHead(lines_[0], &cols, &rows, &e)) return fail(0, e);
        s_.cols = int(cols);
        s_.rows = int(rows);
        s_.chars.assign(size_t(rows * cols), 0x20);
        s_.attrs.assign(size_t(rows * cols), 0x07);
        li_ = 1;
        return true;
    }

    bool glyphRows() {
        for (int r = 0; r < s_.rows; ++r, ++li_) {
            if (!more())
                return fail(li_, "screen ends after " + std::to_string(r) + " of " + std::to_string(s_.rows) +
                                     " rows");
            char mark;
            std::string body;
            if (!splitRow(lines_[li_], &mark, &body) || (mark != ' ' && mark != '>'))
                return fail(li_, "screen row " + std::to_string(r) +
                                     ": expected \" |...|\" (or \">|...|\" on the cursor's row)");
            if (mark == '>') {
                if (markRow_ >= 0) return fail(li_, "two rows marked as the cursor's row");
                markRow_ = r;
            }
            if (!glyphRow(r, body)) return false;
        }
        return true;
    }

    bool glyphRow(int r, const std::string& body) {
        size_t pos = 0;
        int c = 0;
        for (; pos < body.size(); ++c) {
            char32_t u;
            if (!detail::nextUtf8(body, &pos, &u)) return fail(li_, "malformed UTF-8 in screen row");
            uint8_t b;
            if (u == kMaskGlyph) {
                if (c < s_.cols) maskCell(&s_, cell(r, c), kAnyGlyph);
                continue;
            }
            if (!byteOfGlyph(u, &b)) {
                std::string g;
                detail::putUtf8(u, &g);
                return fail(
                    li_, "column " + std::to_string(c) + ": '" + shown(g) + "' is not a code page 437 glyph");
            }
            if (c < s_.cols) s_.chars[cell(r, c)] = b;
        }
        if (c != s_.cols)
            return fail(li_, "screen row " + std::to_string(r) + " has " + std::to_string(c) +
                                 " cells, expected " + std::to_string(s_.cols));
        return true;
    }

    bool legend() {
        if (!more()) return fail(li_, "expected \"attributes ...\" after the rows");
        auto w = words(stripEnd(lines_[li_]));
        if (w.empty() || w[0] != "attributes")
            return fail(li_, "expected \"attributes\" with a legend (C=HH ...) or \"attributes hex\"");
        hex_ = w.size() == 2 && w[1] == "hex";
        for (size_t k = 1; !hex_ && k < w.size(); ++k)
            if (!legendEntry(w[k])) return false;
        ++li_;
        return true;
    }

    // C=HH names an attribute; C=any marks one that may be anything.
    bool legendEntry(const std::string& w) {
        uint8_t a = 0;
        bool any = w.size() == 5 && w[1] == '=' && w.compare(2, 3, "any") == 0;
        if (!any && (w.size() != 4 || w[1] != '=' || !detail::parseHex2(w, 2, &a)))
            return fail(li_, "bad legend entry \"" + shown(w) + "\" (expected C=HH, e.g. R=70, or C=any)");
        if (w[0] == '|') return fail(li_, "'|' cannot name an attribute: it ends the rows");
        if (legend_.count(w[0]) || anyChar_ == uint8_t(w[0]))
            return fail(li_, std::string("legend names '") + shown(w.substr(0, 1)) + "' twice");
        if (any)
            anyChar_ = uint8_t(w[0]);
        else
            legend_[w[0]] = a;
        return true;
    }

    bool attributeRows() {
        for (int r = 0; r < s_.rows; ++r, ++li_) {
            if (!more()) return fail(li_, "attribute map ends after " + std::to_string(r) + " rows");
            char mark;
            std::string body;
            if (!splitRow(lines_[li_], &mark, &body) || mark != ' ')
                return fail(li_, "attribute row " + std::to_string(r) + ": expected \" |...|\"");
            size_t want = size_t(s_.cols) * (hex_ ? 2 : 1);
            if (body.size() != want)
                return fail(li_, "attribute row " + std::to_string(r) + " has " +
                                     std::to_string(hex_ ? body.size() / 2 : body.size()) +
                                     " cells, expected " + std::to_string(s_.cols));
            for (int c = 0; c < s_.cols; ++c)
                if (!attributeCell(r, c, body)) return false;
        }
        return true;
    }

    bool attributeCell(int r, int c, const std::string& body) {
        const size_t i = cell(r, c);
        if (hex_) {
            if (body.compare(size_t(c) * 2, 2, "??") == 0) return maskCell(&s_, i, kAnyAttr), true;
            if (!detail::parseHex2(body, size_t(c) * 2, &s_.attrs[i]))
                return fail(li_, "column " + std::to_string(c) + ": bad hex attribute");
            return true;
        }
        const char ch = body[size_t(c)];
        if (anyChar_ >= 0 && uint8_t(ch) == anyChar_) return maskCell(&s_, i, kAnyAttr), true;
        auto it = legend_.find(ch);
        if (it == legend_.end())
            return fail(li_, "column " + std::to_string(c) + ": '" + shown(std::string(1, ch)) +
                                 "' is not in the legend");
        s_.attrs[i] = it->second;
        return true;
    }

    bool cursor() {
        if (!more()) return fail(li_, "expected \"cursor ROW COL shape START END\"");
        auto cur = words(stripEnd(lines_[li_]));
        long cr, cc, cs, ce;
        if ((cur.size() != 6 && cur.size() != 7) || cur[0] != "cursor" || cur[3] != "shape" ||
            !detail::parseInt(cur[1], 0, 255, &cr) || !detail::parseInt(cur[2], 0, 255, &cc) ||
            !detail::parseInt(cur[4], 0, 255, &cs) || !detail::parseInt(cur[5], 0, 255, &ce) ||
            (cur.size() == 7 && cur[6] != "hidden"))
            return fail(li_, "expected \"cursor ROW COL shape START END [hidden]\"");
        s_.curRow = int(cr);
        s_.curCol = int(cc);
        s_.curStart = int(cs);
        s_.curEnd = int(ce);
        s_.curHidden = cur.size() == 7;
        if (markRow_ >= 0 && markRow_ != s_.curRow)
            return fail(li_, "the cursor is on row " + std::to_string(s_.curRow) + " but row " +
                                 std::to_string(markRow_) + " is marked with '>'");
        ++li_;
        return true;
    }

    bool end() {
        if (!more() || stripEnd(lines_[li_]) != "end")
            return fail(li_, "expected \"end\" to close the screen");
        if (li_ + 1 != lines_.size()) return fail(li_ + 1, "text after the screen's \"end\"");
        return true;
    }

    const std::vector<std::string>& lines_;
    const int first_;
    size_t li_ = 0;
    Screen s_;
    std::string err_;
    int markRow_ = -1;
    bool hex_ = false;
    std::map<char, uint8_t> legend_;
    int anyChar_ = -1;  // the legend character of "may be anything"
};

}  // namespace

bool screenHeadOk(const std::string& line, std::string* err) {
    int cols, rows;
    return readScreenHead(line, &cols, &rows, err);
}

bool parseScreen(const std::vector<std::string>& lines, int firstLineNo, Screen* out, std::string* err) {
    return ScreenReader(lines, firstLineNo).run(out, err);
}

bool captureFont(Font* out) {
    if (!pc::characterGeneratorChanged()) return false;
    const pc::VideoView v = pc::videoView();
    if (!v.text || v.charHeight < 1 || v.charHeight > 32) return false;
    Font f;
    f.height = v.charHeight;
    f.glyphs.reserve(size_t(512 * f.height));
    for (int half = 0; half < 2; ++half)
        for (int code = 0; code < 256; ++code) {
            uint8_t rows[32];
            if (!pc::characterGlyph(uint8_t(code), half ? 0x08 : 0x00, rows)) return false;
            f.glyphs.insert(f.glyphs.end(), rows, rows + f.height);
        }
    *out = std::move(f);
    return true;
}

std::string formatFont(const Font& f) {
    std::string out = "font " + std::to_string(f.height) + "\n";
    for (size_t g = 0; g < 512; ++g) {
        for (int r = 0; r < f.height; ++r) {
            const size_t i = g * size_t(f.height) + size_t(r);
            out += hex2(i < f.glyphs.size() ? f.glyphs[i] : 0);
        }
        out += "\n";
    }
    return out + "end\n";
}

bool parseFont(const std::vector<std::string>& lines, int firstLineNo, Font* out, std::string* err) {
    auto fail = [&](size_t i, const std::string& msg) {
        *err = lineMsg(firstLineNo + int(i), msg);
        return false;
    };
    if (lines.empty()) return fail(0, "font block expected");
    const auto head = words(stripEnd(lines[0]));
    long height = 0;
    if (head.size() != 2 || head[0] != "font" || !detail::parseInt(head[1], 1, 32, &height))
        return fail(0, "expected \"font HEIGHT\" (1..32)");
    if (lines.size() != 514)
        return fail(lines.size() < 514 ? lines.size() : 513, "expected 512 glyph lines and \"end\"");
    Font f;
    f.height = int(height);
    for (size_t g = 0; g < 512; ++g) {
        const std::string l = stripEnd(lines[g + 1]);
        if (l.size() != size_t(2 * height))
            return fail(g + 1, "expected " + std::to_string(height) + " hex bytes");
        for (size_t k = 0; k < l.size(); k += 2) {
            auto digit = [](char c) {
                return c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                              : -1;
            };
            const int hi = digit(l[k]), lo = digit(l[k + 1]);
            if (hi < 0 || lo < 0) return fail(g + 1, "expected " + std::to_string(height) + " hex bytes");
            f.glyphs.push_back(uint8_t(hi * 16 + lo));
        }
    }
    if (stripEnd(lines[513]) != "end") return fail(513, "expected \"end\" to close the font");
    *out = std::move(f);
    return true;
}

std::string formatPicture(const Screen& s) {
    static const char kHex[] = "0123456789ABCDEF";
    const size_t w = size_t(s.pictureWidth), h = size_t(s.pictureHeight);
    if (w == 0 || h == 0 || s.picture.size() != w * h) return "";
    std::string out = "picture " + std::to_string(w) + " " + std::to_string(h) + "\n";
    out.reserve(out.size() + (w + 1) * h + 4);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) out += kHex[s.picture[y * w + x] & 15];
        out += '\n';
    }
    return out + "end\n";
}

bool parsePicture(const std::vector<std::string>& lines, int firstLineNo, Screen* s, std::string* err) {
    auto fail = [&](size_t i, const std::string& msg) {
        *err = lineMsg(firstLineNo + int(i), msg);
        return false;
    };
    if (lines.empty()) return fail(0, "picture block expected");
    const auto head = words(stripEnd(lines[0]));
    long w = 0, h = 0;
    if (head.size() != 3 || head[0] != "picture" || !detail::parseInt(head[1], 1, 1024, &w) ||
        !detail::parseInt(head[2], 1, 1024, &h))
        return fail(0, "expected \"picture WIDTH HEIGHT\" (1..1024 each)");
    if (lines.size() != size_t(h) + 2)
        return fail(std::min(lines.size(), size_t(h) + 1),
                    "expected " + std::to_string(h) + " pixel rows and \"end\"");
    std::vector<uint8_t> px;
    px.reserve(size_t(w) * size_t(h));
    for (size_t y = 0; y < size_t(h); ++y) {
        const std::string l = stripEnd(lines[y + 1]);
        if (l.size() != size_t(w)) return fail(y + 1, "expected " + std::to_string(w) + " hex digits");
        for (char c : l) {
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return fail(y + 1, "expected " + std::to_string(w) + " hex digits");
            px.push_back(uint8_t(d));
        }
    }
    if (stripEnd(lines[size_t(h) + 1]) != "end")
        return fail(size_t(h) + 1, "expected \"end\" to close the picture");
    s->picture = std::move(px);
    s->pictureWidth = int(w);
    s->pictureHeight = int(h);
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

std::string attributeName(uint8_t attr, bool mono) {
    static const char* const kColours[16] = {"black",     "blue",          "green",       "cyan",
                                             "red",       "magenta",       "brown",       "light grey",
                                             "dark grey", "light blue",    "light green", "light cyan",
                                             "light red", "light magenta", "yellow",      "white"};
    bool blink = attr & 0x80;
    if (mono) {
        // A monochrome display: foreground 1 underlines, background 7 with
        // foreground 0 is reverse video, foreground and background 0 (or 7
        // on 7... as 0 on 0 with bit 3) are invisible.
        uint8_t fg = attr & 0x07, bg = (attr >> 4) & 0x07;
        bool bright = attr & 0x08;
        std::string s;
        if (fg == 0 && bg == 0)
            s = "invisible";
        else if (bg == 7 && fg == 0)
            s = "reverse";
        else if (fg == 1)
            s = bright ? "bright underlined" : "underlined";
        else
            s = bright ? "bright" : "normal";
        if (blink) s += ", blinking";
        return s;
    }
    std::string s = std::string(kColours[attr & 0x0F]) + " on " + kColours[(attr >> 4) & 0x07];
    if (blink) s += ", blinking";
    return s;
}

bool monoProfile(const std::string& name) { return name == "mda" || name == "egamono"; }

std::string diffScreens(const Screen& e, const Screen& a, int step, const CompareRules& rules) {
    std::string where = step > 0 ? "step " + std::to_string(step) : "final screen";
    std::string out;
    if (e.rows != a.rows || e.cols != a.cols) {
        out += where + ": expected a " + std::to_string(e.cols) + "x" + std::to_string(e.rows) +
               " screen, actual " + std::to_string(a.cols) + "x" + std::to_string(a.rows) + "\n";
    }
    int rows = std::min(e.rows, a.rows), cols = std::min(e.cols, a.cols);
    int shown = 0, more = 0;
    auto attr = [&](uint8_t v) { return rules.attributeWords ? attributeName(v, rules.mono) : hex2(v); };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            size_t ie = size_t(r * e.cols + c), ia = size_t(r * a.cols + c);
            if (sameCell(e, ie, a, ia, rules)) continue;
            if (shown == 20) {
                ++more;
                continue;
            }
            ++shown;
            // A masked half of the expected cell reads as what it allows.
            const uint8_t m = e.maskAt(ie);
            out += where + ", row " + std::to_string(r) + ", column " + std::to_string(c) + ": ";
            if (rules.attributeWords) {
                // In words only what differs: the glyph, the attribute, or both.
                const bool glyph = !(m & kAnyGlyph) && cellText(e.chars[ie]) != cellText(a.chars[ia]);
                const bool colour = !rules.ignoreAttributes && !(m & kAnyAttr) && e.attrs[ie] != a.attrs[ia];
                std::string ex, ac;
                if (glyph) ex = cellText(e.chars[ie]), ac = cellText(a.chars[ia]);
                if (glyph && colour) ex += " ", ac += " ";
                if (colour) ex += attr(e.attrs[ie]), ac += attr(a.attrs[ia]);
                out +=
                    (glyph ? "" : cellText(a.chars[ia]) + " ") + "expected " + ex + ", actual " + ac + "\n";
                continue;
            }
            out += "expected " + ((m & kAnyGlyph) ? std::string("any glyph") : cellText(e.chars[ie])) + " " +
                   ((m & kAnyAttr) ? std::string("any attribute") : attr(e.attrs[ie])) + ", actual " +
                   cellText(a.chars[ia]) + " " + attr(a.attrs[ia]) + "\n";
        }
    if (more) out += where + ": " + std::to_string(more) + " more cells differ\n";
    if (e.curRow != a.curRow || e.curCol != a.curCol)
        out += where + ": expected the cursor at row " + std::to_string(e.curRow) + ", column " +
               std::to_string(e.curCol) + ", actual row " + std::to_string(a.curRow) + ", column " +
               std::to_string(a.curCol) + "\n";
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
