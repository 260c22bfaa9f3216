// A play's verdict: the expected script against the run the program made,
// step by step, and the script rewritten from a run (--update).
#include "vantrel/text.h"
#include "vantrel/vantrel.h"

namespace vantrel {

namespace {

std::string stepName(size_t k) { return "step " + std::to_string(k + 1); }

std::string counted(size_t n, const std::string& what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

using detail::blankGlyph;
using detail::sameGlyph;

std::string rowBytes(const Screen& s, int r) {
    std::string row;
    for (int c = 0; c < s.cols; ++c) row.push_back(char(s.chars[size_t(r * s.cols + c)]));
    return row;
}

// The text of bytes as the screen shows them, quoted.
std::string glyphsQuoted(const std::string& bytes) {
    std::string t = "\"";
    for (char c : bytes) {
        if (c == '"' || c == '\\') t.push_back('\\');
        detail::putUtf8(glyphOf(uint8_t(c)), &t);
    }
    return t + "\"";
}

std::string checkName(const Check& c) {
    switch (c.kind) {
        case Check::Row: return "expect row " + std::to_string(c.row) + " " + glyphsQuoted(c.text);
        case Check::Text: return "expect text " + glyphsQuoted(c.text);
        case Check::Cursor: return "expect cursor " + std::to_string(c.row) + "," + std::to_string(c.col);
    }
    return "expect";
}

bool textAt(const std::string& row, size_t at, const std::string& text) {
    if (at + text.size() > row.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (!sameGlyph(uint8_t(row[at + i]), uint8_t(text[i]))) return false;
    return true;
}

// Empty when the check holds; otherwise what was seen instead.
std::string failedCheck(const Check& c, const Screen& s) {
    switch (c.kind) {
        case Check::Row: {
            if (c.row >= s.rows) return "the screen has " + counted(size_t(s.rows), "row");
            std::string row = rowBytes(s, c.row);
            bool ok = textAt(row, 0, c.text);
            for (size_t i = c.text.size(); ok && i < row.size(); ++i) ok = blankGlyph(uint8_t(row[i]));
            if (ok) return "";
            while (!row.empty() && blankGlyph(uint8_t(row.back()))) row.pop_back();
            return "row " + std::to_string(c.row) + " reads " + glyphsQuoted(row);
        }
        case Check::Text:
            for (int r = 0; r < s.rows; ++r) {
                std::string row = rowBytes(s, r);
                for (size_t at = 0; at + c.text.size() <= row.size(); ++at)
                    if (textAt(row, at, c.text)) return "";
            }
            return "no row holds it";
        case Check::Cursor:
            if (s.curRow == c.row && s.curCol == c.col) return "";
            return "the cursor is at " + std::to_string(s.curRow) + "," + std::to_string(s.curCol);
    }
    return "";
}

class Comparer {
public:
    Comparer(const Script& e, const Script& a, const PlayRules& rules) : e_(e), a_(a), rules_(rules) {
        r_.expected = &e;
        r_.actual = &a;
        r_.keysRead = a.steps.size();
        r_.verdicts.assign(e.steps.size(), PlayResult::Unchecked);
    }

    PlayResult run() {
        machine();
        hooks();
        printerBeforeTheFirstKey();
        for (size_t k = 0; k < e_.steps.size(); ++k) step(k);
        ending();
        finalPart();
        for (const Finding& f : r_.findings)
            if (f.step >= 1 && size_t(f.step) <= r_.verdicts.size())
                r_.verdicts[size_t(f.step) - 1] = PlayResult::Failed;
        return std::move(r_);
    }

private:
    void add(Finding::Kind kind, int step, const std::string& msg) {
        r_.findings.push_back({kind, step, msg});
    }

    void machine() {
        if (e_.profile.empty() || a_.profile.empty() || e_.profile == a_.profile) return;
        std::string what = "recorded on the " + e_.profile + " profile, played on " + a_.profile;
        if (rules_.crossProfile)
            r_.notes.push_back(what + " on purpose (a cross-profile run)");
        else
            add(Finding::Profile, -1, what + "\n");
    }

    void hooks() {
        if (a_.hooks || a_.steps.empty()) return;
        if (e_.hooks)
            add(Finding::Hooks, -1,
                "no pre-key hook was raised: is this the build with hooks, and its argument? (the script "
                "says "
                "\"hooks yes\")\n");
        else
            r_.notes.push_back(
                "the program raised no pre-key hooks: the tool could not tell when to compare, so it "
                "compared the "
                "final screen only");
    }

    void printerBeforeTheFirstKey() {
        if (!e_.checkStartPrinter || e_.startPrinter == a_.startPrinter) return;
        add(Finding::Printer, 0,
            "before step 1: expected printer output " + detail::quote(e_.startPrinter) + ", actual " +
                detail::quote(a_.startPrinter) + "\n");
    }

    void step(size_t k) {
        const Step& st = e_.steps[k];
        if (k >= a_.steps.size()) {
            r_.verdicts[k] = PlayResult::NotReached;
            return;
        }
        const Step& got = a_.steps[k];
        bool checked = false;
        if (st.comparesScreen()) {
            if (got.hasScreen()) {
                checked = true;
                screen(st, got.screen(), int(k + 1));
            } else if (a_.hooks) {
                add(Finding::NoHook, int(k + 1),
                    stepName(k) + ": no pre-key hook before this key; its screen was not compared\n");
            }
        }
        if (st.breakpoint && !got.breakpoint)
            add(Finding::Breakpoint, int(k + 1),
                stepName(k) +
                    ": the script asks for a breakpoint but the program raised no post-key hook after this "
                    "key\n");
        if (st.checkPrinter) {
            checked = true;
            if (st.printer() != got.printer())
                add(Finding::Printer, int(k + 1),
                    stepName(k) + ": expected printer output " + detail::quote(st.printer()) + ", actual " +
                        detail::quote(got.printer()) + "\n");
        }
        if (checked || st.breakpoint) r_.verdicts[k] = PlayResult::Passed;
    }

    void screen(const Step& st, const Screen& got, int step) {
        if (st.hasScreen()) {
            ++r_.screensCompared;
            std::string d = diffScreens(st.screen(), got, step, rules_.compare);
            if (!d.empty()) add(Finding::Screen, step, d);
        }
        checks(st.checks(), got, step);
    }

    void checks(const std::vector<Check>& list, const Screen& got, int step) {
        std::string where = step > 0 ? "step " + std::to_string(step) : "final screen";
        std::string failed;
        int count = 0;
        for (const Check& c : list) {
            std::string why = failedCheck(c, got);
            if (why.empty()) continue;
            failed += where + ": " + checkName(c) + " (line " + std::to_string(c.line) + "): " + why + "\n";
            ++count;
        }
        if (count == 0) return;
        add(Finding::Check, step > 0 ? step : -1, failed + screenText(got));
        r_.findings.back().checks = count;
    }

    void ending() {
        const size_t n = e_.steps.size(), read = a_.steps.size();
        if (!a_.hasExit) {
            add(Finding::Ending, -1, "the run has no end: the program was ended before it finished\n");
            return;
        }
        const std::string status = std::to_string(a_.exitStatus);
        if (read < n) {
            add(Finding::Ending, int(read + 1),
                stepName(read) + ": the program ended (exit status " + status +
                    ") before reading this key; the script has " + counted(n, "step") + "\n");
        } else if (e_.hasExit && e_.exitStopped) {
            // Recorded ended by the user while busy: the play ends it as long
            // after the last key; until then it must not end or wait.
            if (!a_.exitStopped)
                add(Finding::Exit, -1,
                    (a_.exitWaiting ? "the program waits for a key after the script's last key"
                                    : "the program ended with exit status " + status) +
                        "; the script expects it still busy until it is stopped" +
                        (e_.stoppedAt >= 0 ? " (@" + std::to_string(e_.stoppedAt) + ")" : std::string()) +
                        "\n");
        } else if (a_.exitStopped) {
            add(Finding::Exit, -1,
                "the program was stopped while busy; the script expects " +
                    (e_.exitWaiting ? std::string("it to wait for another key")
                                    : "exit status " + std::to_string(e_.exitStatus)) +
                    "\n");
        } else if (a_.exitWaiting) {
            if (!(e_.hasExit && e_.exitWaiting))
                add(Finding::Ending, -1,
                    n == 0 ? "step 1: the program waits for a key but the script has none\n"
                           : stepName(n) + ": the program waits for a key but the script has only " +
                                 counted(n, "step") + "\n");
        } else if (e_.hasExit && e_.exitWaiting) {
            add(Finding::Exit, -1,
                "the program ended with exit status " + status +
                    "; the script expects it to wait for another key\n");
        } else if (e_.hasExit && a_.exitStatus != e_.exitStatus) {
            add(Finding::Exit, -1,
                "the program ended with exit status " + status + "; the script expects " +
                    std::to_string(e_.exitStatus) + "\n");
        }
    }

    void finalPart() {
        size_t before = r_.findings.size();
        if (e_.hasFinal && a_.hasFinal) {
            ++r_.screensCompared;
            std::string d = diffScreens(e_.finalScreen, a_.finalScreen, 0, rules_.compare);
            if (!d.empty()) add(Finding::Screen, -1, d);
        }
        if (!e_.finalChecks.empty() && a_.hasFinal) checks(e_.finalChecks, a_.finalScreen, 0);
        for (size_t i = 0; i < r_.findings.size(); ++i)
            if (r_.findings[i].step == -1) r_.finalFailed = true;
        (void)before;
    }

    const Script& e_;
    const Script& a_;
    const PlayRules& rules_;
    PlayResult r_;
};

}  // namespace

// The new screen from the run, keeping the person's masks where the size is
// the same.
Screen screenKeepingMasks(const Screen& old, const Screen& now) {
    Screen s = now;
    if (!old.mask.empty() && old.rows == now.rows && old.cols == now.cols) {
        s.mask = old.mask;
        for (size_t i = 0; i < s.mask.size(); ++i) {
            if (s.mask[i] & kAnyGlyph) s.chars[i] = old.chars[i];
            if (s.mask[i] & kAnyAttr) s.attrs[i] = old.attrs[i];
        }
    }
    return s;
}

size_t PlayResult::checksFailed() const {
    size_t n = 0;
    for (const Finding& f : findings) n += size_t(f.checks > 0 ? f.checks : 1);
    return n;
}

PlayResult comparePlay(const Script& expected, const Script& actual, const PlayRules& rules) {
    return Comparer(expected, actual, rules).run();
}

std::string playReport(const PlayResult& r, const std::string& name) {
    const size_t n = r.expected ? r.expected->steps.size() : 0;
    std::string text = std::string(r.passed() ? "PASS " : "FAIL ") + name + ": " + counted(n, "step") + ", " +
                       counted(r.keysRead, "key") + " read, " + counted(size_t(r.screensCompared), "screen") +
                       " compared";
    if (!r.passed())
        text += ", " + std::to_string(r.checksFailed()) +
                (r.checksFailed() == 1 ? " check failed" : " checks failed");
    text += "\n";
    for (const auto& nt : r.notes) text += "note: " + nt + "\n";
    for (const auto& f : r.findings) text += f.message;
    return text;
}

bool updatedScript(const Script& e, const Script& a, Script* out, std::string* why) {
    const size_t n = e.steps.size();
    if (!a.hasExit) {
        *why = "the run did not end (the program was stopped), so nothing was written";
        return false;
    }
    if (a.steps.size() < n) {
        *why = "the program ended after " + counted(a.steps.size(), "key") + " of the script's " +
               std::to_string(n) + ", so nothing was written";
        return false;
    }
    if (e.hasExit && e.exitStopped && !a.exitStopped) {
        *why = std::string("the program ") + (a.exitWaiting ? "waited for a key" : "ended") +
               " before the script's stop (\"exit stopped\"), so nothing was written";
        return false;
    }
    if (a.exitWaiting && !(e.hasExit && e.exitWaiting)) {
        *why = "the program waits for a key after the script's " + counted(n, "step") +
               " (add keys, or \"exit waiting\" in the final part), so nothing was written";
        return false;
    }
    // A script that says the program raises hooks is rewritten only from a
    // run that raised them: a run without them has no screen at any step.
    if (e.hooks && !a.hooks && !a.steps.empty()) {
        *why =
            "no pre-key hook was raised: is this the build with hooks, and its argument? (the script says "
            "\"hooks yes\"), so nothing was written";
        return false;
    }
    for (size_t k = 0; k < n; ++k)
        if (e.steps[k].breakpoint && !a.steps[k].breakpoint) {
            *why = stepName(k) +
                   " has a \"break\" the program cannot honour: it raised no post-key hook after the key, "
                   "so nothing was written";
            return false;
        }
    Script u = e;
    for (size_t k = 0; k < n; ++k) {
        const Step& got = a.steps[k];
        Step& st = u.steps[k];
        if (got.hasScreen()) st.setScreen(screenKeepingMasks(st.screen(), got.screen()));
        if (got.printer() != st.printer()) st.more.edit().printer = got.printer();
    }
    u.startPrinter = a.startPrinter;
    u.hasFinal = a.hasFinal;
    if (a.hasFinal) u.finalScreen = screenKeepingMasks(e.finalScreen, a.finalScreen);
    u.hasExit = true;
    u.exitWaiting = a.exitWaiting;
    u.exitStatus = a.exitStatus;
    u.exitStopped = a.exitStopped;
    u.stoppedAt = e.exitStopped ? e.stoppedAt : a.stoppedAt;
    if (!a.steps.empty()) u.hooks = a.hooks;
    u.consoleOutput = a.consoleOutput;
    if (u.profile.empty()) u.profile = a.profile;
    u.keysOnly = false;
    *out = std::move(u);
    return true;
}

}  // namespace vantrel
