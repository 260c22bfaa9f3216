// keyecho in a real terminal: tmux runs it in an 80x25 pane, the test types
// keys and reads the pane back, text and colours.
#include "tests/support/case_name.h"
#include "tests/support/shell.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using testshell::quote;
using testshell::run;

std::string e2eRead(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

bool haveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// One cell of the pane as tmux reports it: glyph text, ANSI colours (-1 for
// the terminal's default), bold/blink/reverse.
struct Cell {
    std::string text = " ";
    int fg = -1, bg = -1;
    bool bold = false, blink = false, reverse = false;
};

// Parses `capture-pane -p -e` output (SGR sequences and UTF-8 text) into
// rows of cells.
std::vector<std::vector<Cell>> parsePane(const std::string& s, int cols) {
    std::vector<std::vector<Cell>> rows;
    std::vector<Cell> row;
    Cell cur;
    auto endRow = [&]() {
        Cell blank = cur;
        blank.text = " ";
        if (int(row.size()) < cols) row.resize(size_t(cols), blank);
        rows.push_back(row);
        row.clear();
    };
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
            size_t j = i + 2;
            while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
            if (j < s.size() && s[j] == 'm') {
                std::vector<int> ps;
                std::string p = s.substr(i + 2, j - i - 2);
                int v = 0;
                bool any = false;
                for (char ch : p) {
                    if (ch == ';') {
                        ps.push_back(any ? v : 0);
                        v = 0;
                        any = false;
                    } else if (ch >= '0' && ch <= '9') {
                        v = v * 10 + (ch - '0');
                        any = true;
                    }
                }
                ps.push_back(any ? v : 0);
                for (size_t k = 0; k < ps.size(); ++k) {
                    int n = ps[k];
                    if (n == 0)
                        cur = Cell{};
                    else if (n == 1)
                        cur.bold = true;
                    else if (n == 5)
                        cur.blink = true;
                    else if (n == 7)
                        cur.reverse = true;
                    else if (n == 22)
                        cur.bold = false;
                    else if (n == 25)
                        cur.blink = false;
                    else if (n == 27)
                        cur.reverse = false;
                    else if (n >= 30 && n <= 37)
                        cur.fg = n - 30;
                    else if (n >= 90 && n <= 97)
                        cur.fg = n - 90 + 8;
                    else if (n == 39)
                        cur.fg = -1;
                    else if (n >= 40 && n <= 47)
                        cur.bg = n - 40;
                    else if (n >= 100 && n <= 107)
                        cur.bg = n - 100 + 8;
                    else if (n == 49)
                        cur.bg = -1;
                    else if ((n == 38 || n == 48) && k + 2 < ps.size() && ps[k + 1] == 5) {
                        (n == 38 ? cur.fg : cur.bg) = ps[k + 2];
                        k += 2;
                    }
                }
            }
            i = j + 1;
            continue;
        }
        if (c == '\n') {
            endRow();
            ++i;
            continue;
        }
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        Cell cell = cur;
        cell.text = s.substr(i, len);
        row.push_back(cell);
        i += len;
    }
    if (!row.empty()) endRow();
    return rows;
}

// A tmux server of its own, one 80x25 pane running a shell command.
class Tmux {
public:
    explicit Tmux(const std::string& command, int cols = 80, int rows = 25) : cols_(cols) {
        static int n = 0;
        sock_ = "ke-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++n);
        run(tmux() + " -f /dev/null new-session -d -x " + std::to_string(cols) + " -y " +
            std::to_string(rows) + " " + quote(command) +
            " \\; set -g escape-time 0 \\; setw -g remain-on-exit on 2>&1");
    }
    ~Tmux() { run(tmux() + " kill-server 2>/dev/null"); }
    std::string tmux() const { return "tmux -L " + sock_; }
    std::string text() { return run(tmux() + " capture-pane -p 2>/dev/null"); }
    std::vector<std::vector<Cell>> cells() {
        return parsePane(run(tmux() + " capture-pane -p -e 2>/dev/null"), cols_);
    }
    void keys(const std::string& keys) { run(tmux() + " send-keys " + keys); }
    std::string format(const std::string& f) {
        std::string s = run(tmux() + " display -p " + quote(f) + " 2>/dev/null");
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    // Polls the pane until `pred` holds or the time is up: often at first,
    // then less often (each look starts a tmux client), at most 100 ms apart.
    template <typename Pred>
    bool waitFor(Pred pred, double seconds = 10) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int pause = 10;
        while (std::chrono::steady_clock::now() < end) {
            if (pred(text())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            pause = std::min(100, pause * 3 / 2);
        }
        return pred(text());
    }
    bool waitForText(const std::string& s, double seconds = 10) {
        return waitFor([&](const std::string& t) { return t.find(s) != std::string::npos; }, seconds);
    }

    // The pane with the lines scrolled off its top (the scrollback).
    std::string history() { return run(tmux() + " capture-pane -p -S -1000 2>/dev/null"); }

private:
    std::string sock_;
    int cols_;
};

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    size_t a = 0;
    for (size_t b; (b = s.find('\n', a)) != std::string::npos; a = b + 1) out.push_back(s.substr(a, b - a));
    if (a < s.size()) out.push_back(s.substr(a));
    return out;
}

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A shell around keyecho that shows the terminal's modes and the exit status
// afterwards, so the test sees what the program left behind.
std::string wrapped(const std::string& prog, const std::string& dir, const std::string& env = "") {
    return "cd " + quote(dir) + " && export TERM=tmux-256color LANG=C.UTF-8 " + env +
           "; printf 'before\\n'; "
           "a=$(stty -g); " +
           quote(prog) +
           "; s=$?; b=$(stty -g); "
           "[ \"$a\" = \"$b\" ] && echo MODES-RESTORED; echo status=$s; exec sleep 600";
}

class TmuxKeyecho : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
        char tmpl[] = "/tmp/ke-tmux-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        if (!dir_.empty()) run("rm -rf " + quote(dir_));
    }
    std::string dir_;
};

