// Mode, cursor, rows, pages and the attribute fill, all through int 10h.
#include "toolkit/vidscreen.h"

#include "toolkit/detect.h"
#include "toolkit/vidbios.h"

#include "calls.h"

int16_t VidPage = 0;
int16_t VidColour = -1;

namespace {

// Equipment word bits 4-5, the initial video mode: 30h is the monochrome
// adapter; 00h (an adapter with its own BIOS), 10h and 20h are colour.
constexpr uint16_t kEquipVideoBits = 0x30;
constexpr uint16_t kEquipMono = 0x30;

void store(int16_t* out, int16_t v) {
    if (out) *out = v;
}

// int 10h AH = 09h: CX copies of the character at the working page's cursor.
void writeRun(uint16_t* ax, uint16_t* bx, uint8_t ch, uint16_t n) {
    const vid_detail::Words back = vid_detail::charsWrite(ch, *bx, n);
    *ax = back.ax;
    *bx = back.bx;
}

}  // namespace

int16_t VidGetMode(int16_t* mode, int16_t* columns, int16_t* page) {
    const vid_detail::Words m = vid_detail::modeQuery();
    store(mode, int16_t(m.ax & 0xFF));
    store(columns, int16_t(m.ax >> 8));
    store(page, int16_t(m.bx >> 8));

    const uint16_t equip = vid_detail::equipmentWord();
    VidColour = (equip & kEquipVideoBits) == kEquipMono ? 0 : 1;
    return VidColour;
}

int16_t VidGetCursor(int16_t* row, int16_t* column) {
    const uint16_t dx = vid_detail::cursorQuery(uint16_t(uint16_t(VidPage) << 8)).dx;
    store(row, int16_t(dx >> 8));
    store(column, int16_t(dx & 0xFF));
    return int16_t(dx);
}

int16_t VidSetCursor(int16_t row, int16_t column) {
    int16_t columns = 0;
    VidGetMode(nullptr, &columns, nullptr);
    if (row < 0) {
        row = 0;
    } else {
        const int16_t last = int16_t(VidRows() - 1);
        if (row > last) row = last;
    }
    // A mode that reports no columns still gets column 0, never -1, so the
    // position word keeps its row byte intact.
    const int16_t lastColumn = columns > 0 ? int16_t(columns - 1) : 0;
    if (column < 0)
        column = 0;
    else if (column > lastColumn)
        column = lastColumn;
    const uint16_t pos = uint16_t((uint16_t(row) << 8) | (uint16_t(column) & 0xFF));
    vid_detail::cursorSet(uint16_t(uint16_t(VidPage) << 8), pos);
    return int16_t(pos);
}

int16_t VidRows() {
    if (VidDetected == 0) VidDetect();
    if (VidEga == -2) return 25;
    // 11h/30h, BH = 0: DL = last row number. ES:BP (the font pointer) stays
    // in the gate's pass-through words.
    return int16_t((vid_detail::fontQuery().dx & 0xFF) + 1);
}

int16_t VidPages() {
    if (VidDetected == 0) VidDetect();
    int16_t mode = 0;
    const int16_t cls = VidGetMode(&mode, nullptr, nullptr);
    const int16_t memory = VidEgaMemory;
    if (VidEga == cls) {
        // The EGA-class adapter drives the display: pages follow its memory.
        switch (mode) {
            case 0:
            case 1:
                if (VidRows() == 25) return 8;
                return memory == 64 ? 4 : 8;
            case 2:
            case 3:
                if (VidRows() == 25) return memory == 64 ? 4 : 8;
                return int16_t(memory >> 5);
            case 4:
            case 5:
            case 6:
            case 7: return 1;
            case 13: return int16_t(memory >> 5);
            case 14: return int16_t(memory >> 6);
            case 16: return memory == 256 ? 2 : 1;
            default: return 0;  // 8..12, 15, above 16
        }
    }
    switch (mode) {
        case 0:
        case 1: return 8;
        case 2:
        case 3: return 4;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10: return 1;
        default: return 0;
    }
}

int16_t VidSetPage(int16_t page) {
    VidPage = page;
    if (VidPage < 0) {
        VidPage = 0;
    } else {
        const int16_t last = int16_t(VidPages() - 1);
        if (VidPage > last) VidPage = last;
    }
    // A mode without display pages clamps to -1, which names no page: the
    // working page is then 0, the page the BIOS keeps for every mode.
    if (VidPage < 0) VidPage = 0;
    return VidPage;
}

int16_t VidFill(int16_t fg, int16_t bg, int16_t ch, uint16_t count) {
    if (count == 0) return 0;
    const uint8_t attr = uint8_t(((bg & 0x0F) << 4) | (fg & 0x0F));
    const uint8_t c = uint8_t(ch);
    uint16_t ax = 0;
    uint16_t bx = uint16_t((uint16_t(VidPage) << 8) | attr);
    if (count == 1) {
        writeRun(&ax, &bx, c, 1);
        return 0;
    }

    int16_t mode = 0, columns = 0, row0 = 0, column0 = 0;
    VidGetMode(&mode, &columns, nullptr);
    VidGetCursor(&row0, &column0);
    const int16_t rows = VidRows();

    // Cells from the cursor to the last cell of the screen, counted wide so a
    // tall screen cannot wrap the count. A cursor at or below the last row's
    // end (one the BIOS was given unclamped) has none: nothing is written.
    const int32_t left = int32_t(rows - 1 - row0) * columns + (columns - column0);
    if (left <= 0) return 0;
    if (uint32_t(count) > uint32_t(left)) count = uint16_t(left);

    if (mode < 3 || mode == 7) {
        // The BIOS's 09h runs over row ends by itself in these modes.
        writeRun(&ax, &bx, c, count);
        return 0;
    }

    // Row by row: the cursor is set at the start of each further row.
    uint16_t run = count;
    if (column0 < columns && uint16_t(columns - column0) < run) run = uint16_t(columns - column0);
    writeRun(&ax, &bx, c, run);
    uint16_t remaining = uint16_t(count - run);
    int16_t row = row0;
    while (remaining != 0) {
        row = int16_t(row + 1);
        VidSetCursor(row, 0);
        run = remaining < uint16_t(columns) ? remaining : uint16_t(columns);
        writeRun(&ax, &bx, c, run);
        remaining = uint16_t(remaining - run);
    }
    VidSetCursor(row0, column0);
    return 0;
}

void VidScreenResetState() {
    VidPage = 0;
    VidColour = -1;
}
