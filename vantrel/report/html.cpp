// The HTML report: one self-contained page (no network, no scripts) that
// draws each step's expected and actual screen as the PC shows them.
#include "vantrel/report/report.h"

#include "vantrel/report/keys.h"
#include "vantrel/text.h"

#include <cstdio>
#include <map>
#include <set>

namespace vantrel {

namespace {

// A cell is 9 x 16 pixels, as on a VGA in mode 3.
constexpr int kCellW = 9, kCellH = 16;

std::string esc(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                if (c < 0x20 && c != '\n' && c != '\t') {
                    char b[8];
                    std::snprintf(b, sizeof b, "\\x%02X", c);
                    out += b;
                } else {
                    out.push_back(char(c));
                }
        }
    }
    return out;
}

std::string hexColour(uint32_t c) {
    char b[8];
    std::snprintf(b, sizeof b, "#%06X", c & 0xFFFFFF);
    return b;
}

std::string styleSheet() {
    std::string css =
        "body{font-family:sans-serif;margin:16px;background:#fff;color:#111}"
        "h1{font-size:20px}h2{font-size:17px;margin:24px 0 4px}h3{font-size:14px;margin:14px 0 4px}"
        ".pass{color:#070}.fail{color:#b00}"
        ".pair{display:flex;gap:24px;align-items:flex-start;flex-wrap:wrap}"
        "figure{margin:0}figcaption{font-size:13px;margin:2px 0}"
        ".scr{display:inline-block;background:#000;color:#AAAAAA;line-height:0;padding:0;border:0}"
        ".row{display:block;height:16px;white-space:nowrap}"
        ".scr i{display:inline-block;position:relative;width:9px;height:16px;overflow:visible;"
        "font:normal 15px/16px 'DejaVu Sans Mono','Liberation Mono',monospace;text-align:center;"
        "vertical-align:top;font-style:normal}"
        ".scr i.d{outline:2px solid #FF00FF;outline-offset:-1px;z-index:1}"
        ".scr i u{position:absolute;left:0;top:0;width:9px;height:16px;background:currentColor}"
        ".scr i b{position:absolute;left:0;width:9px;background:currentColor;"
        "animation:cur 0.53s steps(1) infinite}"
        ".scr i.k{animation:blk 1.07s steps(1) infinite}"
        "@keyframes blk{50%{color:transparent}}@keyframes cur{50%{visibility:hidden}}"
        "@media print{.scr i.k,.scr i b{animation:none}}"
        "ul{margin:4px 0;font-size:13px}table{border-collapse:collapse;font-size:13px;margin:6px 0}"
        "td,th{border:1px solid #bbb;padding:2px 6px;text-align:left;font-family:monospace}"
        "details{margin:4px 0}summary{font-size:13px;cursor:pointer}";
    for (int i = 0; i < 16; ++i)
        css += ".f" + std::to_string(i) + "{color:" + hexColour(displayColour(i)) + "}";
    for (int i = 0; i < 8; ++i)
        css += ".b" + std::to_string(i) + "{background:" + hexColour(displayColour(i)) + "}";
    return css;
}

// The cursor's scan lines in the 16-line cell the page draws: the lines the
// CRT controller of the booted machine draws for the screen's cursor type,
// as the shot draws them.
bool cursorSpan(const Screen& s, int* top, int* height) {
    int from = 0, to = -1;
    if (!cursorLinesOnCell(s, crtcCursor(s), kCellH, &from, &to)) return false;
    *top = from;
    *height = to - from + 1;
    return true;
}

