// Two random scripts as the expected script and the run: every report drawn
// from their differences (terminal, plain and coloured at several widths,
// HTML, JUnit) and every screen drawn as an image, against the rules that
// nothing reads out of bounds and that a failing run is reported.
#include "vantrel/report/report.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Draws a screen with a font of every height the renderer takes.
void draw(const vantrel::Screen& s) {
    if (s.rows * s.cols > 256 * 256) return;
    static const std::vector<uint8_t> font(256 * 16, 0x5A);
    vantrel::PngOptions o;
    for (int cw : {8, 9}) {
        o.cellWidth = cw;
        int w = 0, h = 0;
        auto px = vantrel::renderScreen(s, font, o, &w, &h);
        check(px.size() == size_t(w) * size_t(h));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first script, a NUL, the second.
    std::string all(reinterpret_cast<const char*>(data), size);
    size_t nul = all.find('\0');
    if (nul == std::string::npos) return 0;
    vantrel::Script e, a;
    std::string err;
    if (!vantrel::parseScript(all.substr(0, nul), &e, &err)) return 0;
    if (!vantrel::parseScript(all.substr(nul + 1), &a, &err)) return 0;
    for (bool ignore : {false, true}) {
        vantrel::PlayRules rules;
        rules.compare.ignoreAttributes = ignore;
        vantrel::PlayResult r = vantrel::comparePlay(e, a, rules);
        auto diffs = vantrel::differencesOf(r);
        check(diffs.size() == r.findings.size());
        for (int width : {0, 80, 600}) {
            vantrel::TextReportOptions o;
            o.width = width;
            o.colour = width == 80;
            o.ignoreAttributes = ignore;
            o.mono = width == 600;
            std::string text = vantrel::textReport("f.vt", e, diffs, o);
            check(diffs.empty() == text.empty());
        }
        vantrel::HtmlCase c;
        c.file = "f.vt";
        c.expected = &e;
        c.actual = &a;
        c.diffs = diffs;
        c.passed = r.passed();
        check(!vantrel::htmlReport({c}, ignore).empty());
        vantrel::JUnitCase j;
        j.file = "f.vt";
        j.passed = r.passed();
        j.failures = vantrel::failureLines(r);
        check(!vantrel::junitReport({j}).empty());
    }
    for (const auto& st : e.steps)
        if (st.hasScreen()) draw(st.screen());
    if (a.hasFinal) draw(a.finalScreen);
    return 0;
}
