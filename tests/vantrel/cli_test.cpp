// The vantrel command end to end: the real launcher and the real sample, with
// scripts in a private folder. Its command line, the files it writes and the
// ones it must leave alone, bad scripts and odd names, and what a signal, a
// full disk or a kill does to a rewrite.
#include "vantrel/vantrel.h"
#include "vantrel/report/report.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel_cli_test {

std::string readFile(const std::string& path, bool* exists = nullptr) {
    std::ifstream f(path, std::ios::binary);
    if (exists) *exists = bool(f);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

std::set<std::string> filesIn(const std::string& dir) {
    std::set<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    closedir(d);
    return out;
}

struct Result {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

// Runs a command with extra environment, standard input from `input`, no
// controlling terminal; output collected through files.
Result run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
           const std::string& input = "", const std::string& stdoutPath = "") {
    char inT[] = "/tmp/vt_cli_inXXXXXX", outT[] = "/tmp/vt_cli_outXXXXXX", errT[] = "/tmp/vt_cli_errXXXXXX";
    int in = mkstemp(inT), out = mkstemp(outT), err = mkstemp(errT);
    writeFile(inT, input);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int i = open(inT, O_RDONLY);
        int o = stdoutPath.empty() ? out : open(stdoutPath.c_str(), O_WRONLY);
        dup2(i, 0);
        dup2(o, 1);
        dup2(err, 2);
        for (const auto& [k, v] : env) {
            if (v.empty())
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    Result r;
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = readFile(outT);
    r.err = readFile(errT);
    for (int fd : {in, out, err}) close(fd);
    for (const char* p : {inT, outT, errT}) unlink(p);
    return r;
}

bool matches(const std::string& text, const std::string& re) {
    return std::regex_search(text, std::regex(re));
}

class Cli : public testing::Test {
protected:
    void SetUp() override {
        char t[] = "/tmp/vt_cliXXXXXX";
        dir = mkdtemp(t);
        session = readFile(std::string(SCRIPTS_DIR) + "/keyecho_testmode_session.vt");
        ASSERT_FALSE(session.empty());
        // As a rewrite writes it: the profile it runs on is part of it.
        if (session.find("\nprofile ") == std::string::npos)
            session.insert(session.find("hooks yes"), "profile vga\n");
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string file(const std::string& name) const { return dir + "/" + name; }

    // vantrel ARGS -- keyecho-testmode test_mode (headless, on the default profile)
    Result vt(std::vector<std::string> args, std::map<std::string, std::string> env = {},
              const std::string& input = "") {
        args.insert(args.begin(), VANTREL_BIN);
        env.emplace("PC_PROFILE", "");
        env.emplace("PC_PRINTER", file("lpt1.txt"));
        return run(args, env, input);
    }
    Result play(const std::string& script, std::vector<std::string> opts = {},
                std::map<std::string, std::string> env = {}) {
        std::vector<std::string> a = {"play", script};
        a.insert(a.end(), opts.begin(), opts.end());
        a.insert(a.end(), {"--", KEYECHO_TESTMODE_BIN, "test_mode"});
        return vt(a, env);
    }

    std::string dir, session;
};

TEST_F(Cli, HelpVersionAndUnknownOptions) {
    const struct {
        std::vector<std::string> args;
        int status;
        bool onStdout;
        const char* pattern;
    } cases[] = {
        {{"--help"}, 0, true, "^usage: vantrel record FILE"},
        {{"--help"}, 0, true, "review FILE +walk the steps"},
        {{"--version"}, 0, true, "^vantrel [0-9]+\\.[0-9]+\\.[0-9]+\n$"},
        {{"--frobnicate"}, 2, false, "^vantrel: unknown option \"--frobnicate\" \\(see vantrel --help\\)\n$"},
        {{"play", "x.vt", "--fast", "--", "true"},
         2,
         false,
         "^vantrel: unknown option \"--fast\" for play \\(see vantrel --help\\)\n$"},
        {{"record", "x.vt", "--update", "--", "true"},
         2,
         false,
         "^vantrel: unknown option \"--update\" for record \\(see vantrel --help\\)\n$"},
        {{"play", "x.vt", "--step", "--", "true"}, 2, false, "--step goes with --show"},
        {{}, 2, false, "no command"},
        {{"frob"}, 2, false, "unknown command \"frob\""},
        {{"\x1b[2J"}, 2, false, "unknown command \"\\\\x1B\\[2J\""},
        // What is wrong with the files named is said alone, without the usage.
        {{"play", dir, "--", "true"},
         2,
         false,
         "^vantrel: no scripts to play \\(a folder holds no \\*\\.vt file\\)\n$"},
    };
    for (const auto& c : cases) {
        Result r = vt(c.args);
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.status, c.status) << shown << r.err;
        EXPECT_TRUE(matches(c.onStdout ? r.out : r.err, c.pattern))
            << shown << "\nout: " << r.out << "\nerr: " << r.err;
        if (!c.onStdout) {
            EXPECT_EQ(r.out, "") << shown;
        }
    }
}

// A program that cannot be started is a fault of the command line: said once,
// status 2, nothing run and nothing written.
TEST_F(Cli, ProgramThatCannotBeStartedIsSaidOnce) {
    writeFile(file("s.vt"), session);
    const std::string missing = file("no-such-program");
    const struct {
        std::vector<std::string> args;
        std::string program, reason;
    } cases[] = {
        {{"play", file("s.vt"), "--"}, missing, "No such file or directory"},
        {{"play", file("s.vt"), "--show", "--"}, dir, "Permission denied"},
        {{"record", file("new.vt"), "--"}, missing, "No such file or directory"},
        {{"shot", file("s.png"), "--"}, missing, "No such file or directory"},
    };
    // A terminal of its own for the recording.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string tty = ptsname(master);
    for (const auto& c : cases) {
        std::vector<std::string> a = c.args;
        a.push_back(c.program);
        Result r = vt(a, {{"PC_TTY", tty}});
        EXPECT_EQ(r.status, 2) << a[0] << "\n" << r.err;
        EXPECT_EQ(r.err, "vantrel: cannot run " + c.program + ": " + c.reason + "\n") << a[0];
        EXPECT_EQ(r.out, "") << a[0];
    }
    close(master);
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"s.vt"}));
}

// A recording is made in a terminal: without one it is refused before the
// program starts, and the message says what is missing.
TEST_F(Cli, RecordWithoutATerminalIsRefused) {
    const struct {
        std::map<std::string, std::string> env;
        const char* says;
    } cases[] = {
        {{}, "^vantrel: record needs a terminal: cannot open /dev/tty \\(No such device or address\\)\n$"},
        {{{"PC_TTY", "None"}}, "^vantrel: record needs a terminal \\(PC_TTY is None\\)\n$"},
        {{{"PC_TTY", file("no-tty")}},
         "^vantrel: record needs a terminal: cannot open .*no-tty \\(No such file"},
    };
    for (const auto& c : cases) {
        Result r = vt({"record", file("s.vt"), "--", KEYECHO_TESTMODE_BIN, "test_mode"}, c.env);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(matches(r.err, c.says)) << r.err;
    }
    EXPECT_TRUE(filesIn(dir).empty());
}

