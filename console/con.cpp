// Console primitives over the BIOS video service. Every BIOS request goes
// through ConInterrupt with one register block; the page is the active page
// the BIOS keeps at 0040:0062, read through the gate at each call.
#include "toolkit/con.h"

#include "congate.h"

namespace {

constexpr int16_t kVideo = 0x10;

// A block for one int 10h request: DS/ES slots 0, BH the active page.
ConRegs videoBlock(uint8_t ah) {
    ConRegs b{};
    b.ah = ah;
    b.bh = ConActivePage();
    return b;
}

// Attribute of a colour pair. Only the low byte of fg counts; taken as a
// signed byte, 16..127 means blinking, reduced to fgMask (0Fh for the
// repeated writes, 07h for the single-cell ones); 128..255 is or-ed in as is.
uint8_t pairAttribute(int16_t fg, int16_t bg, uint8_t fgMask) {
    uint8_t b = uint8_t((bg * 16) & 0x70);
    int8_t f = int8_t(uint8_t(fg));
    if (f > 15) {
        b |= 0x80;
        f = int8_t(f & fgMask);
    }
    return uint8_t(b | uint8_t(f));
}

void writeCellsAttr(uint16_t count, int16_t ch, uint8_t attr) {
    ConRegs b = videoBlock(0x09);
    b.al = uint8_t(ch);
    b.bl = attr;
    b.ch = uint8_t(count >> 8);
    b.cl = uint8_t(count);
    ConInterrupt(kVideo, &b, &b);
}

}  // namespace

int16_t ConClearScreen() {
    int16_t mode, columns, page;
    ConGetMode(&mode, &columns, &page);
    ConRegs b{};
    b.ah = 0x06;  // scroll window up; AL = 0 blanks it
    b.al = 0;
    b.bh = 0x07;
    b.ch = 0;
    b.cl = 0;
    b.dh = 24;  // the bottom row is always 24, whatever the mode's rows
    b.dl = uint8_t(columns - 1);
    ConInterrupt(kVideo, &b, &b);
    ConSetCursor(0, 0);
    return 0;
}

int16_t ConSetCursorShape(int16_t hide, int16_t start, int16_t end) {
    if (start < 0 || start > 13 || end < 0 || end > 13) return -1;
    ConRegs b{};
    b.ah = 0x01;
    // A start line of 16 or more lies below any cell of up to 16 scan lines.
    b.ch = hide ? uint8_t(start | 0x10) : uint8_t(start & 0x0F);
    b.cl = uint8_t(end);
    return ConInterrupt(kVideo, &b, &b);
}

void ConWriteCells(int16_t count, int16_t ch, int16_t fg, int16_t bg) {
    writeCellsAttr(uint16_t(count), ch, pairAttribute(fg, bg, 0x0F));
}

void ConWriteChars(int16_t count, int16_t ch) {
    ConRegs b = videoBlock(0x0A);
    b.al = uint8_t(ch);
    b.ch = uint8_t(uint16_t(count) >> 8);
    b.cl = uint8_t(count);
    ConInterrupt(kVideo, &b, &b);
}

void ConTeletype(int16_t ch, int16_t colour) {
    ConRegs b = videoBlock(0x0E);
    b.al = uint8_t(ch);
    b.bl = uint8_t(colour);
    ConInterrupt(kVideo, &b, &b);
}

void ConWriteCell(int16_t ch, int16_t fg, int16_t bg) { writeCellsAttr(1, ch, pairAttribute(fg, bg, 0x07)); }

void ConWriteCellAdvance(int16_t ch, int16_t fg, int16_t bg) {
    ConWriteCell(ch, fg, bg);
    ConAdvanceCursor();
}

void ConWriteString(const char* text, int16_t fg, int16_t bg) {
    const uint8_t attr = pairAttribute(fg, bg, 0x0F);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        writeCellsAttr(1, int16_t(*p), attr);
        ConAdvanceCursor();
    }
}

void ConSetCursor(int16_t row, int16_t col) {
    ConRegs b = videoBlock(0x02);
    b.dh = uint8_t(row);
    b.dl = uint8_t(col);
    ConInterrupt(kVideo, &b, &b);
}

void ConAdvanceCursor() {
    ConRegs b = videoBlock(0x03);
    ConInterrupt(kVideo, &b, &b);
    const uint8_t row = uint8_t(b.dh), col = uint8_t(b.dl);
    b = videoBlock(0x02);
    b.dh = row;
    b.dl = uint8_t(col + 1);  // no wrap: the row stays, the BIOS gets the column as is
    ConInterrupt(kVideo, &b, &b);
}

void ConGetCursor(int16_t* row, int16_t* col) {
    ConRegs b = videoBlock(0x03);
    ConInterrupt(kVideo, &b, &b);
    *row = int16_t(b.dh);
    *col = int16_t(b.dl);
}

void ConGetMode(int16_t* mode, int16_t* columns, int16_t* page) {
    ConRegs b{};
    b.ah = 0x0F;
    ConInterrupt(kVideo, &b, &b);
    *mode = int16_t(b.al);
    *columns = int16_t(b.ah);
    *page = int16_t(b.bh);
}

int16_t ConReadCell(int16_t* ch, int16_t* fg, int16_t* bg) {
    ConRegs b = videoBlock(0x08);
    ConInterrupt(kVideo, &b, &b);
    const uint8_t a = uint8_t(b.ah);
    *ch = int16_t(b.al);
    *fg = int16_t((a & 0x80) ? (a & 0x0F) + 16 : (a & 0x0F));
    *bg = int16_t((a & 0x70) / 16);
    return 0;
}

void ConResetState() {}
