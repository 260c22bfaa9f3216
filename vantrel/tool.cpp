// The resident part: handlers behind the two hook vectors, the keyboard and
// printer services wrapped the way a resident tool chains them, the key
// source for playback, and the recording or report at the end of the run.
#include "vantrel/text.h"
#include "vantrel/vantrel.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace vantrel {

namespace {

// The tool's code lives in a segment of its own, as a resident's would.
constexpr pc::Addr kPreKeyAt{0xD000, 0x0000};
constexpr pc::Addr kPostKeyAt{0xD000, 0x0010};
constexpr pc::Addr kKeyboardAt{0xD000, 0x0020};
constexpr pc::Addr kPrinterAt{0xD000, 0x0030};

// Playback at the recorded pace never holds one key longer than this, so a
// long pause in the recording does not trip the per-step time limit.
constexpr int64_t kMaxShowWaitNs = 5'000'000'000;
// While it holds a key back the tool polls the keyboard service (function
// 01h) at this interval, which lets the host redraw the screen.
constexpr int64_t kShowPollNs = 20'000'000;
// While it holds a key back the tool tells the launcher at this interval that
// the run is alive, so the pause does not count against the per-step time
// limit (at least 1 s).
constexpr int64_t kShowBeatNs = 250'000'000;

struct State {
    bool installed = false;
    bool finished = false;
    int finishStatus = 0;
    ToolOptions opts;
    Script script;
    pc::Addr orig16{}, orig17{};
    int64_t startNs = 0;
    int64_t lastHandNs = 0;
    size_t handed = 0;  // keys given to the keyboard by the key source
    size_t reads = 0;   // keys taken by int 16h function 00h/10h
    int preHooks = 0, postHooks = 0;
    // Per step k (0-based): the screen at its last pre-key hook, and whether a
    // post-key hook followed its key.
    std::vector<bool> seen;
    std::vector<Screen> shots;
    std::vector<bool> postSeen;
    // printed[0]: before the first key; printed[k]: after key k.
    std::vector<std::string> printed;
    // Recording.
    std::vector<uint16_t> keys;
    std::vector<int32_t> times;
    bool consoleOut = true;
    std::string failNote;   // why the run could not go on
    bool endedWaiting = false;
    bool inKeySource = false;  // holding a key back: its own keyboard polls feed nothing
};

State g;

template <typename T>
void grow(std::vector<T>& v, size_t n) {
    if (v.size() < n) v.resize(n);
}

int64_t nowNs() { return pc::modelNanos(); }

std::string stepName(size_t k) { return "step " + std::to_string(k + 1); }

// "1 step", "2 steps".
std::string counted(size_t n, const std::string& what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string steps(size_t n) { return counted(n, "step"); }

void progress(const std::string& line) {
    if (g.opts.progressFd < 0) return;
    std::string l = line + "\n";
    // The launcher may have gone; nothing to do about a failed write.
    ssize_t w = ::write(g.opts.progressFd, l.data(), l.size());
    (void)w;
}

// ----------------------------------------------------------------- hooks
void preKeyHook(pc::Regs&) {
    ++g.preHooks;
    size_t k = g.reads;
    grow(g.seen, k + 1);
    grow(g.shots, k + 1);
    g.seen[k] = true;
    g.shots[k] = captureScreen();
}

void postKeyHook(pc::Regs& r) {
    ++g.postHooks;
    uint16_t ax = 0;
    if (g.reads > 0) {
        size_t k = g.reads - 1;
        grow(g.postSeen, k + 1);
        g.postSeen[k] = true;
        bool answering = g.opts.mode == ToolOptions::Play || g.opts.mode == ToolOptions::Keys;
        if (answering && k < g.script.steps.size() && g.script.steps[k].breakpoint) ax = 1;
    }
    r.ax = ax;
}

bool scriptKey();

void keyboardService(pc::Regs& r) {
    uint8_t fn = pc::hi(r.ax);
    // A program that asks whether a key is ready before it waits for one
    // (functions 01h/11h) finds the script's next key there, as it would
    // find a typed one.
    if ((fn == 0x01 || fn == 0x11) && toolSuppliesKeys() && !g.inKeySource && !pc::keyAvailable() &&
        g.handed == g.reads && g.handed < g.script.steps.size())
        scriptKey();
    pc::callFar(g.orig16, r);
    if (fn != 0x00 && fn != 0x10) return;
    ++g.reads;
    grow(g.printed, g.reads + 1);
    if (g.opts.mode == ToolOptions::Record) {
        g.keys.push_back(r.ax);
        g.times.push_back(int32_t((nowNs() - g.startNs) / 10'000'000));
    }
}

void printerService(pc::Regs& r) {
    uint8_t fn = pc::hi(r.ax), ch = pc::lo(r.ax);
    uint16_t dx = r.dx;
    pc::callFar(g.orig17, r);
    if (fn == 0x00 && dx == 0) {
        grow(g.printed, g.reads + 1);
        g.printed[g.reads].push_back(char(ch));
    }
}

// ------------------------------------------------------------ key source
void holdUntilRecordedPace(const Step& st, const Step* prev) {
    if (st.at < 0) return;
    int64_t delta = int64_t(st.at - (prev && prev->at >= 0 ? prev->at : 0)) * 10'000'000;
    delta = std::clamp<int64_t>(delta, 0, kMaxShowWaitNs);
    int64_t until = g.lastHandNs + delta;
    int64_t beat = nowNs() + kShowBeatNs;
    for (;;) {
        int64_t now = nowNs();
        int64_t left = until - now;
        if (left <= 0) break;
        if (now >= beat) {
            progress("step " + std::to_string(g.handed));  // as when the last key was handed
            beat = now + kShowBeatNs;
        }
        pc::Regs poll;
        poll.ax = 0x0100;
        pc::softInt(0x16, poll);
        timespec ts{0, long(std::min(left, kShowPollNs))};
        nanosleep(&ts, nullptr);
    }
}

bool scriptKey() {
    const auto& steps = g.script.steps;
    if (g.handed < steps.size()) {
        if (g.opts.show) {
            g.inKeySource = true;
            holdUntilRecordedPace(steps[g.handed], g.handed ? &steps[g.handed - 1] : nullptr);
            g.inKeySource = false;
        }
        pc::pushKey(steps[g.handed].key);
        ++g.handed;
        g.lastHandNs = nowNs();
        progress("step " + std::to_string(g.handed));
        return true;
    }
    if (g.opts.mode == ToolOptions::Keys) return g.opts.fallback ? g.opts.fallback() : false;
    if (g.script.hasExit && g.script.exitWaiting && g.failNote.empty()) {
        // The run is complete: end the program as DOS would, status 0.
        g.endedWaiting = true;
        progress("done");
        pc::Regs r;
        r.ax = 0x4C00;
        pc::softInt(0x21, r);
        return false;
    }
    g.failNote = stepName(steps.size()) + ": the program waits for a key but the script has only " +
                 vantrel::steps(steps.size());
    if (steps.empty()) g.failNote = "step 1: the program waits for a key but the script has none";
    progress("out of keys");
    return false;
}

// ----------------------------------------------------------------- finish
bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f << text;
    f.flush();
    return bool(f);
}

void report(const std::string& text) {
    if (!g.opts.report.empty() && writeFile(g.opts.report, text)) return;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

std::string printedAt(size_t idx) { return idx < g.printed.size() ? g.printed[idx] : std::string(); }

int finishRecord(int status) {
    Script s;
    s.hooks = g.preHooks > 0;
    s.consoleOutput = g.consoleOut;
    s.startPrinter = printedAt(0);
    for (size_t k = 0; k < g.keys.size(); ++k) {
        Step st;
        st.key = g.keys[k];
        st.at = g.times[k];
        if (k < g.seen.size() && g.seen[k]) {
            st.hasScreen = true;
            st.screen = g.shots[k];
        }
        st.printer = printedAt(k + 1);
        s.steps.push_back(st);
    }
    s.hasFinal = true;
    s.finalScreen = captureScreen();
    s.hasExit = true;
    s.exitStatus = status & 0xFF;
    std::string text = formatScript(s);
    if (!writeFile(g.opts.script, text)) {
        report("FAIL " + g.opts.script + ": cannot write the recording\n");
        return status;
    }
    std::string msg = "RECORDED " + g.opts.script + ": " + steps(s.steps.size());
    if (!s.hooks) msg += "; the program raised no pre-key hooks, so only the final screen was kept";
    report(msg + "\n");
    return status;
}

int finishPlay(int status) {
    const Script& sc = g.script;
    const size_t n = sc.steps.size();
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    int compared = 0;

    for (size_t k = 0; k < n && k < g.reads + 1; ++k) {
        const Step& st = sc.steps[k];
        if (!st.hasScreen) continue;
        if (k < g.seen.size() && g.seen[k]) {
            ++compared;
            std::string d = diffScreens(st.screen, g.shots[k], int(k + 1));
            if (!d.empty()) problems.push_back(d);
        } else if (g.preHooks > 0 && k < g.reads) {
            problems.push_back(stepName(k) + ": no pre-key hook before this key; its screen was not compared\n");
        }
    }
    if (g.preHooks == 0 && g.reads > 0)
        notes.push_back("the program raised no pre-key hooks: the tool could not tell when to compare, so it compared the final screen only");

    Screen last = captureScreen();
    if (sc.hasFinal) {
        ++compared;
        std::string d = diffScreens(sc.finalScreen, last, 0);
        if (!d.empty()) problems.push_back(d);
    }

    for (size_t k = 0; k < n && k < g.reads; ++k)
        if (sc.steps[k].breakpoint && !(k < g.postSeen.size() && g.postSeen[k]))
            problems.push_back(stepName(k) + ": the script asks for a breakpoint but the program raised no post-key hook after this key\n");

    for (size_t idx = 0; idx <= n && idx <= g.reads; ++idx) {
        bool check = idx == 0 ? sc.checkStartPrinter : sc.steps[idx - 1].checkPrinter;
        const std::string& want = idx == 0 ? sc.startPrinter : sc.steps[idx - 1].printer;
        std::string got = printedAt(idx);
        if (!check || got == want) continue;
        std::string where = idx == 0 ? "before step 1" : stepName(idx - 1);
        problems.push_back(where + ": expected printer output " + detail::quote(want) + ", actual " +
                           detail::quote(got) + "\n");
    }

    if (!g.failNote.empty()) {
        problems.push_back(g.failNote + "\n");
    } else if (g.reads < n) {
        problems.push_back(stepName(g.reads) + ": the program ended (exit status " + std::to_string(status) +
                           ") before reading this key; the script has " + steps(n) + "\n");
    } else if (sc.hasExit) {
        if (sc.exitWaiting && !g.endedWaiting)
            problems.push_back("the program ended with exit status " + std::to_string(status) +
                               "; the script expects it to wait for another key\n");
        else if (!sc.exitWaiting && status != sc.exitStatus)
            problems.push_back("the program ended with exit status " + std::to_string(status) +
                               "; the script expects " + std::to_string(sc.exitStatus) + "\n");
    }

    bool complete = g.failNote.empty() && g.reads >= n;
    std::string summary = steps(n) + ", " + counted(g.reads, "key") + " read, " +
                          counted(size_t(compared), "screen") + " compared";
    std::string text;
    int result;
    if (g.opts.update) {
        Script u = sc;
        for (size_t k = 0; k < n; ++k) {
            if (k < g.seen.size() && g.seen[k]) {
                u.steps[k].hasScreen = true;
                u.steps[k].screen = g.shots[k];
            }
            if (k + 1 <= g.reads) u.steps[k].printer = printedAt(k + 1);
        }
        u.startPrinter = printedAt(0);
        u.hasFinal = true;
        u.finalScreen = last;
        if (complete) {
            u.hasExit = true;
            u.exitWaiting = g.endedWaiting;
            u.exitStatus = status & 0xFF;
        }
        if (g.reads > 0) u.hooks = g.preHooks > 0;
        u.consoleOutput = g.consoleOut;
        bool wrote = writeFile(g.opts.script, formatScript(u));
        result = wrote && complete ? 0 : 1;
        text = std::string(result == 0 ? "UPDATED " : "FAIL ") + g.opts.script + ": " + summary +
               (wrote ? ", screens rewritten from this run" : ", the script could not be written") + "\n";
    } else {
        result = problems.empty() ? 0 : 1;
        text = std::string(result == 0 ? "PASS " : "FAIL ") + g.opts.script + ": " + summary;
        if (!problems.empty())
            text += ", " + std::to_string(problems.size()) + (problems.size() == 1 ? " check failed" : " checks failed");
        text += "\n";
    }
    for (const auto& nt : notes) text += "note: " + nt + "\n";
    for (const auto& p : problems) text += p;
    report(text);
    return result;
}

}  // namespace

bool parseToolSetting(const std::string& pcTool, const std::string& pcKeys, ToolOptions* out,
                      std::string* err) {
    ToolOptions o;
    if (!pcTool.empty() && !pcKeys.empty()) {
        *err = "PC_KEYS and PC_TOOL are both set: use one (PC_TOOL=keys:FILE is PC_KEYS=FILE)";
        return false;
    }
    if (pcTool.empty()) {
        if (!pcKeys.empty()) {
            o.mode = ToolOptions::Keys;
            o.script = pcKeys;
        }
        *out = o;
        return true;
    }
    size_t colon = pcTool.find(':');
    std::string mode = colon == std::string::npos ? pcTool : pcTool.substr(0, colon);
    std::string rest = colon == std::string::npos ? std::string() : pcTool.substr(colon + 1);
    if (mode == "record")
        o.mode = ToolOptions::Record;
    else if (mode == "play")
        o.mode = ToolOptions::Play;
    else if (mode == "keys")
        o.mode = ToolOptions::Keys;
    else {
        *err = "PC_TOOL: unknown mode \"" + mode + "\" (expected record:FILE, play:FILE[,update][,show] or keys:FILE)";
        return false;
    }
    // Options come after the last commas; the file name is what precedes them.
    for (;;) {
        size_t comma = rest.rfind(',');
        if (comma == std::string::npos) break;
        std::string opt = rest.substr(comma + 1);
        long fd;
        if (opt == "update" && o.mode == ToolOptions::Play)
            o.update = true;
        else if (opt == "show" && o.mode == ToolOptions::Play)
            o.show = true;
        else if (opt.compare(0, 7, "report=") == 0 && opt.size() > 7)
            o.report = opt.substr(7);
        else if (opt.compare(0, 9, "progress=") == 0 && detail::parseInt(opt.substr(9), 0, 65535, &fd))
            o.progressFd = int(fd);
        else
            break;
        rest.resize(comma);
    }
    if (rest.empty()) {
        *err = "PC_TOOL: " + mode + " needs a script file (" + mode + ":FILE)";
        return false;
    }
    o.script = rest;
    *out = o;
    return true;
}

bool installTool(const ToolOptions& opts, std::string* err) {
    if (opts.mode == ToolOptions::Off) return true;
    Script script;
    if (opts.mode == ToolOptions::Keys || opts.mode == ToolOptions::Play) {
        if (!loadScript(opts.script, &script, err)) return false;
    } else {
        std::ofstream probe(opts.script, std::ios::binary | std::ios::app);
        if (!probe) {
            *err = opts.script + ": cannot write the recording there";
            return false;
        }
    }
    VtResetState();
    g.opts = opts;
    g.script = std::move(script);
    g.installed = true;
    g.startNs = g.lastHandNs = nowNs();
    g.printed.resize(1);

    pc::installHandler(kPreKeyAt, preKeyHook);
    pc::installHandler(kPostKeyAt, postKeyHook);
    pc::installHandler(kKeyboardAt, keyboardService);
    pc::installHandler(kPrinterAt, printerService);
    g.orig16 = pc::getVector(0x16);
    g.orig17 = pc::getVector(0x17);
    pc::setVector(0xFE, kPreKeyAt);
    pc::setVector(0xFF, kPostKeyAt);
    pc::setVector(0x16, kKeyboardAt);
    pc::setVector(0x17, kPrinterAt);
    if (opts.mode == ToolOptions::Keys || opts.mode == ToolOptions::Play) pc::setKeySource(scriptKey);
    return true;
}

bool toolSuppliesKeys() {
    return g.installed && (g.opts.mode == ToolOptions::Keys || g.opts.mode == ToolOptions::Play);
}

bool toolConsoleOutput(bool stdoutIsTty) {
    if (!g.installed) return stdoutIsTty;
    if (g.opts.mode == ToolOptions::Play) g.consoleOut = g.script.consoleOutput;
    else g.consoleOut = stdoutIsTty;
    return g.consoleOut;
}

int finishTool(int exitStatus) {
    if (!g.installed) return exitStatus;
    if (g.finished) return g.finishStatus;
    g.finished = true;
    int result = exitStatus;
    if (g.opts.mode == ToolOptions::Record) result = finishRecord(exitStatus);
    else if (g.opts.mode == ToolOptions::Play) result = finishPlay(exitStatus);
    progress("finished");
    g.finishStatus = result;
    return result;
}

void VtResetState() {
    if (g.installed) {
        for (pc::Addr a : {kPreKeyAt, kPostKeyAt, kKeyboardAt, kPrinterAt}) pc::removeHandler(a);
    }
    g = State{};
}

}  // namespace vantrel
