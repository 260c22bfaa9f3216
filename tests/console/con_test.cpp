// Console primitives, checked on the model's screen as text and attributes.
#include "toolkit/con.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace {

// int 10h straight into the model, for arranging and inspecting the machine.
pc::Regs bios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    // The call updates r in place, so the returned block holds the service's answer, such as the
    // cursor position that cursor() takes from DX.
    pc::softInt(0x10, r);
    return r;
}

uint8_t activePage() { return pc::peek(0x40, 0x62); }
// The page size in bytes comes from the BIOS data area, so the offset follows the current mode.
// With 1000h-byte pages, page 1 starts at B800:1000.
uint16_t pageOffset(uint8_t page) { return uint16_t(page * pc::peekw(0x40, 0x4C)); }
int columns() { return pc::peekw(0x40, 0x4A); }

// Row `row` of a page from video memory: characters, then "|" and one hex
// attribute per cell ("07 07 94 ...") when attrs is set.
std::string rowText(int row, int c0, int c1, uint8_t page = 0) {
    std::string s;
    for (int c = c0; c < c1; ++c) {
        // A cell is two bytes, character first: row 2, column 3 of an 80-column page is at 2 * (2
        // * 80 + 3) = 326. Nothing bounds the column, so c1 past the row end reads on into the
        // next row.
        const uint8_t ch = pc::peek(0xB800, uint16_t(pageOffset(page) + 2 * (row * columns() + c)));
        // Bytes outside printable ASCII become '.', so an expected string cannot tell DBh from a
        // real full stop.
        s += ch >= 32 && ch < 127 ? char(ch) : '.';
    }
    return s;
}
std::string rowAttrs(int row, int c0, int c1, uint8_t page = 0) {
    std::string s;
    // Two hex digits, the space and the terminating zero fill the buffer exactly.
    char buf[4];
    for (int c = c0; c < c1; ++c) {
        std::snprintf(buf, sizeof buf, "%02X ",
                      pc::peek(0xB800, uint16_t(pageOffset(page) + 2 * (row * columns() + c) + 1)));
        s += buf;
    }
    // Drops the trailing space so the text matches what repeat() builds. The guard covers an empty
    // column range, since pop_back on an empty string is undefined.
    if (!s.empty()) s.pop_back();
    return s;
}

std::string repeat(const char* attr, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(i ? " " : "") + attr;
    return s;
}

// Cursor of the active page as the BIOS reports it, "row,col".
std::string cursor() {
    // Service 03h takes the page in BH, hence the shift. The row comes back in DH and the column
    // in DL, which is printed unsigned, so a column past 79 shows as it is.
    const pc::Regs r = bios(0x0300, uint16_t(activePage() << 8));
    return std::to_string(pc::hi(r.dx)) + "," + std::to_string(pc::lo(r.dx));
}

class Console : public ::testing::Test {
protected:
    // Runs before each test. The tests rely on it for mode 3, 80 columns and page 0, because some
    // of them switch font, mode or page and do not switch back.
    void SetUp() override {
        pc::boot(pc::Profile::Vga);
        pc::useVirtualClock(pc::DateTime{});
        ConResetState();
    }
    // Every cell of the first `rows` rows of page 0 becomes 'X' in 1Fh.
    static void fillScreen(int rows) {
        // Both the character and the attribute differ from a blank grey cell, so a clear that
        // missed either half would show. The count follows columns(), so set the mode before
        // calling this.
        for (int i = 0; i < rows * columns(); ++i) {
            pc::poke(0xB800, uint16_t(2 * i), 'X');
            pc::poke(0xB800, uint16_t(2 * i + 1), 0x1F);
        }
    }
};

TEST_F(Console, ClearScreenBlanksRows0To24InGreyAndHomesTheCursor) {
    fillScreen(25);
    // Puts the cursor at row 10, column 33, so that homing it is a visible change.
    bios(0x0200, 0, 0, 0x0A21);
    EXPECT_EQ(ConClearScreen(), 0);
    for (int row : {0, 12, 24}) {
        EXPECT_EQ(rowText(row, 0, 80), std::string(80, ' ')) << "row " << row;
        EXPECT_EQ(rowAttrs(row, 0, 80), repeat("07", 80)) << "row " << row;
    }
    EXPECT_EQ(cursor(), "0,0");
}

