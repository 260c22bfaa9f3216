// keyecho's two builds run as child processes without a terminal: keys from
// a key script, the screen from the dump at exit, standard output from a pipe
// or a pseudo-terminal, the printer from its file.
#include "child.h"

#include "pc/keyboard.h"
#include "vantrel/vantrel.h"

#include <gtest/gtest.h>

#include <sstream>

#include <signal.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

using e2e::Stdout;

struct Key {
    std::string name;
    bool breakpoint = false;
};

class Run : public ::testing::Test {
protected:
    // Runs `program` with the keys; the screen dump and printer file land in
    // the temporary directory.
    e2e::Child run(const std::string& program, const std::vector<Key>& keys,
                   const std::vector<std::string>& args = {}, Stdout how = Stdout::Pipe,
                   std::map<std::string, std::string> env = {}) {
        vantrel::Script script;
        script.keysOnly = true;
        for (const Key& k : keys) {
            vantrel::Step step;
            if (!pc::keyFromName(k.name, &step.key)) ADD_FAILURE() << "no key named " << k.name;
            step.breakpoint = k.breakpoint;
            script.steps.push_back(step);
        }
        e2e::writeFile(dir_.file("keys.vt"), vantrel::formatScript(script));
        env.emplace("PC_KEYS", dir_.file("keys.vt"));
        env.emplace("PC_DUMP", dir_.file("screen.txt"));
        env.emplace("PC_PRINTER", dir_.file("lpt1.txt"));
        env.emplace("PC_CLOCK", "virtual:2026-01-05T09:00:00.00,1");
        env.emplace("PC_TTY", "none");
        e2e::Child c = e2e::runChild(program, args, env, how);
        EXPECT_FALSE(c.timedOut) << program;
        return c;
    }
    // The screen at exit as the dump shows it.
    vantrel::Screen screen() {
        std::string text = e2e::readFile(dir_.file("screen.txt"));
        dump_ = text;
        std::vector<std::string> lines;
        size_t a = 0;
        for (size_t b; (b = text.find('\n', a)) != std::string::npos; a = b + 1)
            lines.push_back(text.substr(a, b - a));
        vantrel::Screen s;
        std::string err;
        EXPECT_TRUE(vantrel::parseScreen(lines, 1, &s, &err)) << err << "\n" << text;
        return s;
    }
    static std::string row(const vantrel::Screen& s, int r) {
        std::string t;
        for (int c = 0; c < s.cols; ++c) {
            uint8_t ch = s.chars[size_t(r * s.cols + c)];
            t += char(ch == 0 ? ' ' : ch);
        }
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }
    static std::string attrRun(const vantrel::Screen& s, int r, int from, int to) {
        std::string a;
        for (int c = from; c < to; ++c) {
            char b[4];
            std::snprintf(b, sizeof b, "%02X", s.attrs[size_t(r * s.cols + c)]);
            if (a.empty() || a.substr(a.size() - 2) != b) a += a.empty() ? b : std::string(",") + b;
        }
        return a;
    }
    std::string printer(bool* exists = nullptr) { return e2e::readFile(dir_.file("lpt1.txt"), exists); }

    e2e::TempDir dir_;
    std::string dump_;
};

std::string counts(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += "count = " + std::to_string(i) + "\n";
    return s;
}

const char kTitleRow[] = "                  SAMPLE FOREGROUND PROGRAM \"keyecho.exe\"";

TEST_F(Run, StartScreenInBothBuilds) {
    for (const char* prog : {KEYECHO_BIN, KEYECHO_TESTMODE_BIN}) {
        e2e::Child c = run(prog, {{"F10"}});
        EXPECT_EQ(c.status, 0) << prog << "\n" << c.err;
        EXPECT_EQ(c.out, "");
        vantrel::Screen s = screen();
        ASSERT_EQ(s.rows, 25) << dump_;
        ASSERT_EQ(s.cols, 80) << dump_;
        EXPECT_EQ(row(s, 0), "") << dump_;
        EXPECT_EQ(row(s, 1), kTitleRow) << dump_;
        EXPECT_EQ(row(s, 2), "") << dump_;
        EXPECT_EQ(row(s, 3), "") << dump_;
        for (int r = 4; r < 25; ++r) EXPECT_EQ(row(s, r), "") << r << "\n" << dump_;
        EXPECT_EQ(attrRun(s, 1, 0, 80), "07") << dump_;
        EXPECT_EQ(attrRun(s, 3, 0, 80), "70") << dump_;
        EXPECT_EQ(attrRun(s, 4, 0, 80), "07") << dump_;
        EXPECT_EQ(s.curRow, 3);
        EXPECT_EQ(s.curCol, 0);
        EXPECT_EQ(s.curStart, 12);
        EXPECT_EQ(s.curEnd, 13);
        EXPECT_FALSE(s.curHidden);
    }
}

