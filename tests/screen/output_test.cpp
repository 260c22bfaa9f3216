// The default output handler: BIOS writes on page 0 with 8-bit arithmetic.
#include "screen_fixture.h"

#include <cstring>
#include <vector>

using namespace scrtest;

namespace {

using OutputTest = ScreenTest;

TEST_F(OutputTest, TextCellsWriteWithTheAttributeAndLeaveTheCursorAfter) {
    ScrBiosOutput(ScrOpTextCells, 1, 1, 3, "abc", 0x70);
    EXPECT_EQ(CursorOf(), (Cursor{1, 4}));
}

TEST_F(OutputTest, EachOperationWritesCharactersOrCellsAsItsCodeSays) {
    struct Case {
        int16_t op;
        const char* text;
        int16_t count;
        const char* grid;
        Cursor cursor;
    } cases[] = {
        {ScrOpRecolour, nullptr, 5, "|hello-|  70x5 1Ex1\n", {0, 5}},
        {ScrOpRepeatChars, "-x", 4, "|----o-|  1Ex6\n", {0, 4}},
        {ScrOpRepeatCells, "*", 3, "|***lo-|  70x3 1Ex3\n", {0, 3}},
        {ScrOpTextChars, "wxyz", 4, "|wxyzo-|  1Ex6\n", {0, 4}},
        {ScrOpTextCells, "wxyz", 4, "|wxyzo-|  70x4 1Ex2\n", {0, 4}},
        {5, "wxyz", 4, "|hello-|  1Ex6\n", {0, 0}},
        {7, "wxyz", 4, "|hello-|  1Ex6\n", {0, 0}},
        {8 + ScrOpTextCells, "wxyz", 4, "|wxyzo-|  70x4 1Ex2\n", {0, 4}},  // low 3 bits
        {ScrOpTextCells, "wxyz", 0, "|hello-|  1Ex6\n", {0, 0}},
        {ScrOpTextCells, "wxyz", 256, "|hello-|  1Ex6\n", {0, 0}},  // 8-bit count: 0
    };
    for (const auto& c : cases) {
        Put(0, 0, "hello-", 0x1E);
        ScrSetCursor(9, 9);
        ScrBiosOutput(c.op, 0, 0, c.count, c.text, 0x70);
        EXPECT_EQ(Grid(0, 0, 0, 6), c.grid) << "op " << c.op << " count " << c.count;
        EXPECT_EQ(CursorOf(), c.cursor) << "op " << c.op << " count " << c.count;
    }
}

TEST_F(OutputTest, RecolourOverHelloKeepsTheText) {
    Put(3, 0, "hello", 0x07);
    ScrBiosOutput(ScrOpRecolour, 3, 0, 5, nullptr, 0x70);
    EXPECT_EQ(Grid(3, 3, 0, 6), "|hello |  70x5 07x1\n");
}

TEST_F(OutputTest, Count300Writes44Cells) {
    ScrBiosOutput(ScrOpRepeatCells, 2, 0, 300, "=", 0x1E);
    EXPECT_EQ(Grid(2, 2, 0, 46), "|============================================  |  1Ex44 07x2\n");
    EXPECT_EQ(CursorOf(), (Cursor{2, 44}));
}

TEST_F(OutputTest, CellsPastTheRowEndContinueOnTheNextRow) {
    const std::string text = "abcd";
    for (int16_t op : {ScrOpTextCells, ScrOpTextChars}) {
        Put(0, 76, "    ", 0x07);
        Put(1, 0, "    ", 0x07);
        ScrBiosOutput(op, 0, 78, 4, text.c_str(), 0x70);
        EXPECT_EQ(Grid(0, 1, 76, 80) + Grid(1, 1, 0, 4),
                  op == ScrOpTextCells ? "|  ab|  07x2 70x2\n|    |  07x4\n|cd  |  70x2 07x2\n"
                                       : "|  ab|  07x4\n|    |  07x4\n|cd  |  07x4\n");
    }
    ScrBiosOutput(ScrOpRepeatCells, 0, 78, 4, "#", 0x70);
    EXPECT_EQ(Grid(0, 0, 76, 80) + Grid(1, 1, 0, 4), "|  ##|  07x2 70x2\n|##  |  70x2 07x2\n");
    EXPECT_EQ(CursorOf(), (Cursor{0, 82})) << "the cursor is stored as given";
}

TEST_F(OutputTest, ColumnArithmeticWrapsAt256AndRowIsLowByte) {
    // Column 254 of row 0 is cell 254 of page 0 (row 3, column 14); after 255
    // the column wraps to 0 of row 0.
    ScrBiosOutput(ScrOpTextCells, 0x100, 254, 4, "abcd", 0x70);
    EXPECT_EQ(Grid(3, 3, 13, 17), "| ab |  07x1 70x2 07x1\n");
    EXPECT_EQ(Grid(0, 0, 0, 3), "|cd |  70x2 07x1\n");
    EXPECT_EQ(CursorOf(), (Cursor{0, 2}));
}

TEST_F(OutputTest, AlwaysWritesPage0AndSetsItsCursorFirst) {
    ScrSelectPage(1);
    ScrSetCursor(4, 4);
    pc::clearLogs();
    pc::setLogging(true);
    ScrBiosOutput(ScrOpTextCells, 2, 3, 2, "hi", 0x1E);
    pc::setLogging(false);
    EXPECT_EQ(Grid(2, 2, 3, 5), "|hi|  1Ex2\n");
    EXPECT_EQ(CursorOf(0), (Cursor{2, 5}));
    EXPECT_EQ(CursorOf(1), (Cursor{4, 4}));
    // 02h, then per character 09h with CX = 1 and 02h one column on.
    std::vector<std::pair<uint16_t, uint16_t>> seen;  // ax, dx or cx
    for (const auto& rec : pc::callLog()) {
        ASSERT_EQ(rec.intNo, 0x10);
        EXPECT_EQ(pc::hi(rec.in.bx), 0) << "page 0";
        seen.push_back({rec.in.ax, pc::hi(rec.in.ax) == 0x02 ? rec.in.dx : rec.in.cx});
    }
    const std::vector<std::pair<uint16_t, uint16_t>> want = {
        {0x0200, 0x0203}, {0x0968, 1}, {0x0200, 0x0204}, {0x0969, 1}, {0x0200, 0x0205}};
    EXPECT_EQ(seen, want);
}

// With the call log on, the handler's calls are recorded as the whole way of
// INT 10h records them: replaying each call's registers through softInt on
// the machine as it was gives the same log (registers in and out, flags
// included, and the handler address) and the same screen, on an adapter
// with plain memory and on one whose memory answers at two addresses.
TEST_F(OutputTest, LoggedCallsRecordWhatTheWholeWayRecords) {
    const auto image = [] { return std::vector<uint8_t>(pc::memory(), pc::memory() + 0x100000); };
    const auto same = [](const pc::CallRecord& a, const pc::CallRecord& b) {
        return a.intNo == b.intNo && std::memcmp(&a.in, &b.in, sizeof a.in) == 0 &&
               std::memcmp(&a.out, &b.out, sizeof a.out) == 0 && a.farCall == b.farCall &&
               a.at.seg == b.at.seg && a.at.off == b.at.off;
    };
    for (pc::Profile profile : {pc::Profile::Vga, pc::Profile::CgaOnly}) {
        pc::boot(profile);
        Put(1, 0, "recolour me", 0x07);
        const std::vector<uint8_t> before = image();
        pc::clearLogs();
        pc::setLogging(true);
        pc::setInterruptsEnabled(false);  // the flags pushed vary with IF
        ScrBiosOutput(ScrOpTextCells, 0, 78, 4, "wrap", 0x1E);
        pc::setInterruptsEnabled(true);
        ScrBiosOutput(ScrOpTextChars, 2, 0, 3, "abc", 0);
        ScrBiosOutput(ScrOpRecolour, 1, 0, 8, nullptr, 0x70);
        ScrBiosOutput(ScrOpRepeatCells, 3, 0, 5, "=", 0x4F);
        pc::setLogging(false);
        const std::vector<pc::CallRecord> logged = pc::callLog();
        const std::vector<uint8_t> after = image();
        ASSERT_GT(logged.size(), 20u);

        pc::boot(profile);
        Put(1, 0, "recolour me", 0x07);
        ASSERT_TRUE(image() == before);
        pc::clearLogs();
        pc::setLogging(true);
        for (const pc::CallRecord& rec : logged) {
            pc::setInterruptsEnabled((rec.in.flags & pc::kIF) != 0);
            pc::Regs r = rec.in;
            pc::softInt(0x10, r);
        }
        pc::setLogging(false);
        pc::setInterruptsEnabled(true);
        ASSERT_EQ(pc::callLog().size(), logged.size());
        for (size_t i = 0; i < logged.size(); ++i)
            EXPECT_TRUE(same(pc::callLog()[i], logged[i]))
                << int(profile) << " call " << i << " ax " << std::hex << logged[i].in.ax;
        EXPECT_TRUE(image() == after) << int(profile);
    }
}

TEST_F(OutputTest, AToolHookingInt10hBetweenCallsSeesEveryCallThatFollows) {
    // The vector is read at every call, logging off: a hook installed after
    // the first cell gets the rest, and passes them on to the BIOS.
    const pc::Addr bios = pc::getVector(0x10);
    const pc::Addr hook{0x2000, 0x0100};
    std::vector<uint16_t> seen;
    pc::installHandler(hook, [&seen, bios](pc::Regs& r) {
        seen.push_back(r.ax);
        pc::callFar(bios, r);  // chained on to the BIOS
    });
    ScrBiosOutput(ScrOpTextCells, 0, 0, 1, "a", 0x1E);
    pc::setVector(0x10, hook);
    ScrBiosOutput(ScrOpTextCells, 0, 1, 2, "bc", 0x1E);
    pc::setVector(0x10, bios);
    ScrBiosOutput(ScrOpTextCells, 0, 3, 1, "d", 0x1E);
    EXPECT_EQ(seen, (std::vector<uint16_t>{0x0200, 0x0962, 0x0200, 0x0963, 0x0200}));
    EXPECT_EQ(Grid(0, 0, 0, 5), "|abcd |  1Ex4 07x1\n");
    EXPECT_EQ(CursorOf(), (Cursor{0, 4}));
}

TEST_F(OutputTest, ATimerTickDueIsTakenAtTheHandlersNextCall) {
    pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
    int ticks = 0;
    const pc::Addr old = pc::getVector(0x1C);
    const pc::Addr hook{0x2000, 0x0200};
    pc::installHandler(hook, [&ticks, old](pc::Regs& r) {
        ++ticks;
        pc::callFar(old, r);
    });
    pc::setVector(0x1C, hook);
    ScrBiosOutput(ScrOpTextCells, 0, 0, 2, "ab", 0x1E);
    EXPECT_EQ(ticks, 0);
    pc::advanceClock(6);  // one tick (55 ms) due
    ScrBiosOutput(ScrOpTextCells, 0, 2, 2, "cd", 0x1E);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(Grid(0, 0, 0, 5), "|abcd |  1Ex4 07x1\n");
    pc::setVector(0x1C, old);
}

TEST_F(OutputTest, NullTextForATextOperationWritesNothing) {
    Put(0, 0, "keep", 0x1E);
    for (int16_t op : {ScrOpRepeatChars, ScrOpRepeatCells, ScrOpTextChars, ScrOpTextCells})
        ScrBiosOutput(op, 0, 0, 4, nullptr, 0x70);
    EXPECT_EQ(Grid(0, 0, 0, 4), "|keep|  1Ex4\n");
    EXPECT_EQ(CursorOf(), (Cursor{0, 0}));
}

TEST_F(OutputTest, SetOutputReplacesTheHandlerAndNullRestoresTheDefault) {
    UseRecorder();
    ScrPrintAt(0, 0, "ab");
    EXPECT_EQ(Grid(0, 0, 0, 2), "|  |  07x2\n");
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0], (Call{ScrOpTextCells, 0, 0, 2, "ab", 0x07}));
    ScrSetOutput(nullptr);
    ScrPrintAt(0, 0, "cd");
    EXPECT_EQ(Grid(0, 0, 0, 2), "|cd|  07x2\n");
    EXPECT_EQ(Calls().size(), 1u);
}

}  // namespace
