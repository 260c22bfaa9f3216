// The vantrel command: installs the resident tool for a program and runs it.
//
//   vantrel record FILE [--force] -- PROGRAM [ARGS...]
//   vantrel play FILE|FOLDER... [options] -- PROGRAM [ARGS...]
//   vantrel check FILE
//   vantrel review FILE
//   vantrel shot FILE.png [--keys SCRIPT] -- PROGRAM [ARGS...]
//   vantrel keys
//
// The program gets its own arguments unchanged. The tool itself is installed
// by the program's PC host, which reads its settings from a descriptor this
// command hands down (PC_TOOL=fd:N; a record of NUL-separated names and
// values, so no file name can be taken for a setting). The tool streams the
// run it saw, as a complete script, into another descriptor; this command
// compares it with the script, reports, and writes the files. Exit status: 0
// pass (or recorded, updated), 1 fail, 2 unusable script or command line.
#include "vantrel/report/cli.h"
#include "vantrel/report/keys.h"
#include "vantrel/text.h"
#include "vantrel/vantrel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <strings.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifndef KE_VERSION
#define KE_VERSION "unknown"
#endif

namespace {

constexpr int kPass = 0, kFail = 1, kUsage = 2;

constexpr const char* kUsageText =
    "usage: vantrel record FILE [--force] -- PROGRAM [ARGS...]\n"
    "       vantrel play FILE|FOLDER... [--update] [--show [--step]] [--timeout SECONDS] "
    "[--ignore-attributes]\n"
    "                    [--cross-profile] [--printer FILE] [-j N] [--html FILE] [--junit FILE]\n"
    "                    [--max-diffs N] [--first-failure] [--speaker WHERE] -- PROGRAM [ARGS...]\n"
    "       vantrel check FILE\n"
    "       vantrel review FILE\n"
    "       vantrel shot FILE.png [--keys SCRIPT] [--timeout SECONDS] -- PROGRAM [ARGS...]\n"
    "       vantrel keys\n"
    "       vantrel --help | --version\n";

constexpr const char* kHelpText =
    "Records a program's keyboard session into a script, plays it back and compares the screens.\n"
    "\n"
    "  record FILE       record a session in the terminal; F10 in the sample ends it\n"
    "    --force         replace an existing FILE (its notes and break lines are lost)\n"
    "  play FILE...      play each script (a folder: its *.vt files) headless (virtual clock,\n"
    "                    no terminal) and compare; several run in parallel, then \"N passed, M failed\"\n"
    "    --update        rewrite the script's screens, printer output and exit from this run\n"
    "    --show          play in the terminal at the recorded pace\n"
    "    --step          with --show: each key waits for a key press; Esc or Ctrl+C stops\n"
    "    --timeout S     end a program that takes no key for S seconds (default 10)\n"
    "    --ignore-attributes  compare glyphs and cursor only\n"
    "    --cross-profile play on PC_PROFILE although the script was recorded on another\n"
    "    --printer FILE  also write the printer output to FILE (appended)\n"
    "    --speaker WHERE the speaker: audio, bell, off (default) or FILE.wav\n"
    "    -j N            play N scripts at once (default: the number of cores)\n"
    "    --html FILE     write a self-contained HTML report of every step's screens\n"
    "    --junit FILE    write JUnit XML, one test case per script\n"
    "    --max-diffs N   draw N failures in full, count the rest (default 20)\n"
    "    --first-failure report only the first failure of each script\n"
    "  check FILE        read FILE and say whether it is a usable script\n"
    "  review FILE       walk the steps whose screens differ in FILE.actual.vt, accept or reject each\n"
    "  shot FILE.png     draw the program's screen at its first key wait (--keys SCRIPT: after\n"
    "                    the script's keys) with the machine's ROM font\n"
    "  keys              print the key names a script may use\n"
    "\n"
    "Exit status: 0 pass (recorded, updated), 1 fail, 2 bad script or command line.\n";

// A command line that cannot be used: what is wrong, then the usage; an
// unknown option gets its one-line hint alone.
int usage(const std::string& msg) {
    const bool hint = msg.find("(see vantrel --help)") != std::string::npos;
    std::fprintf(stderr, "vantrel: %s\n%s", msg.c_str(), hint ? "" : kUsageText);
    return kUsage;
}

int64_t monoNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string endText(int wstatus) {
    if (WIFEXITED(wstatus)) return "exit status " + std::to_string(WEXITSTATUS(wstatus));
    if (WIFSIGNALED(wstatus)) return std::string("killed by signal ") + strsignal(WTERMSIG(wstatus));
    return "ended";
}

// ------------------------------------------------------------- signals
// INT, TERM and HUP to the command end the program it started; the command
// then cleans up, says what became of the run, and ends by the same signal.
volatile sig_atomic_t gSignal = 0;

void onSignal(int sig) { gSignal = sig; }

class SignalGuard {
public:
    SignalGuard() {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        for (size_t i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &old_[i]);
    }
    ~SignalGuard() {
        for (size_t i = 0; i < 3; ++i) sigaction(kSignals[i], &old_[i], nullptr);
    }
    // Ends the command by the signal that stopped it, as if it had not been caught.
    [[noreturn]] static void reraise() {
        int sig = gSignal;
        signal(sig, SIG_DFL);
        raise(sig);
        _exit(128 + sig);
    }

private:
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction old_[3];
};

// ------------------------------------------------------------- the child
struct Run {
    bool timedOut = false;
    int stoppedBy = 0;         // a signal to this command ended the run
    bool userStopped = false;  // step by step: the user stopped it
    std::string lastProgress;  // last line the tool wrote ("step N", ...)
    long handed = 0;           // N of the last "step N": the keys handed to the program
    int wstatus = 0;
};

struct Launch {
    std::vector<std::string> program;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset;
    std::vector<int> keep;  // descriptors the program inherits
    int progressRead = -1;
    int* progressWrite = nullptr;  // closed here once the program has it
    int timeoutSec = 0;            // 0: no limit
    bool outputNowhere = false;    // the program's standard output goes to /dev/null
};

void endChild(pid_t pid, Run* run) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &run->wstatus, WNOHANG) == pid) return;
        usleep(20'000);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &run->wstatus, 0) < 0 && errno == EINTR) {
    }
}

