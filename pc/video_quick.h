// The int 10h functions a program makes most: the calls a screen writer
// makes once per cell, 02h (cursor position) and 09h/0Ah with CX = 1 (one
// cell at the cursor), and the queries 03h (cursor), 08h (cell at the
// cursor) and 0Fh (mode), in a text mode with the data area in RAM, and
// the font information 11h/30h that a row count asks for. They
// are inline here so that the interrupt entry (int_entry.h) can run them
// without a further call when the vector leads to the BIOS's own video
// handler, and the handler itself (video.cpp) uses the same code: both ways
// in do exactly the same. None of them touches the flags or IF.
//
// Each function reads the data-area fields it needs afresh (a program may
// have written any of them since the last call) and stores through the same
// rules as the general functions: absent memory takes no writes and reads
// FFh, every store marks its 1 KiB block dirty. What they do not cover they
// refuse (return false), and the general function answers.
#pragma once

#include "pc/model.h"

#include <bit>
#include <cstring>

namespace pc::detail {

namespace quick {

// Data-area offsets (segment 0040h) these functions read.
constexpr uint16_t kMode = 0x49;
constexpr uint16_t kCols = 0x4A;
constexpr uint16_t kPageSize = 0x4C;
constexpr uint16_t kCursors = 0x50;
constexpr uint16_t kCursorType = 0x60;
constexpr uint16_t kActivePage = 0x62;
constexpr uint16_t kRowsMinus1 = 0x84;
constexpr uint16_t kCharHeight = 0x85;
constexpr uint16_t kEgaInfo = 0x87;

// The text modes, one bit each for modes 0-7 (00h-03h and 07h); video.cpp
// checks this against its mode table.
constexpr uint8_t kTextModes = 0x8F;

// The registers the functions take.
struct In {
    uint16_t ax, bx, cx, dx;
};
[[gnu::always_inline]] inline In in(const Regs& r) { return In{r.ax, r.bx, r.cx, r.dx}; }

[[gnu::always_inline]] inline uint16_t word(const uint8_t* b, uint16_t off) {
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t v;
        std::memcpy(&v, b + off, 2);
        return v;
    } else {
        return uint16_t(b[off] | (b[off + 1] << 8));
    }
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

[[gnu::always_inline]] inline unsigned cols(const uint8_t* b) {
    const uint16_t c = word(b, kCols);
    return c != 0 ? c : 80;
}

// 02h: the position DX of page BH into the data area as given; the hardware
// cursor follows when BH is the active page (due, model.h). A page above 7
// has no slot: the call does nothing. The slot is the one store into the
// data area that need not settle a cursor already due: it changes the
// active page's position only when it makes a new one due.
[[gnu::always_inline]] inline void setCursor(uint8_t* b, In in) {
    const uint8_t page = hi(in.bx);
    if (page > 7) return;
    setWord(b, uint16_t(kCursors + 2 * page), in.dx);
    gDirty[kBdaBlock] = 1;
    if (page == b[kActivePage]) gCursorDue = true;
}

// 03h: DX the position of page BH, CX the cursor type.
// (The functions that answer in registers write them into r, a Regs or any
// block with the words ax, bx, cx and dx.)
template <typename R>
[[gnu::always_inline]] inline void getCursor(const uint8_t* b, In in, R& r) {
    const uint8_t page = hi(in.bx);
    if (page > 7) return;
    r.dx = word(b, uint16_t(kCursors + 2 * page));
    r.cx = word(b, kCursorType);
}

// The mode in 0040:0049 (without the keep-memory bit), and whether it is a
// text mode.
[[gnu::always_inline]] inline unsigned mode(const uint8_t* b) { return b[kMode] & 0x7Fu; }
[[gnu::always_inline]] inline bool textMode(unsigned m) { return m <= 7 && ((kTextModes >> m) & 1); }

// The linear address of the cell at the cursor of `page` in text mode m, or
// -1 for a cell at an odd offset (a page size a program wrote), whose bytes
// the general functions take one by one. Offsets wrap at 64K within the
// segment, as the BIOS's 16-bit address arithmetic does.
[[gnu::always_inline]] inline int32_t cursorCell(const uint8_t* b, unsigned m, uint8_t page) {
    const uint16_t pos = word(b, uint16_t(kCursors + 2 * page));
    const uint16_t off = uint16_t(page * word(b, kPageSize) + (hi(pos) * cols(b) + lo(pos)) * 2);
    if (off & 1) return -1;
    return int32_t((m == 0x07 ? 0xB0000u : 0xB8000u) + off);
}

// 09h (with the attribute BL) or 0Ah (keeping the cell's) for CX = 1: AL
// into the cell at the cursor of page BH. A page above 7 writes nothing; a
// mode that is no text mode is the general function's (it draws glyphs).
// Memory that answers at more than one address takes the store as the
// general function makes it: the cell, then its other addresses (09h), or
// the character byte through every address (0Ah).
[[gnu::always_inline]] inline bool writeCell(const uint8_t* b, In in, bool withAttr) {
    const uint8_t page = hi(in.bx);
    const unsigned m = mode(b);
    if (!textMode(m)) return false;
    if (page > 7) return true;
    const int32_t lin = cursorCell(b, m, page);
    if (lin < 0) return false;
    const uint32_t block = uint32_t(lin) >> kMemBlockShift;
    if (gWritable[block]) {
        gMemory[uint32_t(lin)] = lo(in.ax);
        if (withAttr) gMemory[uint32_t(lin) + 1] = lo(in.bx);
        gDirty[block] = 1;
    } else if (gAliased[block]) [[unlikely]] {
        if (!withAttr) {
            storeAliased(uint32_t(lin), lo(in.ax));
            return true;
        }
        gMemory[uint32_t(lin)] = lo(in.ax);
        gMemory[uint32_t(lin) + 1] = lo(in.bx);
        gDirty[block] = 1;
        copyToAliases(uint32_t(lin), 2, 1);
    }
    return true;
}

// 08h: AL the character, AH the attribute at the cursor of page BH; a mode
// that is no text mode is the general function's (it matches glyphs).
template <typename R>
[[gnu::always_inline]] inline bool readCell(const uint8_t* b, In in, R& r) {
    const unsigned m = mode(b);
    if (!textMode(m)) return false;
    const uint8_t page = hi(in.bx);
    if (page > 7) return true;
    const int32_t lin = cursorCell(b, m, page);
    if (lin < 0) return false;
    const uint32_t at = uint32_t(lin);
    r.ax = gReadable[at >> kMemBlockShift] ? pc::word(gMemory[at + 1], gMemory[at]) : 0xFFFF;
    return true;
}

// 0Fh: AL the mode (on an EGA-class BIOS with bit 7 of 0040:0087: the last
// mode set kept video memory), AH the columns, BH the active page. With the
// rows-in-CX option a screen of other than 25 rows on an EGA-class BIOS is
// left to the general function (which answers CX as well).
template <typename R>
[[gnu::always_inline]] inline bool getMode(const uint8_t* b, In in, R& r) {
    const bool ega = machineSpec().egaBios;
    if (ega && b[kRowsMinus1] != 24 && rowsInCx()) return false;
    const uint8_t al = ega ? uint8_t(b[kMode] | (b[kEgaInfo] & 0x80)) : b[kMode];
    r.ax = pc::word(uint8_t(cols(b)), al);
    r.bx = pc::word(b[kActivePage], lo(in.bx));
    return true;
}

// 11h with AL = 30h (font information) on an EGA-class BIOS: CX the bytes a
// glyph of the font in effect, DL its last row, ES:BP the font BH names
// (vector 1Fh or 43h, or one of the ROM's; the 8x16 fonts on the VGA only).
// A BH the BIOS does not know leaves ES:BP as they were. Other BIOSes lack
// the function: nothing changes. For a register block with ES and BP only;
// every other function of 11h is the general function's.
template <typename R>
concept WithFontPointer = requires(R& r) {
    r.es = uint16_t(0);
    r.bp = uint16_t(0);
};
template <typename R>
[[gnu::always_inline]] inline bool fontInfo(const uint8_t* b, In in, R& r) {
    if constexpr (!WithFontPointer<R>) {
        return false;
    } else {
        if (lo(in.ax) != 0x30) return false;
        const MachineSpec& s = machineSpec();
        if (!s.egaBios) return true;
        r.cx = word(b, kCharHeight);
        r.dx = pc::word(hi(in.dx), b[kRowsMinus1]);
        uint16_t seg = kVideoRomSeg, off;
        switch (hi(in.bx)) {
            case 0:
            case 1: {
                const uint32_t vec = hi(in.bx) == 0 ? 0x1F * 4 : 0x43 * 4;
                off = rdw(vec);
                seg = rdw(vec + 2);
                break;
            }
            case 2: off = kRomFont8x14Off; break;
            case 3: off = kRomFont8x8Off; break;
            case 4: off = kRomFont8x8HiOff; break;
            case 5: off = kRomAlt9x14Off; break;
            case 6:
                if (!s.vga) return true;
                off = kRomFont8x16Off;
                break;
            case 7:
                if (!s.vga) return true;
                off = kRomAlt9x16Off;
                break;
            default: return true;
        }
        r.es = seg;
        r.bp = off;
        return true;
    }
}

// The dispatch of the functions above: runs r's int 10h call when it is one
// of them and returns true; false for every other call. `in` holds r's
// registers as the call found them (a copy the compiler sees through where
// the caller set them just before). The data area must be RAM.
template <typename R>
[[gnu::always_inline]] inline bool call(R& r, In in) {
    uint8_t* b = gMemory.data() + kBda;
    switch (hi(in.ax)) {
        case 0x02: setCursor(b, in); return true;
        case 0x03: getCursor(b, in, r); return true;
        case 0x08: return readCell(b, in, r);
        case 0x09: return in.cx == 1 && writeCell(b, in, true);
        case 0x0A: return in.cx == 1 && writeCell(b, in, false);
        case 0x0F: return getMode(b, in, r);
        case 0x11: return fontInfo(b, in, r);
        default: return false;
    }
}

// int 11h, the equipment service when its vector leads to the BIOS's own:
// AX the equipment word of the data area (as equipmentService answers),
// nothing else touched. A program asks it with every mode query.
template <typename R>
[[gnu::always_inline]] inline void equipment(R& r) {
    r.ax = bdaw(0x10);
}

// The same for the calls that give nothing back but the flags (02h, 09h and
// 0Ah with CX = 1), for a caller that holds its registers in variables.
[[gnu::always_inline]] inline bool callWithoutResult(In in) {
    uint8_t* b = gMemory.data() + kBda;
    switch (hi(in.ax)) {
        case 0x02: setCursor(b, in); return true;
        case 0x09: return in.cx == 1 && writeCell(b, in, true);
        case 0x0A: return in.cx == 1 && writeCell(b, in, false);
        default: return false;
    }
}

}  // namespace quick

// video.cpp: every function the general way (what videoService does with a
// call videoQuickCall refused).
void videoFunction(Regs& r);

// quick::call where the data area may not be RAM yet: it is on every machine
// once booted (a block that takes writes also answers reads); before the
// first boot the general functions answer.
[[gnu::always_inline]] inline bool videoQuickCall(Regs& r, quick::In in) {
    if (!gWritable[kBdaBlock]) [[unlikely]]
        return false;
    return quick::call(r, in);
}

}  // namespace pc::detail
