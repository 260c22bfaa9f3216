// The resident part: handlers behind the two hook vectors, the keyboard and
// printer services wrapped the way a resident tool chains them, the key
// source for playback, and the recording or report at the end of the run.
#include "vantrel/text.h"
#include "vantrel/vantrel.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace vantrel {

namespace {

// The tool's code lives in a segment of its own, as a resident's would.
constexpr pc::Addr kPreKeyAt{0xD000, 0x0000};
constexpr pc::Addr kPostKeyAt{0xD000, 0x0010};
constexpr pc::Addr kKeyboardAt{0xD000, 0x0020};
constexpr pc::Addr kPrinterAt{0xD000, 0x0030};
constexpr pc::Addr kTimerAt{0xD000, 0x0040};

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
    // The run as it is seen, streamed to `out` step by step: the step whose
    // key was read last (complete once the next key is read), and the screen
    // of the last pre-key hook before the next key.
    Step current;
    bool currentOpen = false;
    bool shotTaken = false;
    Screen shot;
    std::string printed;       // printer bytes since the last key read
    std::string startPrinter;  // before the first key read
    bool headerWritten = false;
    int out = -1;         // the run's record
    bool ownOut = false;  // opened here (no launcher)
    std::string outBuf;
    int outError = 0;  // errno of a failed write of the record
    bool consoleOut = true;
    bool endedWaiting = false;
    // Ended by the user while busy: in a recording, when (hundredths since
    // the start); in a play of such a recording, the stop is armed once the
    // last key is read and falls that long after it (checked at each timer
    // tick and each keyboard poll).
    bool endedBusy = false;
    int32_t stoppedAt = -1;
    pc::Addr orig1C{};
    bool stopArmed = false;
    int64_t stopAtNs = 0;
    bool stopped = false;      // the user stopped a step-by-step run
    bool inKeySource = false;  // holding a key back: its own keyboard polls feed nothing
};

State g;

int64_t nowNs() { return pc::modelNanos(); }

void progress(const std::string& line) {
    if (g.opts.progressFd < 0) return;
    std::string l = line + "\n";
    // The launcher may have gone; nothing to do about a failed write.
    ssize_t w = ::write(g.opts.progressFd, l.data(), l.size());
    (void)w;
}

// ------------------------------------------------------------ run record
void flushOut() {
    size_t done = 0;
    while (done < g.outBuf.size() && g.out >= 0 && !g.outError) {
        ssize_t n = ::write(g.out, g.outBuf.data() + done, g.outBuf.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            g.outError = n < 0 ? errno : ENOSPC;
            break;
        }
        done += size_t(n);
    }
    g.outBuf.clear();
}

// Headless runs write the record in large pieces; a run shown on the
// terminal (at a person's pace, or a recording) hands on each step at once,
// so what was done is kept if the program goes.
void emit(const std::string& text) {
    g.outBuf += text;
    if (g.outBuf.size() >= (64u << 10) || g.opts.show || g.opts.mode == ToolOptions::Record) flushOut();
}

void writeHeader() {
    if (g.headerWritten) return;
    g.headerWritten = true;
    Script head;
    head.profile = g.opts.profile;
    head.hooks = g.preHooks > 0;
    head.consoleOutput = g.consoleOut;
    head.startPrinter = g.startPrinter;
    std::string t = formatScript(head);
    // A header without its step count: the run's length is known at its end.
    size_t steps = t.find("steps 0\n");
    if (steps != std::string::npos) t.erase(steps, 8);
    emit(t);
}

// A step goes out in two parts: its screen and key line when the key is
// read (so a run cut short still shows the key it was at), and its break and
// printer lines once the next key is read or the run ends.
void openStep(Step st) {
    Script one;
    one.steps.push_back(std::move(st));
    std::string t = formatScript(one);
    // Only the step's own lines, numbered as in the run.
    std::string body = t.substr(t.find("\nstep 1\n") + 1);
    body.replace(0, 6, "step " + std::to_string(g.reads));
    emit("\n" + body);
    g.current = Step{};
    g.currentOpen = true;
}