TEST_F(Run, EchoOfCharactersAndExtendedKeys) {
    // Extended keys echo their scan code: Up H, Down P, Left K, Right M,
    // Home G, End O, F2 '<'. D and ; are characters, not F10 and F1.
    e2e::Child c = run(KEYECHO_BIN, {{"a"},
                                     {"Z"},
                                     {"Up"},
                                     {"Down"},
                                     {"Left"},
                                     {"Right"},
                                     {"Home"},
                                     {"End"},
                                     {"F2"},
                                     {"D"},
                                     {";"},
                                     {"Space"},
                                     {"F10"}});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, "aZHPKMGO<D; ");
}

TEST_F(Run, EchoOnTheConsoleLandsInTheBar) {
    // The console expands a tab to the next multiple of 8 and shows other
    // control characters (Ctrl+C: 03h) as their glyphs.
    e2e::Child c =
        run(KEYECHO_BIN, {{"h"}, {"i"}, {"Up"}, {"Tab"}, {"x"}, {"Ctrl+C"}, {"F10"}}, {}, Stdout::Console);
    EXPECT_EQ(c.status, 0) << c.err;
    vantrel::Screen s = screen();
    EXPECT_EQ(row(s, 3), "hiH     x\x03") << dump_;
    EXPECT_EQ(attrRun(s, 3, 0, 80), "70") << dump_;
    EXPECT_EQ(s.curRow, 3);
    EXPECT_EQ(s.curCol, 10);
}

// Shift+PrtSc from a key script: the BIOS prints the screen on printer 0
// (the program never reads the key); the screen and the cursor stay.
TEST_F(Run, PrintScreenKeyPrintsTheScreenOnThePrinter) {
    e2e::Child c = run(KEYECHO_TESTMODE_BIN, {{"a"}, {"PrtSc"}, {"b"}, {"F10"}}, {}, Stdout::Console);
    EXPECT_EQ(c.status, 0) << c.err;
    vantrel::Screen s = screen();
    EXPECT_EQ(row(s, 3), "ab") << dump_;
    EXPECT_EQ(s.curCol, 2);
    std::string expected = "\r\n";
    for (int r = 0; r < 25; ++r) {
        std::string line = r == 1 ? kTitleRow : r == 3 ? "a" : "";
        expected += line + std::string(80 - line.size(), ' ') + "\r\n";
    }
    EXPECT_EQ(printer(), expected);
}

// Pause from a key script: the machine holds until the next key, which
// ends the pause and never reaches the program; the keys after it do.
TEST_F(Run, PauseKeyHoldsUntilTheNextKeyWhichIsNotRead) {
    e2e::Child c = run(KEYECHO_TESTMODE_BIN, {{"a"}, {"Pause"}, {"b"}, {"c"}, {"F10"}});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, "ac");
}

// Ctrl+Alt+Del restarts the machine: the program cannot go on, and the host
// ends the run as for any end of the model, with its message and status 3.
// SysReq before it is no key the program reads.
TEST_F(Run, CtrlAltDelEndsTheRunAsTheMachineRestarts) {
    e2e::Child c = run(KEYECHO_TESTMODE_BIN, {{"a"}, {"SysReq"}, {"b"}, {"Ctrl+Alt+Del"}, {"c"}});
    EXPECT_EQ(c.status, 3) << c.err;
    EXPECT_EQ(c.out, "ab");
    EXPECT_NE(c.err.find("Ctrl+Alt+Del: the machine restarts"), std::string::npos) << c.err;
}

