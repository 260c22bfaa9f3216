// Video memory as each machine's adapters decode it: which 4K pages of
// A0000h-BFFFFh answer, which of them are the same memory seen again, and
// what a boot and a mode set make of those aliases.
#include "pc/pc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace pc_decode_test {

constexpr uint32_t kArea = 0xA0000;
constexpr int kPages = 32;  // A0000h-BFFFFh, 4K each

// One machine in one mode and its map of A0000h-BFFFFh, a character a page:
// '.' nothing answers (FFh, writes ignored); pages with the same letter are
// one memory (a store through any of them reads back through all).
struct Decoding {
    pc::Profile profile;
    uint8_t mode;  // set after boot (the power-on mode when it is that already)
    const char* map;
};

// clang-format off
// profile                   mode   A0000h            B0000h   B8000h
const Decoding kDecodings[] = {
    {pc::Profile::CgaOnly,       0x03, "................" "........abcdabcd"},
    {pc::Profile::PcJr,          0x03, "................" "........abcdabcd"},
    {pc::Profile::PgcEmulating,  0x03, "................" "........abcdabcd"},
    {pc::Profile::PgcBeside,     0x03, "................" "........abcdabcd"},
    {pc::Profile::NoEgaBios,     0x03, "................" "........abcdabcd"},
    {pc::Profile::MdaOnly,       0x07, "................" "aaaaaaaa........"},
    {pc::Profile::CgaMda,        0x03, "................" "aaaaaaaabcdebcde"},
    {pc::Profile::Convertible,   0x03, "................" "aaaaaaaabcdebcde"},
    {pc::Profile::Vga,           0x03, "................" "........abcdefgh"},
    {pc::Profile::Vga,           0x07, "................" "abcdefgh........"},
    {pc::Profile::Vga,           0x04, "................" "........abcdefgh"},
    {pc::Profile::Vga,           0x12, "abcdefghijklmnop" "................"},
    {pc::Profile::EgaColour,     0x03, "................" "........abcdefgh"},
    {pc::Profile::EgaColour,     0x0D, "abcdefghijklmnop" "................"},
    {pc::Profile::EgaColour6,    0x03, "................" "........abcdefgh"},
    {pc::Profile::EgaMono,       0x07, "................" "abcdefgh........"},
    {pc::Profile::EgaMono,       0x0F, "abcdefghijklmnop" "................"},
};
// clang-format on

std::string caseName(const Decoding& d) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%02X", d.mode);
    return std::string(pc::profileName(d.profile)) + "_mode" + mode;
}

class Decode : public ::testing::TestWithParam<Decoding> {
protected:
    void SetUp() override {
        pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
        pc::boot(GetParam().profile);
        pc::Regs r;
        r.ax = GetParam().mode;
        if (pc::peek(0x40, 0x49) != GetParam().mode) pc::softInt(0x10, r);
        ASSERT_EQ(pc::peek(0x40, 0x49), GetParam().mode);
    }
};

