// The PCjr's video memory is system RAM: its CRT/processor page register
// (port 3DFh, int 10h 05h AL = 80h-83h) picks the 16K page the display
// shows and the one B8000h answers for.
#include "tests/support/int10.h"
#include "pc/pc.h"
#include "vantrel/vantrel.h"

#include <gtest/gtest.h>

namespace pc_pcjr_test {

using biostest::int10;
uint8_t shownChar(int cell) { return vantrel::captureScreen().chars[size_t(cell)]; }
constexpr uint32_t page(int n) { return uint32_t(n) * 0x4000; }

TEST(PcJr, PowerOnPagesAreTheTopOf128K) {
    pc::boot(pc::Profile::PcJr);
    EXPECT_EQ(int10(0x0580, 0xFFFF).bx, 0x0707);  // BH CRT page, BL processor page
    EXPECT_EQ(pc::peek(0x40, 0x8A), 0x3F);
    pc::poke(0xB800, 0, 'j');
    EXPECT_EQ(pc::peek(page(7)), 'j');
    EXPECT_EQ(pc::peek(0xBC00, 0), 'j');  // again at BC000h
    EXPECT_EQ(shownChar(0), 'j');
    // A store into the RAM itself is a store into video memory.
    pc::poke(page(7) + 2, 'r');
    EXPECT_EQ(pc::peek(0xB800, 2), 'r');
    EXPECT_EQ(shownChar(1), 'r');
    // The page register is write-only.
    EXPECT_EQ(pc::in(0x3DF), 0xFF);
}

// The processor page moves the window; the CRT page moves the display; each
// of 81h, 82h, 83h and the port sets its part only.
TEST(PcJr, ProcessorAndCrtPagesMoveApart) {
    pc::boot(pc::Profile::PcJr);
    pc::poke(0xB800, 0, 'A');  // page 7
    pc::poke(page(2), 'B');    // page 2, not yet in the window
    int10(0x0581, 0x0002);     // processor page 2
    EXPECT_EQ(int10(0x0580).bx, 0x0702);
    EXPECT_EQ(pc::peek(0xB800, 0), 'B');
    EXPECT_EQ(shownChar(0), 'A');  // the display still shows page 7
    pc::poke(0xB800, 4, 'C');
    EXPECT_EQ(pc::peek(page(2) + 4), 'C');
    EXPECT_EQ(pc::peek(page(7) + 4), 0x20);  // page 7 keeps its blank
    int10(0x0582, 0x0200);                   // CRT page 2
    EXPECT_EQ(int10(0x0580).bx, 0x0202);
    EXPECT_EQ(shownChar(0), 'B');
    EXPECT_EQ(shownChar(2), 'C');
    int10(0x0583, 0x0705);  // CRT 7, processor 5
    EXPECT_EQ(int10(0x0580).bx, 0x0705);
    EXPECT_EQ(shownChar(0), 'A');
    pc::poke(page(5), 'D');
    EXPECT_EQ(pc::peek(0xB800, 0), 'D');
    EXPECT_EQ(pc::peek(0xBC00, 0), 'D');
    // A program's own write of the port: the hardware moves, the BIOS's
    // image at 0040:008A stays as the BIOS last wrote it.
    pc::out(0x3DF, 0x3A);  // CRT 2, processor 7
    EXPECT_EQ(pc::peek(0xB800, 0), 'A');
    EXPECT_EQ(shownChar(0), 'B');
    EXPECT_EQ(pc::peek(0x40, 0x8A), 0x2F);
}

// A mode set puts the pages back at the top of the 128K: page 7 in text
// (address mode 00) and the 16K graphics modes (01), the pair 6-7 in the
// 32K ones (11), whatever pages a program chose before. Its clear reaches
// the pages the mode shows, in RAM.
TEST(PcJr, ModeSetsPutThePagesAtTheTopOfRam) {
    pc::boot(pc::Profile::PcJr);
    struct Case {
        uint8_t mode, image;
        uint16_t pages;  // BH CRT page, BL processor page
    };
    for (Case c : {Case{0x04, 0x7F, 0x0707}, Case{0x0A, 0xF6, 0x0606}, Case{0x08, 0x7F, 0x0707},
                   Case{0x09, 0xF6, 0x0606}, Case{0x01, 0x3F, 0x0707}}) {
        int10(0x0583, 0x0203);  // a program's own pages first
        int10(c.mode);
        EXPECT_EQ(pc::peek(0x40, 0x8A), c.image) << int(c.mode);
        EXPECT_EQ(int10(0x0580).bx, c.pages) << int(c.mode);
    }
    int10(0x0583, 0x0303);
    pc::poke(page(3), 'x');
    pc::poke(page(7), 'y');
    int10(0x0003);
    EXPECT_EQ(pc::peek(page(3)), 'x');  // no longer a video page
    EXPECT_EQ(pc::peek(page(7)), ' ');
    EXPECT_EQ(pc::peek(page(7) + 1), 0x07);
    EXPECT_EQ(pc::peek(0xB800, 0), ' ');
}

// The 32K modes (09h, 0Ah) see the pair of pages the page numbers name with
// bit 0 ignored, all of B8000h-BFFFFh; back in a 16K mode the window is
// the one page again, twice.
TEST(PcJr, ThirtyTwoKModesMapAPairOfPages) {
    pc::boot(pc::Profile::PcJr);
    pc::poke(page(6) + 5, 0x77);
    int10(0x000A);
    EXPECT_EQ(pc::peek(0x40, 0x8A), 0xF6);
    // The mode set's clear reached both pages.
    EXPECT_EQ(pc::peek(page(6) + 5), 0x00);
    EXPECT_EQ(pc::peek(page(7)), 0x00);
    pc::poke(page(6) + 0x10, 0x55);
    pc::poke(page(7) + 0x10, 0xAA);
    EXPECT_EQ(pc::peek(0xB800, 0x10), 0x55);
    EXPECT_EQ(pc::peek(0xBC00, 0x10), 0xAA);
    pc::poke(0xBC00, 0x20, 0x11);
    EXPECT_EQ(pc::peek(page(7) + 0x20), 0x11);
    EXPECT_EQ(pc::peek(page(6) + 0x20), 0x00);
    int10(0x0003);
    pc::poke(page(7) + 0x30, 'q');
    EXPECT_EQ(pc::peek(0xB800, 0x30), 'q');
    EXPECT_EQ(pc::peek(0xBC00, 0x30), 'q');
    EXPECT_EQ(pc::peek(page(6) + 0x10), 0x55);  // page 6 is plain RAM again
    pc::poke(page(6) + 0x10, 0x66);
    EXPECT_EQ(pc::peek(0xB800, 0x10), ' ');
}

// Elsewhere 05h with AL = 80h is a page the mode lacks, and 3DFh no port.
TEST(PcJr, OtherMachinesHaveNoPageRegister) {
    for (pc::Profile p : {pc::Profile::CgaOnly, pc::Profile::Vga}) {
        pc::boot(p);
        EXPECT_EQ(int10(0x0580, 0x1234).bx, 0x1234) << pc::profileName(p);
        pc::poke(0xB800, 0, 'k');
        pc::out(0x3DF, 0x00);
        EXPECT_EQ(pc::peek(0xB800, 0), 'k');
        EXPECT_EQ(shownChar(0), 'k');
    }
}

}  // namespace pc_pcjr_test
