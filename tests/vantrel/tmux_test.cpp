// The vantrel command in a real terminal (an 80x25 tmux pane): recording a
// session, a recording ended by a signal, and a shown play that is stepped
// through or stopped from the keyboard.
#include "vantrel/vantrel.h"

#include "tests/support/shell.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace vantrel_tmux_test {

using testshell::quote;
std::string sh(const std::string& cmd) { return testshell::run(cmd); }

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Polls often at first, then less often (a look at the pane starts a tmux
// client), at most 100 ms apart.
template <typename Pred>
bool waitUntil(Pred pred, double seconds = 15) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int pause = 10;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause = std::min(100, pause * 3 / 2);
    }
    return pred();
}

class VantrelTmux : public testing::Test {
protected:
    void SetUp() override {
        if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        char t[] = "/tmp/vt_tmuxXXXXXX";
        dir = mkdtemp(t);
        sock = "vt-tmux-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        sh(tmux() + " kill-server 2>/dev/null");
        sh("rm -rf " + quote(dir));
    }
    std::string tmux() const { return "tmux -L " + sock; }
    // Runs `vantrel ARGS` in the pane, standard output on the terminal (as a
    // recording's program sees it); standard error and the status land in files.
    void start(const std::string& args, int rows = 25) {
        // A server of its own for each run, so one ended just before cannot be in the way.
        sh(tmux() + " kill-server 2>/dev/null");
        sock += "+";
        std::string cmd = "cd " + quote(dir) + " && export TERM=tmux-256color LANG=C.UTF-8 PC_PROFILE=; " +
                          quote(VANTREL_BIN) + " " + args +
                          " 2>err.txt & echo $! >pid.txt; wait $!; echo $? >status.txt; exec sleep 600";
        sh(tmux() + " -f /dev/null new-session -d -x 80 -y " + std::to_string(rows) + " " + quote(cmd) +
           " \\; set -g escape-time 0 2>&1");
    }
    std::string pane() { return sh(tmux() + " capture-pane -p 2>/dev/null"); }
    bool paneHas(const std::string& s, double seconds = 15) {
        return waitUntil([&] { return pane().find(s) != std::string::npos; }, seconds);
    }
    void keys(const std::string& k) { sh(tmux() + " send-keys " + k); }
    // The command's exit status, once it has ended.
    int status() {
        waitUntil([&] { return !readFile(dir + "/status.txt").empty(); });
        std::string s = readFile(dir + "/status.txt");
        return s.empty() ? -1 : std::atoi(s.c_str());
    }
    // What the command said: the pane once it has ended, and its standard error.
    std::string out() { return pane() + readFile(dir + "/err.txt"); }
    std::string file(const std::string& n) const { return dir + "/" + n; }
    // A run the user stopped, whose screens matched so far, fails on the stop
    // alone: the steps it never reached and the final screen are not
    // compared, and the program is not told it ran out of keys.
    void expectOnlyTheStopReported() {
        const std::string o = out();
        EXPECT_NE(o.find(", 1 check failed\n"), std::string::npos) << o;
        for (const char* noise : {"no key to read", "before reading this key", "final screen", "exit status"})
            EXPECT_EQ(o.find(noise), std::string::npos) << noise << "\n" << o;
    }

    std::string dir, sock;
};

TEST_F(VantrelTmux, RecordsASessionWithItsProfileAndReplacesOnlyWhenForced) {
    start("record s.vt -- " + quote(KEYECHO_TESTMODE_BIN) + " test_mode");
    ASSERT_TRUE(paneHas("SAMPLE FOREGROUND PROGRAM")) << pane();
    keys("a");
    ASSERT_TRUE(paneHas("\na")) << pane();
    keys("F10");
    ASSERT_EQ(status(), 0) << out();
    EXPECT_NE(out().find("RECORDED s.vt: 2 steps\n"), std::string::npos) << out();
    vantrel::Script s;
    std::string err;
    ASSERT_TRUE(vantrel::loadScript(file("s.vt"), &s, &err)) << err;
    EXPECT_EQ(s.profile, "vga");
    ASSERT_EQ(s.steps.size(), 2u);
    EXPECT_TRUE(s.steps[1].hasScreen());
    // The recording plays back.
    std::string played = sh(quote(VANTREL_BIN) + " play " + quote(file("s.vt")) + " -- " +
                            quote(KEYECHO_TESTMODE_BIN) + " test_mode 2>&1");
    EXPECT_EQ(played.rfind("PASS ", 0), 0u) << played;

    sh(tmux() + " kill-server 2>/dev/null");
    unlink(file("status.txt").c_str());
    start("record --force s.vt -- " + quote(KEYECHO_TESTMODE_BIN) + " test_mode");
    ASSERT_TRUE(paneHas("SAMPLE FOREGROUND PROGRAM")) << pane();
    keys("F10");
    ASSERT_EQ(status(), 0) << out();
    EXPECT_NE(out().find("RECORDED s.vt: 1 step\n"), std::string::npos) << out();
}