TEST_F(Console, ClearScreenLeavesRowsBelow24OfATallModeAlone) {
    bios(0x1112, 0x0000);  // 8x8 font: 50 rows on this adapter
    // 0040:0084 holds the number of the last row, not the row count. Without a row 25 the checks
    // below would prove nothing, so the test stops here.
    ASSERT_GT(pc::peek(0x40, 0x84), 24);
    fillScreen(pc::peek(0x40, 0x84) + 1);
    ConClearScreen();
    EXPECT_EQ(rowText(24, 0, 80), std::string(80, ' '));
    EXPECT_EQ(rowText(25, 0, 4), "XXXX");
    EXPECT_EQ(rowAttrs(25, 0, 4), "1F 1F 1F 1F");
}

TEST_F(Console, ClearScreenUsesTheColumnsOfA40ColumnMode) {
    bios(0x0001);  // 40 x 25 colour text
    fillScreen(25);
    ConClearScreen();
    EXPECT_EQ(rowText(0, 0, 40), std::string(40, ' '));
    EXPECT_EQ(rowText(24, 0, 40), std::string(40, ' '));
    // The last two cells of the 40-column screen, at offsets 2 * 998 and 2 * 999, show that the
    // clear reaches its very end.
    EXPECT_EQ(rowAttrs(24, 38, 40), "07 07");
}

// A nonzero hide flag sets 10h in the start line: 12 (0Ch) becomes 1Ch, and 13 becomes 1Dh.
// Negative lines, an end line of 14 and a start below the end are refused with -1.
TEST_F(Console, CursorShapeLinesAndHideFlag) {
    struct Case {
        int16_t hide, start, end;
        int16_t result;
        uint16_t cx;  // cursor type afterwards: start line high, end line low
    } cases[] = {
        {0, 12, 13, 0, 0x0C0D},  {1, 12, 13, 0, 0x1C0D},  {0, 0, 0, 0, 0x0000},    {5, 13, 13, 0, 0x1D0D},
        {0, 14, 13, -1, 0x0607}, {0, 12, -1, -1, 0x0607}, {0, -1, 13, -1, 0x0607}, {0, 12, 14, -1, 0x0607},
    };
    for (const Case& c : cases) {
        // Sets a known shape before every case, so a refused call can be seen to leave 0607h in
        // place and no case inherits the shape of the one before.
        bios(0x0100, 0, 0x0607);
        EXPECT_EQ(ConSetCursorShape(c.hide, c.start, c.end), c.result)
            << c.hide << "," << c.start << "," << c.end;
        EXPECT_EQ(bios(0x0300).cx, c.cx) << c.hide << "," << c.start << "," << c.end;
    }
}

// The attribute is the background's low three bits shifted left by four, joined with the
// foreground. Foreground 20 is colour 4 plus blink: 80h + 10h + 04h = 94h on blue. ConWriteCell
// drops the intensity bit when blinking (28 gives 94h, not 9Ch) but keeps it for a plain 15 (3Fh).
// Foreground 200 is C8h and goes in whole: C8h | 10h = D8h.
TEST_F(Console, CellWritesUseTheColourPairConvention) {
    struct Case {
        const char* what;
        void (*write)(int16_t fg, int16_t bg);
        int16_t fg, bg;
        const char* attrs;  // columns 0..3 of row 0 afterwards
    } cases[] = {
        {"3 blinking red on blue", [](int16_t f, int16_t b) { ConWriteCells(3, 'A', f, b); }, 20, 1,
         "94 94 94 07"},
        {"single cell keeps 3 bits", [](int16_t f, int16_t b) { ConWriteCell('A', f, b); }, 28, 1,
         "94 07 07 07"},
        {"repeat keeps 4 bits", [](int16_t f, int16_t b) { ConWriteCells(1, 'A', f, b); }, 28, 1,
         "9C 07 07 07"},
        {"black on grey", [](int16_t f, int16_t b) { ConWriteCells(1, 'A', f, b); }, 0, 7, "70 07 07 07"},
        {"grey on black", [](int16_t f, int16_t b) { ConWriteCell('A', f, b); }, 7, 0, "07 07 07 07"},
        {"bright white on cyan", [](int16_t f, int16_t b) { ConWriteCell('A', f, b); }, 15, 3, "3F 07 07 07"},
        {"background low 3 bits", [](int16_t f, int16_t b) { ConWriteCells(1, 'A', f, b); }, 1, 9,
         "11 07 07 07"},
        {"fg 40 acts like 24", [](int16_t f, int16_t b) { ConWriteCells(1, 'A', f, b); }, 40, 0,
         "88 07 07 07"},
        {"fg 0x1C4 low byte", [](int16_t f, int16_t b) { ConWriteCells(1, 'A', f, b); }, 0x1C4, 0,
         "C4 07 07 07"},
        {"fg 200 as it stands", [](int16_t f, int16_t b) { ConWriteCells(1, 'A', f, b); }, 200, 1,
         "D8 07 07 07"},
    };
    for (const Case& c : cases) {
        // Resets the neighbouring cells to 07h and homes the cursor. The write goes to wherever
        // the cursor is, and the loop does not set it otherwise.
        ConClearScreen();
        c.write(c.fg, c.bg);
        EXPECT_EQ(rowAttrs(0, 0, 4), c.attrs) << c.what;
        EXPECT_EQ(cursor(), "0,0") << c.what;  // 09h never moves the cursor
    }
}