// Each page gets its own byte, in order; each then reads the byte of the
// last page that shares its memory, through peek and through memory().
TEST_P(Decode, PagesAnswerAsTheAdapterDecodesThem) {
    const std::string map = GetParam().map;
    ASSERT_EQ(map.size(), size_t(kPages));
    constexpr uint32_t kAt = 0x0ABC;
    for (int p = 0; p < kPages; ++p) pc::poke(kArea + uint32_t(p) * 0x1000 + kAt, uint8_t(0x40 + p));
    for (int p = 0; p < kPages; ++p) {
        const uint32_t lin = kArea + uint32_t(p) * 0x1000 + kAt;
        int want = 0xFF;
        if (map[size_t(p)] != '.')
            for (int q = 0; q < kPages; ++q)
                if (map[size_t(q)] == map[size_t(p)]) want = 0x40 + q;
        EXPECT_EQ(pc::peek(lin), want) << std::hex << "at " << lin;
        if (want != 0xFF) {
            EXPECT_EQ(pc::memory()[lin], want) << std::hex << "memory() at " << lin;
        }
    }
    // A word across the end of the colour adapter's first 16K goes on into
    // its alias, which is its start.
    if (map.substr(24) == "abcdabcd") {
        pc::pokew(0xB800, 0x3FFF, 0x5251);
        EXPECT_EQ(pc::peek(0xB800, 0x3FFF), 0x51);
        EXPECT_EQ(pc::peek(0xB800, 0x0000), 0x52);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Decode, ::testing::ValuesIn(kDecodings),
                         [](const ::testing::TestParamInfo<Decoding>& i) { return caseName(i.param); });

// A store through an alias is a store to the memory behind it: a mode set
// clears it (also after an earlier clear, which the next one may take as
// still in place), a boot puts it back and reports every alias written.
TEST(DecodeAliases, StoresThroughAnAliasAreClearedAndUndoneByBoot) {
    for (const Decoding& d : kDecodings) {
        const std::string map = d.map;
        // An alias in the memory the mode shows (the last such page first).
        uint32_t alias = 0, own = 0;
        for (int p = kPages - 1; p >= 0 && !alias; --p)
            for (int q = 0; q < p; ++q)
                if (map[size_t(p)] != '.' && map[size_t(q)] == map[size_t(p)]) {
                    alias = kArea + uint32_t(p) * 0x1000;
                    own = kArea + uint32_t(q) * 0x1000;
                    break;
                }
        if (!alias) continue;
        SCOPED_TRACE(caseName(d));
        pc::boot(d.profile);
        pc::Regs r;
        r.ax = d.mode;
        pc::softInt(0x10, r);
        const uint8_t before = pc::peek(own + 0x10);
        pc::poke(alias + 0x10, 'Z');
        ASSERT_EQ(pc::peek(own + 0x10), 'Z');
        r.ax = d.mode;
        pc::softInt(0x10, r);
        EXPECT_EQ(pc::peek(own + 0x10), before) << "the mode set's clear";
        pc::poke(alias + 0x10, 'Y');
        EXPECT_NE(pc::writtenBlocks()[own >> 10], 0);
        EXPECT_NE(pc::writtenBlocks()[alias >> 10], 0);
        pc::boot(d.profile);
        EXPECT_EQ(pc::peek(own + 0x10), before) << "the boot";
        EXPECT_EQ(pc::peek(alias + 0x10), before);
    }
}

// The BIOS's block moves (a scroll, a run of cells) in memory that answers
// at more than one address reach every address of it.
TEST(DecodeAliases, ScrollsAndRunsOfCellsReachEveryAlias) {
    struct Case {
        pc::Profile p;
        uint32_t screen, alias;  // page 0 and an address of the same memory
    };
    for (const Case& c :
         {Case{pc::Profile::CgaOnly, 0xB8000, 0xBC000}, Case{pc::Profile::MdaOnly, 0xB0000, 0xB7000},
          Case{pc::Profile::CgaMda, 0xB8000, 0xBC000}}) {
        SCOPED_TRACE(pc::profileName(c.p));
        pc::boot(c.p);
        pc::poke(c.alias + 160, 'R');  // row 1, column 0
        pc::Regs r;
        r.ax = 0x0601;  // up one line, the new line in 1Fh
        r.bx = 0x1F00;
        r.dx = 0x184F;
        pc::softInt(0x10, r);
        for (const uint32_t at : {c.screen, c.alias}) {
            EXPECT_EQ(pc::peek(at), 'R') << std::hex << at;
            EXPECT_EQ(pc::peek(at + 160), ' ') << std::hex << at;
            EXPECT_EQ(pc::peek(at + 24 * 160 + 1), 0x1F) << std::hex << at;
        }
        r = pc::Regs{};
        r.ax = 0x0200;  // cursor to row 2
        r.dx = 0x0200;
        pc::softInt(0x10, r);
        r.ax = 0x0958;  // 100 X in 4Eh from there
        r.bx = 0x004E;
        r.cx = 100;
        pc::softInt(0x10, r);
        for (const uint32_t at : {c.screen, c.alias}) {
            EXPECT_EQ(pc::peek(at + 2 * 160), 'X') << std::hex << at;
            EXPECT_EQ(pc::peek(at + 2 * 160 + 2 * 99 + 1), 0x4E) << std::hex << at;
            EXPECT_EQ(pc::peek(at + 2 * 160 + 2 * 100), ' ') << std::hex << at;
        }
        EXPECT_EQ(std::memcmp(pc::memory() + c.screen, pc::memory() + c.alias, 0x1000), 0);
    }
}

// A scroll whose rows the cells' own addresses scatter (a page at an odd
// offset, a row length a program wrote: rows across 1 KiB blocks, past the
// adapter's memory into ROM or nothing, past the segment end, onto the
// same memory at its other addresses) moves the cells one by one from the
// first column, as the BIOS's row copy reads and stores them: a store that
// lands where a later cell is read from changes what that cell gets.
TEST(DecodeAliases, ScatteredRowsScrollCellByCell) {
    struct Case {
        const char* name;
        pc::Profile p;
        uint8_t mode;
        uint16_t cols, pageSize;
        bool down;
        uint8_t lines, top, left, bottom, right;
    } cases[] = {
        {"rows on the memory's second address", pc::Profile::CgaOnly, 3, 0x2005, 0x0FA1, true, 1, 0, 0, 5,
         79},
        {"the same scrolled up", pc::Profile::CgaOnly, 3, 0x2005, 0x0FA1, false, 1, 0, 0, 5, 79},
        {"eight addresses of 4K", pc::Profile::MdaOnly, 7, 0x0805, 0x0FA1, true, 2, 0, 3, 7, 70},
        {"into ROM and across the segment end", pc::Profile::Vga, 3, 0x0143, 0x7FFF, false, 3, 0, 0, 24, 255},
        {"odd offsets, 80 columns", pc::Profile::Vga, 3, 80, 0x0FA1, true, 5, 2, 1, 22, 78},
        {"absent memory", pc::Profile::NoEgaBios, 3, 0x1003, 0x0FA1, true, 2, 0, 0, 24, 200},
        {"a row from memory into nothing", pc::Profile::NoEgaBios, 3, 592, 0x0FA1, false, 1, 0, 0, 24, 200},
        {"rows two bytes apart", pc::Profile::Vga, 3, 0x8001, 0x0FA1, true, 1, 0, 0, 10, 79},
        {"the PCjr's page in RAM", pc::Profile::PcJr, 3, 0x2005, 0x0FA1, true, 1, 0, 0, 5, 79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> after[2];
        for (int byCells = 0; byCells < 2; ++byCells) {
            pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});  // no tick between the calls
            pc::boot(c.p);
            pc::Regs r;
            r.ax = c.mode;
            pc::softInt(0x10, r);
            pc::pokew(0x40, 0x4C, c.pageSize);
            pc::poke(0x40, 0x62, 1);  // page 1, at an odd offset
            pc::pokew(0x40, 0x4A, c.cols);
            uint32_t seed = 99;
            for (uint32_t i = 0; i < 0x10000; ++i) {
                seed = seed * 1103515245u + 12345u;
                pc::poke(0xB0000 + i, uint8_t(seed >> 16));
            }
            if (!byCells) {
                r = pc::Regs{};
                r.ax = uint16_t((c.down ? 0x0700 : 0x0600) | c.lines);
                r.bx = 0x1E00;
                r.cx = uint16_t(c.top << 8 | c.left);
                r.dx = uint16_t(c.bottom << 8 | c.right);
                pc::softInt(0x10, r);
            } else {
                const uint16_t seg = c.mode == 7 ? 0xB000 : 0xB800;
                const uint16_t page = uint16_t(pc::peekw(0x40, 0x4C));
                const auto cell = [&](int row, int col) { return uint16_t(page + (row * c.cols + col) * 2); };
                const auto copy = [&](int from, int to) {
                    for (int col = c.left; col <= c.right; ++col) {
                        const uint8_t ch = pc::peek(seg, cell(from, col));
                        const uint8_t at = pc::peek(seg, uint16_t(cell(from, col) + 1));
                        pc::poke(seg, cell(to, col), ch);
                        pc::poke(seg, uint16_t(cell(to, col) + 1), at);
                    }
                };
                const auto blank = [&](int row) {
                    for (int col = c.left; col <= c.right; ++col) {
                        pc::poke(seg, cell(row, col), ' ');
                        pc::poke(seg, uint16_t(cell(row, col) + 1), 0x1E);
                    }
                };
                if (c.down) {
                    for (int row = c.bottom; row - c.lines >= c.top; --row) copy(row - c.lines, row);
                    for (int row = c.top; row < c.top + c.lines; ++row) blank(row);
                } else {
                    for (int row = c.top; row + c.lines <= c.bottom; ++row) copy(row + c.lines, row);
                    for (int row = c.bottom - c.lines + 1; row <= c.bottom; ++row) blank(row);
                }
            }
            after[byCells].assign(pc::memory(), pc::memory() + 0x100000);
        }
        EXPECT_TRUE(after[0] == after[1]);
    }
}

