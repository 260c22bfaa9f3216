// The default output handler, ScrBiosOutput: the screen writer's door to the
// machine. It calls the BIOS video service directly; nothing else in the
// writer touches the PC.
#include "toolkit/scrout.h"

#include "pc/gate.h"
#include "pc/pc.h"

namespace {

// Raises int 10h with FLAGS as the interrupt would push them.
inline void video(pc::Regs& r) {
    r.flags = pc::gate::pushedFlags();
    pc::softInt(0x10, r);
}

// The default handler talks to the BIOS video service directly, always on
// display page 0 (BH = 0), whatever page the cursor operations address.
inline void setCursor(uint8_t row, uint8_t column) {
    pc::Regs r;
    r.ax = 0x0200;
    r.bx = 0;
    r.dx = pc::word(row, column);
    video(r);
}

// Function 09h: CX copies of AL with attribute BL from the cursor on. The
// cursor does not move.
inline void writeCells(uint8_t ch, uint8_t attr, uint16_t count) {
    pc::Regs r;
    r.ax = pc::word(0x09, ch);
    r.bx = attr;
    r.cx = count;
    video(r);
}

// Function 0Ah: CX copies of AL, each cell keeping its attribute.
inline void writeChars(uint8_t ch, uint16_t count) {
    pc::Regs r;
    r.ax = pc::word(0x0A, ch);
    r.bx = 0;
    r.cx = count;
    video(r);
}

// Function 08h: character at the cursor in AL.
inline uint8_t readChar() {
    pc::Regs r;
    r.ax = 0x0800;
    r.bx = 0;
    video(r);
    return pc::lo(r.ax);
}

}  // namespace

void ScrBiosOutput(int16_t op, int16_t row, int16_t column, int16_t count, const char* text, int16_t attr) {
    // Row, column and count are 8-bit here; column arithmetic wraps 255 -> 0.
    op &= 7;
    const uint8_t r = uint8_t(row);
    uint8_t c = uint8_t(column);
    const uint8_t n = uint8_t(count);
    const uint8_t a = uint8_t(attr);
    setCursor(r, c);
    if (n == 0) return;
    // The text operations need characters; a handler call without any writes
    // nothing rather than reading through a null pointer.
    if (op != ScrOpRecolour && !text) return;
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    switch (op) {
        case ScrOpRecolour:
            for (unsigned i = 0; i < n; ++i) {
                writeCells(readChar(), a, 1);
                setCursor(r, ++c);
            }
            break;
        case ScrOpRepeatChars:
            writeChars(t[0], n);
            setCursor(r, uint8_t(c + n));
            break;
        case ScrOpRepeatCells:
            writeCells(t[0], a, n);
            setCursor(r, uint8_t(c + n));
            break;
        case ScrOpTextChars:
            for (unsigned i = 0; i < n; ++i) {
                writeChars(t[i], 1);
                setCursor(r, ++c);
            }
            break;
        case ScrOpTextCells:
            for (unsigned i = 0; i < n; ++i) {
                writeCells(t[i], a, 1);
                setCursor(r, ++c);
            }
            break;
        default:  // 5 to 7 write nothing
            break;
    }
}