void closeStep() {
    if (!g.currentOpen) return;
    g.currentOpen = false;
    std::string tail;
    if (g.current.breakpoint) tail += "break\n";
    if (!g.printed.empty()) tail += "printer " + detail::quote(g.printed) + "\n";
    g.printed.clear();
    g.current = Step{};
    if (!tail.empty()) emit(tail);
}

// The screen at a pre-key hook is kept when the step it belongs to compares
// one (in a recording, every step).
bool wantsScreen(size_t k) {
    switch (g.opts.mode) {
        case ToolOptions::Record: return true;
        case ToolOptions::Play:
            return g.opts.captureAll || (k < g.script.steps.size() && g.script.steps[k].comparesScreen());
        default: return false;
    }
}

// A play of a recording the user ended while the program was busy: the
// stop falls as long after the last key's read as it did after the last key
// in the recording (the keys' "@" times and the stop's).
void armStop() {
    const auto& steps = g.script.steps;
    const int64_t lastAt = steps.empty() || steps.back().at < 0 ? 0 : steps.back().at;
    const int64_t span = std::max<int64_t>(0, int64_t(std::max(g.script.stoppedAt, 0)) - lastAt);
    g.stopAtNs = nowNs() + span * 10'000'000;
    g.stopArmed = true;
}

// Ends the program as DOS ends it once the stop is due.
void stopIfDue() {
    if (!g.stopArmed || g.endedBusy || nowNs() < g.stopAtNs) return;
    g.endedBusy = true;
    g.stoppedAt = g.script.stoppedAt;
    progress("done");
    pc::Regs r;
    r.ax = 0x4C00;
    pc::softInt(0x21, r);
}

void timerTick(pc::Regs& r) {
    stopIfDue();
    pc::callFar(g.orig1C, r);
}

void keyRead(uint16_t key) {
    closeStep();
    ++g.reads;
    writeHeader();
    Step st;
    st.key = key;
    if (g.opts.mode == ToolOptions::Record)
        st.at = int32_t((nowNs() - g.startNs) / 10'000'000);
    else if (g.reads - 1 < g.script.steps.size())
        st.at = g.script.steps[g.reads - 1].at;
    if (g.shotTaken) st.setScreen(g.shot);
    openStep(std::move(st));
    if (g.opts.mode == ToolOptions::Play && g.script.exitStopped && g.reads == g.script.steps.size())
        armStop();
    g.shotTaken = false;
    g.shot = Screen{};
}

void writeFinal(int status) {
    closeStep();
    writeHeader();
    Script end;
    // The screen at a stop while busy depends on the recording's timing: not
    // kept; a play keeps its own, for the final part's "expect" lines.
    end.hasFinal = !(g.endedBusy && g.opts.mode == ToolOptions::Record);
    if (end.hasFinal) end.finalScreen = captureScreen();
    end.hasExit = true;
    end.exitWaiting = g.endedWaiting;
    end.exitStopped = g.endedBusy;
    end.stoppedAt = g.stoppedAt;
    end.exitStatus = status & 0xFF;
    std::string t = formatScript(end);
    emit(t.substr(t.find("\nfinal\n")));
    flushOut();
}

// The record back from its file, for the tool's own report.
bool readRecord(Script* out, std::string* err) {
    std::string text;
    struct stat st {};
    if (fstat(g.out, &st) == 0 && st.st_size > 0) text.reserve(size_t(st.st_size));
    char buf[1 << 16];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(g.out, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, size_t(n));
        at += n;
    }
    std::string e;
    if (!parseScript(text, out, &e)) {
        *err = "the run's record does not read back: " + e;
        return false;
    }
    return true;
}

// ----------------------------------------------------------------- hooks
void preKeyHook(pc::Regs&) {
    ++g.preHooks;
    if (wantsScreen(g.reads)) {
        g.shot = captureScreen();
        g.shotTaken = true;
    }
}

