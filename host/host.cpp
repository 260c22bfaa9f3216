#include "host/host.h"

#include "host/hostkey.h"
#include "host/keys.h"
#include "host/speaker.h"
#include "host/term.h"
#include "host/tool.h"
#include "vantrel/text.h"
#include "vantrel/vantrel.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace host {

namespace {

Settings gSettings;
bool gStarted = false;
bool gFinished = false;
bool gConsoleStdout = false;
bool gTermKeys = false;  // the terminal is the keyboard (else only the host key is read from it)
KeyReader gReader;
HostKeyFilter* gHostKey = nullptr;  // the reader's byte source, for its hit()
bool gScriptKeys = false;           // a key script types (PC_KEYS, a play): typed keys wait for the key waits
// Keys typed while the terminal is not the keyboard, until the tool asks.
constexpr size_t kTypedKeysKept = 16;
std::deque<uint16_t> gTypedKeys;
// Keys typed on the terminal (the keyboard) that the machine has not taken
// yet, in the order typed; beyond this many, more are lost, as a full
// keyboard buffer loses them.
constexpr size_t kAheadKept = 256;
std::deque<uint16_t> gAhead;
// When the host key was seen (0: not yet), and how long the keys typed
// before it may take to be read.
int64_t gHostKeyNs = 0;
constexpr int64_t kHostKeyGraceNs = 1'000'000'000;
int64_t gLastDrawNs = 0;

// A signal that ends the process, or a stop, noted by its handler and acted
// on by the host at its next idle hook or key wait, where standard output can
// be flushed and the terminal restored with the full library calls. If the
// host does not get there within kSignalGraceSeconds (SIGALRM), the handler
// does the async-signal-safe part itself; a second signal of the kind does so
// at once.
volatile sig_atomic_t gPendingSignal = 0;
volatile sig_atomic_t gPendingStop = 0;
volatile sig_atomic_t gGraceArmed = 0;
constexpr unsigned kSignalGraceSeconds = 1;

std::string gPrinterPath;
FILE* gPrinterFile = nullptr;

// The screen is drawn at most this often from the model's idle hook (key
// waits, clock reads in busy waits), in nanoseconds: 100 frames a second.
constexpr int64_t kFrameNs = 10'000'000;

const char* progName() { return program_invocation_short_name; }

int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Printer 0: each byte appended to the file, which is opened at the first
// byte so a run that prints nothing leaves no file.
uint8_t printerByte(uint8_t b) {
    if (gPrinterFile == nullptr) {
        gPrinterFile = std::fopen(gPrinterPath.c_str(), "ab");
        if (gPrinterFile == nullptr) return kPrinterFailed;
    }
    if (std::fputc(b, gPrinterFile) == EOF || std::fflush(gPrinterFile) != 0) {
        std::fclose(gPrinterFile);
        gPrinterFile = nullptr;
        return kPrinterFailed;
    }
    return kPrinterOk;
}

void draw() {
    if (!termIsOpen()) return;
    termDraw(captureModel());
    gLastDrawNs = nowNs();
}

// Reports a standard output that lost bytes (a full disk, a closed pipe)
// once on standard error, after flushing it when `flush` is set. Returns the
// status to end with: a program that ended well ends with
// kOutputFailedStatus instead.
int checkStdout(int status, bool flush) {
    static bool reported = false;
    if (gConsoleStdout || reported) return status;
    errno = 0;
    const bool flushFailed = flush && std::fflush(stdout) != 0;
    const int e = flushFailed ? errno : 0;
    if (!flushFailed && !std::ferror(stdout)) return status;
    reported = true;
    std::fprintf(stderr, "%s: cannot write standard output%s%s\n", progName(), e ? ": " : "",
                 e ? std::strerror(e) : "");
    std::fflush(stderr);
    return status == 0 ? kOutputFailedStatus : status;
}

void unblockSignal(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Ends the process by `sig` with its default action, so that whoever waits
// for it sees the signal.
[[noreturn]] void dieBy(int sig) {
    signal(sig, SIG_DFL);
    unblockSignal(sig);
    raise(sig);
    _exit(128 + sig);
}

void onEndSignal(int sig);

// Returns the action the signal had before.
struct sigaction catchSignal(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {
    }, old{};
    sa.sa_handler = handler;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, &old);
    return old;
}

// A stop inside a handler: the terminal put back with async-signal-safe calls
// only, the stop itself, and on continuing the program's modes again (the
// next draw repaints the screen).
void stopNow() {
    gPendingStop = 0;
    termEmergencyRestore(false);
    signal(SIGTSTP, SIG_DFL);
    unblockSignal(SIGTSTP);
    raise(SIGTSTP);
    catchSignal(SIGTSTP, onEndSignal, SA_RESTART);
    termEmergencyResume();
}

void armGrace() {
    gGraceArmed = 1;
    alarm(kSignalGraceSeconds);
}

void onEndSignal(int sig) {
    if (sig == SIGALRM && gGraceArmed) {
        // The host did not get to the signal in time.
        gGraceArmed = 0;
        if (gPendingSignal) {
            termEmergencyRestore();
            dieBy(gPendingSignal);
        }
        if (gPendingStop) stopNow();
        return;
    }
    if (sig == SIGTSTP) {
        if (gPendingSignal) return;  // the process is about to end anyway
        if (gPendingStop) {
            stopNow();
            return;
        }
        gPendingStop = 1;
        armGrace();
        return;
    }
    if (gPendingSignal == 0) {
        gPendingSignal = sig;
        armGrace();
        return;
    }
    termEmergencyRestore();
    dieBy(gPendingSignal);
}

// A fault of the process itself: nothing can be trusted but the precomputed
// restore; the default action then dumps core as usual.
void onCrash(int sig) {
    termEmergencyRestore();
    vantrel::toolFlushRecord();
    signal(sig, SIG_DFL);
    raise(sig);
}

void onContinue(int) { termNoteResumed(); }

// Acts on a signal noted by its handler: what the program wrote to a
// redirected standard output is flushed, the terminal restored and the
// speaker's WAV file and the screen dump written before the process ends by
// that signal; a stop
// leaves the terminal in its normal mode and takes the screen back when the
// process continues.
void actOnSignals() {
    if (gPendingSignal) {
        const int sig = gPendingSignal;
        alarm(0);
        gGraceArmed = 0;
        if (!gConsoleStdout) std::fflush(stdout);
        termClose();
        speakerFinish();      // the speaker's file up to this moment
        toolDump(gSettings);  // and the screen as it stands
        if (gPrinterFile) std::fclose(gPrinterFile);
        gPrinterFile = nullptr;
        vantrel::toolFlushRecord();
        dieBy(sig);
    }
    if (gPendingStop) {
        alarm(0);
        gGraceArmed = 0;
        if (!gConsoleStdout) std::fflush(stdout);
        termSuspend();
        gPendingStop = 0;
        signal(SIGTSTP, SIG_DFL);
        unblockSignal(SIGTSTP);
        raise(SIGTSTP);
        catchSignal(SIGTSTP, onEndSignal, SA_RESTART);
        termResume();
        draw();
    }
}

// The host key: the program ends at once, with the terminal restored and
// whatever it wrote kept; at a key wait, a recording ends with the program
// waiting.
[[noreturn]] void endByHostKey(bool atKeyWait = false) {
    if (atKeyWait)
        vantrel::toolEndsAtAKeyWait();
    else
        vantrel::toolEndsBusy();
    int st = hostFinish(kHostKeyStatus);
    st = checkStdout(st, true);
    _exit(st);
}

// While the terminal is not the keyboard (a play run shown on it), its input
// is read for the host key alone.
// The keys typed meanwhile are kept (the last few) for the tool, which stops
// a shown play on Esc or Ctrl+C.
void watchHostKey() {
    if (gTermKeys || gHostKey == nullptr || !termIsOpen()) return;
    uint16_t code = 0;
    for (Decoded d; (d = decodeKey(gReader, 0, &code)) != Decoded::Nothing;) {
        if (d != Decoded::Key) continue;
        if (gTypedKeys.size() == kTypedKeysKept) gTypedKeys.pop_front();
        gTypedKeys.push_back(code);
    }
    if (gHostKey->hit()) endByHostKey();
}

// The first of the keys typed ahead into the machine; false when none waits.
bool handOnTypedKey() {
    if (gAhead.empty()) return false;
    pc::pushKey(gAhead.front());
    gAhead.pop_front();
    return true;
}

// While the terminal is the keyboard, a key typed while the program does not
// wait for one (it polls with int 16h 01h, or computes) is typed into the
// machine, as the keyboard interrupt takes it on a PC. One key at a time,
// when the machine has taken the one before; the others wait in the order
// typed. Everything typed is read at once all the same, so the host key is
// seen: it ends the program once the keys typed before it were read, or a
// second after it was pressed when the program leaves a key unread.
void takeTypedKeys() {
    if (!gTermKeys || gScriptKeys || gHostKey == nullptr || !termIsOpen()) return;
    uint16_t code = 0;
    for (Decoded d; (d = decodeKey(gReader, 0, &code)) != Decoded::Nothing;)
        if (d == Decoded::Key && gAhead.size() < kAheadKept && !gHostKey->hit()) gAhead.push_back(code);
    if (gHostKey->hit()) {
        if (gHostKeyNs == 0) gHostKeyNs = nowNs();
        if ((gAhead.empty() && !pc::keyAvailable()) || nowNs() - gHostKeyNs >= kHostKeyGraceNs)
            endByHostKey();
    }
    if (!pc::keyAvailable()) handOnTypedKey();
}

// The terminal hung up (its window was closed, the line dropped). The kernel
// signals only the session's leader, which may catch it and go on waiting for
// the program; the program ends as the hangup signal would end it, unless
// that signal was ignored when it started (nohup): then the key wait fails.
void endByHangup() {
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    if (gPendingSignal == 0 && now.sa_handler != SIG_IGN) gPendingSignal = SIGHUP;
    actOnSignals();
}

void onIdle() {
    actOnSignals();
    watchHostKey();
    takeTypedKeys();
    if (termIsOpen() && nowNs() - gLastDrawNs >= kFrameNs) draw();
}

// The keyboard: the next key from the terminal, the screen kept up to date
// while waiting. False when the terminal has gone (the model then ends the
// run with its message).
bool terminalKey() {
    if (gHostKey != nullptr && gHostKey->hit() && gAhead.empty()) endByHostKey(true);
    if (handOnTypedKey()) return true;
    for (;;) {
        actOnSignals();
        draw();
        uint16_t code = 0;
        const Decoded d = decodeKey(gReader, 50, &code);
        if (gHostKey != nullptr && gHostKey->hit()) endByHostKey(true);
        switch (d) {
            case Decoded::Key: pc::pushKey(code); return true;
            case Decoded::Dropped: break;
            case Decoded::Nothing:
                if (termInputEnded()) {
                    endByHangup();
                    return false;
                }
                // The BIOS waits for a key with interrupts enabled: the
                // timer's ticks (and a tool's int 1Ch hook) go on meanwhile.
                pc::serviceInterrupts();
                break;
        }
    }
}

// A key of the terminal if one has come, without waiting: how a shown play
// is stopped.
bool terminalKeyNow(uint16_t* code) {
    watchHostKey();
    if (gTypedKeys.empty()) return false;
    *code = gTypedKeys.front();
    gTypedKeys.pop_front();
    return true;
}

// Standard output on the terminal: each byte goes at once to the DOS console
// (int 21h function 02h: the BIOS teletype of the active page, tabs to the
// next multiple of 8); a newline is the console's carriage return and line
// feed, as the C run-time's text mode writes it.
void consoleByte(uint8_t b) {
    pc::Regs r;
    r.ax = 0x0200;
    r.dx = b;
    pc::softInt(0x21, r);
}

// Set while the console stream writes through DOS: a program that DOS ends
// there (Ctrl-C or Ctrl+Break at 02h: int 23h) leaves the rest of the
// write unwritten, as DOS does; the end's flush must not write it again.
bool gInConsoleWrite = false;

ssize_t consoleWrite(void*, const char* buf, size_t n) {
    gInConsoleWrite = true;
    struct Done {
        ~Done() { gInConsoleWrite = false; }
    } done;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = uint8_t(buf[i]);
        if (b == '\n') consoleByte('\r');
        consoleByte(b);
    }
    draw();
    return ssize_t(n);
}

