// The resident tool against a small stand-in program in the model: record a
// session, play it back, and the ways a playback fails.
#include "pc/pc.h"
#include "vantrel/vantrel.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

using namespace vantrel;

namespace vantrel_tool_test {

struct Ended {
    int status;
    std::string message;
};

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

void teletype(uint8_t ch) {
    pc::Regs r;
    r.ax = uint16_t(0x0E00 | ch);
    pc::softInt(0x10, r);
}

// A stand-in for a program under test. Like the sample it raises the pre-key
// hook, reads a key through int 16h, raises the post-key hook (printing the
// breakpoint notice when asked), then echoes the key's character by teletype;
// F10 ends it with status 0.
int standIn(bool hooks) {
    for (;;) {
        if (hooks) {
            pc::Regs h;
            pc::callFar(pc::getVector(0xFE), h);
        }
        pc::Regs r;
        r.ax = 0x0000;
        pc::softInt(0x16, r);
        uint16_t key = r.ax;
        if (hooks) {
            pc::Regs h;
            pc::callFar(pc::getVector(0xFF), h);
            if (h.ax == 1)
                for (char c : std::string("doing breakpoint\n")) {
                    pc::Regs p;
                    p.ax = uint16_t(uint8_t(c));
                    p.dx = 0;
                    pc::softInt(0x17, p);
                }
        }
        if (key == 0x4400) return 0;
        teletype(pc::lo(key));
    }
}

class ToolTest : public testing::Test {
protected:
    void SetUp() override {
        dir = testing::TempDir();
        script = dir + "vt_tool_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".vt";
        reportPath = script + ".report";
        std::remove(script.c_str());
        std::remove(reportPath.c_str());
        boot();
        pc::setTerminateHook([](int status) { throw Ended{status, ""}; });
        pc::setFatalHook([](const std::string& m) { throw Ended{3, m}; });
    }
    void TearDown() override {
        VtResetState();
        pc::setTerminateHook(nullptr);
        pc::setFatalHook(nullptr);
        pc::boot();
    }
    void boot() {
        VtResetState();
        pc::boot(pc::Profile::Vga);
        pc::useVirtualClock(pc::DateTime{2000, 1, 1, 0, 0, 0, 0}, 1);
        pc::usePrinterBuffer(0);
    }

    // Runs the stand-in to its end (return, DOS exit or the model's fatal
    // condition) and finishes the tool with the status it ended with.
    int runToEnd(bool hooks) {
        int status;
        try {
            status = standIn(hooks);
        } catch (const Ended& e) {
            status = e.status;
        }
        return finishTool(status);
    }

    int record(const std::vector<uint16_t>& keys, bool hooks = true) {
        ToolOptions o;
        o.mode = ToolOptions::Record;
        o.script = script;
        o.report = reportPath;
        std::string err;
        EXPECT_TRUE(installTool(o, &err)) << err;
        toolConsoleOutput(true);
        auto queue = std::make_shared<std::vector<uint16_t>>(keys);
        auto next = std::make_shared<size_t>(0);
        pc::setKeySource([queue, next] {
            if (*next >= queue->size()) return false;
            pc::pushKey((*queue)[(*next)++]);
            return true;
        });
        return runToEnd(hooks);
    }

    int play(bool hooks = true) {
        boot();
        ToolOptions o;
        o.mode = ToolOptions::Play;
        o.script = script;
        o.report = reportPath;
        std::string err;
        EXPECT_TRUE(installTool(o, &err)) << err;
        EXPECT_TRUE(toolSuppliesKeys());
        return runToEnd(hooks);
    }

    // A play for --update as the launcher makes it: the run's record on a
    // descriptor, the script rewritten from it. 0 when it was rewritten;
    // *why says why not.
    int update(bool hooks = true, std::string* why = nullptr) {
        boot();
        int fd = memfd_create("run", 0);
        ToolOptions o;
        o.mode = ToolOptions::Play;
        o.script = script;
        o.quiet = true;
        o.captureAll = true;
        o.actualFd = fd;
        std::string err;
        EXPECT_TRUE(installTool(o, &err)) << err;
        runToEnd(hooks);
        Script expected, actual, u;
        EXPECT_TRUE(loadScript(script, &expected, &err)) << err;
        std::string text = readFile("/proc/self/fd/" + std::to_string(fd));
        close(fd);
        EXPECT_TRUE(parseScript(text, &actual, &err)) << err << text;
        std::string no;
        if (!updatedScript(expected, actual, &u, why ? why : &no)) return 1;
        EXPECT_TRUE(writeFileWhole(script, formatScript(u), &err)) << err;
        return 0;
    }

    std::string report() { return readFile(reportPath); }

    // The recorded script with one line replaced (first match of `from`).
    void edit(const std::string& from, const std::string& to) {
        std::string t = readFile(script);
        size_t at = t.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        t.replace(at, from.size(), to);
        writeFile(script, t);
    }

