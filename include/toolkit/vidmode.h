// Screen set-up changes: mode switch with 25 or 43 text rows (moving the BIOS
// between the monochrome and the colour adapter as the mode needs), a saved
// copy of the BIOS data-area video state per display class, and the cursor
// shape of the working page, kept per page and converted between the 14-line
// cell of monochrome/enhanced displays and the 8-line cell of colour and
// 43-row modes.
#pragma once

#include <cstdint>

// One saved copy of the BIOS data-area video state, per display class.
struct VidSavedRecord {
    int16_t valid;      // 0 until the first save of this class, then 1
    int16_t page;       // VidPage at the last save
    uint8_t area1[30];  // 0040:0049..0066 mode, columns, page size/offset, cursors,
                        //   cursor type, active page, CRTC port, mode/palette images
    uint8_t area2[2];   // 0040:0072..0073
    uint8_t area3[5];   // 0040:0084..0088 last row, char height, EGA info bytes
    uint8_t area4[4];   // 0040:00A8..00AB far pointer to the EGA save-pointer table
    uint8_t area5[1];   // 0040:0100
};
extern VidSavedRecord VidSaved[2];  // [0] monochrome, [1] colour

// Cursor shape of one page: lines as set (without the hiding bits).
struct VidShapeEntry {
    int16_t start, end, hidden;  // hidden: 1 hidden, 0 visible
};
struct VidShapeTable {
    int16_t valid;  // 0 until the first VidSetShape of the class
    VidShapeEntry page[8];
};
extern VidShapeTable VidShapes[2];  // [0] monochrome, [1] colour

// Switches to mode (-1: the current mode; 0..16) with rows 25 or 43. Returns
// the mode set, or -1 when refused (then nothing but VidColour and the
// detection state has changed).
int16_t VidSetMode(int16_t mode, int16_t rows);

// op 0 saves the BIOS video state of class cls (0 or 1), op 1 restores it.
// Returns 0 when done; 1 for a bad op or class, or a restore with nothing
// saved. The copies run with interrupts disabled.
int16_t VidSaveState(int16_t op, int16_t cls);

// Cursor position and shape of the working page: *row, *column from the BIOS,
// *start, *end from the per-page table when the working page is not the
// displayed one, else from the BIOS (and recorded). Returns the hidden flag.
// Any out pointer may be null.
int16_t VidGetShape(int16_t* row, int16_t* column, int16_t* start, int16_t* end);

// Sets the working page's cursor shape (start..end scan lines, hidden 1 or 0)
// and records it; scale != 0 converts 14-line-cell lines for an 8-line cell
// where the adapter needs it. Returns hidden.
int16_t VidSetShape(int16_t hidden, int16_t start, int16_t end, int16_t scale);

// Program-start state of VidSaved and VidShapes, for tests.
void VidModeResetState();