// The host key ends a recording as well as F10 does: the program was waiting
// for a key, and the script says so, so it plays back.
TEST_F(VantrelTmux, RecordingEndedByTheHostKeyPlaysBack) {
    start("record s.vt -- " + quote(KEYECHO_TESTMODE_BIN) + " test_mode");
    ASSERT_TRUE(paneHas("SAMPLE FOREGROUND PROGRAM")) << pane();
    keys("a");
    ASSERT_TRUE(paneHas("\na")) << pane();
    keys("C-] C-]");
    ASSERT_EQ(status(), 0) << out();
    EXPECT_NE(out().find("RECORDED s.vt: 1 step\n"), std::string::npos) << out();
    std::string script = readFile(file("s.vt"));
    EXPECT_NE(script.find("\nexit waiting\n"), std::string::npos) << script;
    std::string played = sh(quote(VANTREL_BIN) + " play " + quote(file("s.vt")) + " -- " +
                            quote(KEYECHO_TESTMODE_BIN) + " test_mode 2>&1");
    EXPECT_EQ(played.rfind("PASS ", 0), 0u) << played;
}

// The host key while the program is busy (counting after F1) ends the
// recording "exit stopped @T", without the screen of that moment; the play
// ends the program as long after its last key, and passes.
TEST_F(VantrelTmux, RecordingStoppedWhileBusyPlaysBack) {
    start("record s.vt -- " + quote(KEYECHO_TESTMODE_BIN) + " test_mode");
    ASSERT_TRUE(paneHas("SAMPLE FOREGROUND PROGRAM")) << pane();
    keys("a");
    ASSERT_TRUE(paneHas("\na")) << pane();
    keys("F1");
    ASSERT_TRUE(paneHas("count = 5\n")) << pane();
    keys("C-] C-]");
    ASSERT_EQ(status(), 0) << out();
    EXPECT_NE(out().find("RECORDED s.vt: 2 steps; ended by the host key while the program was busy"),
              std::string::npos)
        << out();
    const std::string script = readFile(file("s.vt"));
    const size_t fin = script.find("\nfinal\n");
    ASSERT_NE(fin, std::string::npos) << script;
    EXPECT_TRUE(std::regex_search(script.substr(fin), std::regex("^\nfinal\nexit stopped @[0-9]+\n$")))
        << script.substr(fin);
    std::string played = sh(quote(VANTREL_BIN) + " play " + quote(file("s.vt")) + " -- " +
                            quote(KEYECHO_TESTMODE_BIN) + " test_mode 2>&1");
    EXPECT_EQ(played.rfind("PASS ", 0), 0u) << played;
}

// A program killed outright cannot put the terminal back; the command that
// started it does: the modes it found are back (echo, line editing).
TEST_F(VantrelTmux, ProgramKilledOutrightLeavesTheTerminalsModesAsTheyWere) {
    sh(tmux() + " kill-server 2>/dev/null");
    std::string cmd = "cd " + quote(dir) +
                      " && export TERM=tmux-256color LANG=C.UTF-8 PC_PROFILE=; a=$(stty -g); " +
                      quote(VANTREL_BIN) + " record s.vt -- " + quote(KEYECHO_TESTMODE_BIN) +
                      " test_mode 2>err.txt & echo $! >pid.txt; wait $!; echo $? >status.txt; b=$(stty -g); "
                      "[ \"$a\" = \"$b\" ] && echo MODES-RESTORED >modes.txt; exec sleep 600";
    sh(tmux() + " -f /dev/null new-session -d -x 80 -y 25 " + quote(cmd) + " \\; set -g escape-time 0 2>&1");
    ASSERT_TRUE(paneHas("SAMPLE FOREGROUND PROGRAM")) << pane();
    pid_t launcher = pid_t(std::atol(readFile(file("pid.txt")).c_str()));
    ASSERT_GT(launcher, 0);
    std::string child = sh("ps -o pid= --ppid " + std::to_string(launcher));
    ASSERT_GT(std::atoi(child.c_str()), 0) << "no program under vantrel";
    kill(pid_t(std::atoi(child.c_str())), SIGKILL);
    EXPECT_EQ(status(), 1) << out();
    EXPECT_TRUE(waitUntil([&] { return !readFile(file("modes.txt")).empty(); }, 5)) << out();
    EXPECT_EQ(readFile(file("modes.txt")), "MODES-RESTORED\n");
}

