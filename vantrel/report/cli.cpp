// The launcher's report options and the keys and shot commands.
#include "vantrel/report/cli.h"

#include "pc/pc.h"
#include "vantrel/report/keys.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vantrel {

namespace {

bool number(const std::string& s, long lo, long hi, long* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long x = std::strtol(s.c_str(), &end, 10);
    if (errno || !end || *end || x < lo || x > hi) return false;
    *v = x;
    return true;
}

std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A program's words as the user's terminal may show them: control bytes
// (escape sequences) as \xHH, lines kept.
std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if ((c < 0x20 && c != '\n') || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    std::string l;
    while (std::getline(in, l)) v.push_back(l);
    return v;
}

std::string tempPath(const std::string& what) {
    const char* dir = std::getenv("TMPDIR");
    // TMPDIR first, then /tmp (a TMPDIR that is gone is no reason to fail),
    // as the suite makes its folder.
    for (const std::string& in : {std::string(dir && *dir ? dir : "/tmp"), std::string("/tmp")}) {
        std::string templ = in + "/vantrel-" + what + "-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back(0);
        int fd = mkstemp(buf.data());
        if (fd < 0) continue;
        close(fd);
        return buf.data();
    }
    return "";
}

}  // namespace

bool parseReportOption(const std::vector<std::string>& a, size_t* i, ReportOptions* o, std::string* err) {
    const std::string& w = a[*i];
    auto value = [&](const char* what) -> const std::string* {
        if (*i + 1 >= a.size()) {
            *err = w + " takes " + what;
            return nullptr;
        }
        return &a[++*i];
    };
    long v = 0;
    if (w == "--html" || w == "--junit") {
        const std::string* f = value("a file name");
        if (f) (w == "--html" ? o->html : o->junit) = *f;
        return true;
    }
    if (w == "-j" || w == "--jobs" ||
        (w.size() > 2 && w.compare(0, 2, "-j") == 0 && std::isdigit((unsigned char)w[2]))) {
        std::string n = w.size() > 2 && w[1] == 'j' ? w.substr(2) : std::string();
        if (n.empty()) {
            const std::string* f = value("the number of scripts to play at once (1..1024)");
            if (!f) return true;
            n = *f;
        }
        if (!number(n, 1, 1024, &v)) *err = "-j takes the number of scripts to play at once (1..1024)";
        o->jobs = int(v);
        return true;
    }
    if (w == "--max-diffs") {
        const std::string* f = value("the number of differences to show (1..100000)");
        if (f && !number(*f, 1, 100000, &v))
            *err = "--max-diffs takes the number of differences to show (1..100000)";
        o->text.maxDiffs = int(v);
        return true;
    }
    if (w == "--first-failure") {
        o->text.firstFailure = true;
        return true;
    }
    return false;
}

void detectTerminal(TextReportOptions* o) {
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    bool tty = isatty(1);
    o->colour = tty && !(noColour && *noColour) && !(term && std::strcmp(term, "dumb") == 0);
    o->width = 0;
    if (tty) {
        winsize ws{};
        if (ioctl(1, TIOCGWINSZ, &ws) == 0) o->width = ws.ws_col;
    }
    // Otherwise the width the user states (80 when none: textReport's default).
    long columns = 0;
    const char* env = std::getenv("COLUMNS");
    if (o->width <= 0 && env && number(env, 20, 10000, &columns)) o->width = int(columns);
}

std::vector<std::string> failuresOfReport(const std::string& text) {
    std::vector<std::string> out;
    auto ls = lines(text);
    for (size_t k = 1; k < ls.size(); ++k) {
        const std::string& l = ls[k];
        if (l.empty() || l.rfind("note: ", 0) == 0 || l[0] == ' ') continue;
        out.push_back(l);
    }
    if (out.empty() && !ls.empty() && ls[0].rfind("FAIL", 0) == 0) out.push_back(ls[0]);
    return out;
}

