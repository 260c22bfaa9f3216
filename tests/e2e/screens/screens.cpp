// A PC program for the terminal tests: sets the text screen its argument
// names (40: 40 columns, mode 1; 43: the 8x8 font in mode 3, 43 rows on an
// EGA, 50 on a VGA; colours: blink off and a DAC register changed), marks the corners of the screen and waits
// for keys until F10. With "busy" it computes for ever instead, never calling the PC again; with "poll" it
// asks int 16h 01h whether a key is there, as a program busy with work of its own does, and shows each key it
// then reads at row 2 until F10; with "peek" it polls for ever and reads none; with "crash" the key c makes
// it crash (SIGSEGV). "font" loads its own glyph for 'A' (a checkerboard) into the character generator
// itself, through A0000h with the sequencer and graphics controller set for plane 2, and shows "AB" at 1,0.
// "pages" (a PCjr) writes "P2" through processor page 2 and "P7" through page 7, then shows CRT page 2.
// "graphics" draws text and a pixel in mode 04h, reads them back through the BIOS, and after a key shows what
// it read in text.
// "planar" draws and reads back through the BIOS in the EGA/VGA graphics modes (see below).
#include "toolkit/prim.h"
#include "toolkit/vidbios.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

uint16_t bios(int16_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    uint16_t flags = 0;
    VidBiosCall(n, &ax, &bx, &cx, &dx, &flags);
    return ax;
}

