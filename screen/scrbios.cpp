// The default output handler, ScrBiosOutput: the screen writer's door to the
// machine. It calls the BIOS video service directly; nothing else in the
// writer touches the PC.
#include "toolkit/scrout.h"

#include "pc/gate.h"
#include "pc/int_entry.h"
#include "pc/pc.h"

namespace {

// The handler's registers, loaded afresh for each INT 10h with AX, BX, CX,
// DX and the FLAGS the interrupt pushes; the others keep what the last call
// left, as a real-mode caller's would.
struct Video {
    pc::Regs r;

    // Inline, so that each call site keeps only the way its function takes:
    // two calls per cell. A call the BIOS makes in place leaves every
    // register as it was, so only the others need the register block.
    [[gnu::always_inline]] void call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
        if (pc::detail::softIntInPlace(0x10, {ax, bx, cx, dx})) return;
        // With the call log on, logged as the whole way logs it.
        if (pc::detail::softIntInPlaceLogged(0x10, {ax, bx, cx, dx}, r, pc::gate::pushedFlags())) return;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        r.flags = pc::gate::pushedFlags();
        pc::detail::softIntInline(0x10, r);
    }

    // The default handler talks to the BIOS video service directly, always
    // on display page 0 (BH = 0), whatever page the cursor operations
    // address. 02h: the cursor of page 0 to row DH, column DL.
    [[gnu::always_inline]] void setCursor(uint8_t row, uint8_t column) {
        call(0x0200, 0, 0, pc::word(row, column));
    }
    // 09h: CX copies of AL with attribute BL from the cursor on. The cursor
    // does not move.
    [[gnu::always_inline]] void writeCells(uint8_t ch, uint8_t attr, uint16_t count) {
        call(pc::word(0x09, ch), attr, count, 0);
    }
    // 0Ah: CX copies of AL, each cell keeping its attribute.
    [[gnu::always_inline]] void writeChars(uint8_t ch, uint16_t count) {
        call(pc::word(0x0A, ch), 0, count, 0);
    }
    // 08h: character at the cursor in AL.
    [[gnu::always_inline]] uint8_t readChar() {
        call(0x0800, 0, 0, 0);
        return pc::lo(r.ax);
    }
};

}  // namespace

void ScrBiosOutput(int16_t op, int16_t row, int16_t column, int16_t count, const char* text, int16_t attr) {
    // Row, column and count are 8-bit here; column arithmetic wraps 255 -> 0.
    op &= 7;
    const uint8_t r = uint8_t(row);
    uint8_t c = uint8_t(column);
    const uint8_t n = uint8_t(count);
    const uint8_t a = uint8_t(attr);
    Video v;
    v.setCursor(r, c);
    if (n == 0) return;
    // The text operations need characters; a handler call without any writes
    // nothing rather than reading through a null pointer.
    if (op != ScrOpRecolour && !text) return;
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    switch (op) {
        case ScrOpRecolour:
            for (unsigned i = 0; i < n; ++i) {
                v.writeCells(v.readChar(), a, 1);
                v.setCursor(r, ++c);
            }
            break;
        case ScrOpRepeatChars:
            v.writeChars(t[0], n);
            v.setCursor(r, uint8_t(c + n));
            break;
        case ScrOpRepeatCells:
            v.writeCells(t[0], a, n);
            v.setCursor(r, uint8_t(c + n));
            break;
        case ScrOpTextChars:
            for (unsigned i = 0; i < n; ++i) {
                v.writeChars(t[i], 1);
                v.setCursor(r, ++c);
            }
            break;
        case ScrOpTextCells:
            for (unsigned i = 0; i < n; ++i) {
                v.writeCells(t[i], a, 1);
                v.setCursor(r, ++c);
            }
            break;
        default:  // 5 to 7 write nothing
            break;
    }
}