// Reads the tool's progress lines until the program ends, a time limit
// passes or a signal arrives. False when the program has to be ended.
bool follow(const Launch& l, Run* run) {
    int64_t limit = int64_t(l.timeoutSec) * 1'000'000'000;
    int64_t deadline = l.timeoutSec > 0 ? monoNs() + limit : 0;
    std::string partial;
    for (;;) {
        if (gSignal) {
            run->stoppedBy = gSignal;
            return false;
        }
        int waitMs = 200;
        bool waitingForUser = run->lastProgress.size() > 8 &&
                              run->lastProgress.compare(run->lastProgress.size() - 8, 8, " waiting") == 0;
        if (deadline && !waitingForUser) {
            int64_t left = deadline - monoNs();
            if (left <= 0) {
                run->timedOut = true;
                return false;
            }
            waitMs = int(std::min<int64_t>(left / 1'000'000 + 1, 200));
        }
        pollfd p{l.progressRead, POLLIN, 0};
        int n = poll(&p, 1, waitMs);
        if (n <= 0) continue;
        char buf[256];
        ssize_t got = read(l.progressRead, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;  // the program has ended (or closed its side)
        partial.append(buf, size_t(got));
        size_t nl;
        while ((nl = partial.find('\n')) != std::string::npos) {
            run->lastProgress = partial.substr(0, nl);
            partial.erase(0, nl + 1);
            if (run->lastProgress.rfind("step ", 0) == 0)
                run->handed = std::max(run->handed, std::strtol(run->lastProgress.c_str() + 5, nullptr, 10));
            if (run->lastProgress == "stopped") run->userStopped = true;
            if (l.timeoutSec > 0) deadline = monoNs() + limit;
        }
    }
}

// The terminal's modes as the program found them. A program of the PC host
// puts them back on every way out it sees; killed outright (KILL) it cannot,
// and the terminal would stay without echo or line editing: the launcher
// puts them back then.
class TerminalModes {
public:
    TerminalModes() {
        fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ >= 0 && tcgetattr(fd_, &saved_) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~TerminalModes() {
        if (fd_ >= 0) close(fd_);
    }
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;
    // Only in the foreground: a command in the background never touches the
    // terminal (it would be stopped for it).
    void restoreAfter(int wstatus) const {
        if (fd_ >= 0 && WIFSIGNALED(wstatus) && tcgetpgrp(fd_) == getpgrp())
            tcsetattr(fd_, TCSADRAIN, &saved_);
    }

private:
    int fd_ = -1;
    termios saved_{};
};

// Starts the program with the tool's settings and waits for it.
bool runProgram(const Launch& l, Run* run, std::string* err) {
    const pid_t launcher = getpid();
    const TerminalModes modes;
    // The child says on this pipe why it could not run the program; a
    // successful exec closes it unwritten.
    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0) {
        *err = std::string("cannot start the program: ") + std::strerror(errno);
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        *err = std::string("cannot start the program: ") + std::strerror(errno);
        close(execPipe[0]);
        close(execPipe[1]);
        return false;
    }
    if (pid == 0) {
        // Should the command itself be killed (SIGKILL leaves it no say),
        // the program is told to end as by a TERM, and its host restores the
        // terminal.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != launcher) _exit(128 + SIGTERM);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
        for (int fd : l.keep) fcntl(fd, F_SETFD, 0);
        if (l.outputNowhere) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0 && null != 1) {
                dup2(null, 1);
                close(null);
            }
        }
        for (const auto& n : l.unset) unsetenv(n.c_str());
        for (const auto& [k, v] : l.env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : l.program) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        const int e = errno;
        ssize_t w = write(execPipe[1], &e, sizeof e);
        (void)w;
        _exit(127);
    }
    close(execPipe[1]);
    int execErr = 0;
    ssize_t got;
    while ((got = read(execPipe[0], &execErr, sizeof execErr)) < 0 && errno == EINTR) {
    }
    close(execPipe[0]);
    if (got == ssize_t(sizeof execErr)) {
        while (waitpid(pid, &run->wstatus, 0) < 0 && errno == EINTR) {
        }
        if (l.progressWrite && *l.progressWrite >= 0) {
            close(*l.progressWrite);
            *l.progressWrite = -1;
        }
        *err = "cannot run " + vantrel::shown(l.program[0]) + ": " + std::strerror(execErr);
        return false;
    }
    if (l.progressWrite && *l.progressWrite >= 0) {
        close(*l.progressWrite);
        *l.progressWrite = -1;
    }
    if (!follow(l, run)) {
        endChild(pid, run);
        modes.restoreAfter(run->wstatus);
        return true;
    }
    while (waitpid(pid, &run->wstatus, 0) < 0) {
        if (errno != EINTR) break;
        if (gSignal && !run->stoppedBy) {
            run->stoppedBy = gSignal;
            endChild(pid, run);
            break;
        }
    }
    modes.restoreAfter(run->wstatus);
    return true;
}

// An anonymous file for the program to read or write (no name on any disk,
// gone with the last descriptor).
int anonymousFile(const char* name, std::string* err) {
    int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) *err = std::string("cannot make a file for the run: ") + std::strerror(errno);
    return fd;
}

