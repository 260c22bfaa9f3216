// The differences between a script and its run, and the terminal report a
// person reads at a glance.
#include "vantrel/report/report.h"

#include "vantrel/report/keys.h"
#include "vantrel/text.h"

#include <algorithm>
#include <cstdio>

namespace vantrel {

namespace {

using detail::sameGlyph;

std::string stepWord(size_t k) { return "step " + std::to_string(k); }

std::string counted(size_t n, const std::string& what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string exitWords(const Script& s) {
    if (!s.hasExit) return "no exit";
    if (s.exitStopped) return "stopped while busy";
    if (s.exitWaiting) return "waiting for a key";
    return "exit status " + std::to_string(s.exitStatus);
}

}  // namespace

bool cellDiffers(const Screen& x, size_t i, const Screen& y, size_t j, bool ignoreAttributes) {
    uint8_t m = x.maskAt(i);
    if (!(m & kAnyGlyph) && !sameGlyph(x.chars[i], y.chars[j])) return true;
    return !ignoreAttributes && !(m & kAnyAttr) && x.attrs[i] != y.attrs[j];
}

std::vector<Difference> differencesOf(const PlayResult& r) {
    std::vector<Difference> out;
    if (!r.expected || !r.actual) return out;
    const Script& e = *r.expected;
    const Script& a = *r.actual;
    for (const Finding& f : r.findings) {
        Difference d;
        d.message = f.message;
        d.checks = f.checks > 0 ? f.checks : 1;
        while (!d.message.empty() && d.message.back() == '\n') d.message.pop_back();
        d.step = f.step > 0 ? f.step : 0;
        d.final = f.step < 0;
        if (f.step > 0 && size_t(f.step) <= e.steps.size()) d.line = e.steps[size_t(f.step) - 1].line;
        switch (f.kind) {
            case Finding::Screen:
                d.kind = Difference::ScreenDiffers;
                if (d.final && e.hasFinal && a.hasFinal) {
                    d.expected = &e.finalScreen;
                    d.actual = &a.finalScreen;
                } else if (f.step > 0 && size_t(f.step) <= e.steps.size() &&
                           size_t(f.step) <= a.steps.size()) {
                    d.expected = &stepScreen(e.steps[size_t(f.step) - 1]);
                    d.actual = &stepScreen(a.steps[size_t(f.step) - 1]);
                }
                if (!d.expected) d.kind = Difference::Note;
                break;
            case Finding::Printer:
                d.kind = Difference::PrinterDiffers;
                if (f.step == 0) {
                    d.expectedText = e.startPrinter;
                    d.actualText = a.startPrinter;
                } else if (size_t(f.step) <= e.steps.size() && size_t(f.step) <= a.steps.size()) {
                    d.expectedText = stepPrinter(e.steps[size_t(f.step) - 1]);
                    d.actualText = stepPrinter(a.steps[size_t(f.step) - 1]);
                }
                break;
            case Finding::Exit:
                d.kind = Difference::ExitDiffers;
                d.expectedText = exitWords(e);
                d.actualText = exitWords(a);
                break;
            case Finding::Ending:
                d.kind = d.message.find("before reading this key") != std::string::npos
                             ? Difference::NotReached
                         : d.message.find("waits for a key") != std::string::npos ? Difference::ExtraKeys
                                                                                  : Difference::Note;
                break;
            case Finding::NoHook: d.kind = Difference::NoScreen; break;
            case Finding::Breakpoint: d.kind = Difference::Breakpoint; break;
            default: d.kind = Difference::Note; break;
        }
        out.push_back(d);
    }
    return out;
}

namespace {

// A differing screen in one line: how many cells, the first in words, the cursor.
std::string screenLine(const Difference& d, bool ignoreAttributes, bool mono) {
    const Screen& x = *d.expected;
    const Screen& y = *d.actual;
    std::string where = d.final ? "final screen" : "step " + std::to_string(d.step);
    if (x.rows != y.rows || x.cols != y.cols)
        return where + ": expected a " + std::to_string(x.cols) + "x" + std::to_string(x.rows) +
               " screen, actual " + std::to_string(y.cols) + "x" + std::to_string(y.rows);
    size_t cells = 0, first = 0;
    for (size_t i = 0; i < x.chars.size() && i < y.chars.size(); ++i)
        if (cellDiffers(x, i, y, i, ignoreAttributes) && cells++ == 0) first = i;
    std::string line = where + ": the screen differs";
    if (cells) {
        auto cell = [&](const Screen& s) {
            std::string g;
            detail::putUtf8(glyphOf(s.chars[first]), &g);
            return "'" + g + "' " + attributeName(s.attrs[first], mono);
        };
        line += " in " + counted(cells, "cell") + " (row " + std::to_string(int(first) / x.cols) +
                ", column " + std::to_string(int(first) % x.cols) + ": expected " + cell(x) + "; actual " +
                cell(y) + ")";
    }
    if (x.curRow != y.curRow || x.curCol != y.curCol || x.curStart != y.curStart || x.curEnd != y.curEnd ||
        x.curHidden != y.curHidden)
        line += std::string(cells ? "; " : ": ") + "cursor expected " + cursorWords(x) + ", actual " +
                cursorWords(y);
    return line;
}

}  // namespace

std::vector<std::string> failureLines(const PlayResult& r, bool ignoreAttributes) {
    std::vector<std::string> out;
    for (const Difference& d : differencesOf(r)) {
        if (d.kind == Difference::ScreenDiffers) {
            out.push_back(screenLine(d, ignoreAttributes, false));
            continue;
        }
        // Each failed check is a line of its own.
        size_t at = 0;
        for (int k = 0; k < d.checks && at <= d.message.size(); ++k) {
            size_t nl = d.message.find('\n', at);
            out.push_back(d.message.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
    }
    return out;
}

std::string differenceLine(const Difference& d, bool ignoreAttributes, bool mono) {
    if (d.kind == Difference::ScreenDiffers && d.expected && d.actual)
        return screenLine(d, ignoreAttributes, mono);
    return d.message.substr(0, d.message.find('\n'));
}

std::vector<Difference> compareRun(const Script& e, const Script& a, const PlayRules& rules) {
    return differencesOf(comparePlay(e, a, rules));
}

std::string cursorWords(const Screen& s) {
    std::string w = "at row " + std::to_string(s.curRow) + ", column " + std::to_string(s.curCol) + ", ";
    std::string lines = "lines " + std::to_string(s.curStart) + "-" + std::to_string(s.curEnd);
    if (s.curHidden) return w + "hidden (" + lines + ")";
    // The shape as set with int 10h 01h, on the 8-line cell those values name.
    std::string shape;
    if (s.curStart > s.curEnd)
        shape = "split";
    else if (s.curStart == 0 && s.curEnd >= 7)
        shape = "full block";
    else if (s.curStart >= 5)
        shape = "underline";
    else if (s.curStart >= 3)
        shape = "half block";
    else
        shape = "block";
    return w + shape + " (" + lines + ")";
}

// ------------------------------------------------------------ terminal
namespace {

constexpr const char* kReset = "\x1b[0m";
constexpr const char* kBold = "\x1b[1m";
constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kRed = "\x1b[31m";
constexpr const char* kMarked = "\x1b[1;4;7m";  // bold, underlined, reverse

struct Paint {
    bool on;
    std::string operator()(const char* sgr, const std::string& text) const {
        return on ? std::string(sgr) + text + kReset : text;
    }
};

std::string glyph(uint8_t b) {
    std::string s;
    detail::putUtf8(glyphOf(b), &s);
    return s;
}

// What led to the screen of step k (1-based): the key before it.
std::string stepTitle(const Script& e, const Difference& d) {
    if (d.final) return "final screen";
    if (d.step <= 0) return "before step 1";
    std::string t = stepWord(size_t(d.step));
    if (d.kind == Difference::ScreenDiffers || d.kind == Difference::NoScreen ||
        d.kind == Difference::NotReached || d.kind == Difference::Note) {
        if (d.step == 1)
            t += ", at the program's first key wait";
        else
            t += ", after key " + keyLabel(e.steps[size_t(d.step) - 2].key) + " (step " +
                 std::to_string(d.step - 1) + ")";
    } else if ((d.kind == Difference::PrinterDiffers || d.kind == Difference::Breakpoint) &&
               size_t(d.step) <= e.steps.size()) {
        t += ", after key " + keyLabel(e.steps[size_t(d.step) - 1].key);
    }
    return t;
}

// The cells that differ, as a comparable signature ("fails the same way").
std::string signature(const Screen& x, const Screen& y, bool ignoreAttributes) {
    std::string sig = std::to_string(x.rows) + "x" + std::to_string(x.cols) + "/" + std::to_string(y.rows) +
                      "x" + std::to_string(y.cols) + ";";
    int rows = std::min(x.rows, y.rows), cols = std::min(x.cols, y.cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            size_t ix = size_t(r * x.cols + c), iy = size_t(r * y.cols + c);
            if (!cellDiffers(x, ix, y, iy, ignoreAttributes)) continue;
            sig += std::to_string(r) + "," + std::to_string(c) + "=" + detail::hex2(x.chars[ix]) +
                   detail::hex2(x.attrs[ix]) + detail::hex2(y.chars[iy]) + detail::hex2(y.attrs[iy]) + ";";
        }
    // The cursor counts only where it differs: a cursor that moved on with
    // the program, the same in both, is no new way of failing.
    if (x.curRow != y.curRow || x.curCol != y.curCol || x.curStart != y.curStart || x.curEnd != y.curEnd ||
        x.curHidden != y.curHidden)
        sig += "c" + cursorWords(x) + "/" + cursorWords(y);
    return sig;
}

// The cells of a row a report line shows: columns [from, to), with an
// ellipsis for the cells left out on either side.
struct Window {
    int from = 0, to = 0;
    bool cutLeft() const { return from > 0; }
};

constexpr const char* kEllipsis = "\u2026";

// One row between its bars, with the changed cells painted; only the window's
// cells, the rest of the row an ellipsis on its side.
std::string rowText(const Screen& s, int r, const std::vector<bool>& changed, const Paint& paint, Window w) {
    std::string out = "|";
    if (w.from > 0) out += kEllipsis;
    for (int c = w.from; c < w.to && c < s.cols; ++c) {
        std::string g = glyph(s.chars[size_t(r * s.cols + c)]);
        out += size_t(c) < changed.size() && changed[size_t(c)] ? paint(kMarked, g) : g;
    }
    if (w.to < s.cols) out += kEllipsis;
    return out + "|";
}

// The windows of a row of `cols` cells that fit `room` cells (the bars left
// out) and show its changed cells: the whole row when it fits; else windows
// of `room` less the two ellipses, one with the changed cells in its middle
// when they fit together, or as many side by side as they span.
std::vector<Window> windowsFor(const std::vector<bool>& changed, int cols, int room) {
    if (cols <= room) return {{0, cols}};
    const int n = std::max(room - 2, 8);
    int lo = cols, hi = -1;
    for (int c = 0; c < cols; ++c)
        if (changed[size_t(c)]) lo = std::min(lo, c), hi = std::max(hi, c);
    if (hi < 0) lo = hi = 0;
    if (hi - lo + 1 <= n) {
        int from = std::max(0, std::min(lo - (n - (hi - lo + 1)) / 2, cols - n));
        return {{from, from + n}};
    }
    std::vector<Window> out;
    for (int from = lo; from <= hi; from += n) {
        Window w{from, std::min(from + n, cols)};
        for (int c = w.from; c < w.to; ++c)
            if (changed[size_t(c)]) {
                out.push_back(w);
                break;
            }
    }
    return out;
}

std::string padNumber(int v, int width) {
    std::string s = std::to_string(v);
    while (int(s.size()) < width) s.insert(s.begin(), ' ');
    return s;
}

void screenDiff(const Difference& d, const TextReportOptions& o, const Paint& paint, std::string* out) {
    const Screen& x = *d.expected;
    const Screen& y = *d.actual;
    if (x.rows != y.rows || x.cols != y.cols)
        *out += "  expected a " + std::to_string(x.cols) + "x" + std::to_string(x.rows) + " screen, actual " +
                std::to_string(y.cols) + "x" + std::to_string(y.rows) + "\n";
    int rows = std::max(x.rows, y.rows);
    int cols = std::max(x.cols, y.cols);
    bool sideBySide = o.width >= 2 * (cols + 2) + 10;
    // Expected over actual: each line is the 19 columns of its label, then
    // the row between bars; a row that does not fit the terminal (80 columns
    // when it is unknown) is shown as a window around its changed cells.
    const int lineWidth = o.width > 0 ? o.width : 80;
    const int room = sideBySide ? cols : lineWidth - 19 - 2;
    std::vector<std::string> attrLines, codeLines;
    if (sideBySide)
        *out += "  row  " + paint(kGreen, "expected") + std::string(size_t(cols + 2 - 8 + 2), ' ') +
                paint(kRed, "actual") + "\n";
    for (int r = 0; r < rows; ++r) {
        std::vector<bool> changed(size_t(cols), false);
        bool any = false;
        for (int c = 0; c < cols; ++c) {
            bool inX = r < x.rows && c < x.cols, inY = r < y.rows && c < y.cols;
            if (!inX || !inY) {
                changed[size_t(c)] = any = true;
                continue;
            }
            size_t ix = size_t(r * x.cols + c), iy = size_t(r * y.cols + c);
            uint8_t gx = x.chars[ix], gy = y.chars[iy];
            uint8_t mask = x.maskAt(ix);
            if (!(mask & kAnyGlyph) && !sameGlyph(gx, gy)) {
                changed[size_t(c)] = any = true;
                // Glyphs that look alike (a blank and a no-break space) carry their codes.
                if (glyphOf(gx) == U'\u00A0' || glyphOf(gy) == U'\u00A0')
                    codeLines.push_back("  row " + std::to_string(r) + ", column " + std::to_string(c) +
                                        ": expected byte " + detail::hex2(gx) + "h, actual " +
                                        detail::hex2(gy) + "h");
            }
            if (!o.ignoreAttributes && !(mask & kAnyAttr) && x.attrs[ix] != y.attrs[iy])
                changed[size_t(c)] = any = true;
        }
        if (!any) continue;
        // Attribute changes in words, one line per run of equal changes.
        auto attrDiffers = [&](size_t ix, size_t iy) {
            return !o.ignoreAttributes && !(x.maskAt(ix) & kAnyAttr) && x.attrs[ix] != y.attrs[iy];
        };
        if (r < x.rows && r < y.rows) {
            int c = 0, common = std::min(x.cols, y.cols);
            while (c < common) {
                size_t ix = size_t(r * x.cols + c), iy = size_t(r * y.cols + c);
                if (!attrDiffers(ix, iy)) {
                    ++c;
                    continue;
                }
                int c2 = c + 1;
                while (c2 < common && attrDiffers(size_t(r * x.cols + c2), size_t(r * y.cols + c2)) &&
                       x.attrs[size_t(r * x.cols + c2)] == x.attrs[ix] &&
                       y.attrs[size_t(r * y.cols + c2)] == y.attrs[iy])
                    ++c2;
                std::string where = c2 - c == 1
                                        ? "column " + std::to_string(c)
                                        : "columns " + std::to_string(c) + "-" + std::to_string(c2 - 1);
                attrLines.push_back("  row " + std::to_string(r) + ", " + where + ": expected " +
                                    attributeName(x.attrs[ix], o.mono) + "; actual " +
                                    attributeName(y.attrs[iy], o.mono));
                c = c2;
            }
        }
        for (const Window& w : windowsFor(changed, cols, room)) {
            std::string ex = r < x.rows ? rowText(x, r, changed, paint, w) : "(no such row)";
            std::string ac = r < y.rows ? rowText(y, r, changed, paint, w) : "(no such row)";
            std::string marks;
            if (!paint.on) {
                if (w.cutLeft()) marks.push_back(' ');
                for (int c = w.from; c < w.to; ++c) marks.push_back(changed[size_t(c)] ? '^' : ' ');
                while (!marks.empty() && marks.back() == ' ') marks.pop_back();
            }
            if (sideBySide) {
                *out += "  " + padNumber(r, 3) + "  " + ex + "  " + ac + "\n";
                if (!marks.empty())
                    *out += "        " + marks + std::string(size_t(cols + 4 - int(marks.size())), ' ') +
                            marks + "\n";
            } else {
                *out += "  row " + padNumber(r, 2) + "  " + paint(kGreen, "expected") + " " + ex + "\n";
                // A window that does not start at column 0 states its first column.
                *out += (w.cutLeft() ? "  col" + padNumber(w.from, 3) + "  " : std::string(10, ' ')) +
                        paint(kRed, "actual") + "   " + ac + "\n";
                if (!marks.empty()) *out += "                    " + marks + "\n";
            }
        }
    }
    for (const auto& l : codeLines) *out += l + "\n";
    for (const auto& l : attrLines) *out += l + "\n";
    if (x.curRow != y.curRow || x.curCol != y.curCol || x.curStart != y.curStart || x.curEnd != y.curEnd ||
        x.curHidden != y.curHidden)
        *out += "  cursor: expected " + cursorWords(x) + "; actual " + cursorWords(y) + "\n";
}

}  // namespace

std::string textReport(const std::string& file, const Script& e, const std::vector<Difference>& diffs,
                       const TextReportOptions& o) {
    Paint paint{o.colour};
    std::string out;
    std::string prevSig;
    int prevStep = -1;
    int drawn = 0;
    size_t i = 0, checksShown = 0, checksAll = 0;
    for (const Difference& d : diffs) checksAll += size_t(d.checks);
    for (; i < diffs.size(); ++i) {
        const Difference& d = diffs[i];
        if (o.firstFailure && i > 0) break;
        checksShown += size_t(d.checks);
        std::string where = file + (d.line > 0 ? ":" + std::to_string(d.line) : std::string()) + ": ";
        std::string title = stepTitle(e, d);
        if (d.kind == Difference::ScreenDiffers) {
            std::string sig = signature(*d.expected, *d.actual, o.ignoreAttributes);
            bool next = d.final ? prevStep == int(e.steps.size()) : d.step == prevStep + 1;
            if (prevStep > 0 && next && sig == prevSig) {
                out += where + title + ": fails the same way as step " + std::to_string(prevStep) + "\n";
                prevStep = d.final ? -1 : d.step;
                continue;
            }
            if (drawn >= o.maxDiffs) {
                checksShown -= size_t(d.checks);
                break;
            }
            ++drawn;
            out += paint(kBold, where + title + ": the screen differs") + "\n";
            screenDiff(d, o, paint, &out);
            prevSig = sig;
            prevStep = d.final ? -1 : d.step;
            continue;
        }
        if (drawn >= o.maxDiffs) {
            checksShown -= size_t(d.checks);
            break;
        }
        ++drawn;
        if (d.kind == Difference::PrinterDiffers) {
            out += paint(kBold, where + title + ": the printer output differs") + "\n";
            out += "  " + paint(kGreen, "expected") + " " + detail::quote(d.expectedText) + "\n";
            out += "  " + paint(kRed, "actual") + "   " + detail::quote(d.actualText) + "\n";
        } else if (d.kind == Difference::ExitDiffers) {
            out += paint(kBold, where + "the program's end differs") + "\n";
            out += "  " + paint(kGreen, "expected") + " " + d.expectedText + "\n";
            out += "  " + paint(kRed, "actual") + "   " + d.actualText + "\n";
        } else {
            // The message names its step: named again with the key.
            std::string msg = d.message;
            const std::string named = "step " + std::to_string(d.step) + ": ";
            // (A failed "expect" keeps its words as the format reference shows them.)
            bool rename = d.kind == Difference::NotReached || d.kind == Difference::NoScreen ||
                          d.kind == Difference::Breakpoint;
            if (rename && !d.final && d.step > 0 && msg.rfind(named, 0) == 0)
                msg = title + ": " + msg.substr(named.size());
            // The first failure only: the first failed check, then the screen.
            if (o.firstFailure && d.checks > 1) {
                size_t at = 0;
                for (int k = 0; k < d.checks && at != std::string::npos; ++k) {
                    at = msg.find('\n', at);
                    if (at != std::string::npos) ++at;
                }
                const size_t firstEnd = msg.find('\n');
                msg = msg.substr(0, firstEnd) +
                      (at == std::string::npos ? std::string() : "\n" + msg.substr(at));
                checksShown = 1;
            }
            out += paint(kBold, where + msg) + "\n";
        }
    }
    if (checksShown < checksAll)
        out += "... " + counted(checksAll - checksShown, "more difference") + " not shown" +
               (o.firstFailure ? " (--first-failure)" : " (--max-diffs " + std::to_string(o.maxDiffs) + ")") +
               "\n";
    return out;
}

}  // namespace vantrel