// Writes `text` from row, column with attribute 1Fh (bright white on blue).
void put(int row, int col, const char* text) {
    for (size_t i = 0; text[i] != 0; ++i) {
        bios(0x10, 0x0200, 0, 0, uint16_t((row << 8) | (col + int(i))));
        bios(0x10, uint16_t(0x0900 | uint8_t(text[i])), 0x001F, 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* want = argc > 1 ? argv[1] : "80";
    if (std::strcmp(want, "40") == 0) {
        bios(0x10, 0x0001);
    } else if (std::strcmp(want, "43") == 0) {
        bios(0x10, 0x0003);
        bios(0x10, 0x1112, 0x0000);  // 8x8 ROM font, rows recalculated
    } else if (std::strcmp(want, "font") == 0) {
        auto reg = [](uint16_t port, uint8_t index, uint8_t value) {
            VidPortOut(port, index);
            VidPortOut(uint16_t(port + 1), value);
        };
        reg(0x3C4, 0x02, 0x04);  // writes to plane 2
        reg(0x3C4, 0x04, 0x07);  // sequential addressing
        reg(0x3CE, 0x04, 0x02);  // reads from plane 2
        reg(0x3CE, 0x05, 0x00);
        reg(0x3CE, 0x06, 0x04);  // A0000h
        uint8_t checker[32] = {};
        for (int i = 0; i < 32; ++i) checker[i] = (i & 1) ? 0x55 : 0xAA;
        StrMoveToSeg(0xA000, uint16_t('A' * 32), checker, 32);
        reg(0x3C4, 0x02, 0x03);
        reg(0x3C4, 0x04, 0x03);
        reg(0x3CE, 0x04, 0x00);
        reg(0x3CE, 0x05, 0x10);
        reg(0x3CE, 0x06, 0x0E);  // B8000h again
        put(1, 0, "AB");
    } else if (std::strcmp(want, "pages") == 0) {
        bios(0x10, 0x0581, 0x0002);  // processor page 2
        put(1, 0, "P2");
        bios(0x10, 0x0581, 0x0007);  // processor page 7, the one shown
        put(1, 0, "P7");
        bios(0x10, 0x0582, 0x0200);  // CRT page 2
    } else if (std::strcmp(want, "graphics") == 0) {
        // Mode 04h: "Hi" through the teletype in colour 2, a pixel in colour 1
        // at 100,50; both read back (08h, 0Dh) and, after a key, shown in
        // text at 1,0 ("Hi 1").
        bios(0x10, 0x0004);
        bios(0x10, 0x0E48, 0x0002);
        bios(0x10, 0x0E69, 0x0002);
        bios(0x10, 0x0C01, 0, 100, 50);
        char shown[5] = {0, 0, ' ', 0, 0};
        for (int col = 0; col < 2; ++col) {
            bios(0x10, 0x0200, 0, 0, uint16_t(col));
            shown[col] = char(bios(0x10, 0x0800) & 0xFF);
        }
        shown[3] = char('0' + (bios(0x10, 0x0D00, 0, 100, 50) & 0xFF));
        bios(0x16, 0x0000);  // the graphics screen stays until a key
        bios(0x10, 0x0003);
        put(1, 0, shown);
    } else if (std::strcmp(want, "colours") == 0) {
        // Blink off (attribute bit 7: a bright background), and the DAC's
        // register 1 (blue) made orange: 'X' in 9Fh at 2,0, 'Y' in 1Fh at 2,2.
        bios(0x10, 0x1003, 0x0000);
        bios(0x10, 0x1010, 0x0001, 0x2000, 0x3F00);
        bios(0x10, 0x0200, 0, 0, 0x0200);
        bios(0x10, 0x0958, 0x009F, 1);
        bios(0x10, 0x0200, 0, 0, 0x0202);
        bios(0x10, 0x0959, 0x001F, 1);
    } else if (std::strcmp(want, "planar") == 0) {
        // The EGA's or VGA's planes: mode 12h (10h where the adapter has no
        // 12h), "Hi" through the teletype in colour 0Eh, a pixel in colour 5
        // at 300,200 and one XORed on and off again beside it; on the VGA
        // then mode 13h, 'Q' in colour 4Bh and a pixel in C4h at 319,199.
        // All read back (08h, 0Dh) and, after a key each, shown in text at
        // 1,0 ("Hi 5 0", then " Q C4").
        static const char kHex[] = "0123456789ABCDEF";
        char shown[16] = {};
        size_t n = 0;
        bios(0x10, 0x0012);
        if ((bios(0x10, 0x0F00) & 0x7F) != 0x12) bios(0x10, 0x0010);
        bios(0x10, 0x0E48, 0x000E);
        bios(0x10, 0x0E69, 0x000E);
        bios(0x10, 0x0C05, 0, 300, 200);
        bios(0x10, 0x0C8A, 0, 301, 200);
        bios(0x10, 0x0C8A, 0, 301, 200);
        for (int col = 0; col < 2; ++col) {
            bios(0x10, 0x0200, 0, 0, uint16_t(col));
            shown[n++] = char(bios(0x10, 0x0800) & 0xFF);
        }
        shown[n++] = ' ';
        shown[n++] = kHex[bios(0x10, 0x0D00, 0, 300, 200) & 0x0F];
        shown[n++] = ' ';
        shown[n++] = kHex[bios(0x10, 0x0D00, 0, 301, 200) & 0x0F];
        bios(0x16, 0x0000);
        bios(0x10, 0x0013);
        if ((bios(0x10, 0x0F00) & 0x7F) == 0x13) {
            bios(0x10, 0x0200, 0, 0, 0x0203);
            bios(0x10, 0x0951, 0x004B, 1);
            bios(0x10, 0x0CC4, 0, 319, 199);
            shown[n++] = ' ';
            shown[n++] = char(bios(0x10, 0x0800) & 0xFF);
            const uint8_t px = uint8_t(bios(0x10, 0x0D00, 0, 319, 199));
            shown[n++] = ' ';
            shown[n++] = kHex[px >> 4];
            shown[n++] = kHex[px & 0x0F];
            bios(0x16, 0x0000);
        }
        bios(0x10, 0x0003);
        put(1, 0, shown);
    }
    const int cols = bios(0x10, 0x0F00) >> 8;
    uint16_t bx = 0, cx = 0, dx = 0, flags = 0, ax = 0x1130;
    VidBiosCall(0x10, &ax, &bx, &cx, &dx, &flags);
    const int rows = std::strcmp(want, "43") == 0 ? (dx & 0xFF) + 1 : 25;
    put(0, 0, "TL");
    put(rows - 1, cols - 2, "BR");
    bios(0x10, 0x0200, 0, 0, 0x0100);
    if (argc > 2 && std::strcmp(argv[2], "busy") == 0) {
        bios(0x16, 0x0000);  // the screen is drawn while it waits for this key
        volatile uint32_t n = 0;
        for (;;) n = n + 1;
    }
    if (argc > 2 && std::strcmp(argv[2], "peek") == 0) {
        for (;;) {
            uint16_t ax = 0x0100, bx = 0, cx = 0, dx = 0, fl = 0;
            VidBiosCall(0x16, &ax, &bx, &cx, &dx, &fl);
        }
    }
    if (argc > 2 && std::strcmp(argv[2], "poll") == 0) {
        for (int col = 0;;) {
            uint16_t ax = 0x0100, bx = 0, cx = 0, dx = 0, fl = 0;
            VidBiosCall(0x16, &ax, &bx, &cx, &dx, &fl);
            if (fl & 0x0040) continue;  // ZF: no key yet
            const uint16_t key = bios(0x16, 0x0000);
            if ((key >> 8) == 0x44) std::exit(0);  // F10
            const char text[2] = {char(key & 0xFF), 0};
            put(2, col++ % cols, text);
        }
    }
    const bool crash = argc > 2 && std::strcmp(argv[2], "crash") == 0;
    for (;;) {
        const uint16_t key = bios(0x16, 0x0000);
        if ((key >> 8) == 0x44) std::exit(0);  // F10
        if (crash && (key & 0xFF) == 'c') std::raise(SIGSEGV);
    }
}