bool writeSuiteReports(const std::vector<SuiteResult>& results, const ReportOptions& o, std::string* err) {
    bool ok = true;
    if (!o.junit.empty()) {
        std::vector<JUnitCase> cases;
        for (const auto& r : results) {
            JUnitCase c;
            c.file = r.file;
            c.passed = r.status == 0;
            c.error = r.status == 2;
            c.seconds = r.seconds;
            c.failures = r.account.failures;
            if (!c.passed && c.failures.empty()) c.failures.push_back(firstLine(r.output));
            c.output = r.output;
            cases.push_back(c);
        }
        std::string e;
        if (!writeWhole(o.junit, junitReport(cases), &e)) {
            *err += "vantrel: --junit: " + e + "\n";
            ok = false;
        }
    }
    if (!o.html.empty()) {
        // Each case's scripts live here while the page is made.
        std::vector<Script> expected(results.size()), actual(results.size());
        std::vector<HtmlCase> cases;
        for (size_t i = 0; i < results.size(); ++i) {
            const SuiteResult& r = results[i];
            HtmlCase c;
            c.file = r.file;
            c.summary = r.account.summary.empty() ? firstLine(r.output) : r.account.summary;
            c.passed = r.status == 0;
            std::string e;
            if (r.status != 2 && loadScript(r.file, &expected[i], &e)) {
                c.expected = &expected[i];
                c.mono = monoProfile(expected[i].profile);
                if (!r.account.actual.empty() && parseScript(r.account.actual, &actual[i], &e)) {
                    c.actual = &actual[i];
                    c.diffs = compareRun(expected[i], actual[i], o.rules);
                }
            }
            if (c.diffs.empty() && !c.passed)
                for (const auto& f : r.account.failures) {
                    Difference d;
                    d.message = f;
                    c.diffs.push_back(d);
                }
            cases.push_back(std::move(c));
        }
        std::string e;
        if (!writeWhole(o.html, htmlReport(cases, o.rules.compare.ignoreAttributes), &e)) {
            *err += "vantrel: --html: " + e + "\n";
            ok = false;
        }
    }
    return ok;
}

