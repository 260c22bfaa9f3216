// Attribute table, cursor, page, screen size and scrolling.
#include <cstring>

#include "screen_fixture.h"

using namespace scrtest;

namespace {

using AttrTest = ScreenTest;

TEST_F(AttrTest, StartsWithPlainBrightAndReverseEntries) {
    EXPECT_EQ(ScrAttrByte(), 0x07);
    EXPECT_EQ(ScrCurrentAttr(), 0);
    EXPECT_EQ(ScrPage(), 0);
    EXPECT_EQ(ScrSelectAttr(2), 0);
    EXPECT_EQ(ScrAttrByte(), 0x70);
    EXPECT_EQ(ScrSelectAttr(1), 2);
    EXPECT_EQ(ScrAttrByte(), 0x0F);
    for (int16_t i = 3; i < 16; ++i) {
        ScrSelectAttr(i);
        EXPECT_EQ(ScrAttrByte(), 0x07) << "entry " << i;
    }
}

TEST_F(AttrTest, InvalidIndexChangesNothing) {
    ScrSelectAttr(2);
    ScrSetAttrByte(0x1E);  // a direct byte stays until something applies
    for (int16_t bad : {16, -1, 0x7FFF, -32768}) {
        EXPECT_EQ(ScrSelectAttr(bad), 2);
        EXPECT_EQ(ScrCurrentAttr(), 2);
        EXPECT_EQ(ScrAttrByte(), 0x1E);
    }
    int16_t f = -9, b = -9, u = -9, fl = -9;
    ScrQueryAttr(16, &f, &b, &u, &fl);
    ScrQueryAttr(-1, &f, &b, &u, &fl);
    EXPECT_EQ(f, -9);
    EXPECT_EQ(b, -9);
    EXPECT_EQ(u, -9);
    EXPECT_EQ(fl, -9);
    ScrDefineAttr(16, 1, 2, 3, 4);
    ScrDefineAttrByte(-1, 0x1E);
    int16_t size = 0;
    const ScrAttr* t = ScrGetAttrTable(&size);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t[i].foreground, 7) << i;
}

struct MakeCase {
    int16_t flags, fg, bg, ul;
    int16_t byte;
};

TEST_F(AttrTest, MakeAttrByteAppliesUnderlineBeforeReverseAndBrightInBit3) {
    const MakeCase cases[] = {
        {0, 7, 0, 1, 0x07},
        {ScrUnderline, 7, 0, 1, 0x01},
        {ScrUnderline | ScrReverse, 7, 0, 1, 0x10},
        {ScrBright | ScrBlink, 7, 1, 1, 0x9F},
        {ScrReverse, 7, 0, 1, 0x70},
        {ScrReverse | ScrBright, 7, 0, 1, 0x78},  // bright stays in bit 3 under reverse
        {ScrReverse | ScrBlink, 2, 5, 1, 0xA5},
        {0, 9, 0, 1, 0x01},                                           // foreground 9 acts as 1
        {0, 7, 0x0F, 1, 0x77},                                        // background: low three bits only
        {ScrUnderline, 7, 0, 0x0C, 0x04},                             // underline colour: low three bits
        {ScrRawControls | ScrNoMarkup | ScrNoFormat, 3, 4, 1, 0x43},  // options: no effect
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrMakeAttrByte(c.flags, c.fg, c.bg, c.ul), c.byte) << "flags " << c.flags;
        EXPECT_EQ(ScrAttrByte(), c.byte);
    }
}

TEST_F(AttrTest, TogglesInvertTheFlagsAndReturnTheirPreviousValue) {
    EXPECT_EQ(ScrFlipToggles(ScrReverse), 0);
    EXPECT_EQ(ScrAttrByte(), 0x70);
    EXPECT_EQ(ScrFlipToggles(ScrReverse), ScrReverse);
    EXPECT_EQ(ScrAttrByte(), 0x07);
    EXPECT_EQ(ScrToggles(), 0);

    EXPECT_EQ(ScrSetToggles(ScrBright | ScrBlink), 0);
    EXPECT_EQ(ScrAttrByte(), 0x8F);
    EXPECT_EQ(ScrClearToggles(ScrBlink), ScrBright | ScrBlink);
    EXPECT_EQ(ScrAttrByte(), 0x0F);
    EXPECT_EQ(ScrReplaceToggles(ScrUnderline), ScrBright);
    EXPECT_EQ(ScrAttrByte(), 0x01);
    EXPECT_EQ(ScrReplaceToggles(0), ScrUnderline);

    // A toggle against a set flag switches it off; selecting keeps each
    // entry's toggles.
    ScrSelectAttr(1);
    ScrFlipToggles(ScrBright | ScrNoFormat);
    EXPECT_EQ(ScrAttrByte(), 0x07);
    EXPECT_EQ(ScrAttrFlags(), ScrNoFormat);
    ScrSelectAttr(0);
    EXPECT_EQ(ScrToggles(), 0);
    ScrSelectAttr(1);
    EXPECT_EQ(ScrToggles(), ScrBright | ScrNoFormat);
    EXPECT_EQ(ScrAttrByte(), 0x07);
}