// Booting machines that decode the area differently, one after the other:
// each finds its own power-on memory, whatever the others stored.
TEST(DecodeBoots, ProfilesWithAndWithoutAliasesTakeTurns) {
    pc::boot(pc::Profile::CgaOnly);
    pc::poke(0xBC00, 0x0000, 'c');
    pc::boot(pc::Profile::Vga);
    EXPECT_EQ(pc::peek(0xB800, 0x0000), ' ');
    EXPECT_EQ(pc::peek(0xB800, 0x4000), ' ');
    pc::poke(0xB800, 0x4000, 'v');
    EXPECT_EQ(pc::peek(0xB800, 0x0000), ' ');
    pc::boot(pc::Profile::MdaOnly);
    EXPECT_EQ(pc::peek(0xB000, 0x0000), ' ');
    pc::poke(0xB700, 0x0000, 'm');
    EXPECT_EQ(pc::peek(0xB000, 0x0000), 'm');
    pc::boot(pc::Profile::CgaOnly);
    EXPECT_EQ(pc::peek(0xB800, 0x0000), ' ');
    EXPECT_EQ(pc::peek(0xBC00, 0x0000), ' ');
    EXPECT_EQ(pc::peek(0xB000, 0x0000), 0xFF);
    pc::boot(pc::Profile::Vga);
    EXPECT_EQ(pc::peek(0xB800, 0x4000), ' ');
}

