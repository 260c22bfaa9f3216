#include "toolkit/scrattr.h"

#include "scrpriv.h"
#include "toolkit/prim.h"

namespace {

constexpr int kVideoInt = 0x10;

// Program-start table: light grey on black everywhere, entry 1 bright,
// entry 2 reverse; underline colour 1 (underlined on a monochrome adapter).
constexpr ScrAttr kPlain = {7, 0, 1, 0, 0};
constexpr ScrAttr kInitialTable[ScrAttrCount] = {
    kPlain,
    {7, 0, 1, ScrBright, 0},
    {7, 0, 1, ScrReverse, 0},
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
};

ScrAttr gTable[ScrAttrCount] = {
    kPlain,
    {7, 0, 1, ScrBright, 0},
    {7, 0, 1, ScrReverse, 0},
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
    kPlain,
};
int16_t gCurrent = 0;
int16_t gAttrByte = 7;  // light grey on black
int16_t gPage = 0;

bool validIndex(int16_t index) { return index >= 0 && index < ScrAttrCount; }

uint16_t hiLo(int hi, int lo) { return uint16_t(((hi & 0xFF) << 8) | (lo & 0xFF)); }

// Function 03h: cursor of the selected page in DH (row) and DL (column).
void readCursor(int16_t* row, int16_t* column) {
    SyIntRegs r{};
    r.ax = 0x0300;
    r.bx = hiLo(gPage, 0);
    SyIntCall(kVideoInt, &r);
    *row = int16_t(r.dx >> 8);
    *column = int16_t(r.dx & 0xFF);
}

}  // namespace

void ScrAttrResetState() {
    for (int i = 0; i < ScrAttrCount; ++i) gTable[i] = kInitialTable[i];
    gCurrent = 0;
    gAttrByte = 7;
    gPage = 0;
}

int16_t ScrSelectAttr(int16_t index) {
    const int16_t before = gCurrent;
    if (validIndex(index)) {
        gCurrent = index;
        ScrApplyAttr();
    }
    return before;
}

int16_t ScrCurrentAttr() { return gCurrent; }

void ScrDefineAttr(int16_t index, int16_t foreground, int16_t background, int16_t underline, int16_t flags) {
    if (!validIndex(index)) return;
    gTable[index] = {foreground, background, underline, flags, 0};
    if (index == gCurrent) ScrApplyAttr();
}

void ScrDefineAttrByte(int16_t index, int16_t byte) {
    int16_t flags = 0;
    if (byte & 0x80) flags |= ScrBlink;
    if (byte & 0x08) flags |= ScrBright;
    ScrDefineAttr(index, int16_t(byte & 7), int16_t((byte >> 4) & 7), 1, flags);
}

void ScrQueryAttr(int16_t index, int16_t* foreground, int16_t* background, int16_t* underline,
                  int16_t* flags) {
    if (!validIndex(index)) return;
    // A null pointer: that word is not wanted.
    const ScrAttr& e = gTable[index];
    if (foreground) *foreground = e.foreground;
    if (background) *background = e.background;
    if (underline) *underline = e.underline;
    if (flags) *flags = e.flags;
}

ScrAttr* ScrGetAttrTable(int16_t* size) {
    if (size) *size = ScrAttrTableBytes;
    return gTable;
}

void ScrCopyAttrTable(void* buffer, int16_t n) {
    if (n <= 0 || !buffer) return;
    StrMove(buffer, gTable, uint16_t(n < ScrAttrTableBytes ? n : ScrAttrTableBytes));
    ScrApplyAttr();
}

int16_t ScrAttrFlags() {
    const ScrAttr& e = gTable[gCurrent];
    return int16_t(e.flags ^ e.toggles);
}

int16_t ScrToggles() { return gTable[gCurrent].toggles; }

int16_t ScrClearToggles(int16_t mask) {
    const int16_t before = gTable[gCurrent].toggles;
    gTable[gCurrent].toggles = int16_t(before & ~mask);
    ScrApplyAttr();
    return before;
}