TEST_F(Run, EnterRedrawsAndEchoesNothing) {
    // Enter and Ctrl+M both yield character 13.
    e2e::Child c = run(KEYECHO_BIN, {{"x"}, {"Enter"}, {"y"}, {"Ctrl+M"}, {"F10"}}, {}, Stdout::Console);
    EXPECT_EQ(c.status, 0) << c.err;
    vantrel::Screen s = screen();
    EXPECT_EQ(row(s, 1), kTitleRow) << dump_;
    EXPECT_EQ(row(s, 3), "") << dump_;
    EXPECT_EQ(attrRun(s, 3, 0, 80), "70") << dump_;
    EXPECT_EQ(s.curRow, 3);
    EXPECT_EQ(s.curCol, 0);

    c = run(KEYECHO_BIN, {{"x"}, {"Enter"}, {"y"}, {"F10"}});
    EXPECT_EQ(c.out, "xy");
}

TEST_F(Run, CountLinesToRedirectedOutput) {
    e2e::Child c = run(KEYECHO_BIN, {{"F1"}, {"F10"}});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, counts(2, 101));
    c = run(KEYECHO_TESTMODE_BIN, {{"F1"}, {"F10"}});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, counts(1, 100));
}

TEST_F(Run, CountLinesOnTheConsoleScrollTheScreen) {
    const struct {
        const char* prog;
        int last;
    } builds[] = {{KEYECHO_BIN, 101}, {KEYECHO_TESTMODE_BIN, 100}};
    for (const auto& b : builds) {
        e2e::Child c = run(b.prog, {{"F1"}, {"F10"}}, {}, Stdout::Console);
        EXPECT_EQ(c.status, 0) << c.err;
        EXPECT_EQ(c.out, "");
        vantrel::Screen s = screen();
        // Lines from row 3 on, scrolled: the last is in row 23, the cursor
        // at the start of row 24.
        for (int r = 0; r < 24; ++r)
            EXPECT_EQ(row(s, r), "count = " + std::to_string(b.last - 23 + r)) << r << "\n" << dump_;
        EXPECT_EQ(row(s, 24), "") << dump_;
        EXPECT_EQ(s.curRow, 24);
        EXPECT_EQ(s.curCol, 0);
    }
}

TEST_F(Run, BreakpointPrintsOnThePrinterInTheHookedBuild) {
    // The key read at the breakpoint is then handled as usual.
    e2e::Child c = run(KEYECHO_BIN, {{"a"}, {"b", true}, {"c"}, {"F10"}});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, "abc");
    EXPECT_EQ(printer(), "doing breakpoint\r\n");

    // F10 after a breakpoint request still ends the program.
    std::remove(dir_.file("lpt1.txt").c_str());
    c = run(KEYECHO_BIN, {{"a"}, {"F10", true}});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, "a");
    EXPECT_EQ(printer(), "doing breakpoint\r\n");
}

// The post-key hook's answer asks for the breakpoint only when AX is exactly
// 1; the observed build puts other answers in place of the tool's.
TEST_F(Run, OnlyAPostKeyAnswerOfExactlyOneAsksForTheBreakpoint) {
    for (const char* ax : {"1", "0", "2", "3", "0x0101", "0x8001", "0xFFFF"}) {
        std::remove(dir_.file("lpt1.txt").c_str());
        e2e::Child c =
            run(KEYECHO_OBSERVED_BIN, {{"a"}, {"F10"}}, {}, Stdout::Pipe, {{"KE_OBSERVE_POST_AX", ax}});
        EXPECT_EQ(c.status, 0) << ax << "\n" << c.err;
        EXPECT_EQ(c.out, "a") << ax;
        // Both keys are answered alike: the notice comes once for each or not at all.
        const bool one = std::string(ax) == "1";
        EXPECT_EQ(printer(), one ? "doing breakpoint\r\ndoing breakpoint\r\n" : "") << "AX " << ax;
    }
}