void postKeyHook(pc::Regs& r) {
    ++g.postHooks;
    uint16_t ax = 0;
    if (g.reads > 0 && g.currentOpen) {
        size_t k = g.reads - 1;
        bool answering = g.opts.mode == ToolOptions::Play || g.opts.mode == ToolOptions::Keys;
        if (answering && k < g.script.steps.size() && g.script.steps[k].breakpoint) {
            ax = 1;
            g.current.breakpoint = true;
        }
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
    if ((fn == 0x01 || fn == 0x11) && g.stopArmed && (r.flags & pc::kZF)) {
        // A poll that finds no key after the last one takes its time, so a
        // program that polls without reading the clock reaches the stop too.
        pc::advanceClock(1);
        stopIfDue();
    }
    if (fn != 0x00 && fn != 0x10) return;
    keyRead(r.ax);
}

void printerService(pc::Regs& r) {
    uint8_t fn = pc::hi(r.ax), ch = pc::lo(r.ax);
    uint16_t dx = r.dx;
    pc::callFar(g.orig17, r);
    if (fn == 0x00 && dx == 0) (g.reads == 0 ? g.startPrinter : g.printed).push_back(char(ch));
}

// ------------------------------------------------------------ key source
// The keys that stop a shown run: Esc, Ctrl+C, Ctrl+Break (code 0000h).
bool isStopKey(uint16_t code) {
    uint8_t ch = pc::lo(code);
    return ch == 0x1B || ch == 0x03 || code == 0x0000;
}

// Shown: a stop key typed on the terminal while the run goes on.
bool stopAsked() {
    uint16_t code;
    while (g.opts.terminalPoll && g.opts.terminalPoll(&code))
        if (isStopKey(code)) return true;
    return false;
}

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
        if (stopAsked()) {
            g.stopped = true;
            return;
        }
        pc::Regs poll;
        poll.ax = 0x0100;
        pc::softInt(0x16, poll);
        timespec ts{0, long(std::min(left, kShowPollNs))};
        nanosleep(&ts, nullptr);
    }
}

// Step by step: how the screen at this pre-key hook compares with the one
// the script expects here, in one line.
std::string stepCompare() {
    const size_t k = g.handed;
    std::string head = "step " + std::to_string(k + 1) + " of " + std::to_string(g.script.steps.size()) +
                       " (a key: next, Esc: stop): ";
    const Step& st = g.script.steps[k];
    std::string what;
    if (!st.comparesScreen()) {
        what = "no screen to compare";
    } else if (!g.shotTaken) {
        what = "no pre-key hook, not compared";
    } else {
        Script one, seen;
        one.steps.push_back(st);
        one.hasExit = seen.hasExit = true;
        seen.steps.resize(1);
        seen.steps[0].key = st.key;
        seen.steps[0].setScreen(g.shot);
        seen.steps[0].more.edit().printer = st.printer();
        seen.steps[0].breakpoint = st.breakpoint;
        // The line names attributes in words, as the report does, and
        // leaves them out when the run compares without them.
        PlayRules rules;
        rules.compare.ignoreAttributes = g.opts.ignoreAttributes;
        rules.compare.attributeWords = true;
        rules.compare.mono = monoProfile(g.opts.profile);
        PlayResult r = comparePlay(one, seen, rules);
        if (r.passed()) {
            what = "the screen is as expected";
        } else {
            // The first difference, without the step it names (the one step
            // compared here is the script's step 1).
            what = r.findings[0].message.substr(0, r.findings[0].message.find('\n'));
            const std::string self = "step 1";
            if (what.compare(0, self.size() + 2, self + ", ") == 0 ||
                what.compare(0, self.size() + 2, self + ": ") == 0)
                what.erase(0, self.size() + 2);
            // Each difference is a line of its own naming the step.
            size_t lines = 0;
            for (const Finding& f : r.findings)
                for (size_t at = 0; at < f.message.size(); at = f.message.find('\n', at) + 1) {
                    lines += f.message.compare(at, 5, "step ") == 0;
                    if (f.message.find('\n', at) == std::string::npos) break;
                }
            if (lines > 1) what += " (+" + std::to_string(lines - 1) + " more)";
        }
    }
    return head + what;
}