TEST_F(TmuxKeyecho, StartScreenEchoRedrawAndExit) {
    Tmux t(wrapped(KEYECHO_BIN, dir_));
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    auto cells = t.cells();
    ASSERT_GE(cells.size(), 4u);
    // Title in row 1 from column 1, light grey on black.
    std::string row1;
    for (const Cell& c : cells[1]) row1 += c.text;
    EXPECT_EQ(rtrim(row1), "                  SAMPLE FOREGROUND PROGRAM \"keyecho.exe\"");
    EXPECT_EQ(cells[1][18].fg, 7);
    EXPECT_EQ(cells[1][18].bg, 0);
    // Row 3: the bar, black on light grey across all 80 columns.
    for (int c = 0; c < 80; ++c) {
        EXPECT_EQ(cells[3][size_t(c)].bg, 7) << "column " << c;
        EXPECT_EQ(cells[3][size_t(c)].fg, 0) << "column " << c;
    }
    EXPECT_EQ(t.format("#{cursor_y},#{cursor_x},#{cursor_flag}"), "3,0,1");

    // Keys echo into the bar, extended keys as their scan code.
    t.keys("a b Up Space Home");
    ASSERT_TRUE(t.waitFor([](const std::string& s) {
        return lines(s).size() > 3 && lines(s)[3].rfind("abH G", 0) == 0;
    })) << t.text();
    cells = t.cells();
    EXPECT_EQ(cells[3][0].text, "a");
    EXPECT_EQ(cells[3][0].bg, 7);
    EXPECT_EQ(t.format("#{cursor_y},#{cursor_x}"), "3,5");

    // Enter draws the start screen again.
    t.keys("Enter");
    ASSERT_TRUE(t.waitFor([](const std::string& s) {
        return lines(s).size() > 3 && rtrim(lines(s)[3]).empty();
    })) << t.text();
    EXPECT_EQ(t.format("#{cursor_y},#{cursor_x}"), "3,0");

    // F10 ends with status 0 and the terminal as it was.
    t.keys("F10");
    ASSERT_TRUE(t.waitForText("status=0")) << t.text();
    std::string after = t.text();
    EXPECT_NE(after.find("before"), std::string::npos) << after;
    EXPECT_NE(after.find("MODES-RESTORED"), std::string::npos) << after;
    EXPECT_EQ(after.find("SAMPLE FOREGROUND"), std::string::npos) << after;
    EXPECT_EQ(t.format("#{cursor_flag}"), "1");
}

// A message about the way out (here: the screen dump cannot be written)
// comes after the terminal is restored, so it stays to be read.
TEST_F(TmuxKeyecho, MessageAtTheEndStaysOnTheRestoredTerminal) {
    Tmux t(wrapped(KEYECHO_BIN, dir_, "PC_DUMP=" + dir_ + "/no/such/dir/screen.txt"));
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    t.keys("F10");
    ASSERT_TRUE(t.waitForText("status=0")) << t.text();
    std::string after = t.text();
    EXPECT_NE(after.find("cannot write the screen dump"), std::string::npos) << after;
    EXPECT_NE(after.find("MODES-RESTORED"), std::string::npos) << after;
}

// An exhausted heap (the timer of F1's first delay cannot be allocated)
// ends the program through the untrapped-error report: the status is the
// code's low byte, the terminal is as it was, what went to the redirected
// standard output is not flushed, and the report written on the PC's screen
// can still be read afterwards.
TEST_F(TmuxKeyecho, UntrappedErrorLeavesTheTerminalAsItWasAndItsReportReadable) {
#ifndef HEAP_FAIL_LIB
    GTEST_SKIP() << "no allocator to preload in this build";
#else
    const std::string trigger = dir_ + "/fail-now";
    Tmux t(wrapped(KEYECHO_BIN, dir_,
                   "LD_PRELOAD=" + quote(HEAP_FAIL_LIB) + " KE_HEAP_FAIL_FILE=" + quote(trigger) +
                       " PC_PRINTER=" + quote(dir_ + "/lpt1.txt")));
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    std::FILE* f = std::fopen(trigger.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    t.keys("F1");
    ASSERT_TRUE(t.waitForText("status=")) << t.text();
    std::string after = t.text();
    EXPECT_NE(after.find("status=254"), std::string::npos) << after;
    EXPECT_NE(after.find("MODES-RESTORED"), std::string::npos) << after;
    EXPECT_EQ(after.find("SAMPLE FOREGROUND"), std::string::npos) << after;
    EXPECT_NE(after.find("Untrapped error : SyLongJmp (-258)"), std::string::npos) << after;
    EXPECT_EQ(t.format("#{cursor_flag},#{alternate_on}"), "1,0");
#endif
}

TEST_F(TmuxKeyecho, CountProgressShowsWhileItRuns) {
    Tmux t(wrapped(KEYECHO_TESTMODE_BIN, dir_));
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    t.keys("F1");
    // Some lines are on the screen while later ones are still to come.
    bool midway = t.waitFor(
        [](const std::string& s) {
            return s.find("count = 5\n") != std::string::npos && s.find("count = 100") == std::string::npos;
        },
        20);
    EXPECT_TRUE(midway) << t.text();
    ASSERT_TRUE(t.waitForText("count = 100", 30)) << t.text();
    // 100 lines from row 3 scrolled the screen: the last line is in row 23,
    // the cursor below it at the start of row 24.
    std::vector<std::string> l = lines(t.text());
    ASSERT_GE(l.size(), 24u);
    EXPECT_EQ(rtrim(l[23]), "count = 100");
    EXPECT_EQ(rtrim(l[22]), "count = 99");
    EXPECT_EQ(t.format("#{cursor_y},#{cursor_x}"), "24,0");
    t.keys("F10");
    ASSERT_TRUE(t.waitForText("status=0")) << t.text();
}

// The start screen's colours on terminals of each kind: 256 colours, 8
// colours with 64 pairs (xterm, the Linux console), screen.
TEST_F(TmuxKeyecho, StartScreenColoursOnEachKindOfTerminal) {
    for (const char* term : {"xterm", "linux", "screen-256color", "xterm-256color"}) {
        Tmux t(wrapped(KEYECHO_BIN, dir_, std::string("TERM=") + term));
        ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << term << "\n" << t.text();
        // Text in the bar: a terminal with background colour erase clears
        // the rest of the row, which capture-pane reports without colours.
        t.keys("a b");
        ASSERT_TRUE(t.waitFor([](const std::string& s) {
            return lines(s).size() > 3 && lines(s)[3].rfind("ab", 0) == 0;
        })) << term
            << "\n"
            << t.text();
        auto cells = t.cells();
        ASSERT_GE(cells.size(), 4u) << term;
        EXPECT_EQ(cells[1][18].text, "S") << term;
        EXPECT_EQ(cells[1][18].fg, 7) << term;
        EXPECT_EQ(cells[1][18].bg, 0) << term;
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(cells[3][size_t(c)].bg, 7) << term << " column " << c;
            EXPECT_EQ(cells[3][size_t(c)].fg, 0) << term << " column " << c;
            EXPECT_FALSE(cells[3][size_t(c)].reverse) << term << " column " << c;
        }
        t.keys("F10");
        ASSERT_TRUE(t.waitForText("status=0")) << term << "\n" << t.text();
    }
}