bool writeFd(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

std::string readFd(int fd) {
    std::string text;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(size_t(st.st_size));
    char buf[1 << 16];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, size_t(n));
        at += n;
    }
    return text;
}

// The run's record as the program left it. A run that was cut short ends
// within a step: it is read up to its last whole step.
bool readActual(const std::string& text, vantrel::Script* out) {
    std::string err;
    if (text.empty()) return false;
    if (vantrel::parseScript(text, out, &err)) return true;
    for (size_t cut = text.rfind("\nstep "); cut != std::string::npos && cut > 0;
         cut = text.rfind("\nstep ", cut - 1))
        if (vantrel::parseScript(text.substr(0, cut + 1), out, &err)) return true;
    return false;
}

// ------------------------------------------------------------- command line
struct Command {
    std::string mode, file;
    std::vector<std::string> files;  // play: every script and folder named
    vantrel::ReportOptions report;
    bool update = false, show = false, stepByStep = false, force = false;
    bool ignoreAttributes = false, crossProfile = false;
    std::string printerFile;
    std::string speaker = "off";  // a play is silent unless told: tests must not beep
    int timeoutSec = 10;
    std::vector<std::string> program;
};

// False with the message for usage(). Options are only words that start
// with "--"; the script file and the program's words are data.
bool parseOptions(const std::vector<std::string>& a, Command* c, std::string* msg) {
    const bool play = c->mode == "play";
    // With "--" every other word before it is a script; without it the
    // program follows the one script.
    bool dashes = false;
    for (const auto& w : a) dashes = dashes || w == "--";
    for (size_t i = 1; i < a.size(); ++i) {
        const std::string& w = a[i];
        std::string bad;
        if (w == "--") {
            c->program.assign(a.begin() + long(i) + 1, a.end());
            break;
        }
        if (play && w == "--update") {
            c->update = true;
        } else if (play && w == "--show") {
            c->show = true;
        } else if (play && w == "--step") {
            c->stepByStep = true;
        } else if (play && w == "--ignore-attributes") {
            c->ignoreAttributes = true;
        } else if (play && w == "--cross-profile") {
            c->crossProfile = true;
        } else if (play && w == "--printer") {
            if (i + 1 >= a.size() || a[i + 1].empty()) return *msg = "--printer takes a file", false;
            c->printerFile = a[++i];
        } else if (play && w == "--speaker") {
            if (i + 1 >= a.size() || a[i + 1].empty())
                return *msg = "--speaker takes audio, bell, off or a file name ending in .wav", false;
            c->speaker = a[++i];
        } else if (play && w == "--timeout") {
            long v = 0;
            if (i + 1 >= a.size() || !vantrel::detail::parseInt(a[i + 1], 1, 86400, &v))
                return *msg = "--timeout takes 1..86400 seconds", false;
            c->timeoutSec = int(v);
            ++i;
        } else if (c->mode == "record" && w == "--force") {
            c->force = true;
        } else if (play && vantrel::parseReportOption(a, &i, &c->report, &bad)) {
            if (!bad.empty()) return *msg = bad, false;
        } else if (w.rfind("--", 0) == 0) {
            return *msg = "unknown option \"" + vantrel::shown(w) + "\" for " + c->mode +
                          " (see vantrel --help)",
                   false;
        } else if (c->file.empty() || (play && dashes)) {
            if (c->file.empty()) c->file = w;
            c->files.push_back(w);
        } else {
            c->program.assign(a.begin() + long(i), a.end());
            break;
        }
    }
    if (c->file.empty()) return *msg = "no script file", false;
    if (c->program.empty()) return *msg = "no program to run (put it after --)", false;
    if (c->stepByStep && !c->show) return *msg = "--step goes with --show", false;
    if (c->update && (c->show || c->ignoreAttributes))
        return *msg =
                   "--update takes the whole screens of a headless run (no --show, no --ignore-attributes)",
               false;
    return true;
}

// Standard output that cannot take the report ends the command with a
// message and a failure status.
int printed(const std::string& text, int status) {
    bool ok = std::fputs(text.c_str(), stdout) >= 0;
    ok = std::fflush(stdout) == 0 && ok && !std::ferror(stdout);
    if (!ok) {
        std::fprintf(stderr, "vantrel: cannot write the report to standard output: %s\n",
                     std::strerror(errno));
        return status == kPass ? kFail : status;
    }
    return status;
}

int badScript(const std::string& err) {
    std::fprintf(stderr, "vantrel: %s\n", err.c_str());
    return kUsage;
}

// ------------------------------------------------------------- check
int check(const std::string& file) {
    vantrel::Script s;
    std::string err;
    if (!vantrel::loadScript(file, &s, &err)) return badScript(err);
    int screens = s.hasFinal ? 1 : 0;
    for (const auto& st : s.steps) screens += st.hasScreen() ? 1 : 0;
    char line[64];
    std::snprintf(line, sizeof line, ": %zu step%s, %d screen%s\n", s.steps.size(),
                  s.steps.size() == 1 ? "" : "s", screens, screens == 1 ? "" : "s");
    return printed(vantrel::shown(file) + line, kPass);
}

// ------------------------------------------------------------- record / play
// The settings and descriptors of one run of the program.
struct Session {
    Command cmd;
    vantrel::Script expected;  // play
    std::string profile;       // the profile the program boots
    int settingsFd = -1, actualFd = -1, progress[2] = {-1, -1};
    Run run;
    std::string actualText;

    ~Session() {
        for (int fd : {settingsFd, actualFd, progress[0], progress[1]})
            if (fd >= 0) close(fd);
    }
};