TEST_F(Console, RepeatedWritesRunOverTheRowEnd) {
    ConClearScreen();
    ConSetCursor(0, 78);
    // From column 78, two cells fit on row 0 and the other two land in columns 0 and 1 of row 1,
    // because rows follow one another in video memory. Yellow on blue is 10h + 0Eh = 1Eh.
    ConWriteCells(4, '*', 14, 1);
    EXPECT_EQ(rowText(0, 76, 80) + "/" + rowText(1, 0, 4), "  **/**  ");
    EXPECT_EQ(rowAttrs(1, 0, 3), "1E 1E 07");
    ConSetCursor(1, 1);
    ConWriteChars(3, 'c');  // keeps the attributes on screen
    EXPECT_EQ(rowText(1, 0, 5), "*ccc ");
    // Column 1 keeps the 1Eh from the earlier write, while columns 2 and 3 take the new character
    // but stay 07h.
    EXPECT_EQ(rowAttrs(1, 0, 5), "1E 1E 07 07 07");
    EXPECT_EQ(cursor(), "1,1");
}

TEST_F(Console, StringWritesAdvanceWithoutWrapping) {
    ConClearScreen();
    ConSetCursor(2, 3);
    // An empty string must neither move the cursor nor write a cell.
    ConWriteString("", 7, 0);
    EXPECT_EQ(cursor(), "2,3");
    EXPECT_EQ(rowText(2, 0, 8), "        ");

    ConWriteString("Hi\xDB", 28, 1);  // the string write keeps four bits
    // The DBh byte reads back as '.' through rowText, and the blank after it shows that the write
    // stopped at the string's end.
    EXPECT_EQ(rowText(2, 3, 7), "Hi. ");
    EXPECT_EQ(rowAttrs(2, 3, 7), "9C 9C 9C 07");
    EXPECT_EQ(cursor(), "2,6");

    ConSetCursor(4, 78);
    ConWriteString("xyz", 2, 0);
    // The column goes on counting past the last one; the row never changes.
    EXPECT_EQ(cursor(), "4,81");
    EXPECT_EQ(rowText(4, 78, 80), "xy");
    EXPECT_EQ(rowText(5, 0, 1), "z");  // 09h at column 80 lands in the next row's first cell
}

TEST_F(Console, AdvanceAndCellAdvanceStayOnTheRow) {
    ConClearScreen();
    ConSetCursor(7, 79);
    ConAdvanceCursor();
    EXPECT_EQ(cursor(), "7,80");
    // Starting from -1 shows that both values were really stored.
    int16_t row = -1, col = -1;
    ConGetCursor(&row, &col);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(col, 80);

    ConSetCursor(9, 10);
    ConWriteCellAdvance('Q', 28, 1);
    EXPECT_EQ(rowText(9, 10, 12), "Q ");
    // Follows the ConWriteCell rule rather than the string write's: 28 loses its intensity bit and
    // gives 94h.
    EXPECT_EQ(rowAttrs(9, 10, 12), "94 07");
    EXPECT_EQ(cursor(), "9,11");
}

TEST_F(Console, TeletypeWritesAndAdvances) {
    ConClearScreen();
    ConSetCursor(3, 0);
    ConTeletype('o', 4);
    ConTeletype('k', 4);
    EXPECT_EQ(rowText(3, 0, 3), "ok ");
    EXPECT_EQ(rowAttrs(3, 0, 2), "07 07");  // text mode: the cell keeps its attribute
    EXPECT_EQ(cursor(), "3,2");
}