void routeStdout() {
    if (!toolConsoleOutput(isatty(STDOUT_FILENO) == 1)) {
        // Redirected: the bytes go to the file or pipe unchanged. A reader
        // that closes the pipe makes writes fail, not the program end.
        signal(SIGPIPE, SIG_IGN);
        return;
    }
    cookie_io_functions_t io{};
    io.write = consoleWrite;
    FILE* f = fopencookie(nullptr, "w", io);
    if (f == nullptr) return;
    setvbuf(f, nullptr, _IONBF, 0);
    std::fflush(stdout);
    stdout = f;
    gConsoleStdout = true;
}

void fail(const std::string& msg, int status) {
    // A setting's value may hold any byte: none reaches the terminal raw.
    std::fprintf(stderr, "%s: %s\n", progName(), vantrel::shown(msg).c_str());
    std::fflush(stderr);
    _exit(status);
}

// Every signal whose default action ends the process restores the terminal
// first; one that is ignored when the program starts (nohup) stays ignored.
void installSignals() {
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        catchSignal(sig, onCrash, SA_RESETHAND | SA_NODEFER);
    std::vector<int> ends = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE,   SIGALRM,
                             SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT, SIGTSTP};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) ends.push_back(sig);
    // A signal ignored when the program started (nohup's SIGHUP) stays
    // ignored: one call sets the handler and reads what was there, which is
    // put back in the rare case it was SIG_IGN (a start makes some fifty of
    // these calls). Signals are held meanwhile; one that came for an ignored
    // signal is discarded as its SIG_IGN returns.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    for (int sig : ends) {
        struct sigaction old = catchSignal(sig, onEndSignal, SA_RESTART);
        if (old.sa_handler == SIG_IGN) sigaction(sig, &old, nullptr);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    catchSignal(SIGCONT, onContinue, SA_RESTART);
}