bool prepare(Session* s, std::string* err) {
    const Command& c = s->cmd;
    vantrel::ToolOptions o;
    o.mode = c.mode == "play" ? vantrel::ToolOptions::Play : vantrel::ToolOptions::Record;
    o.script = c.file;
    o.show = c.show;
    o.stepByStep = c.stepByStep;
    o.ignoreAttributes = c.ignoreAttributes;
    o.quiet = true;
    o.captureAll = c.update;
    o.capturePrinter = c.printerFile.empty();
    if ((s->settingsFd = anonymousFile("vantrel-settings", err)) < 0) return false;
    if ((s->actualFd = anonymousFile("vantrel-run", err)) < 0) return false;
    if (pipe2(s->progress, O_CLOEXEC) != 0) {
        *err = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    o.actualFd = s->actualFd;
    o.progressFd = s->progress[1];
    if (!writeFd(s->settingsFd, vantrel::settingsRecord(o))) {
        *err = std::string("cannot hand the settings down: ") + std::strerror(errno);
        return false;
    }
    return true;
}

Launch launchOf(Session* s) {
    const Command& c = s->cmd;
    Launch l;
    l.program = c.program;
    l.unset = {"PC_KEYS"};
    l.keep = {s->settingsFd, s->actualFd, s->progress[1]};
    l.progressRead = s->progress[0];
    l.progressWrite = &s->progress[1];
    l.env = {{"PC_TOOL", "fd:" + std::to_string(s->settingsFd)}};
    if (!s->profile.empty()) l.env.push_back({"PC_PROFILE", s->profile});
    if (!c.printerFile.empty()) l.env.push_back({"PC_PRINTER", c.printerFile});
    if (c.mode == "play") {
        l.env.push_back({"PC_SPEAKER", c.speaker});
        l.timeoutSec = c.timeoutSec;
        // Recorded with its standard output redirected: what it writes there
        // is not compared, and it would run into the report (or, shown, over
        // the screen on the terminal).
        l.outputNowhere = !s->expected.consoleOutput;
        if (c.show) {
            l.env.push_back({"PC_CLOCK", "real"});
        } else {
            // Headless: no terminal, and a clock that runs as fast as the program reads it.
            const char* clk = std::getenv("PC_CLOCK");
            if (!clk || std::strncmp(clk, "virtual", 7) != 0) l.env.push_back({"PC_CLOCK", "virtual"});
            l.env.push_back({"PC_TTY", "none"});
        }
    }
    return l;
}

// Runs the program once; the run's record is in s->actualText after.
bool runSession(Session* s, std::string* err) {
    Launch l = launchOf(s);
    bool ok = runProgram(l, &s->run, err);
    if (ok) s->actualText = readFd(s->actualFd);
    return ok;
}

std::string stopText(const Session& s) {
    return std::string("vantrel was ended by signal ") + strsignal(s.run.stoppedBy) + "; so was the program";
}

// Where a run that ended early was: the step whose key the program had not
// read (the keys handed on tell, also of a record the program could not
// write out), with its line and key, so the user can find it in the script.
std::string stepReached(const Session& s, size_t keysRead) {
    // Key N is handed on at step N's key wait: the program was there at
    // least, and past it once the record shows the key read.
    const size_t n = s.expected.steps.size();
    const size_t k = std::max(keysRead + 1, size_t(std::max(0L, s.run.handed))) - 1;
    if (k >= n && n > 0) return "after the script's last key (step " + std::to_string(n) + ")";
    std::string t = "step " + std::to_string(k + 1);
    if (k < n)
        t += " (" + vantrel::shown(s.cmd.file) + ":" + std::to_string(s.expected.steps[k].line) + ", key " +
             vantrel::keyLabel(s.expected.steps[k].key) + ")";
    return t;
}

// A run that could not report: why, as the last line of the failure.
std::string noRecordText(const Session& s) {
    const Run& r = s.run;
    std::string why = "the program ended (" + endText(r.wstatus) + ")" +
                      (s.cmd.mode == "play" ? " at " + stepReached(s, 0) : std::string()) +
                      " before the tool could report";
    // 3: the PC host's own refusal (a terminal it cannot use), said by it;
    // a signal ends any program.
    if (WIFEXITED(r.wstatus) && WEXITSTATUS(r.wstatus) != 127 && WEXITSTATUS(r.wstatus) != 3)
        why += "; is it a program of the PC host (reads PC_TOOL)?";
    return why;
}

bool hostRefused(const Session& s) {
    return WIFEXITED(s.run.wstatus) && WEXITSTATUS(s.run.wstatus) == vantrel::kBadScriptStatus &&
           s.actualText.empty();
}

// The folder a file name lies in.
std::string folderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

int record(Session& s) {
    const std::string name = vantrel::shown(s.cmd.file);
    struct stat st {};
    if (lstat(s.cmd.file.c_str(), &st) == 0 && !s.cmd.force)
        return badScript(name + " exists: record --force replaces it (its notes and break lines are lost)");
    // Nor can a folder or a device take it (a link counts as what it names).
    if (stat(s.cmd.file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return badScript(name + ": is no regular file; a recording cannot replace it");
    // The recording is written at the end: a folder that cannot take it is
    // said before the session, not after.
    const std::string folder = folderOf(s.cmd.file);
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return badScript("cannot write a recording into " + vantrel::shown(folder) + " (" +
                         std::strerror(errno) + ")");
    // The session is the user's, in a terminal: without one (no controlling
    // terminal, PC_TTY=none) it is said before the program starts.
    const char* tty = std::getenv("PC_TTY");
    const std::string dev = tty && *tty ? tty : "/dev/tty";
    if (strcasecmp(dev.c_str(), "none") == 0)
        return badScript("record needs a terminal (PC_TTY is " + vantrel::shown(dev) + ")");
    const int ttyFd = open(dev.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ttyFd < 0)
        return badScript("record needs a terminal: cannot open " + vantrel::shown(dev) + " (" +
                         std::strerror(errno) + ")");
    close(ttyFd);
    std::string err;
    if (!prepare(&s, &err)) return badScript(err);
    const char* prof = std::getenv("PC_PROFILE");
    s.profile = prof && *prof ? prof : "";
    pc::Profile p;
    const size_t comma = s.profile.find(',');
    if (pc::profileFromName(s.profile.substr(0, comma), &p))  // VGA is recorded as vga; options kept
        s.profile =
            pc::profileName(p) + (comma == std::string::npos ? std::string() : s.profile.substr(comma));
    SignalGuard guard;
    if (!runSession(&s, &err)) return badScript(err);
    if (hostRefused(s)) return kUsage;  // the program's host refused the settings and said why
    vantrel::Script rec;
    bool whole = readActual(s.actualText, &rec) && rec.hasExit;
    if (s.run.stoppedBy || !whole) {
        std::string why = s.run.stoppedBy        ? stopText(s)
                          : s.actualText.empty() ? noRecordText(s)
                                                 : "the program was ended (" + endText(s.run.wstatus) + ")";
        struct stat was {};
        if (lstat(s.cmd.file.c_str(), &was) == 0)
            std::fprintf(stderr, "vantrel: %s; the recording was not written, %s is as it was\n", why.c_str(),
                         name.c_str());
        else
            std::fprintf(stderr, "vantrel: %s; the recording was not written\n", why.c_str());
        if (s.run.stoppedBy) SignalGuard::reraise();
        return kFail;
    }
    if (!vantrel::writeFileWhole(s.cmd.file, vantrel::formatScript(rec), &err)) {
        std::fprintf(stderr, "vantrel: the recording could not be written: %s\n", err.c_str());
        return kFail;
    }
    std::string msg = "RECORDED " + name + ": " + std::to_string(rec.steps.size()) +
                      (rec.steps.size() == 1 ? " step" : " steps");
    if (!rec.hooks) msg += "; the program raised no pre-key hooks, so only the final screen was kept";
    if (rec.exitStopped)
        msg +=
            "; ended by the host key while the program was busy (\"exit stopped\"): a play ends it as long "
            "after its last key, and compares no final screen";
    return printed(msg + "\n", kPass);
}

// The profile a play boots: the script's, unless asked otherwise.
bool playProfile(Session* s, std::string* err) {
    const std::string want = s->expected.profile.empty() ? "vga" : s->expected.profile;
    const char* env = std::getenv("PC_PROFILE");
    std::string have = env ? env : "";
    // PC_PROFILE is NAME[,OPTION...]: the machine is its first word, in any
    // case; the options of its BIOS go to the program as given.
    // A name that is no machine is the program's host's to refuse, with the
    // names it knows.
    pc::Profile a, b;
    bool differs = !have.empty() && pc::profileFromName(have.substr(0, have.find(',')), &a) &&
                   !(pc::profileFromName(want, &b) && a == b);
    if (differs && !s->cmd.crossProfile) {
        *err = vantrel::shown(s->cmd.file) + " was recorded on the " + want + " profile but PC_PROFILE is " +
               vantrel::shown(have) + " (unset it, or play --cross-profile on purpose)";
        return false;
    }
    s->profile = have.empty() ? want : have;
    return true;
}

// The failure the launcher saw itself: a time limit, a signal, a stop.
void launcherFindings(const Session& s, vantrel::PlayResult* r) {
    const Run& run = s.run;
    std::string msg;
    if (run.timedOut) {
        std::string step = run.lastProgress.rfind("step ", 0) == 0 ? run.lastProgress : "step 0";
        long n = std::strtol(step.c_str() + 5, nullptr, 10);
        if (n > 0 && size_t(n) >= s.expected.steps.size())
            msg = "step " + std::to_string(n) +
                  " was the script's last key; the program neither ended nor waited "
                  "for another key within " +
                  std::to_string(s.cmd.timeoutSec) + " s; it was ended (" + endText(run.wstatus) + ")\n";
        else
            msg = "step " + std::to_string(n + 1) + ": the program read no key within " +
                  std::to_string(s.cmd.timeoutSec) + " s; it was ended (" + endText(run.wstatus) + ")\n";
    } else if (run.stoppedBy) {
        msg = stopText(s) + "\n";
    } else if (run.userStopped) {
        msg = "stopped at step " + std::to_string(r->keysRead + 1) + " by the user\n";
        // The steps after the stop and the final part were never reached:
        // their compares say nothing of the program.
        const int reached = int(r->keysRead);
        std::erase_if(r->findings, [&](const vantrel::Finding& f) {
            const bool afterTheStop =
                f.step == -1 ? f.kind != vantrel::Finding::Profile && f.kind != vantrel::Finding::Hooks
                             : f.step > reached && f.kind == vantrel::Finding::Ending;
            return afterTheStop;
        });
        r->finalFailed = false;
    } else if (r->actual && !r->actual->hasExit) {
        // The program went before the tool could end the run's record (a
        // crash, a kill from outside).
        msg = stepReached(s, r->keysRead) + ": the program ended (" + endText(run.wstatus) +
              ") before its run was complete\n";
    } else {
        return;
    }
    // The launcher's account replaces the record's "no end".
    for (auto it = r->findings.begin(); it != r->findings.end(); ++it)
        if (it->kind == vantrel::Finding::Ending && it->step == -1 && !r->actual->hasExit) {
            r->findings.erase(it);
            break;
        }
    r->findings.push_back({vantrel::Finding::Ending, -1, msg});
}

// A name as one word of a shell command: as it is when the shell takes it
// so, else in single quotes (a quote inside as '\'').
std::string shellWord(const std::string& name) {
    static const char kPlain[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./,:@%+=-";
    if (!name.empty() && name.find_first_not_of(kPlain) == std::string::npos) return name;
    std::string out = "'";
    for (char c : name) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// NAME.actual.vt beside the script while it fails; gone once it passes.
std::string keepActual(const Session& s, const vantrel::Script& actual, bool passed) {
    const std::string path = vantrel::actualPathFor(s.cmd.file);
    if (passed) {
        unlink(path.c_str());
        return "";
    }
    std::string err;
    if (!vantrel::writeFileWhole(path, vantrel::formatScript(actual), &err)) return "note: " + err + "\n";
    return "the run: " + vantrel::shown(path) + " (vantrel review " + shellWord(vantrel::shown(s.cmd.file)) +
           ")\n";
}

int update(Session& s, const vantrel::Script& actual, const vantrel::PlayResult& r) {
    const std::string name = vantrel::shown(s.cmd.file);
    vantrel::Script u;
    std::string why;
    const size_t n = s.expected.steps.size();
    std::string summary = std::to_string(n) + (n == 1 ? " step, " : " steps, ") + std::to_string(r.keysRead) +
                          (r.keysRead == 1 ? " key read" : " keys read");
    if (s.run.timedOut || s.run.stoppedBy || !vantrel::updatedScript(s.expected, actual, &u, &why)) {
        if (why.empty()) why = r.findings.empty() ? "the run did not end" : r.findings.back().message;
        while (!why.empty() && why.back() == '\n') why.pop_back();
        return printed("FAIL " + name + ": " + summary + "; not updated: " + why + "\n", kFail);
    }
    std::string err;
    if (!vantrel::writeFileWhole(s.cmd.file, vantrel::formatScript(u), &err))
        return printed("FAIL " + name + ": " + summary + "; " + err + "\n", kFail);
    unlink(vantrel::actualPathFor(s.cmd.file).c_str());
    return printed("UPDATED " + name + ": " + summary + ", screens rewritten from this run\n", kPass);
}

// The terminal report of a finished play: the result line and notes, then
// each failure drawn for a person.
std::string playText(const Session& s, const vantrel::PlayResult& r) {
    std::string text = vantrel::playReport(r, vantrel::shown(s.cmd.file));
    if (r.passed()) return text;
    // The result line and the notes; the findings are drawn below.
    std::string head;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = text.substr(at, nl - at + 1);
        if (at != 0 && line.rfind("note: ", 0) != 0) break;
        head += line;
    }
    vantrel::TextReportOptions o = s.cmd.report.text;
    o.ignoreAttributes = s.cmd.ignoreAttributes;
    o.mono = vantrel::monoProfile(s.profile);
    return head + vantrel::textReport(vantrel::shown(s.cmd.file), *r.expected, vantrel::differencesOf(r), o);
}

// The failing steps of a play for the reports: the first line of each finding.
void account(const vantrel::PlayResult& r, const std::string& actualText, bool ignoreAttributes,
             vantrel::ScriptAccount* acc) {
    if (!acc) return;
    acc->failures = vantrel::failureLines(r, ignoreAttributes);
    acc->actual = actualText;
}

int play(Session& s, vantrel::ScriptAccount* acc) {
    std::string err;
    auto bad = [&](const std::string& e) {
        if (acc) {
            acc->failures.push_back(e);
            acc->summary = "vantrel: " + e;
        }
        return badScript(e);
    };
    if (!vantrel::loadScript(s.cmd.file, &s.expected, &err)) return bad(err);
    if (!playProfile(&s, &err)) return bad(err);
    if (!prepare(&s, &err)) return bad(err);
    int status;
    {
        SignalGuard guard;
        if (!runSession(&s, &err)) return bad(err);
        if (hostRefused(s)) return kUsage;
        vantrel::Script actual;
        if (!readActual(s.actualText, &actual)) {
            std::string why = s.run.stoppedBy ? stopText(s) : noRecordText(s);
            if (s.run.timedOut) {
                vantrel::PlayResult r;
                r.expected = &s.expected;
                r.actual = &actual;
                launcherFindings(s, &r);
                why = r.findings.back().message;
                why.pop_back();
            }
            if (acc) {
                acc->failures.push_back(why);
                acc->summary = "FAIL " + vantrel::shown(s.cmd.file) + ": " + why;
            }
            status = printed("FAIL " + vantrel::shown(s.cmd.file) + ": " + why + "\n", kFail);
        } else {
            vantrel::PlayRules rules;
            rules.compare.ignoreAttributes = s.cmd.ignoreAttributes;
            rules.crossProfile = s.cmd.crossProfile;
            vantrel::PlayResult r = vantrel::comparePlay(s.expected, actual, rules);
            launcherFindings(s, &r);
            account(r, s.actualText, s.cmd.ignoreAttributes, acc);
            if (s.cmd.update) {
                status = update(s, actual, r);
            } else {
                std::string text = playText(s, r);
                if (acc) {
                    acc->summary = text.substr(0, text.find('\n'));
                    acc->report = text;
                }
                text += keepActual(s, actual, r.passed());
                status = printed(text, r.passed() ? kPass : kFail);
            }
        }
    }
    if (s.run.stoppedBy) SignalGuard::reraise();
    // A suite plays no more scripts after one the user stopped.
    if (s.run.userStopped && status == kFail) status = vantrel::kStoppedRunStatus;
    return status;
}

// ------------------------------------------------------------- review
// One answer of the person reviewing: a, r, A or q, a line on standard
// input; 'e' when the input has ended. The prompt always starts a line of its
// own: an answer that does not come from a terminal is written after it (the
// terminal echoes a typed one), so the transcript reads as typed.
char askReview() {
    const bool typed = isatty(STDIN_FILENO) == 1;
    for (;;) {
        std::fputs("accept this step? [a]ccept, [r]eject, [A]ccept all, [q]uit: ", stdout);
        std::fflush(stdout);
        std::string line;
        int ch;
        // A line of any length is one answer; only its start is kept.
        while ((ch = std::getc(stdin)) != EOF && ch != '\n')
            if (line.size() < 200) line.push_back(char(ch));
        if (ch == EOF && line.empty()) {
            std::fputs("\n", stdout);
            return 'e';
        }
        const size_t b = line.find_first_not_of(" \t\r");
        const size_t e = line.find_last_not_of(" \t\r");
        const std::string answer = b == std::string::npos ? std::string() : line.substr(b, e - b + 1);
        if (!typed || ch == EOF) std::fputs((vantrel::shown(answer) + "\n").c_str(), stdout);
        if (answer == "a" || answer == "r" || answer == "A" || answer == "q") return answer[0];
        std::fputs(("unknown answer \"" + vantrel::shown(answer) + "\": answer a, r, A or q\n").c_str(),
                   stdout);
    }
}

int review(const std::string& file) {
    vantrel::Script e, a;
    std::string err;
    if (!vantrel::loadScript(file, &e, &err)) return badScript(err);
    const std::string actualPath = vantrel::actualPathFor(file);
    if (!vantrel::loadScript(actualPath, &a, &err)) {
        struct stat st {};
        const bool there = lstat(actualPath.c_str(), &st) == 0;
        return badScript(err + (there ? "" : " (play the script first: it is written when a play fails)"));
    }
    // The steps to walk: those whose screens differ; the final screen last.
    std::vector<size_t> differing;
    for (size_t k = 0; k < e.steps.size() && k < a.steps.size(); ++k)
        if (e.steps[k].hasScreen() && a.steps[k].hasScreen() &&
            !vantrel::sameScreen(e.steps[k].screen(), a.steps[k].screen()))
            differing.push_back(k);
    bool finalDiffers = e.hasFinal && a.hasFinal && !vantrel::sameScreen(e.finalScreen, a.finalScreen);
    size_t total = differing.size() + (finalDiffers ? 1 : 0), accepted = 0, seen = 0;
    bool all = false, quit = false;
    std::string stopNote;  // where a quit or the end of the input stopped the walk
    vantrel::Script out = e;
    // Each screen drawn as a failing play draws it: the rows that differ,
    // the changed cells marked, attributes and the cursor in words.
    vantrel::TextReportOptions look;
    vantrel::detectTerminal(&look);
    look.mono = vantrel::monoProfile(e.profile);
    look.maxDiffs = 1;
    auto decide = [&](const std::string& title, const vantrel::Screen& exp, const vantrel::Screen& act,
                      int step) {
        ++seen;
        char c = 'a';
        if (!all) {
            vantrel::Difference d;
            d.kind = vantrel::Difference::ScreenDiffers;
            d.step = step;
            d.final = step == 0;
            d.line = step > 0 ? e.steps[size_t(step) - 1].line : 0;
            d.expected = &exp;
            d.actual = &act;
            std::string text = title + " (" + std::to_string(seen) + " of " + std::to_string(total) + ")\n" +
                               vantrel::textReport(vantrel::shown(file), e, {d}, look);
            std::fputs(text.c_str(), stdout);
            c = askReview();
        }
        if (c == 'A') all = true, c = 'a';
        if (c == 'q' || c == 'e') {
            quit = true;
            stopNote = std::string(c == 'q' ? " (quit" : " (the input ended") + " at screen " +
                       std::to_string(seen) + " of " + std::to_string(total) +
                       (seen < total ? "; it and the rest kept as they were)" : "; it kept as it was)");
        }
        return c == 'a';
    };
    for (size_t k : differing) {
        if (quit) break;
        const auto& st = e.steps[k];
        std::string title = "step " + std::to_string(k + 1) + " (" + vantrel::shown(file) + ":" +
                            std::to_string(st.line) + ")";
        if (decide(title, st.screen(), a.steps[k].screen(), int(k + 1))) {
            out.steps[k].setScreen(vantrel::screenKeepingMasks(st.screen(), a.steps[k].screen()));
            ++accepted;
        }
    }
    if (finalDiffers && !quit &&
        decide("final screen (" + vantrel::shown(file) + ")", e.finalScreen, a.finalScreen, 0)) {
        out.finalScreen = vantrel::screenKeepingMasks(e.finalScreen, a.finalScreen);
        ++accepted;
    }
    std::string msg = "REVIEWED " + vantrel::shown(file) + ": " + std::to_string(accepted) + " of " +
                      std::to_string(total) + (total == 1 ? " differing screen" : " differing screens") +
                      " accepted";
    if (accepted > 0 && !vantrel::writeFileWhole(file, vantrel::formatScript(out), &err))
        return printed("FAIL " + msg + "; " + err + "\n", kFail);
    return printed(msg + (accepted ? ", the script rewritten" : ", the script unchanged") + stopNote + "\n",
                   kPass);
}

// Plays every script named: one here, its report straight on the terminal;
// several (or a folder) in parallel, each in a process of its own, then the
// summary line. The HTML and JUnit files cover them all.
int playAll(Command cmd) {
    vantrel::detectTerminal(&cmd.report.text);
    std::vector<std::string> scripts;
    std::string err;
    if (!vantrel::expandScripts(cmd.files, &scripts, &err))
        return badScript(err);  // the files, not the command line
    auto playFile = [&cmd](const std::string& f, vantrel::ScriptAccount* acc) {
        Session s;
        s.cmd = cmd;
        s.cmd.file = f;
        return play(s, acc);
    };
    std::vector<vantrel::SuiteResult> results;
    bool many = scripts.size() > 1 || scripts[0] != cmd.files[0];
    if (!many) {
        vantrel::SuiteResult r;
        r.file = scripts[0];
        int64_t t0 = monoNs();
        r.status = playFile(scripts[0], &r.account);
        if (r.status == vantrel::kStoppedRunStatus) r.status = kFail;
        r.seconds = double(monoNs() - t0) / 1e9;
        r.output = r.account.report.empty() ? r.account.summary + "\n" : r.account.report;
        results.push_back(r);
    } else {
        int jobs = cmd.report.jobs > 0 ? cmd.report.jobs : int(sysconf(_SC_NPROCESSORS_ONLN));
        // The terminal shows one program at a time.
        if (cmd.show || jobs < 1) jobs = 1;
        bool outOk = true;
        results = vantrel::runSuite(scripts, jobs, playFile, [&outOk](const vantrel::SuiteResult& r) {
            outOk = std::fwrite(r.output.data(), 1, r.output.size(), stdout) == r.output.size() && outOk;
            outOk = std::fflush(stdout) == 0 && outOk;
        });
        int status = printed(vantrel::suiteSummary(results) + "\n", outOk ? kPass : kFail);
        if (status != kPass) return status;
    }
    int status = vantrel::suiteStatus(results);
    vantrel::ReportOptions ro = cmd.report;
    ro.rules.compare.ignoreAttributes = cmd.ignoreAttributes;
    ro.rules.crossProfile = cmd.crossProfile;
    if (!vantrel::writeSuiteReports(results, ro, &err)) {
        std::fputs(err.c_str(), stderr);
        if (status == kPass) status = kFail;
    }
    return status;
}

// --show without a terminal (none to open, PC_TTY=none, no TERM): the
// program's host then plays without one, at the recorded pace, and the run
// is compared and reported as any other; said once, on standard error, so a
// report on standard output stays as it is. A terminal that PC_TTY names is
// the program's host's to refuse.
void sayIfNothingToShowOn(const Command& cmd) {
    const char* tty = std::getenv("PC_TTY");
    std::string why;
    if (tty && *tty) {
        if (strcasecmp(tty, "none") != 0) return;
        why = "PC_TTY is none";
    } else {
        const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        const int e = errno;
        if (fd < 0) {
            why = std::string("cannot open /dev/tty: ") + std::strerror(e);
        } else {
            const bool terminal = isatty(fd) == 1;
            close(fd);
            const char* term = std::getenv("TERM");
            if (!terminal)
                why = "/dev/tty is not a terminal";
            else if (!term || !*term)
                why = "TERM is not set";
            else
                return;
        }
    }
    std::fprintf(stderr,
                 "vantrel: %s: no terminal to show the run on (%s); playing at the recorded pace "
                 "without it%s\n",
                 cmd.stepByStep ? "--show --step" : "--show", why.c_str(),
                 cmd.stepByStep ? ", no key waited for" : "");
    std::fflush(stderr);
}

int command(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) return usage("no command");
    const std::string mode = a[0];
    if (mode == "--help" || mode == "-h" || mode == "help")
        return printed(std::string(kUsageText) + "\n" + kHelpText, kPass);
    if (mode == "--version") return printed(std::string("vantrel ") + KE_VERSION + "\n", kPass);
    if (mode.rfind("-", 0) == 0) {
        std::fprintf(stderr, "vantrel: unknown option \"%s\" (see vantrel --help)\n",
                     vantrel::shown(mode).c_str());
        return kUsage;
    }
    if (mode == "check" || mode == "review") {
        if (a.size() != 2) return usage(mode + " takes only the script file");
        return mode == "check" ? check(a[1]) : review(a[1]);
    }
    if (mode == "keys") return vantrel::keysCommand(a);
    if (mode == "shot") return vantrel::shotCommand(a);
    if (mode != "record" && mode != "play") return usage("unknown command \"" + vantrel::shown(mode) + "\"");
    Command cmd;
    cmd.mode = mode;
    std::string msg;
    if (!parseOptions(a, &cmd, &msg)) return usage(msg);
    if (mode == "record") {
        Session s;
        s.cmd = cmd;
        return record(s);
    }
    // The printer file is opened by the program at its first byte: a folder
    // that cannot take it is said now, not lost silently in the run.
    if (!cmd.printerFile.empty()) {
        const std::string folder = folderOf(cmd.printerFile);
        if (access(folder.c_str(), W_OK | X_OK) != 0)
            return badScript("--printer: cannot write into " + vantrel::shown(folder) + " (" +
                             std::strerror(errno) + ")");
    }
    if (cmd.show) sayIfNothingToShowOn(cmd);
    return playAll(cmd);
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away (a closed pipe) is a failed write, reported
    // with a status; the program started gets the default back.
    signal(SIGPIPE, SIG_IGN);
    // A standard descriptor that is closed stays unusable: /dev/null opened
    // for reading holds its place, so no file the command opens later is
    // taken for it, and a report written there fails as a write to a
    // closed descriptor does.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            int n = open("/dev/null", O_RDONLY);
            if (n >= 0 && n != fd) close(n);
        }
    try {
        return command(argc, argv);
    } catch (const std::bad_alloc&) {
        // Said as such: not the program's failure, nor the script's.
        static const char kMsg[] = "vantrel: out of memory\n";
        ssize_t w = write(2, kMsg, sizeof kMsg - 1);
        (void)w;
        return kFail;
    }
}