// A glyph of a program's own font as a CSS mask: an SVG of its dots (8 a
// row, the ninth repeating the eighth for C0h-DFh, as the adapter's 9-dot
// cells do), stretched over the cell and filled with the text colour, so
// colours and blinking are the cell's as for any glyph.
std::string glyphMask(const Font& f, size_t glyph) {
    const int code = int(glyph & 0xFF);
    std::string path;
    for (int y = 0; y < f.height; ++y) {
        const uint8_t bits = f.glyphs[glyph * size_t(f.height) + size_t(y)];
        const bool ninth = code >= 0xC0 && code <= 0xDF && (bits & 1);
        for (int x = 0; x < 9;) {
            auto on = [&](int at) { return at < 8 ? (bits & (0x80 >> at)) != 0 : ninth; };
            if (!on(x)) {
                ++x;
                continue;
            }
            int run = 1;
            while (x + run < 9 && on(x + run)) ++run;
            path += "M" + std::to_string(x) + " " + std::to_string(y) + "h" + std::to_string(run) + "v1h-" +
                    std::to_string(run) + "z";
            x += run;
        }
    }
    const std::string svg = "%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 9 " +
                            std::to_string(f.height) + "' preserveAspectRatio='none'%3E%3Cpath d='" + path +
                            "'/%3E%3C/svg%3E";
    const std::string url = "url(\"data:image/svg+xml," + svg + "\")";
    return "-webkit-mask:" + url + " 0 0/100% 100%;mask:" + url + " 0 0/100% 100%";
}

// The screen as rows of cells; `marked` holds the indexes of cells to outline.
std::string screenHtml(const Screen& s, const std::set<size_t>& marked, bool mono) {
    std::string out = "<div class=\"scr\" style=\"width:" + std::to_string(s.cols * kCellW) + "px\">";
    // A program's own font: each glyph the screen uses as a class of this
    // screen (its number on the page keeps the classes apart).
    static unsigned screens = 0;
    const std::string prefix = "g" + std::to_string(++screens) + "_";
    const Font* font = s.font && s.font->height > 0 && s.font->glyphs.size() >= size_t(512 * s.font->height)
                           ? s.font.get()
                           : nullptr;
    if (font) {
        std::set<size_t> used;
        for (size_t i = 0; i < s.chars.size(); ++i)
            used.insert(s.chars[i] + ((s.attrs[i] & 0x08) ? 256u : 0u));
        out += "<style>";
        for (size_t g : used) out += ".scr u." + prefix + std::to_string(g) + "{" + glyphMask(*font, g) + "}";
        out += "</style>";
    }
    int curTop = 0, curH = 0;
    bool cursor = cursorSpan(s, &curTop, &curH);
    for (int r = 0; r < s.rows; ++r) {
        out += "<span class=\"row\">";
        for (int c = 0; c < s.cols;) {
            size_t i = size_t(r * s.cols + c);
            uint8_t a = s.attrs[i];
            int fg = a & 0x0F, bg = (a >> 4) & 0x07;
            if (mono) {
                uint8_t f = a & 0x07, b = (a >> 4) & 0x07;
                if (f == 0 && b == 0)
                    fg = bg = 0;
                else if (f == 0 && b == 7)
                    fg = 0, bg = 7;
                else
                    fg = (a & 0x08) ? 15 : 7, bg = 0;
            }
            bool here = cursor && r == s.curRow && c == s.curCol;
            char32_t g = glyphOf(s.chars[i]);
            bool blank = !font && (g == U' ' || g == U'\u00A0');
            // Light grey on black is the page's default; blinking shows only in a glyph.
            std::string cls;
            auto add = [&cls](char kind, int n) {
                if (!cls.empty()) cls.push_back(' ');
                cls.push_back(kind);
                if (n >= 0) cls += std::to_string(n);
            };
            if (fg != 7) add('f', fg);
            if (bg != 0) add('b', bg);
            if ((a & 0x80) && !blank) add('k', -1);
            if (marked.count(i)) add('d', -1);
            // A run of blank cells of one colour is one box of their width.
            int run = 1;
            if (blank && !here && !marked.count(i))
                while (c + run < s.cols) {
                    size_t j = i + size_t(run);
                    char32_t gj = glyphOf(s.chars[j]);
                    bool sameLook = s.attrs[j] == a || (((s.attrs[j] ^ a) & 0x7F) == 0);
                    if (!(gj == U' ' || gj == U'\u00A0') || !sameLook || marked.count(j) ||
                        (cursor && r == s.curRow && c + run == s.curCol))
                        break;
                    ++run;
                }
            out += "<i";
            if (!cls.empty()) out += " class=\"" + cls + "\"";
            std::string style;
            if (run > 1) style += "width:" + std::to_string(run * kCellW) + "px;";
            if (mono && (a & 0x07) == 1) style += "text-decoration:underline;";
            if (!style.empty()) out += " style=\"" + style + "\"";
            out += ">";
            if (here) {
                out += "<b style=\"top:";
                out += std::to_string(curTop);
                out += "px;height:";
                out += std::to_string(curH);
                out += "px\"></b>";
            }
            if (font) {
                out += "<u class=\"" + prefix + std::to_string(s.chars[i] + ((a & 0x08) ? 256u : 0u)) +
                       "\"></u>";
            } else if (!blank) {
                std::string t;
                detail::putUtf8(g, &t);
                out += esc(t);
            } else if (run == 1) {
                out += "&nbsp;";
            }
            out += "</i>";
            c += run;
        }
        out += "</span>";
    }
    return out + "</div>";
}