// Step by step: a key of the terminal advances; Esc, Ctrl+C or Ctrl+Break
// stop the run. False when the run is to stop.
bool waitForAdvance() {
    if (!g.opts.fallback) return true;
    if (g.opts.showLine) g.opts.showLine(stepCompare());
    progress("step " + std::to_string(g.handed) + " waiting");
    const bool got = g.opts.fallback();
    // The line may cover the screen's last row (a terminal of its height): gone with the key.
    if (g.opts.showLine) g.opts.showLine("");
    if (!got) return false;
    pc::Regs r;
    r.ax = 0x0000;
    pc::callFar(g.orig16, r);  // the advancing key is the tool's, not the program's
    return !isStopKey(r.ax);
}

// The user stopped a shown play: the program ends as DOS ends it, status 0,
// rather than meet a key wait with no key.
bool endStopped() {
    progress("stopped");
    pc::Regs r;
    r.ax = 0x4C00;
    pc::softInt(0x21, r);
    return false;
}

bool endWaiting(bool asExpected) {
    g.endedWaiting = true;
    progress(asExpected ? "done" : "out of keys");
    // The run is over either way (complete, or the script has no more keys,
    // which its record says): end the program as DOS would, status 0.
    pc::Regs r;
    r.ax = 0x4C00;
    pc::softInt(0x21, r);
    return false;
}

bool scriptKey() {
    const auto& steps = g.script.steps;
    if (g.handed < steps.size() && !g.stopped) {
        if (g.opts.show) {
            g.inKeySource = true;
            if (g.opts.stepByStep) {
                if (!waitForAdvance()) g.stopped = true;
            } else {
                holdUntilRecordedPace(steps[g.handed], g.handed ? &steps[g.handed - 1] : nullptr);
                if (stopAsked()) g.stopped = true;
            }
            g.inKeySource = false;
            if (g.stopped) return endStopped();
        }
        pc::pushKey(steps[g.handed].key);
        ++g.handed;
        g.lastHandNs = nowNs();
        progress("step " + std::to_string(g.handed));
        return true;
    }
    if (g.opts.mode == ToolOptions::Keys) return g.opts.fallback ? g.opts.fallback() : false;
    if (g.stopped) return endStopped();
    return endWaiting(g.script.hasExit && g.script.exitWaiting);
}

// ----------------------------------------------------------------- finish
bool writeReportFile(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return ::close(fd) == 0 && done == text.size();
}

void report(const std::string& text) {
    if (!g.opts.report.empty() && writeReportFile(g.opts.report, text)) return;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

std::string steps(size_t n) { return std::to_string(n) + (n == 1 ? " step" : " steps"); }

int finishRecord(int status) {
    // With the launcher the recording is its to write.
    if (!g.ownOut) return status;
    Script s;
    std::string err;
    if (g.outError) {
        report("FAIL " + shown(g.opts.script) + ": the recording could not be kept (" +
               std::strerror(g.outError) + "); nothing was written\n");
        return status;
    }
    if (!readRecord(&s, &err) || !writeFileWhole(g.opts.script, formatScript(s), &err)) {
        report("FAIL " + shown(g.opts.script) + ": " + err + "\n");
        return status;
    }
    std::string msg = "RECORDED " + shown(g.opts.script) + ": " + steps(s.steps.size());
    if (!s.hooks) msg += "; the program raised no pre-key hooks, so only the final screen was kept";
    report(msg + "\n");
    return status;
}

int finishPlay() {
    if (g.outError) {
        if (!g.opts.quiet)
            report("FAIL " + shown(g.opts.script) + ": the run's record could not be written (" +
                   std::strerror(g.outError) + ")\n");
        return 1;
    }
    if (g.opts.quiet) return 0;  // the launcher compares and reports
    Script actual;
    std::string err;
    if (!readRecord(&actual, &err)) {
        report("FAIL " + shown(g.opts.script) + ": " + err + "\n");
        return 1;
    }
    PlayResult r = comparePlay(g.script, actual);
    report(playReport(r, shown(g.opts.script)));
    return r.passed() ? 0 : 1;
}

// ------------------------------------------------------------- settings
constexpr char kRecordMagic[] = "vantrel-settings 1";
constexpr size_t kMaxRecord = 1 << 20;

bool readSettingsFd(int fd, std::string* text, std::string* err) {
    char buf[4096];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *err = "PC_TOOL: cannot read the settings on descriptor " + std::to_string(fd) + " (" +
                   std::strerror(errno) + ")";
            return false;
        }
        if (n == 0) break;
        text->append(buf, size_t(n));
        at += n;
        if (text->size() > kMaxRecord) {
            *err = "PC_TOOL: the settings on descriptor " + std::to_string(fd) + " are too long";
            return false;
        }
    }
    ::close(fd);
    return true;
}

