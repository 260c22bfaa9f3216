// Untrapped raises end the process: each case runs in a child process whose
// exit status, standard output and model screen the parent inspects.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "toolkit/toolkit.h"
#include "pc/pc.h"
#include "toolkit/prim.h"
#include "toolkit/alloc.h"
#include "toolkit/trap.h"

namespace {

struct Outcome {
    int status = -1;     // exit status, -1 when the child did not exit normally
    std::string screen;  // model screen at termination (empty if the DOS exit never ran)
    std::string stdoutText;
};

// Rows of the model's page 0 as text, each followed by its attribute runs,
// then the cursor; what the child sees when DOS terminates it.
std::string DumpScreen(int rows) {
    std::ostringstream out;
    for (int r = 0; r < rows; ++r) {
        std::string text;
        std::ostringstream attrs;
        int runAttr = -1, runLen = 0;
        for (int c = 0; c < 80; ++c) {
            uint8_t ch = pc::peek(0xB800, uint16_t((r * 80 + c) * 2));
            uint8_t at = pc::peek(0xB800, uint16_t((r * 80 + c) * 2 + 1));
            text += ch == 0 ? ' ' : char(ch);
            if (at != runAttr) {
                if (runLen) attrs << ' ' << std::hex << runAttr << std::dec << '*' << runLen;
                runAttr = at;
                runLen = 0;
            }
            ++runLen;
        }
        attrs << ' ' << std::hex << runAttr << std::dec << '*' << runLen;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << r << " |" << text << "|" << attrs.str() << "\n";
    }
    out << "cursor " << int(pc::peek(0x40, 0x51)) << "," << int(pc::peek(0x40, 0x50)) << "\n";
    return out.str();
}

std::string childLog;  // what hooks in the child record, reported with the screen
int screenRows = 2;

std::string ReadAll(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    close(fd);
    return s;
}

// Runs `body` in a child on a freshly booted machine, with text pending in
// a fully buffered standard output. The terminate hook dumps the screen and
// then ends the child as DOS would (or returns, when `hookReturns`).
Outcome RunChild(const std::function<void()>& body, bool hookReturns = false) {
    int outPipe[2], screenPipe[2];
    if (pipe(outPipe) != 0 || pipe(screenPipe) != 0) return {};
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(outPipe[0]);
        close(screenPipe[0]);
        dup2(outPipe[1], 1);
        close(outPipe[1]);
        int screenFd = screenPipe[1];
        setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
        pc::boot();
        pc::useVirtualClock({1990, 5, 5, 12, 0, 0, 0});
        ToolkitResetState();
        childLog.clear();
        pc::setTerminateHook([screenFd, hookReturns](int status) {
            std::string dump = DumpScreen(screenRows) + childLog;
            (void)!write(screenFd, dump.data(), dump.size());
            if (!hookReturns) _exit(status);
        });
        std::printf("pending standard output");
        body();
        _exit(99);  // the raise returned
    }
    close(outPipe[1]);
    close(screenPipe[1]);
    Outcome o;
    o.stdoutText = ReadAll(outPipe[0]);
    o.screen = ReadAll(screenPipe[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return o;
}

std::string ReportScreen(const std::string& line) {
    std::ostringstream out;
    out << "0 |" << line << "| 70*" << line.size() << " 7*" << 80 - line.size() << "\n";
    out << "1 || 7*80\n";
    out << "cursor 1,0\n";
    return out.str();
}

TEST(Untrapped, ReportExitStatusAndNoFlush) {
    struct Case {
        int16_t code;
        const char* line;
        int status;
    } cases[] = {
        {SyErrNoMem, "Untrapped error : SyLongJmp (-258)", 254},
        {SyErrBadTag, "Untrapped error : SyLongJmp (-257)", 255},
        {300, "Untrapped error : SyLongJmp (300)", 44},
        {0, "Untrapped error : SyLongJmp (0)", 0},
        {-32768, "Untrapped error : SyLongJmp (-32768)", 0},
    };
    for (const Case& c : cases) {
        Outcome o = RunChild([&] { SyLongJmp(c.code); });
        EXPECT_EQ(o.status, c.status) << c.code;
        EXPECT_EQ(o.screen, ReportScreen(c.line)) << c.code;
        EXPECT_EQ(o.stdoutText, "") << "standard output was flushed";
    }
}

TEST(Untrapped, ExhaustedHeapEndsTheProgram) {
    Outcome o = RunChild([] {
        SyHeapSetLimit(10);
        SyAlloc(11);
    });
    EXPECT_EQ(o.status, 254);
    EXPECT_EQ(o.screen, ReportScreen("Untrapped error : SyLongJmp (-258)"));
}

TEST(Untrapped, WrongTagEndsTheProgram) {
    Outcome o = RunChild([] { SyCheckTag(nullptr, SyTagTimer); });
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.screen, ReportScreen("Untrapped error : SyLongJmp (-257)"));
}

// Hooks record the order they ran in and whether the report had begun.
void RecordHook(const char* name) {
    childLog += name;
    childLog += pc::peek(0xB800, 0) == 'U' ? " after the report\n" : " before the report\n";
}
void Cleanup1() { RecordHook("cleanup1"); }
void Cleanup2() { RecordHook("cleanup2"); }
void Report(int16_t code) {
    childLog += "report " + std::to_string(code) + "\n";
    SyBiosPuts(" in Demo");
}
void RaisingCleanup1() {
    RecordHook("raising cleanup1");
    SyLongJmp(SyErrBadTag);
}

TEST(Untrapped, HooksRunInOrderBeforeTheReport) {
    Outcome o = RunChild([] {
        SySetCleanup1(Cleanup1);
        SySetCleanup2(Cleanup2);
        SySetReportHook(Report);
        SyLongJmp(SyErrNoMem);
    });
    EXPECT_EQ(o.status, 254);
    EXPECT_EQ(o.screen, ReportScreen("Untrapped error : SyLongJmp (-258 in Demo)") +
                            "cleanup1 before the report\n"
                            "cleanup2 before the report\n"
                            "report -258\n");
}

TEST(Untrapped, ACleanupHookThatRaisesRunsOnlyOnce) {
    Outcome o = RunChild([] {
        SySetCleanup1(RaisingCleanup1);
        SySetCleanup2(Cleanup2);
        SyLongJmp(SyErrNoMem);
    });
    // The nested raise runs the remaining hook, prints its own report and ends.
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.screen, ReportScreen("Untrapped error : SyLongJmp (-257)") +
                            "raising cleanup1 before the report\n"
                            "cleanup2 before the report\n");
}

TEST(Untrapped, ReportAtTheBottomScrollsTheScreen) {
    screenRows = 25;
    Outcome o = RunChild([] {
        pc::Regs r;
        r.ax = 0x0200;  // cursor to row 24, column 0
        r.dx = 0x1800;
        pc::softInt(0x10, r);
        SyLongJmp(SyErrNoMem);
    });
    screenRows = 2;
    EXPECT_EQ(o.status, 254);
    std::string line = "Untrapped error : SyLongJmp (-258)";
    std::ostringstream want;
    for (int r = 0; r < 23; ++r) want << r << " || 7*80\n";
    want << "23 |" << line << "| 70*" << line.size() << " 7*" << 80 - line.size() << "\n";
    want << "24 || 7*80\ncursor 24,0\n";
    EXPECT_EQ(o.screen, want.str());
}

TEST(Untrapped, ExitEndsTheProcessEvenIfTheMachineReturns) {
    Outcome o = RunChild([] { SyExit(0x1234); }, true);
    EXPECT_EQ(o.status, 0x34);
    EXPECT_EQ(o.stdoutText, "");
    o = RunChild([] { SyExit(-1); });
    EXPECT_EQ(o.status, 255);
}

}  // namespace