    std::string dir, script, reportPath;
};

constexpr uint16_t kA = 0x1E61, kB = 0x3062, kF10 = 0x4400;

TEST_F(ToolTest, RecordsKeysScreensAndExit) {
    EXPECT_EQ(record({kA, kB, kF10}), 0);
    EXPECT_EQ(report(), "RECORDED " + script + ": 3 steps\n");
    Script s;
    std::string err;
    ASSERT_TRUE(loadScript(script, &s, &err)) << err;
    ASSERT_EQ(s.steps.size(), 3u);
    EXPECT_EQ(s.steps[0].key, kA);
    EXPECT_EQ(s.steps[2].key, kF10);
    EXPECT_TRUE(s.hooks);
    EXPECT_TRUE(s.hasExit);
    EXPECT_EQ(s.exitStatus, 0);
    // The screen before the second key shows the first echo.
    ASSERT_TRUE(s.steps[1].hasScreen());
    EXPECT_EQ(s.steps[1].screen().chars[0], 'a');
    EXPECT_EQ(s.steps[1].screen().curCol, 1);
    ASSERT_TRUE(s.hasFinal);
    EXPECT_EQ(s.finalScreen.chars[1], 'b');
    std::string text = readFile(script);
    EXPECT_NE(text.find(">|ab  "), std::string::npos) << text;
}

TEST_F(ToolTest, PlaybackOfARecordingPasses) {
    record({kA, kB, kF10});
    EXPECT_EQ(play(), 0) << report();
    EXPECT_EQ(report(), "PASS " + script + ": 3 steps, 3 keys read, 4 screens compared\n");
}

TEST_F(ToolTest, AlteredScreenShowsTheDiff) {
    record({kA, kB, kF10});
    edit(">|a ", ">|z ");  // step 2's screen: the first echo
    EXPECT_EQ(play(), 1);
    std::string r = report();
    EXPECT_EQ(r.rfind("FAIL " + script + ": 3 steps, 3 keys read, 4 screens compared, 1 check failed\n", 0),
              0u)
        << r;
    EXPECT_NE(r.find("step 2, row 0, column 0: expected 'z' 07, actual 'a' 07\n"), std::string::npos) << r;
}

TEST_F(ToolTest, UpdateRewritesTheScreensFromTheRun) {
    record({kA, kB, kF10});
    std::string original = readFile(script);
    edit(">|a ", ">|z ");
    EXPECT_EQ(update(), 0);
    EXPECT_EQ(readFile(script), original);
    EXPECT_EQ(play(), 0) << report();
}

// A person's notes in the script survive the rewrite, so the diff to review
// shows only the screens that changed.
TEST_F(ToolTest, UpdateKeepsTheScriptsComments) {
    record({kA, kB, kF10});
    edit("steps 3", "# what this session shows\nsteps 3");
    edit("\nstep 2\n", "\n# the first echo\nstep 2\n");
    edit("\nfinal\n", "\nfinal\n# b stays on the screen\n");
    std::string annotated = readFile(script);
    edit(">|a ", ">|z ");
    EXPECT_EQ(update(), 0);
    EXPECT_EQ(readFile(script), annotated);
}

TEST_F(ToolTest, BreakpointIsAskedAndItsPrinterOutputChecked) {
    record({kA, kF10});
    edit("key a @", "key a\nbreak\n# @");
    EXPECT_EQ(play(), 1);
    EXPECT_NE(report().find("step 1: expected printer output \"\", actual \"doing breakpoint\\n\"\n"),
              std::string::npos)
        << report();
    edit("key a\nbreak\n", "key a\nbreak\nprinter \"doing breakpoint\\n\"\n");
    EXPECT_EQ(play(), 0) << report();
    // The output a play checks is the tool's: the machine's printer gets none.
    std::vector<uint8_t>& buf = pc::printerBuffer(0);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), "");
}

TEST_F(ToolTest, ProgramEndingEarlyNamesTheStep) {
    record({kA, kF10});
    edit("final", "step 3\nkey b\nfinal");
    edit("steps 2", "steps 3");
    EXPECT_EQ(play(), 1);
    EXPECT_NE(report().find("step 3: the program ended (exit status 0) before reading this key; "
                            "the script has 3 steps\n"),
              std::string::npos)
        << report();
}

TEST_F(ToolTest, ProgramWaitingForMoreKeysEndsTheRun) {
    writeFile(script, "vantrel script 1\nkey \"ab\"\n");
    EXPECT_EQ(play(), 1);
    EXPECT_NE(report().find("step 3: the program waits for a key but the script has only 2 steps\n"),
              std::string::npos)
        << report();
}

TEST_F(ToolTest, ScriptEndingWhileWaitingEndsTheProgramAsAPass) {
    writeFile(script, "vantrel script 1\nkey \"ab\"\nfinal\nexit waiting\n");
    EXPECT_EQ(play(), 0) << report();
}

TEST_F(ToolTest, WrongExitStatusFails) {
    record({kA, kF10});
    edit("exit 0", "exit 4");
    EXPECT_EQ(play(), 1);
    EXPECT_NE(report().find("the program ended with exit status 0; the script expects 4\n"),
              std::string::npos)
        << report();
}