// A program that writes the graphics controller's memory map moves the
// window at once: each setting opens its range and closes the others. The
// VGA reads the register back; the EGA's is write-only.
TEST(DecodeMemoryMap, GraphicsControllerRegister6ChoosesTheWindow) {
    struct Case {
        uint8_t gc6;
        bool a000, b000, b800;
    };
    for (const pc::Profile p : {pc::Profile::Vga, pc::Profile::EgaColour}) {
        SCOPED_TRACE(pc::profileName(p));
        pc::boot(p);
        for (const Case& c : {Case{0x02, true, true, true}, Case{0x06, true, false, false},
                              Case{0x0A, false, true, false}, Case{0x0E, false, false, true}}) {
            pc::out(0x3CE, 0x06);
            pc::out(0x3CF, c.gc6);
            auto answers = [](uint16_t seg) {
                pc::poke(seg, 0x7FF0, 0x5A);
                return pc::peek(seg, 0x7FF0) == 0x5A;
            };
            EXPECT_EQ(answers(0xA000), c.a000) << "map " << int(c.gc6);
            EXPECT_EQ(answers(0xB000), c.b000) << "map " << int(c.gc6);
            EXPECT_EQ(answers(0xB800), c.b800) << "map " << int(c.gc6);
            EXPECT_EQ(pc::in(0x3CF), p == pc::Profile::Vga ? c.gc6 : 0xFF);
        }
    }
}