// Reverses the colour pair: the foreground is the low four bits plus 16 if bit 7 is set, and the
// background is bits 4 to 6. So 9Ch gives 12 + 16 = 28 on 1.
TEST_F(Console, ReadCellSplitsTheAttribute) {
    struct Case {
        uint8_t attr;
        int16_t fg, bg;
    } cases[] = {{0x9C, 28, 1}, {0x07, 7, 0}, {0x70, 0, 7}, {0xFF, 31, 7}, {0x1E, 14, 1}};
    for (const Case& c : cases) {
        // Poking the cell directly keeps this check independent of the write functions.
        pc::poke(0xB800, 0, 'z');
        pc::poke(0xB800, 1, c.attr);
        ConSetCursor(0, 0);
        int16_t ch = 0, fg = -1, bg = -1;
        EXPECT_EQ(ConReadCell(&ch, &fg, &bg), 0);
        EXPECT_EQ(ch, 'z');
        EXPECT_EQ(fg, c.fg) << int(c.attr);
        EXPECT_EQ(bg, c.bg) << int(c.attr);
    }
}

TEST_F(Console, ModeQueryAndActivePage) {
    int16_t mode = -1, cols = -1, page = -1;
    ConGetMode(&mode, &cols, &page);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(cols, 80);
    EXPECT_EQ(page, 0);

    // Everything acts on the page named at 0040:0062.
    bios(0x0501);
    ConGetMode(&mode, &cols, &page);
    EXPECT_EQ(page, 1);
    ConSetCursor(5, 6);
    ConWriteCellAdvance('P', 15, 4);
    EXPECT_EQ(rowText(5, 6, 7, 1), "P");
    EXPECT_EQ(rowAttrs(5, 6, 7, 1), "4F");
    EXPECT_EQ(rowText(5, 6, 7, 0), " ");
    EXPECT_EQ(cursor(), "5,7");
    // Asks for page 0 explicitly, since cursor() follows the active page. The low byte of DX is
    // the column, so the row is not checked here.
    EXPECT_EQ(pc::lo(bios(0x0300, 0x0000).dx), 0);  // page 0's cursor did not move
}

// ---------------------------------------------------------- ConInterrupt

constexpr pc::Addr kTestHandler{0x3000, 0x0200};

class ConInterruptTest : public Console {
protected:
    // The registers as the handler received them, copied before the test's body changes any.
    pc::Regs seen;
    int calls = 0;
    void install(std::function<void(pc::Regs&)> body) {
        // The body is captured by copy because the parameter is gone once install returns. Calling
        // install again puts a new handler at the same address, as CarryRule does for each case.
        pc::installHandler(kTestHandler, [this, body](pc::Regs& r) {
            ++calls;
            seen = r;
            body(r);
        });
        pc::setVector(0x61, kTestHandler);
    }
};

TEST_F(ConInterruptTest, NumberZeroRaisesNothingAndClearsTheOutput) {
    install([](pc::Regs&) {});
    // Points vector 0 at the counting handler, so an interrupt 0 that was raised after all would
    // show up in calls.
    pc::setVector(0x00, kTestHandler);
    pc::setLogging(true);
    pc::clearLogs();
    ConRegs in{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ConRegs out;
    // Fills the block with a nonzero pattern, so the zeros found below must have been written by
    // the call.
    std::memset(&out, 0xCC, sizeof out);
    EXPECT_EQ(ConInterrupt(0, &in, &out), 0);
    pc::setLogging(false);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(pc::callLog().empty());
    const uint16_t* w = reinterpret_cast<const uint16_t*>(&out);
    // Starts at 1, so the first slot, which holds DS, is not checked.
    for (int i = 1; i < 12; ++i) EXPECT_EQ(w[i], 0) << "slot " << i;
}

TEST_F(ConInterruptTest, LoadsAndReturnsEverySlot) {
    install([](pc::Regs& r) {
        r.ax = 0x1122;
        r.bx = 0x3344;
        r.cx = 0x5566;
        r.dx = 0x7788;
        r.si = 0x99AA;
        r.di = 0xBBCC;
        r.es = 0xDDEE;
        r.ds = 0x4321;  // the caller must not see this
    });
    // High bytes of byte-register slots are ignored on input.
    ConRegs b{0x2222, 0x3333, 0x0101, 0x0202, 0xFF01, 0xFF02, 0xFF03, 0xFF04, 0xFF05, 0xFF06, 0xFF07, 0xFF08};
    // One block serves as input and output, so the inputs must all be loaded before any result is
    // stored over them.
    EXPECT_EQ(ConInterrupt(0x161, &b, &b), 0);  // low byte of the number
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.ds, 0x2222);
    EXPECT_EQ(seen.es, 0x3333);
    EXPECT_EQ(seen.si, 0x0101);
    EXPECT_EQ(seen.di, 0x0202);
    // Slots FF01h and FF02h supply just their low bytes, 01h to AH and 02h to AL.
    EXPECT_EQ(seen.ax, 0x0102);
    EXPECT_EQ(seen.bx, 0x0304);
    EXPECT_EQ(seen.cx, 0x0506);
    EXPECT_EQ(seen.dx, 0x0708);
    // Carry is clear on entry, so a handler that leaves the flags alone reports success.
    EXPECT_EQ(seen.flags & pc::kCF, 0);

    // The slots run DS, ES, SI, DI, then the high and low byte of AX, BX, CX and DX. AX = 1122h
    // comes back as 11h and 22h, and comparing whole words also proves the upper bytes are zero.
    const ConRegs want{pc::kProgramDs, 0xDDEE, 0x99AA, 0xBBCC, 0x11, 0x22,
                       0x33,           0x44,   0x55,   0x66,   0x77, 0x88};
    EXPECT_EQ(std::memcmp(&b, &want, sizeof b), 0);
    EXPECT_TRUE(pc::interruptsEnabled());
}