// The run-time exit (F10's exit(0)): the tool may end the process with a
// status of its own (a play run's verdict); standard output is flushed then
// as exit() would have, and a failure to write it is reported.
void onExit(int status, void*) {
    int st = hostFinish(status);
    st = checkStdout(st, true);
    if (st != status) _exit(st);
}

// The line the program wrote last on the screen: the cursor's row when text
// stands left of the cursor, else the row above it (a report ends with a
// line feed and carriage return); glyphs as UTF-8, trailing blanks cut.
std::string lastWrittenLine(const ScreenImage& s) {
    auto text = [&](int row, int cols) {
        std::string t;
        if (row < 0 || row >= s.rows) return t;
        cols = std::min(cols, s.cols);
        for (int c = 0; c < cols; ++c)
            vantrel::detail::putUtf8(vantrel::glyphOf(s.chars[size_t(row * s.cols + c)]), &t);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    };
    std::string t = text(s.curRow, s.curCol);
    return t.empty() ? text(s.curRow - 1, s.cols) : text(s.curRow, s.cols);
}

// DOS function 4Ch: the program's own end (the untrapped-error report's),
// without flushing standard output. The report stands on the PC's screen,
// which goes with the restored terminal; on an end with a failure status its
// line is repeated on standard error afterwards so that it can still be read.
// Writes that already failed are reported.
void onTerminate(int status) {
    const std::string last =
        termIsOpen() && (status & 0xFF) != 0 ? lastWrittenLine(captureModel()) : std::string();
    int st = hostFinish(status);
    if (!last.empty()) {
        std::fprintf(stderr, "%s: %s\n", progName(), last.c_str());
        std::fflush(stderr);
    }
    st = checkStdout(st, false);
    _exit(st);
}