// F1's lines as the observed build reports them: each printed 7 hundredths
// after the one before (the virtual clock moves one hundredth on every read,
// so the read that finds the delay over is one hundredth later still), and no
// key read and no tool hook between the first and the last.
TEST_F(Run, CountLinesComeSevenHundredthsApartWithNoKeyReadBetween) {
    e2e::Child c = run(KEYECHO_OBSERVED_BIN, {{"F1"}, {"F10"}});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, counts(2, 101));
    std::vector<long> printed;
    std::vector<std::string> sinceLastLine;
    std::istringstream log(c.err);
    for (std::string line; std::getline(log, line);) {
        std::istringstream words(line);
        std::string word;
        long at = 0;
        words >> word;
        if (word != "print") {
            if (!printed.empty()) sinceLastLine.push_back(line);
            continue;
        }
        words >> at;
        for (const std::string& e : sinceLastLine)
            ADD_FAILURE() << "after line " << printed.size() << ": " << e;
        printed.push_back(at);
        sinceLastLine.clear();
    }
    ASSERT_EQ(printed.size(), 100u) << c.err;
    for (size_t i = 1; i < printed.size(); ++i)
        EXPECT_EQ(printed[i] - printed[i - 1], 7 + 1) << "line " << i + 1;
    // After the last line: the pre-key hook, the read of F10, the post-key hook.
    EXPECT_EQ(sinceLastLine.size(), 3u) << c.err;
}

// Only character code 13 redraws: an extended key whose scan code is 0Dh (a
// character code of 0) is echoed as that byte like any extended key.
TEST_F(Run, OnlyTheCharacterThirteenRedraws) {
    e2e::Child c = run(KEYECHO_BIN, {{"x"}, {"0x0D00"}, {"y"}, {"0x1C0D"}, {"z"}, {"F10"}});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, "x\ryz");
}

TEST_F(Run, BreakpointDoesNothingInTheTestModeBuild) {
    for (const char* arg : {"test_mode", "TEST_MODE", ""}) {
        std::vector<std::string> args;
        if (*arg) args.push_back(arg);
        e2e::Child c = run(KEYECHO_TESTMODE_BIN, {{"a"}, {"b", true}, {"F10"}}, args);
        EXPECT_EQ(c.status, 0) << arg << "\n" << c.err;
        EXPECT_EQ(c.out, "ab") << arg;
        bool exists = true;
        EXPECT_EQ(printer(&exists), "") << arg;
        EXPECT_FALSE(exists) << arg;
    }
}