TEST_F(TmuxKeyecho, ResizeRedrawsAndASmallTerminalSaysSo) {
    Tmux t(wrapped(KEYECHO_BIN, dir_));
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    t.keys("q");
    run(t.tmux() + " resize-window -x 60 -y 20");
    // The notice fits the 60 columns and names the way out.
    ASSERT_TRUE(t.waitForText(" 60x20 < 80x25: top-left part; Ctrl+] twice quits")) << t.text();
    std::vector<std::string> l = lines(t.text());
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(rtrim(l[3]), "q");
    EXPECT_EQ(l[1].rfind("                  SAMPLE FOREGROUND PROGRAM", 0), 0u) << t.text();
    run(t.tmux() + " resize-window -x 80 -y 25");
    ASSERT_TRUE(t.waitFor([](const std::string& s) { return s.find("80x25:") == std::string::npos; }))
        << t.text();
    l = lines(t.text());
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(rtrim(l[1]), "                  SAMPLE FOREGROUND PROGRAM \"keyecho.exe\"");
    EXPECT_EQ(rtrim(l[3]), "q");
    t.keys("F10");
    ASSERT_TRUE(t.waitForText("status=0")) << t.text();
}

TEST_F(TmuxKeyecho, MonochromeProfileShowsTheBarInReverse) {
    Tmux t(wrapped(KEYECHO_BIN, dir_, "PC_PROFILE=mda"));
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    auto cells = t.cells();
    ASSERT_GE(cells.size(), 4u);
    for (int c = 0; c < 80; ++c) EXPECT_TRUE(cells[3][size_t(c)].reverse) << "column " << c;
    EXPECT_FALSE(cells[1][18].reverse);
    t.keys("F10");
    ASSERT_TRUE(t.waitForText("status=0")) << t.text();
}

TEST_F(TmuxKeyecho, SignalsLeaveTheTerminalAsItWas) {
    const struct {
        int sig;
        const char* status;
    } cases[] = {
        {SIGTERM, "status=143"}, {SIGINT, "status=130"}, {SIGHUP, "status=129"}, {SIGSEGV, "status=139"}};
    for (const auto& c : cases) {
        Tmux t(wrapped(KEYECHO_BIN, dir_));
        ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
        std::string shell = t.format("#{pane_pid}");
        std::string pid = run("ps -o pid= --ppid " + shell);
        ASSERT_GT(std::atoi(pid.c_str()), 0) << "no keyecho under " << shell;
        kill(std::atoi(pid.c_str()), c.sig);
        ASSERT_TRUE(t.waitForText("status=")) << t.text();
        std::string after = t.text();
        EXPECT_NE(after.find(c.status), std::string::npos) << c.sig << "\n" << after;
        EXPECT_NE(after.find("MODES-RESTORED"), std::string::npos) << c.sig << "\n" << after;
        EXPECT_NE(after.find("before"), std::string::npos) << c.sig << "\n" << after;
    }
}

// A terminal that goes away (its window closed) while the program waits for
// a key ends the program as the hangup signal does, whoever gets that signal
// first: here the shell that owns the terminal catches it and goes on, so the
// program meets the closed terminal in its key wait.
TEST_F(TmuxKeyecho, ClosedTerminalEndsTheProgramAsAHangup) {
    Tmux t("cd " + quote(dir_) + " && export TERM=tmux-256color; trap : HUP; " + quote(KEYECHO_BIN) +
           " 2>err.txt; echo $? >status.txt; exec sleep 600");
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    t.keys("a b");
    ASSERT_TRUE(t.waitFor([](const std::string& s) {
        return lines(s).size() > 3 && lines(s)[3].rfind("ab", 0) == 0;
    })) << t.text();
    run(t.tmux() + " kill-pane");
    for (int i = 0; i < 100 && e2eRead(dir_ + "/status.txt").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(e2eRead(dir_ + "/status.txt"), "129\n");
    EXPECT_EQ(e2eRead(dir_ + "/err.txt"), "");
}

// A terminal without an alternate screen (the Linux console) keeps the
// program's screen after it ends; the shell then goes on below it, on the
// last line, whether the program ended with F10 or by a signal.
TEST_F(TmuxKeyecho, WithoutAnAlternateScreenTheShellGoesOnBelowTheScreen) {
    const char* ways[] = {"F10", "SIGTERM"};
    for (const char* way : ways) {
        Tmux t(wrapped(KEYECHO_BIN, dir_, "TERM=linux"));
        ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
        t.keys("a b");
        ASSERT_TRUE(t.waitFor([](const std::string& s) {
            return lines(s).size() > 3 && lines(s)[3].rfind("ab", 0) == 0;
        })) << t.text();
        if (std::string(way) == "F10") {
            t.keys("F10");
        } else {
            std::string pid = run("ps -o pid= --ppid " + t.format("#{pane_pid}"));
            ASSERT_GT(std::atoi(pid.c_str()), 0);
            kill(std::atoi(pid.c_str()), SIGTERM);
        }
        ASSERT_TRUE(t.waitForText("status=")) << t.text();
        std::vector<std::string> l = lines(t.text());
        size_t at = 0;
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i].find("status=") != std::string::npos) at = i;
        EXPECT_GE(at, 23u) << way << "\n" << t.text();
        EXPECT_NE(t.text().find("MODES-RESTORED"), std::string::npos) << way << "\n" << t.text();
    }
}