int keysCommand(const std::vector<std::string>& args) {
    if (args.size() > 1) {
        std::fprintf(stderr, "vantrel: keys takes nothing\nusage: vantrel keys\n");
        return 2;
    }
    std::string ref = keyReference();
    if (std::fwrite(ref.data(), 1, ref.size(), stdout) != ref.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "vantrel: cannot write the key names: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

namespace {

int shotUsage(const std::string& msg) {
    std::fprintf(stderr,
                 "vantrel: %s\nusage: vantrel shot FILE.png [--keys SCRIPT] [--timeout SECONDS] -- PROGRAM "
                 "[ARGS...]\n",
                 msg.c_str());
    return 2;
}

// Runs the program with these settings added, ends it after `timeoutSec`.
// Its standard output is a terminal of its own (a pseudo-terminal nobody
// reads but this), so the program's output shows on its screen as when it
// runs in a terminal. Its standard error goes to `errFile`: the program ends
// at the key wait it has no key for, and says so, which is no news for a
// shot.
bool runFor(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
            const std::string& errFile, int timeoutSec, int* wstatus, bool* timedOut, bool* cannotRun,
            std::string* err) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::string slave;
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 && ptsname(master))
        slave = ptsname(master);
    if (master >= 0) fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // The child says on this pipe why it could not run the program; a
    // successful exec closes it unwritten.
    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0) {
        *err = std::string("cannot start the program: ") + std::strerror(errno);
        if (master >= 0) close(master);
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        *err = std::string("cannot start the program: ") + std::strerror(errno);
        if (master >= 0) close(master);
        close(execPipe[0]);
        close(execPipe[1]);
        return false;
    }
    if (pid == 0) {
        setsid();
        signal(SIGPIPE, SIG_DFL);  // the command ignores it; the program gets the default
        unsetenv("PC_TOOL");
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        int null = open("/dev/null", O_RDWR);
        int out = slave.empty() ? -1 : open(slave.c_str(), O_RDWR | O_NOCTTY);
        if (null >= 0) dup2(null, 0);
        if (out >= 0 || null >= 0) dup2(out >= 0 ? out : null, 1);
        int errFd = open(errFile.c_str(), O_WRONLY | O_TRUNC);
        if (errFd >= 0) dup2(errFd, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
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
        while (waitpid(pid, wstatus, 0) < 0 && errno == EINTR) {
        }
        if (master >= 0) close(master);
        *err = "cannot run " + printable(argv[0]) + ": " + std::strerror(execErr);
        *cannotRun = true;
        return false;
    }
    auto drain = [master] {
        char buf[4096];
        while (master >= 0 && read(master, buf, sizeof buf) > 0) {
        }
    };
    *timedOut = false;
    bool ok = true;
    for (int waited = 0;; ++waited) {
        drain();
        pid_t r = waitpid(pid, wstatus, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) {
            *err = std::string("lost the program: ") + std::strerror(errno);
            ok = false;
            break;
        }
        if (waited >= timeoutSec * 100) {
            *timedOut = true;
            kill(pid, SIGKILL);
            while (waitpid(pid, wstatus, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        timespec ts{0, 10'000'000};
        nanosleep(&ts, nullptr);
    }
    if (master >= 0) close(master);
    return ok;
}

// How the machine of `profile` draws the screen: the font of its cells (a
// ROM font of its BIOS, or the one the program loaded) into *fontOut, the cell
// size, the display's kind and the cursor's lines.
PngOptions machineLook(pc::Profile profile, const Screen& s, const Font& loaded,
                       std::vector<uint8_t>* fontOut) {
    pc::boot(profile);
    pc::Regs r;
    r.ax = 0x1130;
    pc::softInt(0x10, r);
    int height = r.cx ? r.cx : 8;
    int bootRows = r.cx ? pc::lo(r.dx) + 1 : 25;
    if (s.rows != bootRows && s.rows > 0) {
        // Another font is loaded: the one whose rows fill the scan lines.
        int lines = height * bootRows, best = 8;
        for (int h : {8, 14, 16})
            if (lines / h == s.rows) best = h;
        height = best;
    }
    std::vector<uint8_t> font;
    if (loaded.height > 0) {
        height = loaded.height;
        font = loaded.glyphs;
    } else {
        font = romFont(height);
    }
    PngOptions o;
    o.cellHeight = height;
    o.mono = profile == pc::Profile::MdaOnly || profile == pc::Profile::EgaMono;
    // The cursor as the machine's BIOS programs its CRT controller for the
    // screen's cursor type (an EGA or VGA rescales the type to its cell).
    o.crtc = crtcCursor(s);
    o.cellWidth = profile == pc::Profile::Vga || o.mono ? 9 : 8;
    *fontOut = std::move(font);
    return o;
}

}  // namespace

int shotCommand(const std::vector<std::string>& a) {
    std::string png, keys;
    int timeoutSec = 10;
    std::vector<std::string> program;
    for (size_t i = 1; i < a.size(); ++i) {
        if (a[i] == "--") {
            program.assign(a.begin() + long(i) + 1, a.end());
            break;
        }
        long v;
        if (a[i] == "--keys") {
            if (i + 1 >= a.size()) return shotUsage("--keys takes a script");
            keys = a[++i];
        } else if (a[i] == "--timeout") {
            if (i + 1 >= a.size() || !number(a[i + 1], 1, 86400, &v))
                return shotUsage("--timeout takes 1..86400 seconds");
            timeoutSec = int(v);
            ++i;
        } else if (a[i].rfind("--", 0) == 0) {
            return shotUsage("unknown option \"" + a[i] + "\"");
        } else if (png.empty()) {
            png = a[i];
        } else {
            return shotUsage("unknown option \"" + a[i] + "\"");
        }
    }
    if (png.empty()) return shotUsage("no image file");
    if (program.empty()) return shotUsage("no program to run (put it after --)");

    if (!keys.empty()) {
        // Read here, so a script that cannot be used is said as the
        // command's argument (a plain list of keys will do, as PC_KEYS takes).
        Script ks;
        std::string e;
        if (!loadScript(keys, &ks, &e, true)) {
            std::fprintf(stderr, "vantrel: --keys: %s\n", e.c_str());
            return 2;
        }
    }
    // The keys: the script's, or none, so the shot is of the first key wait.
    std::string keyFile = keys, emptyKeys;
    if (keyFile.empty()) {
        emptyKeys = tempPath("keys");
        std::string e;
        if (emptyKeys.empty() || !writeWhole(emptyKeys, "vantrel script 1\nsteps 0\n", &e)) {
            std::fprintf(stderr, "vantrel: cannot make a temporary file: %s\n", std::strerror(errno));
            return 1;
        }
        keyFile = emptyKeys;
    }
    std::string dump = tempPath("screen");
    if (dump.empty()) {
        std::fprintf(stderr, "vantrel: cannot make a temporary file: %s\n", std::strerror(errno));
        if (!emptyKeys.empty()) unlink(emptyKeys.c_str());
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> env = {
        {"PC_KEYS", keyFile}, {"PC_DUMP", dump}, {"PC_TTY", "none"}, {"PC_PRINTER", "/dev/null"}};
    const char* clk = std::getenv("PC_CLOCK");
    if (!clk || std::strncmp(clk, "virtual", 7) != 0) env.push_back({"PC_CLOCK", "virtual"});
    int ws = 0;
    bool timedOut = false;
    std::string err;
    std::string errFile = tempPath("stderr");
    bool cannotRun = false;
    bool ran = runFor(program, env, errFile, timeoutSec, &ws, &timedOut, &cannotRun, &err);
    std::string text = readText(dump), said = errFile.empty() ? "" : readText(errFile);
    unlink(dump.c_str());
    if (!errFile.empty()) unlink(errFile.c_str());
    // What the program said, shown when there is no shot.
    auto tell = [&said] {
        if (!said.empty()) std::fputs(printable(said).c_str(), stderr);
    };
    if (!emptyKeys.empty()) unlink(emptyKeys.c_str());
    if (!ran) {
        std::fprintf(stderr, "vantrel: %s\n", err.c_str());
        return cannotRun ? 2 : 1;
    }
    if (timedOut) {
        tell();
        std::fprintf(stderr, "vantrel: the program did not wait for a key within %d s; no shot\n",
                     timeoutSec);
        return 1;
    }
    if (WIFEXITED(ws) && WEXITSTATUS(ws) == 2 && text.empty()) {
        tell();  // its host refused a setting and said why
        return 2;
    }
    if (text.empty()) {
        tell();
        std::fprintf(stderr, "vantrel: the program left no screen (is it a program of the PC host?)\n");
        return 1;
    }
    Screen s;
    auto ls = lines(text);
    // The screen, then the glyphs of a font the program loaded itself (an
    // EGA or VGA draws them from its character generator).
    size_t screenEnd = 0;
    while (screenEnd < ls.size() && ls[screenEnd] != "end") ++screenEnd;
    // Then a graphics mode's picture, last.
    std::vector<std::string> fontLines, pictureLines;
    size_t pictureAt = screenEnd + 1;
    while (pictureAt < ls.size() && ls[pictureAt].rfind("picture ", 0) != 0) ++pictureAt;
    if (pictureAt < ls.size()) {
        pictureLines.assign(ls.begin() + long(pictureAt), ls.end());
        ls.resize(pictureAt);
    }
    if (screenEnd + 1 < ls.size()) {
        fontLines.assign(ls.begin() + long(screenEnd) + 1, ls.end());
        ls.resize(screenEnd + 1);
    }
    Font loaded;
    if (!parseScreen(ls, 1, &s, &err) ||
        (!fontLines.empty() && !parseFont(fontLines, int(screenEnd) + 2, &loaded, &err)) ||
        (!pictureLines.empty() && !parsePicture(pictureLines, int(pictureAt) + 1, &s, &err))) {
        std::fprintf(stderr, "vantrel: the program's screen cannot be read: %s\n", err.c_str());
        return 1;
    }

    // The font of the machine the program ran on.
    pc::Profile profile = pc::Profile::Vga;
    // PC_PROFILE is NAME[,OPTION...]: the machine is its first word.
    if (const char* p = std::getenv("PC_PROFILE");
        p && *p && !pc::profileFromName(std::string(p).substr(0, std::string(p).find(',')), &profile)) {
        std::fprintf(stderr, "vantrel: PC_PROFILE: unknown profile \"%s\"\n", p);
        return 2;
    }
    std::vector<uint8_t> font;
    const PngOptions o = machineLook(profile, s, loaded, &font);
    const int height = o.cellHeight;
    if (!writePng(png, s, font, o, &err)) {
        std::fprintf(stderr, "vantrel: %s\n", err.c_str());
        return 1;
    }
    const bool picture = s.pictureWidth > 0 && s.pictureHeight > 0;
    const std::string line = "SHOT " + printable(png) + ": " +
                             (picture ? std::string("graphics, ") + std::to_string(s.pictureWidth) + "x" +
                                            std::to_string(s.pictureHeight) + " pixels\n"
                                      : std::to_string(s.cols) + "x" + std::to_string(s.rows) + " screen, " +
                                            std::to_string(s.cols * o.cellWidth) + "x" +
                                            std::to_string(s.rows * height) + " pixels\n");
    errno = 0;
    bool ok = std::fputs(line.c_str(), stdout) >= 0;
    ok = std::fflush(stdout) == 0 && ok && !std::ferror(stdout);
    if (!ok) {
        std::fprintf(stderr, "vantrel: cannot write the report to standard output: %s\n",
                     std::strerror(errno ? errno : EIO));
        return 1;
    }
    return 0;
}

}  // namespace vantrel