// Whether the test-mode build raises the hooks shows to the tool: a play run
// of a script that asks for a breakpoint passes only when the post-key hook
// came after that key.
TEST_F(Run, TestModeArgumentSwitchesTheHooks) {
    vantrel::Script script;
    script.consoleOutput = false;  // standard output to the pipe, as redirected
    for (const char* name : {"a", "b", "Enter", "c", "F10"}) {
        vantrel::Step step;
        ASSERT_TRUE(pc::keyFromName(name, &step.key));
        step.breakpoint = std::string(name) == "c";  // after a redraw: the switch holds
        script.steps.push_back(step);
    }
    e2e::writeFile(dir_.file("play.vt"), vantrel::formatScript(script));
    const struct {
        std::vector<std::string> args;
        bool hooks;
    } cases[] = {
        {{}, false},           {{"test_mode"}, true},          {{"TEST_MODE"}, true},
        {{"Test_Mode"}, true}, {{"test_mode", "extra"}, true}, {{"test_mode1"}, false},
        {{"test_mod"}, false}, {{"xtest_mode"}, false},        {{"other", "test_mode"}, false},
        {{""}, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "]";
        std::map<std::string, std::string> env = {{"PC_TOOL", "play:" + dir_.file("play.vt")},
                                                  {"PC_CLOCK", "virtual"},
                                                  {"PC_TTY", "none"},
                                                  {"PC_PRINTER", dir_.file("lpt1.txt")}};
        e2e::Child r = e2e::runChild(KEYECHO_TESTMODE_BIN, c.args, env, Stdout::Pipe, 20);
        EXPECT_FALSE(r.timedOut) << shown;
        EXPECT_EQ(r.status, c.hooks ? 0 : 1) << shown << "\n" << r.err;
        EXPECT_EQ(r.out, "abc") << shown;
        if (!c.hooks) {
            EXPECT_NE(r.err.find("no post-key hook"), std::string::npos) << shown << "\n" << r.err;
        }
    }
    // The hooked build raises them whatever its arguments.
    for (const char* arg : {"", "anything"}) {
        std::vector<std::string> args;
        if (*arg) args.push_back(arg);
        e2e::Child r = e2e::runChild(KEYECHO_BIN, args,
                                     {{"PC_TOOL", "play:" + dir_.file("play.vt")},
                                      {"PC_CLOCK", "virtual"},
                                      {"PC_TTY", "none"},
                                      {"PC_PRINTER", dir_.file("lpt1.txt")}},
                                     Stdout::Pipe, 20);
        // Its breakpoint prints, which this script did not expect: the run
        // fails on the printer, not on a missing hook. The tool takes the
        // printer output it checks; no printer file is written.
        EXPECT_EQ(r.err.find("no post-key hook"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("actual \"doing breakpoint\\r\\n\""), std::string::npos) << r.err;
        bool written = true;
        e2e::readFile(dir_.file("lpt1.txt"), &written);
        EXPECT_FALSE(written);
    }
}

TEST_F(Run, UnwritablePrinterDoesNotStopTheProgram) {
    e2e::Child c = run(KEYECHO_BIN, {{"a"}, {"b", true}, {"c"}, {"F10"}}, {}, Stdout::Pipe,
                       {{"PC_PRINTER", dir_.file("no/such/dir/lpt1.txt")}});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, "abc");
}

TEST_F(Run, ClosedPipeDoesNotEndTheProgram) {
    e2e::Child c = run(KEYECHO_BIN, {{"a"}, {"F1"}, {"b"}, {"F10"}}, {}, Stdout::ClosedPipe);
    // It went on reading keys after the writes failed: the dump is written
    // at its exit. The lost output is reported then, once.
    vantrel::Screen s = screen();
    EXPECT_EQ(row(s, 1), kTitleRow) << dump_;
    EXPECT_EQ(c.status, 4) << c.err;
    EXPECT_EQ(c.err, "keyecho: cannot write standard output: Broken pipe\n");
}

// Standard output that cannot take the bytes (a full disk) is reported once
// at the end with status 4; a run whose output fits is quiet and ends with 0.
TEST_F(Run, UnwritableStandardOutputIsReportedOnceAtTheEnd) {
    e2e::Options o;
    o.how = Stdout::File;
    o.outFile = "/dev/full";
    for (const char* prog : {KEYECHO_BIN, KEYECHO_TESTMODE_BIN}) {
        std::map<std::string, std::string> env = {{"PC_KEYS", dir_.file("keys.vt")},
                                                  {"PC_TTY", "none"},
                                                  {"PC_CLOCK", "virtual"},
                                                  {"PC_PRINTER", dir_.file("lpt1.txt")}};
        e2e::writeFile(dir_.file("keys.vt"), "key \"abc\"\nkey F1\nkey F10\n");
        e2e::Child c = e2e::runChild(prog, {}, env, o);
        EXPECT_EQ(c.status, 4) << prog << "\n" << c.err;
        EXPECT_EQ(c.err, std::string(prog == std::string(KEYECHO_BIN) ? "keyecho" : "keyecho-testmode") +
                             ": cannot write standard output: No space left on device\n");
    }
}

// What the program wrote to a redirected standard output before a signal
// ends it is in the file or the pipe; the process still ends by that signal.
// One case per signal and kind of output: each runs on the real clock for a
// second or more, so the cases run side by side as tests of their own.
struct SignalCase {
    int sig;
    Stdout how;
};

class Signals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Signals, OutputWrittenBeforeTheSignalIsKept) {
    const int sig = GetParam().sig;
    const Stdout how = GetParam().how;
    e2e::TempDir dir;
    e2e::writeFile(dir.file("keys.vt"), "key \"abc\"\nkey F1\nkey F10\n");
    // The real clock: F1 counts for 7 seconds, the signal comes in the middle.
    std::string full = "abc";
    for (int i = 2; i <= 101; ++i) full += "count = " + std::to_string(i) + "\n";
    e2e::Options o;
    o.how = how;
    o.outFile = dir.file("out.txt");
    o.signal = sig;
    o.signalAfter = 1.2;
    e2e::Child c = e2e::runChild(KEYECHO_BIN, {},
                                 {{"PC_KEYS", dir.file("keys.vt")},
                                  {"PC_TTY", "none"},
                                  {"PC_PRINTER", dir.file("lpt1.txt")},
                                  {"PC_DUMP", dir.file("screen.txt")}},
                                 o);
    const std::string out = how == Stdout::File ? e2e::readFile(dir.file("out.txt")) : c.out;
    // The screen dump is written too: the screen as the signal found it.
    const std::string dump = e2e::readFile(dir.file("screen.txt"));
    EXPECT_EQ(dump.rfind("screen 80x25\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("SAMPLE FOREGROUND PROGRAM"), std::string::npos) << dump;
    const std::string where = std::string(strsignal(sig)) + (how == Stdout::File ? " file" : " pipe");
    EXPECT_EQ(c.status, 128 + sig) << where << "\n" << c.err;
    EXPECT_GE(out.size(), std::string("abccount = 2\ncount = 3\n").size()) << where << ": " << out;
    EXPECT_LT(out.size(), full.size()) << where;
    EXPECT_EQ(full.compare(0, out.size(), out), 0) << where << ": " << out;
}

std::vector<SignalCase> signalCases() {
    std::vector<SignalCase> cases;
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGALRM})
        for (Stdout how : {Stdout::File, Stdout::Pipe}) cases.push_back({sig, how});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EachSignal, Signals, ::testing::ValuesIn(signalCases()),
                         [](const ::testing::TestParamInfo<SignalCase>& i) {
                             return std::string(sigabbrev_np(i.param.sig)) +
                                    (i.param.how == Stdout::File ? "ToAFile" : "ToAPipe");
                         });