// The 6845 keeps six bits in the high bytes of its start and cursor
// addresses; the EGA and VGA whole bytes.
TEST(DecodeCrtc, AddressRegistersAreAsWideAsTheController) {
    struct Case {
        pc::Profile p;
        uint16_t port;
        uint8_t index, want;
    };
    for (const Case& c :
         {Case{pc::Profile::CgaOnly, 0x3D4, 0x0E, 0x3F}, Case{pc::Profile::CgaOnly, 0x3D4, 0x0C, 0x3F},
          Case{pc::Profile::CgaOnly, 0x3D4, 0x0F, 0xFF}, Case{pc::Profile::MdaOnly, 0x3B4, 0x0E, 0x3F},
          Case{pc::Profile::EgaColour, 0x3D4, 0x0E, 0xFF}, Case{pc::Profile::Vga, 0x3D4, 0x0C, 0xFF}}) {
        pc::boot(c.p);
        pc::out(c.port, c.index);
        pc::out(uint16_t(c.port + 1), 0xFF);
        EXPECT_EQ(pc::crtcRegister(c.port == 0x3B4, c.index), c.want)
            << pc::profileName(c.p) << " R" << std::hex << int(c.index);
    }
}

// The view of what the adapter shows: a start address near the end of the
// adapter's memory runs on from its start, and the cursor is where the
// controller's address counter meets the cursor address.
TEST(DecodeView, StartNearTheEndOfMemoryWrapsToItsStart) {
    struct Case {
        pc::Profile p;
        uint16_t port;
        uint16_t start;      // cells
        uint32_t lastCell;   // linear address of the memory's last cell
        uint32_t firstCell;  // and of its first
    };
    for (const Case& c : {Case{pc::Profile::CgaOnly, 0x3D4, 0x1FF0, 0xBBFFE, 0xB8000},
                          Case{pc::Profile::MdaOnly, 0x3B4, 0x07F0, 0xB0FFE, 0xB0000}}) {
        SCOPED_TRACE(pc::profileName(c.p));
        pc::boot(c.p);
        pc::poke(c.lastCell, 'E');
        pc::poke(c.firstCell, 'S');
        pc::out(c.port, 0x0C);
        pc::out(uint16_t(c.port + 1), uint8_t(c.start >> 8));
        pc::out(c.port, 0x0D);
        pc::out(uint16_t(c.port + 1), uint8_t(c.start));
        const pc::VideoView v = pc::videoView();
        EXPECT_EQ(pc::shownCell(v, 15), c.lastCell);
        EXPECT_EQ(pc::shownCell(v, 16), c.firstCell);
        EXPECT_EQ(pc::memory()[pc::shownCell(v, 15)], 'E');
        EXPECT_EQ(pc::memory()[pc::shownCell(v, 16)], 'S');
        // Cursor address 0 is behind the start (the counter never meets it
        // in this frame) and so not shown; 16 cells on from the start, where
        // the counter has run past the memory's end, it is.
        EXPECT_EQ(v.shownCursorRow, -1);
        const uint16_t at = uint16_t(c.start + 16);
        pc::out(c.port, 0x0E);
        pc::out(uint16_t(c.port + 1), uint8_t(at >> 8));
        pc::out(c.port, 0x0F);
        pc::out(uint16_t(c.port + 1), uint8_t(at));
        const pc::VideoView w = pc::videoView();
        EXPECT_EQ(w.shownCursorRow, 0);
        EXPECT_EQ(w.shownCursorCol, 16);
    }
}

}  // namespace pc_decode_test
