#include "host/host.h"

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

namespace host {

namespace {

Settings gSettings;
bool gStarted = false;
bool gFinished = false;
bool gConsoleStdout = false;
KeyReader gReader;
int64_t gLastDrawNs = 0;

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

void onIdle() {
    if (termIsOpen() && nowNs() - gLastDrawNs >= kFrameNs) draw();
}

// The keyboard: the next key from the terminal, the screen kept up to date
// while waiting. False when the terminal has gone (the model then ends the
// run with its message).
bool terminalKey() {
    for (;;) {
        draw();
        uint16_t code = 0;
        switch (decodeKey(gReader, 50, &code)) {
            case Decoded::Key:
                pc::pushKey(code);
                return true;
            case Decoded::Dropped:
                break;
            case Decoded::Nothing:
                if (termInputEnded()) return false;
                // The BIOS waits for a key with interrupts enabled: the
                // timer's ticks (and a tool's int 1Ch hook) go on meanwhile.
                pc::serviceInterrupts();
                break;
        }
    }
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

ssize_t consoleWrite(void*, const char* buf, size_t n) {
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
    std::fprintf(stderr, "%s: %s\n", progName(), msg.c_str());
    std::fflush(stderr);
    _exit(status);
}

void onSignal(int sig) {
    termEmergencyRestore();
    signal(sig, SIG_DFL);
    raise(sig);
}

void installSignals() {
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(sig, &sa, nullptr);
}

// The run-time exit (F10's exit(0)): the tool may end the process with a
// status of its own (a play run's verdict); standard output is flushed then
// as exit() would have.
void onExit(int status, void*) {
    int st = hostFinish(status);
    if (st != status) {
        std::fflush(stdout);
        _exit(st);
    }
}

// The line the program wrote last on the screen: the cursor's row when text
// stands left of the cursor, else the row above it (a report ends with a
// line feed and carriage return); glyphs as UTF-8, trailing blanks cut.
std::string lastWrittenLine(const ScreenImage& s) {
    auto text = [&](int row, int cols) {
        std::string t;
        if (row < 0 || row >= s.rows) return t;
        cols = std::min(cols, s.cols);
        for (int c = 0; c < cols; ++c) vantrel::detail::putUtf8(vantrel::glyphOf(s.chars[size_t(row * s.cols + c)]), &t);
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
void onTerminate(int status) {
    const std::string last =
        termIsOpen() && (status & 0xFF) != 0 ? lastWrittenLine(captureModel()) : std::string();
    const int st = hostFinish(status);
    if (!last.empty()) {
        std::fprintf(stderr, "%s: %s\n", progName(), last.c_str());
        std::fflush(stderr);
    }
    _exit(st);
}

// The model's own fatal condition (a key wait with no key left, say): not
// the program's end, so what it wrote to a redirected standard output is
// kept.
void onFatal(const std::string& message) {
    if (!gConsoleStdout) std::fflush(stdout);
    termClose();
    std::fprintf(stderr, "%s: %s\n", progName(), message.c_str());
    std::fflush(stderr);
    _exit(hostFinish(kFatalStatus));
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

    pc::boot(gSettings.profile);
    if (gSettings.virtualClock)
        pc::useVirtualClock(gSettings.clockStart, gSettings.clockStep);
    else
        pc::useRealClock();
    pc::setTerminateHook(onTerminate);
    pc::setFatalHook(onFatal);
    usePrinterFile(gSettings.printer);

    std::string termErr = "no terminal (PC_TTY=none)";
    const bool haveTerm = gSettings.tty != "none" && termOpen(gSettings.tty, &termErr);
    if (!haveTerm && gSettings.tty != "none" && gSettings.ttyNamed) fail("PC_TTY: " + termErr, kBadSettingStatus);
    if (!haveTerm && !scripted)
        fail(termErr + "; set PC_KEYS to a key script to run without one", kNoTerminalStatus);
    installSignals();
    speakerStart(gSettings.speaker, haveTerm);
    if (haveTerm) gReader = KeyReader{termReadByte, termKeyTable(), -1};
    if (!toolInstall(haveTerm ? pc::KeySource(terminalKey) : pc::KeySource(), &err)) {
        termClose();
        fail(err, kBadSettingStatus);
    }
    if (haveTerm) pc::setIdleHook(onIdle);
    on_exit(onExit, nullptr);
    routeStdout();
    draw();
}

int hostFinish(int status) {
    if (gFinished) return status;
    gFinished = true;
    if (gConsoleStdout) std::fflush(stdout);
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
    gLastDrawNs = 0;
}

}  // namespace host