int16_t ScrSetToggles(int16_t mask) {
    const int16_t before = gTable[gCurrent].toggles;
    gTable[gCurrent].toggles = int16_t(before | mask);
    ScrApplyAttr();
    return before;
}

int16_t ScrFlipToggles(int16_t mask) {
    const int16_t before = gTable[gCurrent].toggles;
    gTable[gCurrent].toggles = int16_t(before ^ mask);
    ScrApplyAttr();
    return before;
}

int16_t ScrReplaceToggles(int16_t value) {
    const int16_t before = gTable[gCurrent].toggles;
    gTable[gCurrent].toggles = value;
    ScrApplyAttr();
    return before;
}

int16_t ScrApplyAttr() {
    const ScrAttr& e = gTable[gCurrent];
    return ScrMakeAttrByte(int16_t(e.flags ^ e.toggles), e.foreground, e.background, e.underline);
}

int16_t ScrMakeAttrByte(int16_t flags, int16_t foreground, int16_t background, int16_t underline) {
    // Underline first, so reverse with underline puts the underline colour in
    // the background nibble; intensity stays in bit 3 whatever the swap.
    if (flags & ScrUnderline) foreground = underline;
    int16_t byte;
    if (flags & ScrReverse)
        byte = int16_t((background & 7) + ((foreground & 7) << 4));
    else
        byte = int16_t((foreground & 7) + ((background & 7) << 4));
    if (flags & ScrBlink) byte |= 0x80;
    if (flags & ScrBright) byte |= 0x08;
    gAttrByte = byte;
    return byte;
}

int16_t ScrSetAttrByte(int16_t byte) {
    gAttrByte = byte;
    return byte;
}

int16_t ScrAttrByte() { return gAttrByte; }

void ScrGetCursor(int16_t* row, int16_t* column) {
    int16_t r, c;
    readCursor(&r, &c);
    if (row) *row = r;
    if (column) *column = c;
}

void ScrSetCursor(int16_t row, int16_t column) {
    if (row == -1 || column == -1) {
        int16_t curRow, curColumn;
        readCursor(&curRow, &curColumn);
        if (row == -1) row = curRow;
        if (column == -1) column = curColumn;
    }
    SyIntRegs r{};
    r.ax = 0x0200;
    r.bx = hiLo(gPage, 0);
    r.dx = hiLo(row, column);
    SyIntCall(kVideoInt, &r);
}

int16_t ScrRows() {
    // The standard service leaves CX alone, so the preset 25 comes back; a
    // service that reports its row count in CX is followed.
    SyIntRegs r{};
    r.ax = 0x0F00;
    r.cx = 25;
    SyIntCall(kVideoInt, &r);
    return int16_t(r.cx);
}

int16_t ScrColumns() {
    SyIntRegs r{};
    r.ax = 0x0F00;
    SyIntCall(kVideoInt, &r);
    return int16_t(r.ax >> 8);
}

int16_t ScrPage() { return gPage; }

void ScrSelectPage(int16_t page) {
    gPage = page;
    SyIntRegs r{};
    r.ax = hiLo(0x05, page);
    SyIntCall(kVideoInt, &r);
}

void ScrScrollWindow(int16_t top, int16_t left, int16_t height, int16_t width, int16_t count) {
    uint8_t function = 0x06;  // up
    if (count < 0) {
        function = 0x07;  // down
        count = int16_t(-count);
    }
    if (count > height) count = 0;  // AL = 0 blanks the window
    const int16_t bottom = int16_t(top + height - 1);
    const int16_t right = int16_t(left + width - 1);
    SyIntRegs r{};
    r.ax = hiLo(function, count);
    r.bx = hiLo(gAttrByte, 0);
    r.cx = hiLo(top, left);
    r.dx = hiLo(bottom, right);
    SyIntCall(kVideoInt, &r);
}

void ScrScrollUp(int16_t count) { ScrScrollWindow(0, 0, ScrRows(), ScrColumns(), count); }

void ScrResetState() {
    ScrAttrResetState();
    ScrOutResetState();
    ScrPrintResetState();
}