TEST_F(ConInterruptTest, ZeroSegmentSlotsLeaveTheRegistersAlone) {
    install([](pc::Regs&) {});
    ConRegs b{};
    // A zero DS or ES slot means "use the program's segment", so segment 0 itself cannot be passed
    // in.
    ConInterrupt(0x61, &b, &b);
    EXPECT_EQ(seen.ds, pc::kProgramDs);
    EXPECT_EQ(seen.es, pc::kProgramDs);
    EXPECT_EQ(b.es, pc::kProgramDs);
}

// Without carry the result is 0 whatever AX holds. With carry it is AX as a signed word, so FFFFh
// gives -1, and an AX of 0 becomes 99 so that a failure cannot look like success.
TEST_F(ConInterruptTest, CarryRule) {
    struct Case {
        bool carry;
        uint16_t ax;
        int16_t result;
    } cases[] = {{false, 0, 0}, {false, 5, 0},          {true, 0, 99},
                 {true, 5, 5},  {true, 0x0105, 0x0105}, {true, 0xFFFF, -1}};
    for (const Case& c : cases) {
        install([c](pc::Regs& r) {
            r.ax = c.ax;
            if (c.carry) r.flags |= pc::kCF;
        });
        ConRegs b{};
        // A nonzero input shows that AH on return comes from the handler, notably in the cases
        // that leave AX at 0.
        b.ah = 0x12;
        EXPECT_EQ(ConInterrupt(0x61, &b, &b), c.result) << c.carry << " " << c.ax;
        EXPECT_EQ(b.ah, pc::hi(c.ax));
        EXPECT_EQ(b.al, pc::lo(c.ax));
    }
}

TEST_F(ConInterruptTest, HandlerLeavingWordsOnTheStackIsTolerated) {
    std::vector<uint16_t> sps;
    install([&sps](pc::Regs& r) {
        // Records SP on entry, before the next line lowers it by six bytes.
        sps.push_back(r.sp);
        r.sp = uint16_t(r.sp - 6);  // three words not popped
        r.ax = 0x0042;
    });
    ConRegs b{};
    EXPECT_EQ(ConInterrupt(0x61, &b, &b), 0);
    EXPECT_EQ(b.al, 0x42);
    EXPECT_EQ(ConInterrupt(0x61, &b, &b), 0);
    // Stops the test unless both calls reached the handler, since the next check indexes both
    // entries.
    ASSERT_EQ(sps.size(), 2u);
    EXPECT_EQ(sps[0], sps[1]);  // the second call starts from the same stack
    EXPECT_TRUE(pc::interruptsEnabled());
}

// No handler is installed here, so the call reaches the model's own video service. Function 0Fh
// answers with the mode in AL, the columns in AH and the page in BH.
TEST_F(ConInterruptTest, VideoServiceThroughTheGate) {
    ConRegs b{};
    b.ah = 0x0F;
    EXPECT_EQ(ConInterrupt(0x10, &b, &b), 0);
    EXPECT_EQ(b.al, 3);
    EXPECT_EQ(b.ah, 80);
    EXPECT_EQ(b.bh, 0);
}

}  // namespace