TEST_F(AttrTest, DefineQueryAndDefineByte) {
    ScrDefineAttrByte(3, 0x1E);
    int16_t f, b, u, fl;
    ScrQueryAttr(3, &f, &b, &u, &fl);
    EXPECT_EQ(f, 6);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(u, 1);
    EXPECT_EQ(fl, ScrBright);
    ScrDefineAttrByte(4, 0xC7);
    ScrQueryAttr(4, &f, &b, &u, &fl);
    EXPECT_EQ(f, 7);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(fl, ScrBlink);
    EXPECT_EQ(ScrAttrByte(), 0x07) << "defining another entry does not apply";

    // Query reports the flags without the toggles; ScrAttrFlags XORs them.
    ScrSelectAttr(3);
    EXPECT_EQ(ScrAttrByte(), 0x1E);
    ScrFlipToggles(ScrBright | ScrReverse);
    ScrQueryAttr(3, &f, &b, &u, &fl);
    EXPECT_EQ(fl, ScrBright);
    EXPECT_EQ(ScrAttrFlags(), ScrReverse);
    EXPECT_EQ(ScrAttrByte(), 0x61);

    // Redefining the current entry clears its toggles and applies at once.
    ScrDefineAttr(3, 2, 1, 5, ScrUnderline);
    EXPECT_EQ(ScrToggles(), 0);
    EXPECT_EQ(ScrAttrByte(), 0x15);
}

TEST_F(AttrTest, TableViewIs160LittleEndianBytesAndDirectChangesApplyLater) {
    int16_t size = 0;
    ScrAttr* table = ScrGetAttrTable(&size);
    EXPECT_EQ(size, 160);
    const auto* bytes = reinterpret_cast<const uint8_t*>(table);
    const uint8_t entry1[10] = {7, 0, 0, 0, 1, 0, 2, 0, 0, 0};
    const uint8_t entry2[10] = {7, 0, 0, 0, 1, 0, 1, 0, 0, 0};
    EXPECT_EQ(0, memcmp(bytes + 10, entry1, 10));
    EXPECT_EQ(0, memcmp(bytes + 20, entry2, 10));

    table[0].background = 1;
    EXPECT_EQ(ScrAttrByte(), 0x07) << "not yet applied";
    EXPECT_EQ(ScrApplyAttr(), 0x17);
    EXPECT_EQ(ScrAttrByte(), 0x17);
}

TEST_F(AttrTest, CopyAttrTableCopiesAtMost160BytesThenApplies) {
    int16_t size;
    const auto* table = reinterpret_cast<const uint8_t*>(ScrGetAttrTable(&size));
    struct Case {
        int16_t n;
        int copied;
    } cases[] = {{200, 160}, {160, 160}, {5, 5}, {0, 0}, {-3, 0}};
    for (const auto& c : cases) {
        uint8_t buf[240];
        memset(buf, 0xCC, sizeof buf);
        ScrSetAttrByte(0x42);
        ScrCopyAttrTable(buf, c.n);
        EXPECT_EQ(0, memcmp(buf, table, size_t(c.copied))) << "n " << c.n;
        for (size_t i = size_t(c.copied); i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0xCC) << "n " << c.n;
        EXPECT_EQ(ScrAttrByte(), c.copied ? 0x07 : 0x42) << "n " << c.n;
    }
}

TEST_F(AttrTest, CursorOperationsAddressTheSelectedPage) {
    ScrSetCursor(7, 12);
    EXPECT_EQ(CursorOf(0), (Cursor{7, 12}));
    ScrSetCursor(-1, 0);
    EXPECT_EQ(CursorOf(0), (Cursor{7, 0}));
    ScrSetCursor(3, -1);
    EXPECT_EQ(CursorOf(0), (Cursor{3, 0}));
    int16_t r = -5, c = -5;
    ScrGetCursor(&r, &c);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 0);

    // Low 8 bits, no clamping.
    ScrSetCursor(0x105, 200);
    EXPECT_EQ(CursorOf(0), (Cursor{5, 200}));

    ScrSelectPage(1);
    EXPECT_EQ(ScrPage(), 1);
    EXPECT_EQ(pc::peek(0x40, 0x62), 1) << "page 1 is displayed";
    ScrSetCursor(2, 9);
    EXPECT_EQ(CursorOf(1), (Cursor{2, 9}));
    EXPECT_EQ(CursorOf(0), (Cursor{5, 200}));
    ScrGetCursor(&r, &c);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 9);
}