// The model's own fatal condition (a key wait with no key left, say): not
// the program's end, so what it wrote to a redirected standard output is
// kept.
void onFatal(const std::string& message) {
    termClose();
    std::fprintf(stderr, "%s: %s\n", progName(), message.c_str());
    std::fflush(stderr);
    int st = hostFinish(kFatalStatus);
    st = checkStdout(st, true);
    _exit(st);
}

}  // namespace

void usePrinterFile(const std::string& path) {
    if (gPrinterFile) std::fclose(gPrinterFile);
    gPrinterFile = nullptr;
    gPrinterPath = path;
    pc::setPrinter(0, printerByte);
}

void hostStart() {
    if (gStarted) return;
    gStarted = true;
    std::string err;
    bool scripted = false;
    if (!parseSettings(&gSettings, &err) || !toolConfigure(gSettings, &scripted, &err))
        fail(err, kBadSettingStatus);
    gScriptKeys = scripted;

    // The clock first, as a battery-backed clock runs before the machine is
    // switched on: boot then starts the model's time base at 0 on it, so a
    // run on a virtual clock is the same on every run (its speaker file too).
    if (gSettings.virtualClock)
        pc::useVirtualClock(gSettings.clockStart, gSettings.clockStep);
    else
        pc::useRealClock();
    pc::boot(gSettings.profile, gSettings.bootOptions);
    pc::setTerminateHook(onTerminate);
    pc::setFatalHook(onFatal);
    usePrinterFile(gSettings.printer);

    std::string termErr = "no terminal (PC_TTY=none)";
    const bool haveTerm = gSettings.tty != "none" && termOpen(gSettings.tty, &termErr);
    if (!haveTerm && gSettings.tty != "none" && gSettings.ttyNamed)
        fail("PC_TTY: " + termErr, kBadSettingStatus);
    if (!haveTerm && !scripted)
        fail(termErr + "; set PC_KEYS to a key script to run without one", kNoTerminalStatus);
    installSignals();
    speakerStart(gSettings.speaker, haveTerm);
    if (haveTerm) {
        static HostKeyFilter filter(termReadByte, 0);
        filter = HostKeyFilter(termReadByte, gSettings.hostKey);
        gHostKey = &filter;
        gReader = KeyReader{[](int ms) { return (*gHostKey)(ms); }, termKeyTable(), -1};
        termSetHostKeyName(gSettings.hostKey ? hostKeyName(gSettings.hostKey) : std::string());
        gTermKeys = toolReadsTerminal();
        toolTerminalPoll(terminalKeyNow);
    }
    if (!toolInstall(haveTerm ? pc::KeySource(terminalKey) : pc::KeySource(), &err)) {
        termClose();
        fail(err, kBadSettingStatus);
    }
    pc::setIdleHook(onIdle);
    on_exit(onExit, nullptr);
    routeStdout();
    draw();
}

int hostFinish(int status) {
    if (gFinished) return status;
    gFinished = true;
    if (gConsoleStdout && !gInConsoleWrite) std::fflush(stdout);
    draw();
    // The terminal is restored first, so what the dump or the tool says on
    // standard error stays to be read.
    termClose();
    speakerFinish();
    toolDump(gSettings);
    if (gPrinterFile) {
        std::fclose(gPrinterFile);
        gPrinterFile = nullptr;
    }
    return toolFinish(status);
}

void HostResetState() {
    speakerReset();
    termClose();
    if (gPrinterFile) std::fclose(gPrinterFile);
    gPrinterFile = nullptr;
    gPrinterPath.clear();
    gSettings = Settings{};
    gStarted = gFinished = gConsoleStdout = false;
    gReader = KeyReader{};
    gHostKey = nullptr;
    gTermKeys = false;
    gScriptKeys = false;
    gTypedKeys.clear();
    gPendingSignal = 0;
    gPendingStop = 0;
    gGraceArmed = 0;
    gLastDrawNs = 0;
}

}  // namespace host