bool numberSetting(const std::string& v, long lo, long hi, int* out) {
    long n;
    if (!detail::parseInt(v, lo, hi, &n)) return false;
    *out = int(n);
    return true;
}

bool applySetting(const std::string& name, const std::string& v, ToolOptions* o) {
    if (name == "mode") {
        if (v == "record")
            o->mode = ToolOptions::Record;
        else if (v == "play")
            o->mode = ToolOptions::Play;
        else if (v == "keys")
            o->mode = ToolOptions::Keys;
        else
            return false;
        return true;
    }
    if (name == "script") return o->script = v, true;
    if (name == "report") return o->report = v, true;
    if (name == "show") return o->show = v == "1", true;
    if (name == "step") return o->stepByStep = v == "1", true;
    if (name == "quiet") return o->quiet = v == "1", true;
    if (name == "attributes") return o->ignoreAttributes = v == "ignore", true;
    if (name == "screens") return o->captureAll = v == "all", true;
    if (name == "printer") return o->capturePrinter = v != "file", true;
    if (name == "progress") return numberSetting(v, 0, 65535, &o->progressFd);
    if (name == "actual") return numberSetting(v, 0, 65535, &o->actualFd);
    return false;
}

bool parseSettingsRecord(const std::string& text, ToolOptions* o, std::string* err) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < text.size()) {
        size_t nul = text.find('\0', at);
        if (nul == std::string::npos) {
            *err = "PC_TOOL: the settings record is cut short";
            return false;
        }
        fields.push_back(text.substr(at, nul - at));
        at = nul + 1;
    }
    if (fields.empty() || fields[0] != kRecordMagic || fields.size() % 2 != 1) {
        *err = "PC_TOOL: the descriptor holds no settings record";
        return false;
    }
    for (size_t i = 1; i + 1 < fields.size(); i += 2)
        if (!applySetting(fields[i], fields[i + 1], o)) {
            *err = "PC_TOOL: bad setting \"" + shown(fields[i]) + "\" = \"" + shown(fields[i + 1]) + "\"";
            return false;
        }
    return true;
}

}  // namespace

void toolFlushRecord() {
    const int saved = errno;
    flushOut();
    errno = saved;
}

