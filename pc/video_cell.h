// The int 10h functions a screen writer makes once per cell: 02h (cursor
// position) and 09h/0Ah with CX = 1 (one cell at the cursor), in a text mode
// with the data area in RAM. They are inline here so that the interrupt entry
// (machine.cpp) can run them without a further call when the vector leads to
// the BIOS's own video handler, and the handler itself (video.cpp) uses the
// same code: both ways in do exactly the same.
//
// Each function reads the data-area fields it needs afresh (a program may
// have written any of them since the last call) and stores through the same
// rules as the general functions: absent memory takes no writes, every store
// marks its 1 KiB block dirty. What they do not cover they refuse (return
// false), and the general function answers.
#pragma once

#include "pc/model.h"

#include <bit>
#include <cstring>

namespace pc::detail {

namespace cell {

// Data-area offsets (segment 0040h) these functions read.
constexpr uint16_t kMode = 0x49;
constexpr uint16_t kCols = 0x4A;
constexpr uint16_t kPageSize = 0x4C;
constexpr uint16_t kCursors = 0x50;
constexpr uint16_t kActivePage = 0x62;

// The text modes, one bit each for modes 0-7 (00h-03h and 07h); video.cpp
// checks this against its mode table.
constexpr uint8_t kTextModes = 0x8F;

[[gnu::always_inline]] inline uint16_t word(const uint8_t* b, uint16_t off) {
    return uint16_t(b[off] | (b[off + 1] << 8));
}
// Low byte first, as the processor stores a word; one store on a
// little-endian host.
[[gnu::always_inline]] inline void setWord(uint8_t* b, uint16_t off, uint16_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(b + off, &v, 2);
    } else {
        b[off] = uint8_t(v);
        b[off + 1] = uint8_t(v >> 8);
    }
}

// 02h: the position DX of page BH into the data area as given; the hardware
// cursor follows when BH is the active page (due, model.h). A page above 7
// has no slot: the call does nothing. The slot is the one store into the
// data area that need not settle a cursor already due: it changes the
// active page's position only when it makes a new one due.
[[gnu::always_inline]] inline void setCursor(uint8_t* b, const Regs& r) {
    const uint8_t page = hi(r.bx);
    if (page > 7) return;
    setWord(b, uint16_t(kCursors + 2 * page), r.dx);
    gDirty[kBdaBlock] = 1;
    if (page == b[kActivePage]) gCursorDue = true;
}

// 09h (with the attribute BL) or 0Ah (keeping the cell's) for CX = 1: AL
// into the cell at the cursor of page BH. False for a cell at an odd offset
// (a page size a program wrote), whose bytes the general function stores one
// by one.
[[gnu::always_inline]] inline bool writeCell(const uint8_t* b, const Regs& r, bool withAttr) {
    const uint8_t page = hi(r.bx);
    const unsigned mode = b[kMode] & 0x7Fu;
    if (page > 7 || mode > 7 || !((kTextModes >> mode) & 1)) return true;  // nothing to write
    const uint16_t pos = word(b, uint16_t(kCursors + 2 * page));
    const uint16_t colsWord = word(b, kCols);
    const unsigned cols = colsWord != 0 ? colsWord : 80;
    // Offsets wrap at 64K within the segment, as the BIOS's 16-bit address
    // arithmetic does.
    const uint16_t off = uint16_t(page * word(b, kPageSize) + (hi(pos) * cols + lo(pos)) * 2);
    if (off & 1) return false;
    const uint32_t lin = (mode == 0x07 ? 0xB0000u : 0xB8000u) + off;
    const uint32_t block = lin >> kMemBlockShift;
    if (gWritable[block]) {
        gMemory[lin] = lo(r.ax);
        if (withAttr) gMemory[lin + 1] = lo(r.bx);
        gDirty[block] = 1;
    }
    return true;
}

}  // namespace cell

// Runs r's int 10h call when it is one of the above and returns true; false
// for every other call, left to videoService. The data area is RAM on every
// machine once booted (a block that takes writes also answers reads); before
// the first boot the general functions answer.
[[gnu::always_inline]] inline bool videoCellCall(Regs& r) {
    if (!gWritable[kBdaBlock]) [[unlikely]]
        return false;
    uint8_t* b = gMemory.data() + kBda;
    const uint8_t ah = hi(r.ax);
    if (ah == 0x02) {
        cell::setCursor(b, r);
        return true;
    }
    if ((ah == 0x09 || ah == 0x0A) && r.cx == 1) return cell::writeCell(b, r, ah == 0x09);
    return false;
}

}  // namespace pc::detail