// The cells of `self` (the expected screen when `ofExpected`, else the actual
// one) that differ from the other screen; masked cells never do.
std::set<size_t> changedCells(const Screen& e, const Screen& a, bool ofExpected, bool ignoreAttributes) {
    const Screen& self = ofExpected ? e : a;
    std::set<size_t> m;
    for (int r = 0; r < self.rows; ++r)
        for (int c = 0; c < self.cols; ++c) {
            size_t i = size_t(r * self.cols + c);
            if (r >= e.rows || c >= e.cols || r >= a.rows || c >= a.cols) {
                m.insert(i);
                continue;
            }
            if (cellDiffers(e, size_t(r * e.cols + c), a, size_t(r * a.cols + c), ignoreAttributes))
                m.insert(i);
        }
    return m;
}

std::string where(const HtmlCase& hc, int line) {
    std::string w = esc(hc.file);
    if (line > 0) {
        w += ':';
        w += std::to_string(line);
    }
    return w;
}

void caseHtml(const HtmlCase& hc, bool mono, bool ignoreAttributes, std::string* out) {
    const Script& e = *hc.expected;
    // The machine the script was recorded on draws its cursors.
    pc::Profile profile = pc::Profile::Vga;
    pc::profileFromName(e.profile, &profile);
    pc::boot(profile);
    bool failed = !hc.passed;
    *out += "<h2 class=\"" + std::string(failed ? "fail" : "pass") + "\">" + esc(hc.summary) + "</h2>\n";
    std::map<int, const Difference*> screenDiffs;  // step (0: final) -> difference
    for (const auto& d : hc.diffs)
        if (d.kind == Difference::ScreenDiffers) screenDiffs[d.final ? 0 : d.step] = &d;
    if (!hc.diffs.empty()) {
        *out += "<ul>";
        for (const auto& d : hc.diffs)
            *out +=
                "<li>" + where(hc, d.line) + ": " + esc(differenceLine(d, ignoreAttributes, mono)) + "</li>";
        *out += "</ul>\n";
    }
    const Script* a = hc.actual;
    auto drawStep = [&](int step, const Screen* want, const Screen* got, const std::string& title, int line) {
        auto it = screenDiffs.find(step);
        std::string head = esc(title) + " &mdash; " + where(hc, line);
        if (it != screenDiffs.end()) {
            const Difference& d = *it->second;
            *out += "<section class=\"step\"><h3 class=\"fail\">" + head + "</h3><div class=\"pair\">";
            *out +=
                "<figure><figcaption>expected</figcaption>" +
                screenHtml(*d.expected, changedCells(*d.expected, *d.actual, true, ignoreAttributes), mono) +
                "</figure>";
            *out +=
                "<figure><figcaption>actual</figcaption>" +
                screenHtml(*d.actual, changedCells(*d.expected, *d.actual, false, ignoreAttributes), mono) +
                "</figure></div>";
            const Screen& x = *d.expected;
            const Screen& y = *d.actual;
            std::string notes;
            if (x.curRow != y.curRow || x.curCol != y.curCol || x.curStart != y.curStart ||
                x.curEnd != y.curEnd || x.curHidden != y.curHidden)
                notes += "<li>cursor: expected " + esc(cursorWords(x)) + "; actual " + esc(cursorWords(y)) +
                         "</li>";
            int shown = 0;
            for (int r = 0; r < x.rows && r < y.rows && shown < 20; ++r)
                for (int c = 0; c < x.cols && c < y.cols && shown < 20; ++c) {
                    uint8_t ax = x.attrs[size_t(r * x.cols + c)], ay = y.attrs[size_t(r * y.cols + c)];
                    if (ax == ay || ignoreAttributes || (x.maskAt(size_t(r * x.cols + c)) & kAnyAttr))
                        continue;
                    ++shown;
                    notes += "<li>row " + std::to_string(r) + ", column " + std::to_string(c) +
                             ": expected " + esc(attributeName(ax, mono)) + "; actual " +
                             esc(attributeName(ay, mono)) + "</li>";
                }
            if (!notes.empty()) *out += "<ul>" + notes + "</ul>";
            *out += "</section>\n";
        } else if (want || got) {
            std::string state = got ? ": the same"
                                : a && step > 0 && size_t(step) > a->steps.size()
                                    ? ": not reached (the program ended before this key)"
                                    : ": expected (not compared)";
            *out += "<details><summary>" + head + state + "</summary>" +
                    screenHtml(want ? *want : *got, {}, mono) + "</details>\n";
        }
    };
    for (size_t k = 0; k < e.steps.size(); ++k) {
        const Step& st = e.steps[k];
        if (!stepHasScreen(st)) continue;
        std::string title =
            "step " + std::to_string(k + 1) +
            (k == 0 ? ", at the first key wait" : ", after key " + keyLabel(e.steps[k - 1].key));
        const Screen* got =
            a && k < a->steps.size() && stepHasScreen(a->steps[k]) ? &stepScreen(a->steps[k]) : nullptr;
        drawStep(int(k + 1), &stepScreen(st), got, title, st.line);
    }
    if (e.hasFinal)
        drawStep(0, &e.finalScreen, a && a->hasFinal ? &a->finalScreen : nullptr, "final screen", 0);

    // Printer output and the program's end, compared.
    *out += "<table><tr><th>printer</th><th>expected</th><th>actual</th><th></th></tr>";
    auto printerRow = [&](const std::string& label, const std::string& want, const std::string* got) {
        bool same = got && *got == want;
        if (want.empty() && (!got || got->empty())) return;
        *out += "<tr><td>" + esc(label) + "</td><td>" + esc(detail::quote(want)) + "</td><td>" +
                (got ? esc(detail::quote(*got)) : std::string("(not reached)")) + "</td><td class=\"" +
                (same ? "pass\">same" : "fail\">differs") + "</td></tr>";
    };
    printerRow("before step 1", e.startPrinter, a ? &a->startPrinter : nullptr);
    for (size_t k = 0; k < e.steps.size(); ++k)
        printerRow("step " + std::to_string(k + 1), stepPrinter(e.steps[k]),
                   a && k < a->steps.size() ? &stepPrinter(a->steps[k]) : nullptr);
    *out += "</table>\n";
    auto ending = [](const Script& s) {
        if (!s.hasExit) return std::string("(not known)");
        if (s.exitStopped) return std::string("stopped while busy");
        return s.exitWaiting ? std::string("waits for a key") : "exit status " + std::to_string(s.exitStatus);
    };
    if (e.hasExit || (a && a->hasExit)) {
        bool same = a && ending(e) == ending(*a);
        *out +=
            "<table><tr><th>end</th><th>expected</th><th>actual</th><th></th></tr><tr><td>program</td><td>" +
            esc(ending(e)) + "</td><td>" + (a ? esc(ending(*a)) : std::string("(not known)")) +
            "</td><td class=\"" + (same ? "pass\">same" : "fail\">differs") + "</td></tr></table>\n";
    }
}

}  // namespace

std::string htmlReport(const std::vector<HtmlCase>& cases, bool ignoreAttributes) {
    int failed = 0;
    for (const auto& c : cases) failed += !c.passed;
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<title>vantrel report</title><style>" +
        styleSheet() + "</style></head><body>\n";
    out += "<h1>vantrel: " + std::to_string(cases.size() - size_t(failed)) + " passed, " +
           std::to_string(failed) + " failed</h1>\n";
    for (const auto& c : cases) {
        if (!c.expected) {
            out += "<h2 class=\"fail\">" + esc(c.summary.empty() ? c.file : c.summary) + "</h2>\n";
            continue;
        }
        caseHtml(c, c.mono, ignoreAttributes, &out);
    }
    out += "</body></html>\n";
    return out;
}

}  // namespace vantrel