TEST_F(AttrTest, RowsAndColumnsComeFromFunction0Fh) {
    EXPECT_EQ(ScrRows(), 25);
    EXPECT_EQ(ScrColumns(), 80);

    // A service that reports its row count in CX is followed.
    const pc::Addr bios = pc::getVector(0x10);
    const pc::Addr hook{0x9000, 0x0010};
    pc::installHandler(hook, [bios](pc::Regs& r) {
        const bool query = pc::hi(r.ax) == 0x0F;
        pc::callFar(bios, r);
        if (query) r.cx = 43;
    });
    pc::setVector(0x10, hook);
    EXPECT_EQ(ScrRows(), 43);
    EXPECT_EQ(ScrColumns(), 80);
    pc::setVector(0x10, bios);
    pc::removeHandler(hook);
}

// Rows 4..8 of columns 8..32 before each scroll: rows 5..7 hold "A..", "B..", "C.."
// inside the window (columns 10..29) and '#' outside.
void FillWindowRows() {
    for (int r = 4; r <= 8; ++r) Put(r, 8, std::string(24, '#'), 0x07);
    Put(5, 10, std::string(20, 'A'), 0x1E);
    Put(6, 10, std::string(20, 'B'), 0x1E);
    Put(7, 10, std::string(20, 'C'), 0x1E);
}

TEST_F(AttrTest, ScrollWindowUpDownAndBlank) {
    ScrSelectAttr(2);  // blank lines in 0x70
    struct Case {
        int16_t count;
        const char* grid;
    } cases[] = {
        {1,
         "|########################|  07x24\n"
         "|##BBBBBBBBBBBBBBBBBBBB##|  07x2 1Ex20 07x2\n"
         "|##CCCCCCCCCCCCCCCCCCCC##|  07x2 1Ex20 07x2\n"
         "|##                    ##|  07x2 70x20 07x2\n"
         "|########################|  07x24\n"},
        {-1,
         "|########################|  07x24\n"
         "|##                    ##|  07x2 70x20 07x2\n"
         "|##AAAAAAAAAAAAAAAAAAAA##|  07x2 1Ex20 07x2\n"
         "|##BBBBBBBBBBBBBBBBBBBB##|  07x2 1Ex20 07x2\n"
         "|########################|  07x24\n"},
        {0,
         "|########################|  07x24\n"
         "|##                    ##|  07x2 70x20 07x2\n"
         "|##                    ##|  07x2 70x20 07x2\n"
         "|##                    ##|  07x2 70x20 07x2\n"
         "|########################|  07x24\n"},
        {4,
         "|########################|  07x24\n"
         "|##                    ##|  07x2 70x20 07x2\n"
         "|##                    ##|  07x2 70x20 07x2\n"
         "|##                    ##|  07x2 70x20 07x2\n"
         "|########################|  07x24\n"},
    };
    for (const auto& c : cases) {
        FillWindowRows();
        ScrScrollWindow(5, 10, 3, 20, c.count);
        EXPECT_EQ(Grid(4, 8, 8, 32), c.grid) << "count " << c.count;
    }
}

TEST_F(AttrTest, ScrollPassesTheWindowCornersAndAttributeInRegisters) {
    ScrSetAttrByte(0x4F);
    struct Case {
        int16_t count;
        uint16_t ax;
    } cases[] = {{2, 0x0602}, {-2, 0x0702}, {3, 0x0603}, {4, 0x0600}, {-4, 0x0700}, {0, 0x0600}};
    for (const auto& c : cases) {
        pc::clearLogs();
        pc::setLogging(true);
        ScrScrollWindow(5, 10, 3, 20, c.count);
        pc::setLogging(false);
        ASSERT_EQ(pc::callLog().size(), 1u);
        const auto& in = pc::callLog()[0].in;
        EXPECT_EQ(pc::callLog()[0].intNo, 0x10);
        EXPECT_EQ(in.ax, c.ax) << "count " << c.count;
        EXPECT_EQ(pc::hi(in.bx), 0x4F);
        EXPECT_EQ(in.cx, 0x050A);
        EXPECT_EQ(in.dx, 0x071D);
    }
}

TEST_F(AttrTest, ScrollUpCoversTheWholeScreen) {
    Put(0, 0, "top", 0x07);
    Put(24, 0, "bottom", 0x07);
    ScrSelectAttr(2);
    ScrScrollUp(1);
    EXPECT_EQ(Grid(23, 24, 0, 8),
              "|bottom  |  07x8\n"
              "|        |  70x8\n");
    EXPECT_EQ(CharAt(0, 0), ' ');
}

}  // namespace