// A shot's key script is the command's own argument: a bad one is said as
// such, before the program runs.
TEST_F(Cli, ShotRefusesAKeyScriptItCannotUse) {
    writeFile(file("bad.vt"), "key a\nkey Hyper+Q\n");
    const struct {
        std::string keys, says;
    } cases[] = {
        {file("none.vt"),
         "^vantrel: --keys: .*none\\.vt: cannot read the script \\(No such file or directory\\)\n$"},
        {file("bad.vt"), "^vantrel: --keys: .*bad\\.vt:2: unknown key name \"Hyper\\+Q\"( .*)?\n$"},
        {dir, "^vantrel: --keys: .* is a directory, not a script\n$"},
    };
    for (const auto& c : cases) {
        Result r = vt({"shot", file("s.png"), "--keys", c.keys, "--", KEYECHO_TESTMODE_BIN});
        EXPECT_EQ(r.status, 2) << c.keys << "\n" << r.err;
        EXPECT_TRUE(matches(r.err, c.says)) << r.err;
    }
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"bad.vt"}));
}

// A TMPDIR that is gone: a shot's files of its own go to /tmp instead.
TEST_F(Cli, ShotWithATmpdirThatIsGone) {
    Result r = vt({"shot", file("s.png"), "--", KEYECHO_TESTMODE_BIN}, {{"TMPDIR", file("gone")}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"s.png"}));
}

// The shot of every machine shows keyecho's cursor (an underline at row 3,
// column 0, on the light grey bar: that cell differs from the blank beside it)
// where the machine shows it, as the screen at the program's end says. The
// monochrome adapter's shape, lines 12-13 of its 14, lies beyond the 8-line
// glyphs its shot is drawn with and lands on their last lines.
TEST_F(Cli, ShotShowsTheCursorWhereTheMachineDoes) {
    writeFile(file("f10.vt"), "key F10\n");
    for (const char* profile : {"vga", "ega", "ega6", "egamono", "cga", "mda", "cgamda", "pgc", "pgcbeside",
                                "pcjr", "convertible", "noega"}) {
        Result d = run({KEYECHO_BIN}, {{"PC_PROFILE", profile},
                                       {"PC_TTY", "none"},
                                       {"PC_KEYS", file("f10.vt")},
                                       {"PC_DUMP", file("end.txt")}});
        ASSERT_EQ(d.status, 0) << profile << "\n" << d.err;
        const std::string dump = readFile(file("end.txt"));
        const size_t at = dump.find("\ncursor 3 0 shape ");
        ASSERT_NE(at, std::string::npos) << profile << "\n" << dump;
        const bool shown =
            dump.substr(at + 1, dump.find('\n', at + 1) - at - 1).find("hidden") == std::string::npos;

        Result r = vt({"shot", file("s.png"), "--", KEYECHO_BIN}, {{"PC_PROFILE", profile}});
        ASSERT_EQ(r.status, 0) << profile << "\n" << r.err;
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        std::string err;
        ASSERT_TRUE(vantrel::readPng(file("s.png"), &px, &w, &h, &err)) << profile << ": " << err;
        const int cw = w / 80, ch = h / 25;
        std::string lines;  // '#' where the cell's line differs from the blank beside it
        for (int y = 0; y < ch; ++y) {
            bool differs = false;
            for (int x = 0; x < cw; ++x)
                differs |= px[size_t((3 * ch + y) * w + x)] != px[size_t((3 * ch + y) * w + cw + x)];
            lines += differs ? '#' : '.';
        }
        EXPECT_EQ(lines.find('#') != std::string::npos, shown)
            << profile << ": the cursor is " << (shown ? "shown" : "hidden") << ", the shot's cell " << lines;
    }
}