// The pid of the program that the pane's shell started.
int programPid(Tmux& t) {
    for (int i = 0; i < 100; ++i) {
        const int pid = std::atoi(run("ps -o pid= --ppid " + t.format("#{pane_pid}")).c_str());
        if (pid > 0) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// Like wrapped(), with the program's command line given whole (redirections
// allowed), and the terminal's input modes read back with stty -a after it.
std::string wrappedCommand(const std::string& command, const std::string& dir, const std::string& env = "") {
    return "cd " + quote(dir) + " && export TERM=tmux-256color LANG=C.UTF-8 " + env +
           "; printf 'before\\n'; "
           "a=$(stty -g); " +
           command +
           "; s=$?; b=$(stty -g); "
           "[ \"$a\" = \"$b\" ] && echo MODES-RESTORED; "
           "echo modes: $(stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo -e isig -e icrnl); "
           "echo status=$s; exec sleep 600";
}

// Every signal whose default action ends the process leaves the terminal as
// it was (modes read back with stty), and the process ends by that signal.
TEST_F(TmuxKeyecho, EveryEndingSignalRestoresTheTerminalFirst) {
    const int sigs[] = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM, SIGVTALRM, SIGPROF,
                        SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO,   SIGPWR,  SIGRTMIN, SIGSEGV, SIGABRT,   SIGBUS};
    for (int sig : sigs) {
        Tmux t(wrappedCommand(quote(KEYECHO_BIN), dir_));
        ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
        const int pid = programPid(t);
        ASSERT_GT(pid, 0);
        kill(pid, sig);
        ASSERT_TRUE(t.waitForText("status=")) << strsignal(sig) << "\n" << t.text();
        const std::string after = t.text();
        EXPECT_NE(after.find("status=" + std::to_string(128 + sig)), std::string::npos)
            << strsignal(sig) << "\n"
            << after;
        EXPECT_NE(after.find("MODES-RESTORED"), std::string::npos) << strsignal(sig) << "\n" << after;
        EXPECT_NE(after.find("modes: icrnl isig icanon echo"), std::string::npos) << strsignal(sig) << "\n"
                                                                                  << after;
        EXPECT_EQ(after.find("SAMPLE FOREGROUND"), std::string::npos) << strsignal(sig) << "\n" << after;
        EXPECT_EQ(t.format("#{cursor_flag},#{alternate_on}"), "1,0") << strsignal(sig);
    }
}

// An interactive shell with job control in the pane, as a user has it.
std::string interactiveShell(const std::string& dir, const std::string& env = "") {
    return "cd " + quote(dir) +
           " && exec env -i PATH=/usr/bin:/bin TERM=tmux-256color LANG=C.UTF-8 HOME=" + quote(dir) + " " +
           env + " PS1='ke$ ' bash --norc --noprofile -i";
}

std::string processState(int pid) {
    std::string st = run("ps -o stat= -p " + std::to_string(pid));
    return st.empty() ? st : st.substr(0, 1);
}

// A stop from outside (kill -TSTP) leaves the terminal in its normal mode
// while the program is stopped; fg takes the program's screen back.
TEST_F(TmuxKeyecho, StopLeavesTheTerminalNormalAndContinueTakesTheScreenBack) {
    Tmux t(interactiveShell(dir_));
    ASSERT_TRUE(t.waitForText("ke$")) << t.text();
    const std::string tty = t.format("#{pane_tty}");
    const std::string shellModes = run("stty -g -F " + quote(tty));
    t.keys(quote(KEYECHO_BIN) + " Enter");
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    t.keys("a b");
    ASSERT_TRUE(t.waitFor([](const std::string& s) {
        return lines(s).size() > 3 && lines(s)[3].rfind("ab", 0) == 0;
    })) << t.text();
    const int pid = programPid(t);
    ASSERT_GT(pid, 0);
    for (int round = 0; round < 2; ++round) {
        kill(pid, SIGTSTP);
        ASSERT_TRUE(t.waitForText("Stopped")) << t.text();
        EXPECT_EQ(processState(pid), "T");
        EXPECT_EQ(t.format("#{alternate_on},#{cursor_flag}"), "0,1");
        EXPECT_EQ(run("stty -g -F " + quote(tty)), shellModes);
        EXPECT_EQ(t.text().find("SAMPLE FOREGROUND"), std::string::npos) << t.text();
        t.keys("clear Enter fg Enter");
        ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
        ASSERT_TRUE(t.waitFor([](const std::string& s) {
            return lines(s).size() > 3 && lines(s)[3].rfind("ab", 0) == 0;
        })) << t.text();
        EXPECT_EQ(t.format("#{alternate_on}"), "1");
        const std::string modes = run("stty -a -F " + quote(tty));
        EXPECT_NE(modes.find("-icanon"), std::string::npos) << modes;
        EXPECT_NE(modes.find("-echo "), std::string::npos) << modes;
    }
    // The program goes on where it was.
    t.keys("c");
    ASSERT_TRUE(t.waitFor([](const std::string& s) {
        return lines(s).size() > 3 && lines(s)[3].rfind("abc", 0) == 0;
    })) << t.text();
    t.keys("F10");
    ASSERT_TRUE(t.waitFor([](const std::string& s) { return s.find("SAMPLE") == std::string::npos; }))
        << t.text();
    t.keys(quote("echo status=$?") + " Enter");
    ASSERT_TRUE(t.waitForText("status=0")) << t.text();
}

// Keys typed while the program did not read them (here: during the count)
// do not reach the shell when the program ends.
TEST_F(TmuxKeyecho, KeysTypedAheadAreNotLeftForTheShell) {
    Tmux t(interactiveShell(dir_));
    ASSERT_TRUE(t.waitForText("ke$")) << t.text();
    t.keys(quote(KEYECHO_TESTMODE_BIN) + " Enter");
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    t.keys("F1");
    ASSERT_TRUE(t.waitForText("count = 3")) << t.text();
    t.keys("'echo LEAK' Enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int pid = programPid(t);
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    ASSERT_TRUE(t.waitFor([](const std::string& s) { return s.find("count =") == std::string::npos; }))
        << t.text();
    t.keys(quote("echo status=$?") + " Enter");
    ASSERT_TRUE(t.waitForText("status=143")) << t.text();
    EXPECT_EQ(t.text().find("LEAK"), std::string::npos) << t.text();
}

// The host key (Ctrl+] twice by default) ends the program at once with status
// 130 and the terminal restored; what went to a redirected standard output is
// kept. A single press, and Ctrl+C, are the PC's own keys.
TEST_F(TmuxKeyecho, HostKeyEndsTheProgram) {
    {
        Tmux t(wrappedCommand(quote(KEYECHO_BIN) + " >out.txt", dir_));
        ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
        t.keys("a C-c C-] x");  // Ctrl+C is 03h, a lone Ctrl+] is 1Dh
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.keys("C-] C-]");
        ASSERT_TRUE(t.waitForText("status=")) << t.text();
        const std::string after = t.text();
        EXPECT_NE(after.find("status=130"), std::string::npos) << after;
        EXPECT_NE(after.find("MODES-RESTORED"), std::string::npos) << after;
        EXPECT_EQ(after.find("SAMPLE FOREGROUND"), std::string::npos) << after;
        EXPECT_EQ(run("cat " + quote(dir_ + "/out.txt")), "a\x03\x1dx");
    }
    // Another key, or none: then Ctrl+] twice is two keys for the program.
    const struct {
        const char* env;
        const char* keys;
        bool ends;
    } cases[] = {{"PC_HOST_KEY=ctrl+x", "C-] C-] C-x C-x", true}, {"PC_HOST_KEY=", "C-] C-] C-x C-x", false}};
    for (const auto& c : cases) {
        Tmux t(wrappedCommand(quote(KEYECHO_BIN) + " >out.txt", dir_, c.env));
        ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
        t.keys(c.keys);
        if (!c.ends) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_NE(t.text().find("SAMPLE FOREGROUND"), std::string::npos) << c.env;
            t.keys("F10");
        }
        ASSERT_TRUE(t.waitForText("status=")) << c.env << "\n" << t.text();
        EXPECT_NE(t.text().find(c.ends ? "status=130" : "status=0"), std::string::npos) << c.env << "\n"
                                                                                        << t.text();
        EXPECT_EQ(run("cat " + quote(dir_ + "/out.txt")), c.ends ? "\x1d\x1d" : "\x1d\x1d\x18\x18") << c.env;
    }
}

// The host key then B is Ctrl+Break, which no terminal sends: keyecho reads
// it (int 16h gives 0000h) and its echo through DOS is the next call that
// checks for Ctrl-C: ^C on the screen, and int 23h ends the program with
// status 0. Ctrl+] then a letter that names no key stays two keys.
TEST_F(TmuxKeyecho, HostKeyThenBIsCtrlBreak) {
    Tmux t(wrapped(KEYECHO_BIN, dir_, "PC_DUMP=" + dir_ + "/screen.txt"));
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    t.keys("a C-] x");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.keys("C-] b");
    ASSERT_TRUE(t.waitForText("status=")) << t.text();
    EXPECT_NE(t.text().find("status=0"), std::string::npos) << t.text();
    const std::string dump = run("cat " + quote(dir_ + "/screen.txt"));
    EXPECT_NE(dump.find("x^C"), std::string::npos) << dump;
}

// The host key then P is Shift+PrtSc: the screen goes to the printer file.
TEST_F(TmuxKeyecho, HostKeyThenPPrintsTheScreen) {
    Tmux t(wrapped(KEYECHO_BIN, dir_, "PC_PRINTER=" + dir_ + "/lpt.txt"));
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    t.keys("q w");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    t.keys("C-] p F10");
    ASSERT_TRUE(t.waitForText("status=")) << t.text();
    EXPECT_NE(t.text().find("status=0"), std::string::npos) << t.text();
    const std::string printed = run("cat " + quote(dir_ + "/lpt.txt"));
    EXPECT_NE(printed.find("\r\nqw" + std::string(78, ' ') + "\r\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("SAMPLE FOREGROUND PROGRAM"), std::string::npos) << printed;
}

// The host key then H is Pause: keyecho's count stops where it is (the
// screen stays) until the next key, which ends the pause unread.
TEST_F(TmuxKeyecho, HostKeyThenHPausesTheCount) {
    Tmux t(wrapped(KEYECHO_TESTMODE_BIN, dir_));
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    t.keys("F1");
    ASSERT_TRUE(t.waitForText("count = 3\n", 20)) << t.text();
    t.keys("C-] h");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string paused = t.text();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(t.text(), paused) << "nothing runs while paused";
    EXPECT_EQ(paused.find("count = 100"), std::string::npos) << paused;
    t.keys("x");  // ends the pause; the count goes on
    ASSERT_TRUE(t.waitForText("count = 100", 30)) << t.text();
    t.keys("F10");
    ASSERT_TRUE(t.waitForText("status=")) << t.text();
    EXPECT_NE(t.text().find("status=0"), std::string::npos) << t.text();
}

// Ctrl+Alt+Delete reaches the program as the terminal sends it (CSI 3;7~):
// the machine restarts, so the run ends with the model's message, the
// terminal restored.
TEST_F(TmuxKeyecho, CtrlAltDeleteEndsTheRun) {
    Tmux t(wrapped(KEYECHO_BIN, dir_));
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    t.keys("a C-M-DC");
    ASSERT_TRUE(t.waitForText("status=")) << t.text();
    EXPECT_NE(t.text().find("status=3"), std::string::npos) << t.text();
    EXPECT_NE(t.text().find("Ctrl+Alt+Del"), std::string::npos) << t.text();
    EXPECT_NE(t.text().find("MODES-RESTORED"), std::string::npos) << t.text();
}

// After the terminal was smaller than the screen and then larger, leaving the
// program leaves none of its lines on the shell, neither on the screen nor in
// the scrollback; a terminal without an alternate screen keeps the one final
// screen it shows, no copies of earlier ones.
TEST_F(TmuxKeyecho, ResizeFromSmallToLargeLeavesNoProgramLines) {
    const struct {
        const char* term;
        size_t copies;
    } cases[] = {{"tmux-256color", 0}, {"xterm-256color", 0}, {"linux", 1}};
    for (const auto& c : cases) {
        Tmux t(wrapped(KEYECHO_BIN, dir_, std::string("TERM=") + c.term));
        ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
        t.keys("a b");
        run(t.tmux() + " resize-window -x 60 -y 20");
        ASSERT_TRUE(t.waitForText("60x20 < 80x25")) << c.term << "\n" << t.text();
        run(t.tmux() + " resize-window -x 100 -y 30");
        ASSERT_TRUE(t.waitFor([](const std::string& s) { return s.find("80x25") == std::string::npos; }))
            << c.term << "\n"
            << t.text();
        t.keys("F10");
        ASSERT_TRUE(t.waitForText("status=0")) << c.term << "\n" << t.text();
        const std::string all = t.history();
        size_t copies = 0;
        for (size_t at = all.find("SAMPLE FOREGROUND"); at != std::string::npos;
             at = all.find("SAMPLE FOREGROUND", at + 1))
            ++copies;
        EXPECT_EQ(copies, c.copies) << c.term << "\n" << all;
        EXPECT_EQ(all.find("top-left part"), std::string::npos) << c.term << "\n" << all;
    }
}

// A terminal type either shows the start screen right (title, the bar in
// colour or in reverse, the echo in the bar, the terminal as it was after
// F10) or is refused at the start with a message that names it.
TEST_F(TmuxKeyecho, EveryTerminalTypeShowsTheScreenOrIsRefused) {
    enum Bar { Colour, Reverse, Refused };
    const struct {
        const char* term;
        Bar bar;
    } cases[] = {{"xterm", Colour},         {"xterm-256color", Colour}, {"screen", Colour},
                 {"tmux-256color", Colour}, {"linux", Colour},          {"rxvt", Colour},
                 {"vt100", Reverse},        {"vt220", Reverse},         {"ansi", Refused}};
    for (const auto& c : cases) {
        Tmux t(wrappedCommand(quote(KEYECHO_BIN), dir_, std::string("TERM=") + c.term));
        if (c.bar == Refused) {
            ASSERT_TRUE(t.waitForText("status=")) << c.term << "\n" << t.text();
            const std::string after = t.text();
            EXPECT_NE(after.find("status=3"), std::string::npos) << after;
            EXPECT_NE(after.find(std::string("terminal type \"") + c.term + "\""), std::string::npos)
                << after;
            EXPECT_NE(after.find("MODES-RESTORED"), std::string::npos) << after;
            continue;
        }
        ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << c.term << "\n" << t.text();
        t.keys("a b");
        ASSERT_TRUE(t.waitFor([](const std::string& s) {
            return lines(s).size() > 3 && lines(s)[3].rfind("ab", 0) == 0;
        })) << c.term
            << "\n"
            << t.text();
        std::vector<std::string> l = lines(t.text());
        EXPECT_EQ(rtrim(l[1]), "                  SAMPLE FOREGROUND PROGRAM \"keyecho.exe\"") << c.term;
        EXPECT_EQ(rtrim(l[3]), "ab") << c.term;
        EXPECT_EQ(rtrim(l[2]), "") << c.term;
        EXPECT_EQ(t.format("#{cursor_y},#{cursor_x}"), "3,2") << c.term;
        auto cells = t.cells();
        for (int col = 0; col < 2; ++col) {
            const Cell& cell = cells[3][size_t(col)];
            if (c.bar == Colour) {
                EXPECT_EQ(cell.bg, 7) << c.term << " column " << col;
                EXPECT_EQ(cell.fg, 0) << c.term << " column " << col;
            } else {
                EXPECT_TRUE(cell.reverse) << c.term << " column " << col;
            }
        }
        t.keys("F10");
        ASSERT_TRUE(t.waitForText("status=0")) << c.term << "\n" << t.text();
        EXPECT_NE(t.text().find("MODES-RESTORED"), std::string::npos) << c.term << "\n" << t.text();
    }
}

// Screens of other sizes: 40 columns, 43 rows (EGA, 8x8 font), 50 rows (VGA, 8x8 font), in terminals
// larger and smaller than the screen. The corner marks show where the
// screen's edges land.
TEST_F(TmuxKeyecho, ScreensOfOtherSizesInTerminalsOfOtherSizes) {
    const struct {
        const char* profile;
        const char* screen;  // argument of the program: 40, 43 or 80
        int cols, rows;      // the terminal
        int brRow, brCol;    // where "BR" shows; -1: beyond the terminal
        const char* notice;  // on the terminal's last line, or ""
    } cases[] = {
        {"cga", "40", 80, 25, 24, 38, ""},
        {"vga", "40", 80, 25, 24, 38, ""},
        {"ega", "43", 80, 44, 42, 78, ""},
        {"ega", "43", 80, 25, -1, -1, "80x25 < 80x43 screen"},
        // The same font on the VGA's 400 lines: 50 rows, all shown.
        {"vga", "43", 80, 51, 49, 78, ""},
        {"vga", "43", 80, 25, -1, -1, "80x25 < 80x50 screen"},
        {"vga", "80", 100, 30, 24, 78, ""},
        {"vga", "80", 50, 20, -1, -1, "50x20 < 80x25"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.profile) + " " + c.screen + " in " + std::to_string(c.cols) +
                                 "x" + std::to_string(c.rows);
        Tmux u("cd " + quote(dir_) + " && export TERM=tmux-256color LANG=C.UTF-8 PC_PROFILE=" + c.profile +
                   "; " + quote(SCREENS_BIN) + " " + c.screen + "; echo status=$?; exec sleep 600",
               c.cols, c.rows);
        ASSERT_TRUE(u.waitForText("TL")) << what << "\n" << u.text();
        if (*c.notice) {
            ASSERT_TRUE(u.waitForText(c.notice)) << what << "\n" << u.text();
        }
        std::vector<std::string> l = lines(u.text());
        ASSERT_EQ(int(l.size()), c.rows) << what;
        EXPECT_EQ(l[0].rfind("TL", 0), 0u) << what;
        for (int r = 0; r < c.rows; ++r) {
            const size_t at = l[size_t(r)].find("BR");
            if (r == c.brRow) {
                EXPECT_EQ(int(at), c.brCol) << what << "\n" << u.text();
            } else {
                EXPECT_EQ(at, std::string::npos) << what << " row " << r << "\n" << u.text();
            }
        }
        if (*c.notice) {
            EXPECT_NE(l.back().find(c.notice), std::string::npos) << what << "\n" << u.text();
        }
        u.keys("F10");
        ASSERT_TRUE(u.waitForText("status=0")) << what << "\n" << u.text();
    }
}

// What the VGA's attribute controller and DAC make of the cells reaches a
// 256-colour terminal: with blink off attribute bit 7 is a bright background
// (9Fh: bright white on bright blue, not blinking), and a DAC register made
// orange shows as the nearest of the terminal's colours (xterm's 208).
TEST_F(TmuxKeyecho, BlinkOffAndDacColoursReachTheTerminal) {
    Tmux u("cd " + quote(dir_) + " && export TERM=tmux-256color LANG=C.UTF-8 PC_PROFILE=vga; " +
           quote(SCREENS_BIN) + " colours; echo status=$?; exec sleep 600");
    ASSERT_TRUE(u.waitForText("TL")) << u.text();
    auto cells = u.cells();
    ASSERT_GE(cells.size(), 3u);
    const Cell& x = cells[2][0];
    EXPECT_EQ(x.text, "X");
    EXPECT_EQ(x.fg, 15);
    EXPECT_EQ(x.bg, 12);
    EXPECT_FALSE(x.blink);
    const Cell& y = cells[2][2];
    EXPECT_EQ(y.text, "Y");
    EXPECT_EQ(y.bg, 208);
    u.keys("F10");
    ASSERT_TRUE(u.waitForText("status=0")) << u.text();
}

// In a graphics mode the terminal names the mode (its pixels are no cells);
// back in text it shows what the program read back through the BIOS.
TEST_F(TmuxKeyecho, GraphicsModeIsNamedOnTheTerminal) {
    Tmux u("cd " + quote(dir_) + " && export TERM=tmux-256color LANG=C.UTF-8 PC_PROFILE=cga; " +
           quote(SCREENS_BIN) + " graphics; echo status=$?; exec sleep 600");
    ASSERT_TRUE(u.waitForText("graphics mode 04h")) << u.text();
    EXPECT_EQ(lines(u.text())[0].rfind("graphics mode 04h", 0), 0u) << u.text();
    u.keys("Enter");
    ASSERT_TRUE(u.waitForText("Hi 1")) << u.text();
    EXPECT_EQ(u.text().find("graphics mode"), std::string::npos) << u.text();
    u.keys("F10");
    ASSERT_TRUE(u.waitForText("status=0")) << u.text();
}

// A program that polls for keys (int 16h 01h) instead of waiting gets the
// keys typed on the terminal, and the host key ends it.
TEST_F(TmuxKeyecho, PollingProgramGetsTypedKeysAndTheHostKeyEndsIt) {
    Tmux t(wrappedCommand(quote(SCREENS_BIN) + " 80 poll", dir_));
    ASSERT_TRUE(t.waitForText("TL")) << t.text();
    t.keys("a b c");
    ASSERT_TRUE(t.waitFor([](const std::string& s) {
        return lines(s).size() > 2 && lines(s)[2].rfind("abc", 0) == 0;
    })) << t.text();
    t.keys("C-] C-]");
    ASSERT_TRUE(t.waitForText("status=")) << t.text();
    EXPECT_NE(t.text().find("status=130"), std::string::npos) << t.text();
    EXPECT_NE(t.text().find("MODES-RESTORED"), std::string::npos) << t.text();
}

// A program that polls and leaves the key it sees unread still ends by the
// host key typed after it.
TEST_F(TmuxKeyecho, HostKeyEndsAProgramThatLeavesAKeyUnread) {
    Tmux t(wrappedCommand(quote(SCREENS_BIN) + " 80 peek", dir_));
    ASSERT_TRUE(t.waitForText("TL")) << t.text();
    t.keys("a b");
    t.keys("C-] C-]");
    ASSERT_TRUE(t.waitForText("status=")) << t.text();
    EXPECT_NE(t.text().find("status=130"), std::string::npos) << t.text();
    EXPECT_NE(t.text().find("MODES-RESTORED"), std::string::npos) << t.text();
}

// The terminal changes size while the count runs: the screen comes out whole
// at the end all the same.
TEST_F(TmuxKeyecho, ResizeDuringTheCount) {
    Tmux t(wrapped(KEYECHO_TESTMODE_BIN, dir_));
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    t.keys("F1");
    ASSERT_TRUE(t.waitForText("count = 10\n", 20)) << t.text();
    run(t.tmux() + " resize-window -x 60 -y 20");
    ASSERT_TRUE(t.waitForText("count = 40\n", 20)) << t.text();
    run(t.tmux() + " resize-window -x 80 -y 25");
    ASSERT_TRUE(t.waitForText("count = 100", 30)) << t.text();
    std::vector<std::string> l = lines(t.text());
    ASSERT_GE(l.size(), 25u);
    for (int r = 0; r < 24; ++r)
        EXPECT_EQ(rtrim(l[size_t(r)]), "count = " + std::to_string(77 + r)) << t.text();
    EXPECT_EQ(rtrim(l[24]), "") << t.text();
    EXPECT_EQ(t.format("#{cursor_y},#{cursor_x}"), "24,0");
    t.keys("F10");
    ASSERT_TRUE(t.waitForText("status=0")) << t.text();
}

// On a terminal whose own colours are dark on light, every cell of the pane
// still shows the PC's colours (set explicitly, never the terminal's
// defaults): the start screen, the echo, the lines that scroll in during the
// count, and the rows outside the PC screen of a larger terminal; with and
// without background colour erase.
// One case per terminal: each waits for a count of its own in real time, so
// the cases run side by side as tests of their own.
struct LightCase {
    const char* term;
    int cols, rows;
};
const LightCase kLightCases[] = {
    {"tmux-256color", 80, 25}, {"xterm-256color", 80, 25}, {"linux", 80, 25}, {"tmux-256color", 90, 28}};

class LightDefaultBackground : public TmuxKeyecho, public ::testing::WithParamInterface<LightCase> {};

TEST_P(LightDefaultBackground, ShowsThePcColours) {
    const LightCase& c = GetParam();
    Tmux t(wrapped(KEYECHO_TESTMODE_BIN, dir_, std::string("TERM=") + c.term), c.cols, c.rows);
    run(t.tmux() + " set -g window-style 'fg=black,bg=white'");
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << c.term << "\n" << t.text();
    t.keys("a b");
    ASSERT_TRUE(t.waitFor([](const std::string& s) {
        return lines(s).size() > 3 && lines(s)[3].rfind("ab", 0) == 0;
    })) << c.term
        << "\n"
        << t.text();
    t.keys("F1");
    ASSERT_TRUE(t.waitForText("count = 40\n", 20)) << c.term << "\n" << t.text();
    const auto cells = t.cells();
    ASSERT_GE(cells.size(), size_t(c.rows)) << c.term;
    int defaults = 0;
    std::string where;
    for (int r = 0; r < c.rows; ++r)
        for (int col = 0; col < c.cols && col < int(cells[size_t(r)].size()); ++col) {
            const Cell& cell = cells[size_t(r)][size_t(col)];
            if (cell.fg >= 0 && cell.bg >= 0) continue;
            if (defaults++ < 5) where += " " + std::to_string(r) + "," + std::to_string(col);
        }
    EXPECT_EQ(defaults, 0) << c.term << " " << c.cols << "x" << c.rows
                           << ": cells in the terminal's own colours at" << where << "\n"
                           << t.text();
    // The count's lines: grey on black.
    const std::vector<std::string> l = lines(t.text());
    for (int r = 0; r < 25; ++r)
        if (l.size() > size_t(r) && l[size_t(r)].rfind("count = ", 0) == 0) {
            EXPECT_EQ(cells[size_t(r)][0].fg, 7) << c.term << " row " << r;
            EXPECT_EQ(cells[size_t(r)][0].bg, 0) << c.term << " row " << r;
        }
    t.keys("F10");
    ASSERT_TRUE(t.waitForText("status=0", 30)) << c.term << "\n" << t.text();
}

INSTANTIATE_TEST_SUITE_P(Terminals, LightDefaultBackground, ::testing::ValuesIn(kLightCases),
                         [](const ::testing::TestParamInfo<LightCase>& i) {
                             return case_name::of(std::string(i.param.term) + " " +
                                                  std::to_string(i.param.cols) + "x" +
                                                  std::to_string(i.param.rows));
                         });

// A play run shown in the terminal reads the terminal for the host key
// alone: pressed twice, it ends the program at once and the run fails at the
// step it had reached.
TEST_F(TmuxKeyecho, HostKeyEndsAPlayShownInTheTerminal) {
    std::FILE* f = std::fopen((dir_ + "/p.vt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "vantrel script 1\nsteps 3\nhooks yes\noutput console\nstep 1\nkey a @50\nstep 2\nkey b @3000\n"
        "step 3\nkey F10 @6000\n",
        f);
    std::fclose(f);
    Tmux t(wrappedCommand(
        quote(VANTREL_BIN) + " play p.vt --show -- " + quote(KEYECHO_TESTMODE_BIN) + " test_mode", dir_));
    ASSERT_TRUE(t.waitFor([](const std::string& s) {
        return lines(s).size() > 3 && lines(s)[3].rfind("a", 0) == 0;
    })) << t.text();
    t.keys("C-] C-]");
    ASSERT_TRUE(t.waitForText("status=", 10)) << t.text();
    const std::string after = t.text();
    EXPECT_NE(after.find("status=1"), std::string::npos) << after;
    EXPECT_NE(after.find("exit status 130"), std::string::npos) << after;
    EXPECT_NE(after.find("MODES-RESTORED"), std::string::npos) << after;
}

// A program that computes without calling the PC gives the host no point to
// act at: a second after the signal the handler restores the terminal itself
// and the process ends by the signal all the same; a stop is made the same
// way. (Without that fallback neither would ever happen.)
TEST_F(TmuxKeyecho, SignalToABusyProgramIsActedOnWithinASecond) {
    {
        Tmux t(wrappedCommand(quote(SCREENS_BIN) + " 80 busy", dir_));
        ASSERT_TRUE(t.waitForText("TL")) << t.text();
        t.keys("x");  // from now on it computes
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int pid = programPid(t);
        ASSERT_GT(pid, 0);
        kill(pid, SIGTERM);
        // It never reaches an idle point: only the handler's own fallback ends it.
        ASSERT_TRUE(t.waitForText("status=", 10)) << t.text();
        const std::string after = t.text();
        EXPECT_NE(after.find("status=143"), std::string::npos) << after;
        EXPECT_NE(after.find("MODES-RESTORED"), std::string::npos) << after;
        EXPECT_EQ(t.format("#{alternate_on}"), "0");
    }
    {
        Tmux t(interactiveShell(dir_));
        ASSERT_TRUE(t.waitForText("ke$")) << t.text();
        const std::string tty = t.format("#{pane_tty}");
        const std::string shellModes = run("stty -g -F " + quote(tty));
        t.keys(quote(std::string(SCREENS_BIN) + " 80 busy") + " Enter");
        ASSERT_TRUE(t.waitForText("TL")) << t.text();
        t.keys("x");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int pid = programPid(t);
        ASSERT_GT(pid, 0);
        kill(pid, SIGTSTP);
        ASSERT_TRUE(t.waitForText("Stopped", 10)) << t.text();
        EXPECT_EQ(processState(pid), "T");
        EXPECT_EQ(run("stty -g -F " + quote(tty)), shellModes);
        EXPECT_EQ(t.format("#{alternate_on}"), "0");
        kill(pid, SIGCONT);
        kill(pid, SIGKILL);
    }
}

// The terminal's bell stands for the speaker: a BEL echoed to the console
// rings it once, a burst of BELs (back-to-back beeps) rings it once more only
// after half a second of quiet. The bytes the program sends to the pane are
// recorded: PC_SPEAKER=off sends no bell, and without a sound server the
// default is the bell.
TEST_F(TmuxKeyecho, SpeakerRingsTheTerminalsBellOncePerBurst) {
    const struct {
        const char* speaker;
        int bells;  // after each of the three bursts
    } cases[] = {{"PC_SPEAKER=bell", 1}, {"PC_SPEAKER=off", 0}, {"PC_SPEAKER=", 1}};  // empty: not set
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speaker);
        const std::string bytes = dir_ + "/bytes";
        std::remove(bytes.c_str());
        Tmux t(
            wrapped(KEYECHO_BIN, dir_, std::string(c.speaker) + " PULSE_SERVER=unix:" + dir_ + "/no-server"));
        ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
        run(t.tmux() + " pipe-pane -o " + quote("cat >> " + quote(bytes)));
        auto bells = [&]() {
            std::string b = e2eRead(bytes);
            return int(std::count(b.begin(), b.end(), '\a'));
        };
        auto typed = [&](const std::string& keys, const std::string& bar) {
            t.keys(keys);
            return t.waitFor(
                [&](const std::string& s) { return lines(s).size() > 3 && lines(s)[3].rfind(bar, 0) == 0; });
        };
        ASSERT_TRUE(typed("C-g a", "a")) << t.text();
        // Three more BELs at once, begun right after the first beep: one
        // burst with it, no new bell.
        ASSERT_TRUE(typed("C-g C-g C-g b", "ab")) << t.text();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_EQ(bells(), c.bells);
        // After a second of quiet the next BEL rings again.
        ASSERT_TRUE(typed("C-g c", "abc")) << t.text();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(bells(), 2 * c.bells);
        t.keys("F10");
        ASSERT_TRUE(t.waitForText("status=0")) << t.text();
    }
}

// A run that a signal ends still leaves its speaker file, up to that moment.
TEST_F(TmuxKeyecho, SpeakerFileIsWrittenWhenASignalEndsTheRun) {
    const std::string wav = dir_ + "/run.wav";
    Tmux t(wrapped(KEYECHO_BIN, dir_, "PC_SPEAKER=" + quote(wav)));
    ASSERT_TRUE(t.waitForText("SAMPLE FOREGROUND PROGRAM")) << t.text();
    t.keys("C-g a");
    ASSERT_TRUE(t.waitFor([](const std::string& s) {
        return lines(s).size() > 3 && lines(s)[3].rfind("a", 0) == 0;
    })) << t.text();
    const std::string pid = run("ps -o pid= --ppid " + t.format("#{pane_pid}"));
    ASSERT_GT(std::atoi(pid.c_str()), 0);
    kill(std::atoi(pid.c_str()), SIGTERM);
    ASSERT_TRUE(t.waitForText("status=143")) << t.text();
    const std::string b = e2eRead(wav);
    ASSERT_GT(b.size(), 44u);
    EXPECT_EQ(b.compare(0, 4, "RIFF"), 0);
    // The BIOS beep: 0.1 s of 16-bit samples that are not silence.
    size_t loud = 0;
    for (size_t i = 44; i + 1 < b.size(); i += 2) loud += (b[i] | b[i + 1]) != 0;
    EXPECT_NEAR(double(loud) / 44100, 0.10, 0.01);
}

}  // namespace