// A recording ended by a signal to the command: the program ends, the
// terminal comes back, and the old script stays as it was.
TEST_F(VantrelTmux, RecordingEndedByASignalWritesNothing) {
    std::ofstream(file("s.vt")) << "vantrel script 1\n# mine\nkey a\n";
    start("record --force s.vt -- " + quote(KEYECHO_TESTMODE_BIN) + " test_mode");
    ASSERT_TRUE(paneHas("SAMPLE FOREGROUND PROGRAM")) << pane();
    keys("a");
    ASSERT_TRUE(paneHas("\na")) << pane();
    pid_t pid = pid_t(std::atol(readFile(file("pid.txt")).c_str()));
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    EXPECT_EQ(status(), 128 + SIGTERM) << out();
    EXPECT_NE(
        out().find(
            "vantrel was ended by signal Terminated; so was the program; the recording was not written, "
            "s.vt is as it was"),
        std::string::npos)
        << out();
    EXPECT_EQ(readFile(file("s.vt")), "vantrel script 1\n# mine\nkey a\n");
    EXPECT_TRUE(waitUntil([&] { return pane().find("SAMPLE FOREGROUND PROGRAM") == std::string::npos; }))
        << "the terminal was not restored\n"
        << pane();
}

TEST_F(VantrelTmux, StepByStepAdvancesOnAKeyAndStopsOnEsc) {
    std::ofstream(file("s.vt")) << readFile(std::string(SCRIPTS_DIR) + "/keyecho_testmode_session.vt");
    start("play s.vt --show --step -- " + quote(KEYECHO_TESTMODE_BIN) + " test_mode");
    ASSERT_TRUE(paneHas("SAMPLE FOREGROUND PROGRAM")) << pane();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(pane().find("\na"), std::string::npos) << "a key went before it was asked for\n" << pane();
    keys("Space");
    ASSERT_TRUE(paneHas("\na")) << pane();
    keys("Space");
    ASSERT_TRUE(paneHas("\naD")) << pane();
    keys("Escape");
    EXPECT_EQ(status(), 1) << out();
    EXPECT_NE(out().find("stopped at step 3 by the user"), std::string::npos) << out();
    expectOnlyTheStopReported();
}

TEST_F(VantrelTmux, ShownPlayStopsOnCtrlC) {
    // The second key is held back 20 s for the recorded pace (cut to 5 s).
    std::ofstream(file("s.vt")) << "vantrel script 1\nkey a @0\nkey b @2000\nkey F10\n";
    start("play s.vt --show -- " + quote(KEYECHO_TESTMODE_BIN) + " test_mode");
    ASSERT_TRUE(paneHas("\na")) << pane();
    keys("C-c");
    EXPECT_EQ(status(), 1) << out();
    EXPECT_NE(out().find("stopped at step 2 by the user"), std::string::npos) << out();
    expectOnlyTheStopReported();
}

// Stopping a shown play of several scripts stops them all: the ones after
// are not played, and the summary counts them.
TEST_F(VantrelTmux, StopInAShownSuiteLeavesTheRestUnplayed) {
    for (const char* n : {"s1.vt", "s2.vt"})
        std::ofstream(file(n)) << "vantrel script 1\nkey a @0\nkey b @2000\nkey F10\n";
    start("play s1.vt s2.vt --show -- " + quote(KEYECHO_TESTMODE_BIN) + " test_mode");
    ASSERT_TRUE(paneHas("\na")) << pane();
    keys("Escape");
    EXPECT_EQ(status(), 1) << out();
    const std::string o = out();
    EXPECT_NE(o.find("s1.vt: stopped at step 2 by the user"), std::string::npos) << o;
    EXPECT_NE(o.find("FAIL s2.vt: not played: the run was stopped by the user"), std::string::npos) << o;
    EXPECT_NE(o.find("0 passed, 2 failed"), std::string::npos) << o;
    EXPECT_EQ(readFile(file("s2.actual.vt")), "");
}

// A terminal with a line to spare below the PC screen shows there how each
// step's screen compares before its key is typed; one of just the screen's
// height shows it over the screen's last row until the key.
TEST_F(VantrelTmux, StepByStepShowsTheCompareOfEachStep) {
    std::string s = readFile(std::string(SCRIPTS_DIR) + "/keyecho_testmode_session.vt");
    s.replace(s.find(">|a ", s.find("\nstep 2\n")), 4, ">|A ");
    std::ofstream(file("s.vt")) << s;
    for (int rows : {26, 25, 20}) {
        SCOPED_TRACE(rows);
        unlink(file("status.txt").c_str());
        start("play s.vt --show --step -- " + quote(KEYECHO_TESTMODE_BIN) + " test_mode", rows);
        ASSERT_TRUE(paneHas("step 1 of 10 (a key: next, Esc: stop): the screen is as expected")) << pane();
        // On the terminal's last line.
        std::vector<std::string> lines;
        std::istringstream in(pane());
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        ASSERT_EQ(lines.size(), size_t(rows)) << pane();
        EXPECT_EQ(lines.back().rfind("step 1 of 10 ", 0), 0u) << pane();
        keys("Space");
        ASSERT_TRUE(
            paneHas("step 2 of 10 (a key: next, Esc: stop): row 3, column 0: expected 'A', actual 'a'"))
            << pane();
        keys("Escape");
        EXPECT_EQ(status(), 1) << out();
    }
}

}  // namespace vantrel_tmux_test