// A screen dump that cannot be written is said in one line on standard
// error, naming the file once; the program's own status stands.
TEST_F(Cli, UnwritableScreenDumpIsSaidOnce) {
    writeFile(file("f10.vt"), "key F10\n");
    const std::string dump = file("no/such/dir/screen.txt");
    Result r = run({KEYECHO_BIN}, {{"PC_TTY", "none"}, {"PC_KEYS", file("f10.vt")}, {"PC_DUMP", dump}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(matches(r.err,
                        "^keyecho: cannot write the screen dump \\(PC_DUMP\\): .*screen\\.txt: cannot "
                        "create a temporary file beside it \\(No such file or directory\\); nothing was "
                        "written\n$"))
        << r.err;
    EXPECT_EQ(r.err.find(dump), r.err.rfind(dump)) << r.err;
}

// What cannot be a script is refused with the reason and status 2, never
// read without bound, and its bytes never reach the terminal raw.
TEST_F(Cli, BadScriptsAreRefusedWithTheirReason) {
    writeFile(file("empty.vt"), "");
    writeFile(file("blank.vt"), "\n  \n");
    writeFile(file("noheader.vt"), "key a\nkey F10\n");
    writeFile(file("escape.vt"), "vantrel script 1\n\x1b]0;owned\x07\n");
    writeFile(file("badkey.vt"), "vantrel script 1\nkey \x1b[31mred\n");
    writeFile(file("bom.vt"), "\xEF\xBB\xBFvantrel script 1\nkey a\n");
    writeFile(file("bomonly.vt"), "\xEF\xBB\xBF");
    writeFile(file("binary.vt"), "vantrel script 1\n" + std::string(5000, '\x01'));
    mkdir(file("folder.vt").c_str(), 0755);
    // Sparse: larger than a script may be, without taking the disk.
    int fd = open(file("huge.vt").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(ftruncate(fd, off_t(vantrel::kMaxScriptBytes) + 1), 0);
    close(fd);
    const struct {
        std::string path;
        int status;
        const char* pattern;
    } cases[] = {
        {file("empty.vt"), 2, "empty.vt: empty file, not a script"},
        {file("blank.vt"), 2, "blank.vt: empty file, not a script"},
        {file("noheader.vt"), 2, "noheader.vt:1: not a script: its first line is not \"vantrel script 1\""},
        {file("folder.vt"), 2, "folder.vt: is a directory, not a script"},
        {"/dev/zero", 2, "/dev/zero: is no regular file, not a script"},
        {file("huge.vt"), 2, "huge.vt: 268435457 bytes is larger than a script may be \\(256 MiB\\)"},
        {file("none.vt"), 2, "none.vt: cannot read the script \\(No such file or directory\\)"},
        {file("escape.vt"), 2, "escape.vt:2: unknown line \"\\\\x1B\\]0;owned\\\\x07\""},
        {file("badkey.vt"), 2, "badkey.vt:2: unknown key name \"\\\\x1B\\[31mred\""},
        {file("bom.vt"), 0, "bom.vt: 1 step, 0 screens"},
        {file("bomonly.vt"), 2, "bomonly.vt:1: not a script"},
        // A long line is shown by its start.
        {file("binary.vt"), 2, "binary.vt:2: unknown line \"(\\\\x01){40}…\" \\(expected step"},
    };
    for (const auto& c : cases) {
        Result r = vt({"check", c.path});
        EXPECT_EQ(r.status, c.status) << c.path << "\n" << r.err;
        EXPECT_TRUE(matches(r.status ? r.err : r.out, c.pattern))
            << c.path << "\nout: " << r.out << "\nerr: " << r.err;
        EXPECT_EQ((r.out + r.err).find('\x1b'), std::string::npos) << c.path;
    }
}

// A script's name may hold any byte a path may: the settings travel apart
// from it, so a play reads exactly that file and writes only beside it.
TEST_F(Cli, OddNamesArePlayedAsThemselves) {
    const char* names[] = {"a.vt,update",
                           "a.vt,report=victim.vt",
                           "b.vt,show,progress=1",
                           "sp ace.vt",
                           "eq=uals.vt",
                           "new\nline.vt",
                           "-dash.vt",
                           "\xc3\xa9t\xc3\xa9.vt",
                           ",.vt",
                           "q\"uote'.vt"};
    writeFile(file("a.vt"), session);
    writeFile(file("victim.vt"), "precious\n");
    std::string altered = session;
    altered.replace(altered.find(">|a "), 4, ">|A ");  // step 2: the first echo
    for (const char* name : names) {
        SCOPED_TRACE(vantrel::shown(name));
        writeFile(file(name), session);
        Result r = play(file(name));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(matches(r.out, "^PASS ")) << r.out;
        // A failing play writes its run beside the script, under the script's own name.
        writeFile(file(name), altered);
        r = play(file(name));
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        vantrel::Script actual;
        std::string err;
        EXPECT_TRUE(vantrel::loadScript(vantrel::actualPathFor(file(name)), &actual, &err)) << err;
        EXPECT_EQ(readFile(file(name)), altered);
        // --update rewrites that file alone.
        r = play(file(name), {"--update"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(readFile(file(name)), session);
        bool exists = true;
        readFile(vantrel::actualPathFor(file(name)), &exists);
        EXPECT_FALSE(exists) << "the run's file outlives a passing update";
        EXPECT_EQ(readFile(file("a.vt")), session);
        EXPECT_EQ(readFile(file("victim.vt")), "precious\n");
        unlink(file(name).c_str());
    }
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"a.vt", "victim.vt"}));
}

// NAME.actual.vt: written on failure as a complete script of the run,
// removed once the script passes again.
TEST_F(Cli, ActualRunIsKeptWhileTheScriptFails) {
    const std::string s = file("s.vt"), actual = file("s.actual.vt");
    std::string altered = session;
    altered.replace(altered.find(">|a "), 4, ">|A ");
    writeFile(s, altered);
    Result r = play(s);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(matches(r.out, "s\\.vt:[0-9]+: step 2, after key \"a\" \\(step 1\\): the screen differs"))
        << r.out;
    EXPECT_TRUE(matches(r.out, "row  3  expected \\|A  ")) << r.out;
    EXPECT_TRUE(matches(r.out, "the run: .*s\\.actual\\.vt \\(vantrel review .*s\\.vt\\)")) << r.out;
    vantrel::Script run, expected;
    std::string err;
    ASSERT_TRUE(vantrel::loadScript(actual, &run, &err)) << err;
    ASSERT_TRUE(vantrel::parseScript(session, &expected, &err)) << err;
    ASSERT_EQ(run.steps.size(), 10u);
    EXPECT_TRUE(vantrel::sameScreen(expected.steps[1].screen(), run.steps[1].screen()));
    EXPECT_EQ(run.profile, "vga");
    EXPECT_TRUE(run.hasExit);
    // The run played against itself passes.
    writeFile(file("copy.vt"), readFile(actual));
    EXPECT_EQ(play(file("copy.vt")).status, 0);
    writeFile(s, session);
    r = play(s);
    EXPECT_EQ(r.status, 0) << r.out;
    bool exists = true;
    readFile(actual, &exists);
    EXPECT_FALSE(exists);
}

// The review command a failing play suggests can be pasted into a shell as
// it stands: a name the shell would split or expand is quoted.
TEST_F(Cli, SuggestedReviewCommandNamesTheScriptToAShell) {
    std::string altered = session;
    altered.replace(altered.find(">|a "), 4, ">|A ");
    for (const char* name : {"plain.vt", "two words.vt", "it's $HOME.vt", "ünï.vt"}) {
        writeFile(file(name), altered);
        Result r = play(file(name));
        EXPECT_EQ(r.status, 1) << name;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\\(vantrel review (.*)\\)\n"))) << r.out;
        const std::string word = m[1];
        Result echo = run({"/bin/sh", "-c", "printf %s " + word});
        EXPECT_EQ(echo.out, file(name)) << "the suggestion: vantrel review " << word;
        unlink(file(name).c_str());
        unlink(vantrel::actualPathFor(file(name)).c_str());
    }
}

// A script recorded with the program's standard output redirected plays
// with it going nowhere: the command's own standard output is the report.
TEST_F(Cli, RedirectedOutputOfTheProgramStaysOutOfTheReport) {
    writeFile(file("s.vt"), "vantrel script 1\nhooks yes\noutput file\nkey a\nkey b\nkey F10\n");
    Result r = play(file("s.vt"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(matches(r.out, "^PASS [^\n]*s\\.vt: 3 steps, 3 keys read, 0 screens compared\n$")) << r.out;
}

// A program that waits for more keys than the script has is ended by the
// tool: the report says so, and the program is not left to complain on
// standard error that it has no key.
TEST_F(Cli, ProgramWaitingForMoreKeysIsEndedQuietly) {
    writeFile(file("s.vt"), "vantrel script 1\nkey a\n");
    Result r = play(file("s.vt"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(matches(r.out, "step 2: the program waits for a key but the script has only 1 step\n"))
        << r.out;
    EXPECT_EQ(r.err, "");
}

// --update trusts only a run that did what the script says; from any other
// it writes nothing and fails.
TEST_F(Cli, UpdateRefusesARunThatDidNotReachTheScriptsEnd) {
    auto cut = [&](const std::string& from) { return session.substr(0, session.find(from)); };
    std::string fewer = cut("\nstep 10\n");  // no F10: the program waits for more
    fewer.replace(fewer.find("steps 10"), 8, "steps 9");
    std::string more = session;  // a key after F10: the program ends early
    more.replace(more.find("steps 10"), 8, "steps 11");
    more.insert(more.find("\nfinal\n"), "\nstep 11\nkey a\n");
    std::string noBreak = session;  // nothing but the hooks tells the run is wrong
    for (size_t at; (at = noBreak.find("\nbreak\n")) != std::string::npos;) noBreak.erase(at + 1, 6);
    std::string hooksNo = session;  // no screens to expect, but a break still needs the post-key hook
    hooksNo.replace(hooksNo.find("hooks yes"), 9, "hooks no");
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> args;
        const char* pattern;
    } cases[] = {
        {"fewer.vt",
         fewer,
         {"test_mode"},
         "not updated: the program waits for a key after the script's 9 steps"},
        {"more.vt", more, {"test_mode"}, "not updated: the program ended after 10 keys of the script's 11"},
        // Without test_mode the build raises no hooks: the script says it does.
        {"nohooks.vt",
         session,
         {},
         "not updated: no pre-key hook was raised: is this the build with hooks, and its argument\\?"},
        {"nobreak.vt", noBreak, {}, "not updated: no pre-key hook was raised"},
        // One of each is said so.
        {"one.vt",
         "vantrel script 1\nhooks yes\nkey a\n",
         {"test_mode"},
         "1 step, 1 key read; not updated: the program waits for a key after the script's 1 step \\("},
        {"hooksno.vt", hooksNo, {}, "not updated: step 9 has a \"break\" the program cannot honour"},
    };
    for (const auto& c : cases) {
        writeFile(file(c.name), c.text);
        std::vector<std::string> a = {"play", file(c.name), "--update", "--", KEYECHO_TESTMODE_BIN};
        a.insert(a.end(), c.args.begin(), c.args.end());
        Result r = vt(a);
        EXPECT_EQ(r.status, 1) << c.name << r.out;
        EXPECT_TRUE(matches(r.out, std::string("^FAIL .*") + c.name + ": .*" + c.pattern)) << c.name << "\n"
                                                                                           << r.out;
        EXPECT_EQ(readFile(file(c.name)), c.text) << c.name;
    }
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"fewer.vt", "more.vt", "nohooks.vt", "nobreak.vt",
                                                   "hooksno.vt", "one.vt"}));
}

TEST_F(Cli, RecordNeverReplacesAScriptUnlessForced) {
    writeFile(file("s.vt"), "vantrel script 1\n# my notes\nkey a\nbreak\n");
    Result r = vt({"record", file("s.vt"), "--", KEYECHO_TESTMODE_BIN, "test_mode"});
    EXPECT_EQ(r.status, 2);
    // The message alone: the command line was right.
    EXPECT_TRUE(matches(
        r.err,
        "^vantrel: .*s\\.vt exists: record --force replaces it \\(its notes and break lines are lost\\)\n$"))
        << r.err;
    EXPECT_EQ(readFile(file("s.vt")), "vantrel script 1\n# my notes\nkey a\nbreak\n");
    // A folder that could not take the recording is said before the session.
    r = vt({"record", file("no/such/s.vt"), "--", KEYECHO_TESTMODE_BIN, "test_mode"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(matches(
        r.err, "^vantrel: cannot write a recording into .*/no/such \\(No such file or directory\\)\n$"))
        << r.err;
    // So is a name that no recording can replace, even with --force.
    mkdir(file("folder.vt").c_str(), 0755);
    for (const std::string& target : {file("folder.vt"), std::string("/dev/null")}) {
        r = vt({"record", "--force", target, "--", KEYECHO_TESTMODE_BIN, "test_mode"});
        EXPECT_EQ(r.status, 2) << target;
        EXPECT_TRUE(matches(r.err,
                            "^vantrel: .*(folder\\.vt|/dev/null): is no regular file; a recording cannot "
                            "replace it\n$"))
            << r.err;
    }
}

// The profile is part of the script: a play on another machine is an error,
// unless asked for, and then the report says so.
TEST_F(Cli, PlayBootsTheScriptsProfile) {
    writeFile(file("s.vt"), session);
    EXPECT_EQ(play(file("s.vt")).status, 0);
    // The machine's name in any case, with options of its BIOS.
    for (const char* same : {"vga", "VGA", "Vga", "vga,rows-in-cx", "VGA,ROWS-IN-CX"}) {
        Result r = play(file("s.vt"), {}, {{"PC_PROFILE", same}});
        EXPECT_EQ(r.status, 0) << same << "\n" << r.out << r.err;
        EXPECT_TRUE(matches(r.out, "^PASS ")) << same << "\n" << r.out;
    }
    // An unknown option or machine is the program's host's to refuse.
    Result bad = play(file("s.vt"), {}, {{"PC_PROFILE", "vga,frob"}});
    EXPECT_EQ(bad.status, 2) << bad.out << bad.err;
    EXPECT_TRUE(matches(bad.err, "PC_PROFILE: unknown option \"frob\"")) << bad.err;
    bad = play(file("s.vt"), {}, {{"PC_PROFILE", "amiga"}});
    EXPECT_EQ(bad.status, 2) << bad.out << bad.err;
    EXPECT_TRUE(matches(bad.err, "^[^\n]*PC_PROFILE: unknown machine profile \"amiga\" \\(expected vga, "))
        << bad.err;
    Result r = play(file("s.vt"), {}, {{"PC_PROFILE", "mda"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(matches(r.err, "s\\.vt was recorded on the vga profile but PC_PROFILE is mda")) << r.err;
    r = play(file("s.vt"), {}, {{"PC_PROFILE", "EGA,rows-in-cx"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(matches(r.err, "recorded on the vga profile but PC_PROFILE is EGA,rows-in-cx")) << r.err;
    r = play(file("s.vt"), {"--cross-profile"}, {{"PC_PROFILE", "mda"}});
    EXPECT_TRUE(matches(r.out, "note: recorded on the vga profile, played on mda on purpose")) << r.out;
    // An old script without the word plays on the default profile.
    std::string old = session;
    old.erase(old.find("profile vga\n"), 12);
    writeFile(file("old.vt"), old);
    r = play(file("old.vt"), {}, {{"PC_PROFILE", "cga"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(matches(r.err, "old\\.vt was recorded on the vga profile but PC_PROFILE is cga")) << r.err;
}

TEST_F(Cli, PlayWritesNoPrinterFileUnlessAsked) {
    std::string hooked = readFile(std::string(SCRIPTS_DIR) + "/keyecho_session.vt");
    writeFile(file("s.vt"), hooked);
    std::string cwdFiles;
    Result r = vt({"play", file("s.vt"), "--", KEYECHO_BIN});
    EXPECT_EQ(r.status, 0) << r.out;
    bool exists = true;
    readFile(file("lpt1.txt"), &exists);
    EXPECT_FALSE(exists);
    r = vt({"play", file("s.vt"), "--printer", file("printer out.txt"), "--", KEYECHO_BIN});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readFile(file("printer out.txt")), "doing breakpoint\r\ndoing breakpoint\r\n");
    // A printer file that cannot be made is said before the run.
    r = vt({"play", file("s.vt"), "--printer", file("no/such/p.txt"), "--", KEYECHO_BIN});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(matches(
        r.err, "^vantrel: --printer: cannot write into .*/no/such \\(No such file or directory\\)\n$"))
        << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(Cli, UnwritableStandardOutputFailsThePlay) {
    writeFile(file("s.vt"), session);
    Result r = run({VANTREL_BIN, "play", file("s.vt"), "--", KEYECHO_TESTMODE_BIN, "test_mode"}, {}, "",
                   "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(matches(r.err, "cannot write the report to standard output")) << r.err;
    // A pipe whose reader has gone (as "| true" leaves it): said, not a silent SIGPIPE.
    for (const std::string& script : {file("s.vt"), dir}) {
        SCOPED_TRACE(script);
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        close(p[0]);
        char errT[] = "/tmp/vt_cli_pipeXXXXXX";
        int err = mkstemp(errT);
        pid_t pid = fork();
        if (pid == 0) {
            setsid();
            dup2(p[1], 1);
            dup2(err, 2);
            unsetenv("PC_PROFILE");
            execl(VANTREL_BIN, VANTREL_BIN, "play", script.c_str(), "--", KEYECHO_TESTMODE_BIN, "test_mode",
                  (char*)nullptr);
            _exit(127);
        }
        close(p[1]);
        int ws = 0;
        waitpid(pid, &ws, 0);
        std::string said = readFile(errT);
        close(err);
        unlink(errT);
        EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1) << ws << said;
        EXPECT_TRUE(matches(said, "cannot write the report to standard output: Broken pipe")) << said;
    }
    // No standard output at all (closed): the report has nowhere to go, and
    // no file the command opens takes its place.
    for (const char* cmd : {"play", "shot"}) {
        SCOPED_TRACE(cmd);
        char errT[] = "/tmp/vt_cli_closedXXXXXX";
        int err = mkstemp(errT);
        const std::string target = std::string(cmd) == "play" ? file("s.vt") : file("s.png");
        pid_t pid = fork();
        if (pid == 0) {
            setsid();
            dup2(err, 2);
            close(1);
            unsetenv("PC_PROFILE");
            execl(VANTREL_BIN, VANTREL_BIN, cmd, target.c_str(), "--", KEYECHO_TESTMODE_BIN, "test_mode",
                  (char*)nullptr);
            _exit(127);
        }
        int ws = 0;
        waitpid(pid, &ws, 0);
        std::string said = readFile(errT);
        close(err);
        unlink(errT);
        EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1) << ws << said;
        EXPECT_TRUE(matches(said, "cannot write the report to standard output: Bad file descriptor")) << said;
    }
    // A shot's line too.
    r = run({VANTREL_BIN, "shot", file("s.png"), "--", KEYECHO_TESTMODE_BIN}, {}, "", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(matches(r.err, "cannot write the report to standard output: No space left on device"))
        << r.err;
}

// A program that goes in the middle of a shown run (a crash) fails the play
// with how it ended.
TEST_F(Cli, ProgramCrashingMidRunIsReportedAsSuch) {
    // F1 counts for 7 s of real time in a shown run.
    writeFile(file("s.vt"), "vantrel script 1\nhooks yes\nkey F1\nkey F10\nfinal\nexit 0\n");
    char out[] = "/tmp/vt_cli_crashXXXXXX";
    int fd = mkstemp(out);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(fd, 1);
        dup2(fd, 2);
        execl(VANTREL_BIN, VANTREL_BIN, "play", file("s.vt").c_str(), "--show", "--", KEYECHO_TESTMODE_BIN,
              "test_mode", (char*)nullptr);
        _exit(127);
    }
    // The program, once it is counting: the launcher's only child.
    std::string children;
    for (int i = 0; i < 200 && children.empty(); ++i) {
        usleep(20'000);
        children = readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    }
    ASSERT_FALSE(children.empty());
    usleep(500'000);
    kill(pid_t(std::atol(children.c_str())), SIGSEGV);
    int ws = 0;
    waitpid(pid, &ws, 0);
    std::string text = readFile(out);
    close(fd);
    unlink(out);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1) << ws << text;
    EXPECT_TRUE(matches(text,
                        "step 2 \\(.*s\\.vt:4, key F10\\): the program ended \\(killed by signal "
                        "Segmentation fault\\) before its "
                        "run was complete"))
        << text;
}

// --show with no terminal to show on plays all the same, reported as usual,
// and says so once on standard error.
TEST_F(Cli, ShowWithoutATerminalSaysSoOnce) {
    const std::string script = "vantrel script 1\nhooks yes\nkey F10\nfinal\nexit 0\n";
    writeFile(file("a.vt"), script);
    writeFile(file("b.vt"), script);
    const struct {
        std::map<std::string, std::string> env;
        std::vector<std::string> opts;
        const char* why;
    } cases[] = {
        {{},
         {"--show"},
         "--show: no terminal to show the run on \\(cannot open /dev/tty: [^)]*\\); playing at "
         "the recorded pace without it\n$"},
        {{{"PC_TTY", "none"}},
         {"--show", "--step"},
         "--show --step: no terminal to show the run on \\(PC_TTY is none\\); playing at the recorded pace "
         "without it, no key waited for\n$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> a = {"play", file("a.vt"), file("b.vt")};
        a.insert(a.end(), c.opts.begin(), c.opts.end());
        a.insert(a.end(), {"--", KEYECHO_TESTMODE_BIN, "test_mode"});
        Result r = vt(a, c.env);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(matches(r.err, std::string("^vantrel: ") + c.why)) << r.err;
        EXPECT_TRUE(matches(r.out, "^PASS .*a\\.vt.*\nPASS .*b\\.vt.*\n2 passed, 0 failed\n$")) << r.out;
    }
    // The failure status stays the failure status.
    writeFile(file("a.vt"), "vantrel script 1\nhooks yes\nkey F10\nfinal\nexit 7\n");
    Result r = play(file("a.vt"), {"--show"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(matches(r.out, "^FAIL ")) << r.out;
}

// A headless play hands its record on in large pieces; a program that ends
// mid-run (a crash, a kill no handler sees) is still reported at the step it
// was at, with the step's line and key.
TEST_F(Cli, HeadlessProgramEndingMidRunNamesItsStep) {
    // Far more steps than a play gets through before the kill; each one's
    // break prints a line, so the printer file shows how far the run is.
    const int steps = 200'000;
    std::string script = "vantrel script 1\nhooks yes\n";
    for (int k = 0; k < steps; ++k) script += "key a\nbreak\nprinter any\n";
    script += "key F10\nfinal\nexit 0\n";
    writeFile(file("s.vt"), script);
    for (int sig : {SIGKILL, SIGSEGV}) {
        SCOPED_TRACE(strsignal(sig));
        unlink(file("lpt.txt").c_str());
        char out[] = "/tmp/vt_cli_endXXXXXX";
        int fd = mkstemp(out);
        pid_t pid = fork();
        if (pid == 0) {
            setsid();
            dup2(fd, 1);
            dup2(fd, 2);
            execl(VANTREL_BIN, VANTREL_BIN, "play", file("s.vt").c_str(), "--printer",
                  file("lpt.txt").c_str(), "--", KEYECHO_BIN, (char*)nullptr);
            _exit(127);
        }
        // Once the program has printed 50 breaks' lines ("doing breakpoint\r\n").
        struct stat st {};
        for (int i = 0; i < 3000 && !(stat(file("lpt.txt").c_str(), &st) == 0 && st.st_size >= 50 * 18); ++i)
            usleep(10'000);
        const std::string children =
            readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        ASSERT_FALSE(children.empty());
        kill(pid_t(std::atol(children.c_str())), sig);
        int ws = 0;
        waitpid(pid, &ws, 0);
        std::string text = readFile(out);
        close(fd);
        unlink(out);
        EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1) << ws << text;
        std::smatch m;
        ASSERT_TRUE(
            std::regex_search(text, m, std::regex("step ([0-9]+) \\(.*s\\.vt:([0-9]+), key \"a\"\\)")))
            << text;
        EXPECT_TRUE(
            matches(text, "the program ended \\(killed by signal " + std::string(strsignal(sig)) + "\\)"))
            << text;
        const long step = std::stol(m[1]), line = std::stol(m[2]);
        EXPECT_GE(step, 50) << text;
        EXPECT_LT(step, steps) << text;
        EXPECT_EQ(line, 3 + 3 * (step - 1)) << text;
    }
}

// Whether a process has ended (gone, or a zombie no one has reaped yet).
bool ended(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A signal to the command ends the program it started too, and the command
// ends by that signal; also a KILL, which the command cannot catch.
TEST_F(Cli, SignalToTheCommandEndsTheProgram) {
    writeFile(file("s.vt"), "vantrel script 1\nkey a\n");
    const std::string pidFile = file("pid");
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        unlink(pidFile.c_str());
        pid_t pid = fork();
        if (pid == 0) {
            setsid();
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            execl(VANTREL_BIN, VANTREL_BIN, "play", file("s.vt").c_str(), "--timeout", "60", "--", "/bin/sh",
                  "-c", ("echo $$ > '" + pidFile + "'; exec sleep 60").c_str(), (char*)nullptr);
            _exit(127);
        }
        std::string child;
        for (int i = 0; i < 200 && child.empty(); ++i) {
            usleep(10'000);
            child = readFile(pidFile);
        }
        ASSERT_FALSE(child.empty());
        kill(pid, sig);
        int ws = 0;
        waitpid(pid, &ws, 0);
        EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig) << ws;
        pid_t program = pid_t(std::atol(child.c_str()));
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i) {
            gone = ended(program);
            if (!gone) usleep(10'000);
        }
        EXPECT_TRUE(gone) << "the program outlived the command";
    }
}

// A rewrite killed or refused by the disk at any point leaves the script as
// it was, byte for byte, or the new one whole; never a part, and no
// temporary file.
TEST_F(Cli, RewriteSurvivesAKillOrAFullDiskAtAnyPoint) {
#ifndef WRITE_FAULT_LIB
    GTEST_SKIP() << "a preloaded library cannot go with the sanitizers";
#else
    const std::string s = file("s.vt");
    std::string stale = session;
    stale.replace(stale.find(">|a "), 4, ">|A ");
    // Notes make it large and are kept by the rewrite.
    std::string notes;
    for (int i = 0; i < 4000; ++i) notes += "# note " + std::to_string(i) + " kept with the first step\n";
    stale.insert(stale.find("\nstep 2\n") + 1, notes);
    std::string fresh = session;
    fresh.insert(fresh.find("\nstep 2\n") + 1, notes);
    const size_t size = fresh.size();
    for (const char* mode : {"kill", "enospc", "eio"}) {
        for (size_t n : {size_t(0), size_t(1), size_t(4095), size_t(4096), size / 3, size / 2, size - 1}) {
            SCOPED_TRACE(std::string(mode) + " after " + std::to_string(n) + " bytes");
            writeFile(s, stale);
            chmod(s.c_str(), 0640);
            Result r = vt({"play", s, "--update", "--", KEYECHO_TESTMODE_BIN, "test_mode"},
                          {{"LD_PRELOAD", WRITE_FAULT_LIB},
                           {"KE_WRITE_FAULT", std::string(mode) + ":" + std::to_string(n) + ":" + dir}});
            EXPECT_NE(r.status, 0);
            EXPECT_EQ(readFile(s), stale);
            if (std::string(mode) != "kill") {
                EXPECT_TRUE(matches(r.out,
                                    "cannot write it \\((No space left on device|Input/output error)\\); the "
                                    "file is as it was"))
                    << r.out;
            }
            EXPECT_EQ(filesIn(dir), std::set<std::string>{"s.vt"});
        }
    }
    // Without a fault the rewrite is whole, and keeps the file's mode.
    Result r = vt({"play", s, "--update", "--", KEYECHO_TESTMODE_BIN, "test_mode"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readFile(s), fresh);
    struct stat st {};
    stat(s.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
#endif
}

// A script reached through a link is rewritten where it lies; the link stays.
TEST_F(Cli, RewriteThroughALinkKeepsTheLink) {
    mkdir(file("real").c_str(), 0755);
    std::string stale = session;
    stale.replace(stale.find(">|a "), 4, ">|A ");
    writeFile(file("real/s.vt"), stale);
    ASSERT_EQ(symlink("real/s.vt", file("s.vt").c_str()), 0);
    Result r = play(file("s.vt"), {"--update"});
    EXPECT_EQ(r.status, 0) << r.out;
    struct stat st {};
    ASSERT_EQ(lstat(file("s.vt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(file("real/s.vt")), session);
}

// A real full disk: a small file system of this test's own (where the
// machine lets a test mount one). The rewrite fails with ENOSPC and leaves
// the old file and nothing else.
TEST_F(Cli, RewriteOnAFullFileSystemLeavesTheOldFile) {
    const std::string mnt = file("small");
    mkdir(mnt.c_str(), 0755);
    int link[2];
    ASSERT_EQ(pipe(link), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(link[0]);
        auto say = [&](const std::string& t) {
            ssize_t w = write(link[1], t.data(), t.size());
            (void)w;
        };
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) {
            say("skip");
            _exit(0);
        }
        const std::string path = mnt + "/s.vt", old(20000, 'o');
        writeFile(path, old);
        std::string err;
        bool wrote = vantrel::writeFileWhole(path, std::string(100000, 'n'), &err);
        std::string left;
        for (const auto& f : filesIn(mnt)) left += f + " ";
        // A file that was not there is still not there, and the message does
        // not speak of an old one.
        std::string newErr;
        bool wroteNew = vantrel::writeFileWhole(mnt + "/new.vt", std::string(100000, 'n'), &newErr);
        say(std::string(wrote ? "wrote" : "refused") + "|" + err + "|" +
            (readFile(path) == old ? "old" : "changed") + "|" + left + "|" +
            (wroteNew ? "wrote" : "refused") + "|" + newErr + "|" + std::to_string(filesIn(mnt).size()));
        _exit(0);
    }
    close(link[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = read(link[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    close(link[0]);
    waitpid(pid, nullptr, 0);
    if (got == "skip") GTEST_SKIP() << "no private file system can be mounted here";
    EXPECT_TRUE(matches(got,
                        "^refused\\|.*s\\.vt: cannot write it \\(No space left on device\\); the file is as "
                        "it was\\|old\\|s\\.vt \\|refused\\|.*new\\.vt: cannot write it \\(No space left on "
                        "device\\); nothing was written\\|1$"))
        << got;
}

// The writer itself, killed at a file-size limit or refused by it, in this
// process's children (also under the sanitizers).
TEST_F(Cli, WriterKilledAtAFileSizeLimitLeavesTheOldFile) {
    const std::string path = file("w.vt");
    const std::string old = std::string(100000, 'o'), now = std::string(300000, 'n');
    for (bool killed : {true, false}) {
        for (rlim_t n : {rlim_t(0), rlim_t(1), rlim_t(65536), rlim_t(299999)}) {
            SCOPED_TRACE(std::to_string(n) + (killed ? " killed" : " refused"));
            writeFile(path, old);
            pid_t pid = fork();
            if (pid == 0) {
                signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
                rlimit lim{n, n};
                setrlimit(RLIMIT_FSIZE, &lim);
                std::string err;
                _exit(vantrel::writeFileWhole(path, now, &err) ? 0 : 1);
            }
            int ws = 0;
            waitpid(pid, &ws, 0);
            if (killed) {
                EXPECT_TRUE(WIFSIGNALED(ws)) << ws;
            } else {
                EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1) << ws;
            }
            EXPECT_EQ(readFile(path), old);
            EXPECT_EQ(filesIn(dir), std::set<std::string>{"w.vt"});
        }
    }
}

// A screen block of a step, by step number, for edits of the session.
std::pair<size_t, size_t> screenOf(const std::string& script, int step) {
    size_t at = script.find("\nstep " + std::to_string(step) + "\n");
    size_t from = script.find("screen 80x25\n", at);
    size_t to = script.find("end\n", from) + 4;
    return {from, to - from};
}

// Masks, partial checks and a run that ignores attributes, on the sample.
TEST_F(Cli, MasksChecksAndIgnoredAttributes) {
    auto edit = [&](std::string t, const std::string& from, const std::string& to, size_t after = 0) {
        size_t at = t.find(from, after);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    const size_t step2 = session.find("\nstep 2\n");
    auto [from2, len2] = screenOf(session, 2);
    const struct {
        const char* what;
        std::string script;
        std::vector<std::string> opts;
        int status;
        const char* pattern;
    } cases[] = {
        {"changed glyph", edit(session, ">|a ", ">|A ", step2), {}, 1, "row  3  expected \\|A  "},
        {"masked glyph", edit(session, ">|a ", ">|\u00a4 ", step2), {}, 0, "^PASS"},
        {"changed attribute",
         edit(session, " |RRRR", " |.RRR", step2),
         {},
         1,
         "row 3, column 0: expected light grey on black; actual black on light grey"},
        {"ignored attribute", edit(session, " |RRRR", " |.RRR", step2), {"--ignore-attributes"}, 0, "^PASS"},
        {"masked attribute",
         edit(edit(session, " |RRRR", " |?RRR", step2), "attributes .=07 R=70", "attributes .=07 R=70 ?=any",
              step2),
         {},
         0,
         "^PASS"},
        {"row check",
         std::string(session).replace(from2, len2, "expect row 3 \"a\"\nexpect cursor 3,1\n"),
         {},
         0,
         "^PASS"},
        {"failing row check",
         std::string(session).replace(from2, len2, "expect row 3 \"b\"\n"),
         {},
         1,
         "step 2: expect row 3 \"b\" \\(line [0-9]+\\): row 3 reads \"a\""},
        {"text check",
         std::string(session).replace(from2, len2, "expect text \"FOREGROUND PROGRAM\"\n"),
         {},
         0,
         "^PASS"},
    };
    for (const auto& c : cases) {
        writeFile(file("s.vt"), c.script);
        Result r = play(file("s.vt"), c.opts);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
        EXPECT_TRUE(matches(r.out, c.pattern)) << c.what << "\n" << r.out;
    }
}

// review: the steps whose screens differ from the run, one at a time; only
// the accepted ones change, the notes stay.
TEST_F(Cli, ReviewAcceptsStepsOneAtATime) {
    std::string altered = session;
    altered.replace(altered.find(">|a ", altered.find("\nstep 2\n")), 4, ">|A ");
    altered.replace(altered.find(">|aD ", altered.find("\nstep 3\n")), 5, ">|AD ");
    altered.insert(altered.find("\nstep 3\n") + 1, "# my note on step 3\n");
    auto [from3, len3] = screenOf(altered, 3);
    std::string step3Altered = altered.substr(from3, len3);
    auto [from3s, len3s] = screenOf(session, 3);
    std::string step3Fixed = session.substr(from3s, len3s);
    const struct {
        std::string answers;
        const char* pattern;
        bool step2Fixed, step3Fixed;
    } cases[] = {
        {"a\nr\n", "REVIEWED .*s\\.vt: 1 of 2 differing screens accepted", true, false},
        {"r\na\n", "1 of 2 differing screens accepted", false, true},
        {"A\n", "2 of 2 differing screens accepted", true, true},
        {"q\n",
         "0 of 2 differing screens accepted, the script unchanged \\(quit at screen 1 of 2; it and the rest "
         "kept as they were\\)\n$",
         false, false},
        // An unknown answer is written after its prompt, named, and asked again on a line of its own.
        {"x\nr\nr\n",
         "\\[q\\]uit: x\nunknown answer \"x\": answer a, r, A or q\naccept this step\\? [^\n]*\\[q\\]uit: "
         "r\n[^]*"
         "0 of 2 differing screens accepted, the script unchanged\n$",
         false, false},
        {std::string(100, 'y') + "\r\n \t a \nq\n",  // one complaint for a long line; blanks around an answer
         "unknown answer \"y{100}\": answer a, r, A or q\naccept[^\n]*\\[q\\]uit: a\n[^]*1 of 2 [^\n]*"
         "\\(quit at screen 2 of 2; it kept as it was\\)\n$",
         true, false},
        // The end of the input quits: the screens answered so far are kept, and the message says so.
        {"a\n",
         "\\[q\\]uit: a\n[^]*\\[q\\]uit: \nREVIEWED [^\n]*: 1 of 2 differing screens accepted, the script "
         "rewritten "
         "\\(the input ended at screen 2 of 2; it kept as it was\\)\n$",
         true, false},
        {"",
         "0 of 2 [^\n]*unchanged \\(the input ended at screen 1 of 2; it and the rest kept as they were\\)",
         false, false},
        {"r",
         "\\[q\\]uit: r\n[^]*\\[q\\]uit: \nREVIEWED [^\n]*: 0 of 2 [^\n]*\\(the input ended at screen 2 of 2",
         false, false},  // a last answer without its newline counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        writeFile(file("s.vt"), altered);
        ASSERT_EQ(play(file("s.vt")).status, 1);
        Result r = vt({"review", file("s.vt")}, {}, c.answers);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(matches(r.out, c.pattern)) << r.out;
        // Each prompt, and the result, starts a line of its own.
        EXPECT_FALSE(matches(r.out, "[^\n](accept this step|REVIEWED)")) << r.out;
        // Drawn as a failing play draws it: the row that differs, the cell marked, no hex.
        EXPECT_TRUE(matches(
            r.out,
            "step 2 \\(.*s\\.vt:121\\) \\(1 of 2\\)\n.*s\\.vt:121: step 2, after key \"a\" \\(step 1\\): "
            "the screen differs\n  row  3  expected \\|A  .*\n          actual   \\|a  .*\n {20}\\^\n"))
            << r.out.substr(0, 600);
        EXPECT_FALSE(matches(r.out, "' 70|row  4")) << r.out.substr(0, 600);
        std::string now = readFile(file("s.vt"));
        EXPECT_EQ(now.find(">|A   ") == std::string::npos, c.step2Fixed);
        EXPECT_NE(now.find(c.step3Fixed ? step3Fixed : step3Altered), std::string::npos);
        EXPECT_NE(now.find("# my note on step 3\nstep 3\n"), std::string::npos);
        if (c.step2Fixed && c.step3Fixed) {
            EXPECT_EQ(play(file("s.vt")).status, 0);
        }
    }
    unlink(file("s.actual.vt").c_str());
    Result r = vt({"review", file("s.vt")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(matches(r.err, "s\\.actual\\.vt: cannot read the script .*\\(play the script first"))
        << r.err;
    // One that is there but broken is said as such, without the hint.
    writeFile(file("s.actual.vt"), "vantrel script 1\nscreen 2x1\n");
    r = vt({"review", file("s.vt")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(matches(r.err, "^vantrel: .*s\\.actual\\.vt:[0-9]+: [^(]*\n$")) << r.err;
}

// A recording the user ended with the host key while the program was busy
// (F1's count here) ends "exit stopped @T": a play ends the program as long
// after its last key, where it must still be busy, and the final part's
// expect lines see the screen there.
TEST_F(Cli, PlayStopsABusyProgramWhereTheRecordingWasStopped) {
    const std::string head = "vantrel script 1\nhooks yes\nkey a @50\nkey F1 @100\nfinal\n";
    const struct {
        std::string end;
        int status;
        const char* pattern;
    } cases[] = {
        // 3 s after F1, 38 of its 100 counts of 7 hundredths (and a clock read each) are shown.
        {"expect text \"count = 38\"\nexit stopped @400\n", 0, "^PASS .*: 2 steps, 2 keys read"},
        {"expect text \"count = 39\"\nexit stopped @400\n", 1, "no row holds it\n(.*\n)* \\|count = 38\n"},
        // The count is over after 7 s: the program waits for a key before the stop.
        {"exit stopped @2000\n", 1,
         "the program's end differs\n  expected stopped while busy\n  actual   waiting for a key\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        writeFile(file("s.vt"), head + c.end);
        Result r = play(file("s.vt"));
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_TRUE(matches(r.out, c.pattern)) << r.out;
    }
    // The program ends before the stop: its status is said.
    writeFile(file("s.vt"), "vantrel script 1\nhooks yes\nkey F10 @100\nfinal\nexit stopped @400\n");
    Result r = play(file("s.vt"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(matches(r.out, "expected stopped while busy\n  actual   exit status 0\n")) << r.out;
    // --update keeps the stop and takes the screen there.
    writeFile(file("s.vt"), head + "exit stopped @400\n");
    r = play(file("s.vt"), {"--update"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string now = readFile(file("s.vt"));
    EXPECT_TRUE(matches(now, "\nfinal\nscreen 80x25\n(.*\n)*>\\| +\\|\n(.*\n)*end\nexit stopped @400\n$"))
        << now;
    EXPECT_NE(now.find("|count = 38 "), std::string::npos) << now;
    EXPECT_EQ(play(file("s.vt")).status, 0);
}

// --update and review write the script again with its own line ending.
TEST_F(Cli, RewritesKeepTheScriptsLineEnding) {
    std::string altered = session;
    altered.replace(altered.find(">|a ", altered.find("\nstep 2\n")), 4, ">|A ");
    auto crlfOf = [](const std::string& t) {
        std::string o;
        for (char c : t) o += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return o;
    };
    ASSERT_EQ(session.find('\r'), std::string::npos);
    std::string viaUpdate, viaReview;  // as the LF script is rewritten
    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        writeFile(file("s.vt"), crlf ? crlfOf(altered) : altered);
        Result r = play(file("s.vt"), {"--update"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::string now = readFile(file("s.vt"));
        if (!crlf) viaUpdate = now;
        EXPECT_EQ(now, crlf ? crlfOf(viaUpdate) : viaUpdate);
        EXPECT_EQ(now.find(">|A "), std::string::npos);

        writeFile(file("s.vt"), crlf ? crlfOf(altered) : altered);
        ASSERT_EQ(play(file("s.vt")).status, 1);
        r = vt({"review", file("s.vt")}, {}, "A\n");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        now = readFile(file("s.vt"));
        if (!crlf) viaReview = now;
        EXPECT_EQ(now, crlf ? crlfOf(viaReview) : viaReview);
        EXPECT_EQ(now.find(">|A "), std::string::npos);
    }
    EXPECT_EQ(viaUpdate.find('\r'), std::string::npos);
}

// Memory that runs out is said as such, not taken for a bad script or a
// failing program.
TEST_F(Cli, OutOfMemoryIsSaidAsSuch) {
#ifndef WRITE_FAULT_LIB
    GTEST_SKIP() << "the sanitizers' run-time cannot start under a small address-space limit";
#else
    std::string big = "vantrel script 1\nhooks no\n";
    for (int i = 0; i < 3000000; ++i) big += "key a\n";
    writeFile(file("big.vt"), big);
    Result r =
        run({"/bin/sh", "-c", "ulimit -v 65536; exec \"$0\" check \"$1\"", VANTREL_BIN, file("big.vt")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "vantrel: out of memory\n");
    // With room, the same script reads.
    r = vt({"check", file("big.vt")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(matches(r.out, ": 3000000 steps, 0 screens")) << r.out;
#endif
}

}  // namespace vantrel_cli_test