// A signal the program was started with ignored (nohup's SIGHUP) stays
// ignored: the count (7 seconds on the real clock) goes on through it until
// the time limit stops the run, while another ending signal still ends it.
TEST(IgnoredSignal, StaysIgnoredFromTheStartWhileAnotherEndsTheRun) {
    e2e::TempDir dir;
    e2e::writeFile(dir.file("keys.vt"), "key F1\nkey F10\n");
    for (int sig : {SIGHUP, SIGRTMIN + 3}) {
        e2e::Options o;
        o.signal = sig;
        o.signalAfter = 0.2;
        o.seconds = 1.2;
        o.ignored = SIGHUP;
        e2e::Child c = e2e::runChild(
            KEYECHO_BIN, {},
            {{"PC_KEYS", dir.file("keys.vt")}, {"PC_TTY", "none"}, {"PC_PRINTER", dir.file("lpt1.txt")}}, o);
        if (sig == SIGHUP) {
            EXPECT_TRUE(c.timedOut) << c.status << " " << c.err;
        } else {
            EXPECT_FALSE(c.timedOut);
            EXPECT_EQ(c.status, 128 + sig) << c.err;
        }
    }
}

TEST_F(Run, KeyScriptRunningOutWithoutATerminalEndsTheRun) {
    // No F10: the next key wait has nothing to read. The run ends with a
    // message instead of waiting for ever, and the echo already written is
    // kept.
    e2e::Child c = run(KEYECHO_BIN, {{"x"}, {"y"}});
    EXPECT_EQ(c.status, 3);
    EXPECT_EQ(c.out, "xy");
    EXPECT_NE(c.err.find("key"), std::string::npos) << c.err;
}

// Setting values are words of the PC, whatever their case.
TEST_F(Run, SettingValuesInAnyCase) {
    e2e::Child c =
        run(KEYECHO_BIN, {{"x"}, {"F10"}}, {}, Stdout::Pipe,
            {{"PC_PROFILE", "MDA"}, {"PC_CLOCK", "Virtual:2026-01-05t09:00:00.00,1"}, {"PC_TTY", "NONE"}});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, "x");
    vantrel::Screen s = screen();
    EXPECT_EQ(attrRun(s, 3, 0, 80), "70") << dump_;
}

// The machine's name is the same word in any case for vantrel too: a script
// recorded on vga plays with PC_PROFILE=VGA, and one that says "profile EGA"
// is the ega machine.
TEST(Start, ProfileNamesInAnyCaseForVantrel) {
    e2e::TempDir dir;
    const struct {
        const char* scriptProfile;
        const char* env;
    } cases[] = {{"vga", "VGA"}, {"EGA", "ega"}, {"Mda", "MDA"}};
    for (const auto& c : cases) {
        e2e::writeFile(dir.file("s.vt"), std::string("vantrel script 1\nprofile ") + c.scriptProfile +
                                             "\nhooks no\noutput file\nkey F10\nfinal\nexit 0\n");
        e2e::Child r = e2e::runChild(VANTREL_BIN, {"play", dir.file("s.vt"), "--", KEYECHO_TESTMODE_BIN},
                                     {{"PC_PROFILE", c.env}}, Stdout::Pipe, 20);
        EXPECT_EQ(r.status, 0) << c.scriptProfile << "/" << c.env << "\n" << r.out << r.err;
        EXPECT_EQ(r.out.rfind("PASS", 0), 0u) << r.out;
    }
}