std::string settingsRecord(const ToolOptions& o) {
    std::string t = std::string(kRecordMagic) + '\0';
    auto put = [&](const char* name, const std::string& v) {
        t += name;
        t += '\0';
        t += v;
        t += '\0';
    };
    put("mode", o.mode == ToolOptions::Record ? "record" : o.mode == ToolOptions::Play ? "play" : "keys");
    put("script", o.script);
    if (!o.report.empty()) put("report", o.report);
    if (o.show) put("show", "1");
    if (o.stepByStep) put("step", "1");
    if (o.quiet) put("quiet", "1");
    if (o.ignoreAttributes) put("attributes", "ignore");
    if (o.captureAll) put("screens", "all");
    if (!o.capturePrinter) put("printer", "file");
    if (o.progressFd >= 0) put("progress", std::to_string(o.progressFd));
    if (o.actualFd >= 0) put("actual", std::to_string(o.actualFd));
    return t;
}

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
    if (mode == "fd") {
        int fd;
        std::string text;
        if (!numberSetting(rest, 0, 65535, &fd)) {
            *err = "PC_TOOL: fd:N needs a descriptor number";
            return false;
        }
        if (!readSettingsFd(fd, &text, err) || !parseSettingsRecord(text, &o, err)) return false;
        if (o.mode == ToolOptions::Off || o.script.empty()) {
            *err = "PC_TOOL: the settings record names no mode and script";
            return false;
        }
        *out = o;
        return true;
    }
    if (mode == "record")
        o.mode = ToolOptions::Record;
    else if (mode == "play")
        o.mode = ToolOptions::Play;
    else if (mode == "keys")
        o.mode = ToolOptions::Keys;
    else {
        *err = "PC_TOOL: unknown mode \"" + shown(mode) +
               "\" (expected record:FILE, play:FILE, keys:FILE or fd:N)";
        return false;
    }
    // The file name is the whole rest: a name is never taken apart.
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
        if (!loadScript(opts.script, &script, err, opts.mode == ToolOptions::Keys)) return false;
    }
    int out = opts.actualFd;
    bool own = false;
    if (out < 0 && opts.mode != ToolOptions::Keys) {
        // No launcher: the tool keeps the run's record itself, off the disk.
        out = memfd_create("vantrel-run", MFD_CLOEXEC);
        if (out < 0) {
            *err = std::string("cannot keep the run's record: ") + std::strerror(errno);
            return false;
        }
        own = true;
    }
    VtResetState();
    g.opts = opts;
    if (g.opts.profile.empty()) g.opts.profile = pc::profileName(pc::profile());
    g.script = std::move(script);
    g.out = out;
    g.ownOut = own;
    if (out >= 0) fcntl(out, F_SETFD, FD_CLOEXEC);
    if (opts.progressFd >= 0) fcntl(opts.progressFd, F_SETFD, FD_CLOEXEC);
    g.installed = true;
    g.startNs = g.lastHandNs = nowNs();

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
    // The printer output a play checks is the tool's; no file receives it
    // unless one was asked for. The printer reports itself ready.
    if (opts.mode == ToolOptions::Play && opts.capturePrinter)
        pc::setPrinter(0, [](uint8_t) { return uint8_t(0x90); });
    if (opts.mode == ToolOptions::Keys || opts.mode == ToolOptions::Play) pc::setKeySource(scriptKey);
    if (opts.mode == ToolOptions::Play && g.script.hasExit && g.script.exitStopped) {
        pc::installHandler(kTimerAt, timerTick);
        g.orig1C = pc::getVector(0x1C);
        pc::setVector(0x1C, kTimerAt);
        if (g.script.steps.empty()) armStop();
    }
    return true;
}

bool toolSuppliesKeys() {
    return g.installed && (g.opts.mode == ToolOptions::Keys || g.opts.mode == ToolOptions::Play);
}

bool toolConsoleOutput(bool stdoutIsTty) {
    if (!g.installed) return stdoutIsTty;
    if (g.opts.mode == ToolOptions::Play)
        g.consoleOut = g.script.consoleOutput;
    else
        g.consoleOut = stdoutIsTty;
    return g.consoleOut;
}

void toolEndsAtAKeyWait() {
    if (g.installed && g.opts.mode == ToolOptions::Record) g.endedWaiting = true;
}

void toolEndsBusy() {
    if (!g.installed || g.opts.mode != ToolOptions::Record) return;
    g.endedBusy = true;
    g.stoppedAt = int32_t((nowNs() - g.startNs) / 10'000'000);
}

int finishTool(int exitStatus) {
    if (!g.installed) return exitStatus;
    if (g.finished) return g.finishStatus;
    g.finished = true;
    int result = exitStatus;
    try {
        if (g.opts.mode != ToolOptions::Keys) writeFinal(g.stopped ? 0 : exitStatus);
        if (g.opts.mode == ToolOptions::Record)
            result = finishRecord(exitStatus);
        else if (g.opts.mode == ToolOptions::Play)
            result = finishPlay();
    } catch (const std::bad_alloc&) {
        static const char kMsg[] = "vantrel: the tool ran out of memory; the run's record is incomplete\n";
        ssize_t w = ::write(2, kMsg, sizeof kMsg - 1);
        (void)w;
        result = 1;
    }
    progress(g.stopped ? "stopped" : "finished");
    g.finishStatus = result;
    return result;
}

void VtResetState() {
    if (g.installed) {
        for (pc::Addr a : {kPreKeyAt, kPostKeyAt, kKeyboardAt, kPrinterAt, kTimerAt}) pc::removeHandler(a);
    }
    if (g.ownOut && g.out >= 0) ::close(g.out);
    g = State{};
}

}  // namespace vantrel