// A script recorded with hooks fails on a run that raises none; one that
// says "hooks no" compares the final screen only.
TEST_F(ToolTest, RunWithoutHooksFailsAScriptWithHooksAndPassesOneWithout) {
    record({kA, kB, kF10});
    EXPECT_EQ(play(false), 1);
    EXPECT_NE(report().find("no pre-key hook was raised: is this the build with hooks, and its argument?"),
              std::string::npos)
        << report();
    edit("hooks yes", "hooks no");
    EXPECT_EQ(play(false), 0) << report();
    EXPECT_EQ(report().rfind("PASS " + script + ": 3 steps, 3 keys read, 1 screen compared\n", 0), 0u)
        << report();
    EXPECT_NE(report().find("note: the program raised no pre-key hooks: the tool could not tell when to "
                            "compare, so it compared the final screen only\n"),
              std::string::npos)
        << report();
    edit("final\nscreen 80x25\n>|ab", "final\nscreen 80x25\n>|ax");
    EXPECT_EQ(play(false), 1);
    EXPECT_NE(report().find("final screen, row 0, column 1: expected 'x' 07, actual 'b' 07"),
              std::string::npos)
        << report();
}

TEST_F(ToolTest, RecordingWithoutHooksKeepsKeysAndTheFinalScreen) {
    record({kA, kF10}, false);
    Script s;
    std::string err;
    ASSERT_TRUE(loadScript(script, &s, &err)) << err;
    EXPECT_FALSE(s.hooks);
    EXPECT_FALSE(s.steps[0].hasScreen());
    EXPECT_TRUE(s.hasFinal);
    EXPECT_NE(report().find("only the final screen was kept"), std::string::npos);
}

TEST_F(ToolTest, BadScriptInstallsNothing) {
    writeFile(script, "vantrel script 1\nkey F1\nkey Nope\n");
    ToolOptions o;
    o.mode = ToolOptions::Play;
    o.script = script;
    std::string err;
    pc::Addr before = pc::getVector(0x16);
    EXPECT_FALSE(installTool(o, &err));
    EXPECT_EQ(err.rfind(script + ":3: unknown key name \"Nope\"", 0), 0u) << err;
    EXPECT_FALSE(toolSuppliesKeys());
    EXPECT_EQ(pc::getVector(0x16).seg, before.seg);
    EXPECT_EQ(pc::getVector(0x16).off, before.off);
    EXPECT_EQ(pc::getVector(0xFE).seg, 0);
}

TEST_F(ToolTest, KeysScriptTypesThenHandsOverToTheFallback) {
    writeFile(script, "vantrel script 1\nkey \"a\"\nkey Alt+X\n");
    ToolOptions o;
    o.mode = ToolOptions::Keys;
    o.script = script;
    int asked = 0;
    o.fallback = [&asked] {
        ++asked;
        pc::pushKey(kF10);
        return true;
    };
    std::string err;
    ASSERT_TRUE(installTool(o, &err)) << err;
    EXPECT_EQ(runToEnd(true), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(pc::peek(0xB800, 0), 'a');
}

TEST_F(ToolTest, ProgramThatPollsBeforeReadingFindsTheScriptKeys) {
    writeFile(script, "vantrel script 1\nhooks no\nkey \"xy\"\n");
    ToolOptions o;
    o.mode = ToolOptions::Play;
    o.script = script;
    o.report = reportPath;
    std::string err;
    ASSERT_TRUE(installTool(o, &err)) << err;
    std::string got;
    for (int k = 0; k < 2; ++k) {
        pc::Regs poll;
        poll.ax = 0x0100;
        pc::softInt(0x16, poll);
        ASSERT_EQ(poll.flags & pc::kZF, 0) << "no key ready at poll " << k;
        pc::Regs poll2;
        poll2.ax = 0x0100;
        pc::softInt(0x16, poll2);  // asking again does not take a second key
        pc::Regs r;
        r.ax = 0x0000;
        pc::softInt(0x16, r);
        got.push_back(char(pc::lo(r.ax)));
    }
    EXPECT_EQ(got, "xy");
    pc::Regs poll;
    poll.ax = 0x0100;
    pc::softInt(0x16, poll);
    EXPECT_NE(poll.flags & pc::kZF, 0) << "the script has no third key";
    EXPECT_EQ(finishTool(0), 0) << report();
}

TEST_F(ToolTest, FinishIsIdempotentAndPostHookWithoutKeyAnswersNoBreakpoint) {
    writeFile(script, "vantrel script 1\nkey a\nbreak\nprinter any\nkey F10\n");
    ToolOptions o;
    o.mode = ToolOptions::Play;
    o.script = script;
    o.report = reportPath;
    std::string err;
    ASSERT_TRUE(installTool(o, &err));
    pc::Regs h;
    h.ax = 1;
    pc::callFar(pc::getVector(0xFF), h);  // before any key was read
    EXPECT_EQ(h.ax, 0);
    int first = runToEnd(true);
    EXPECT_EQ(first, 0) << report();
    EXPECT_EQ(finishTool(7), first);
}

}  // namespace vantrel_tool_test