// A headless play whose program crashes mid-run names the step it reached:
// the record the program kept so far reaches the launcher at the crash.
TEST(Start, HeadlessPlayOfACrashingProgramNamesTheStepItReached) {
    e2e::TempDir dir;
    e2e::writeFile(dir.file("s.vt"), "vantrel script 1\nhooks no\nkey a\nkey b\nkey c\nkey d\nkey F10\n");
    e2e::Child r = e2e::runChild(VANTREL_BIN, {"play", dir.file("s.vt"), "--", SCREENS_BIN, "80", "crash"},
                                 {}, Stdout::Pipe, 20);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("step 4 (" + dir.file("s.vt") +
                         ":6, key \"d\"): the program ended (killed by signal Segmentation fault) before its "
                         "run was complete"),
              std::string::npos)
        << r.out;
}

TEST(Start, BadSettingsAndNoTerminal) {
    e2e::TempDir dir;
    e2e::writeFile(dir.file("f10.vt"), "key F10\n");
    e2e::writeFile(dir.file("bad.vt"), "key F10\nkey Hyper+Q\n");
    const struct {
        std::map<std::string, std::string> env;
        int status;
        const char* says;
    } cases[] = {
        {{{"PC_TTY", "none"}}, 3, "PC_KEYS"},
        // A terminal named in the setting that cannot be used is a bad
        // value, also when a key script could do without one.
        {{{"PC_TTY", dir.file("no-such-tty")}}, 2, "no-such-tty"},
        {{{"PC_TTY", dir.file("no-such-tty")}, {"PC_KEYS", dir.file("f10.vt")}}, 2, "PC_TTY"},
        {{{"PC_TTY", "/dev/null"}, {"PC_KEYS", dir.file("f10.vt")}}, 2, "not a terminal"},
        {{{"PC_PROFILE", "amiga"}}, 2, "PC_PROFILE"},
        {{{"PC_CLOCK", "sometimes"}}, 2, "PC_CLOCK"},
        {{{"PC_KEYS", dir.file("missing.vt")}, {"PC_TTY", "none"}}, 2, "missing.vt"},
        // The message names the setting whatever is wrong with its script.
        {{{"PC_KEYS", dir.file("missing.vt")}, {"PC_TTY", "none"}}, 2, "PC_KEYS: "},
        {{{"PC_KEYS", dir.file("bad.vt")}, {"PC_TTY", "none"}}, 2, "PC_KEYS: "},
        {{{"PC_TOOL", "keys:" + dir.file("bad.vt")}, {"PC_TTY", "none"}}, 2, "PC_TOOL: "},
        // A directory is no key script (reading it would give no key at all).
        {{{"PC_KEYS", dir.path}, {"PC_TTY", "none"}}, 2, "is a directory"},
        {{{"PC_TOOL", "play:" + dir.path}, {"PC_TTY", "none"}}, 2, "is a directory"},
        {{{"PC_HOST_KEY", "F12"}, {"PC_KEYS", dir.file("f10.vt")}, {"PC_TTY", "none"}}, 2, "PC_HOST_KEY"},
        // A value's control bytes are shown escaped, never sent to the terminal.
        {{{"PC_PROFILE", "\x1b[2J"}}, 2, "\\x1B[2J"},
        {{{"PC_CLOCK", "\x1b[2J"}}, 2, "\\x1B[2J"},
        {{{"PC_HOST_KEY", "\x1b[2J"}}, 2, "\\x1B[2J"},
        {{{"PC_SPEAKER", dir.file("no/\x1b[2J.wav")}}, 2, "\\x1B[2J"},
        {{{"PC_TTY", dir.file("\x1b[2J")}}, 2, "\\x1B[2J"},
    };
    for (const auto& c : cases) {
        for (const char* prog : {KEYECHO_BIN, KEYECHO_TESTMODE_BIN}) {
            e2e::Child r = e2e::runChild(prog, {}, c.env, Stdout::Pipe, 10);
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.status, c.status) << c.says << "\n" << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
}

}  // namespace
