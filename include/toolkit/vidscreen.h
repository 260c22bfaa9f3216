// Text-screen operations of the video adapter layer through the BIOS video
// service: mode, columns, active page and display class; the clamped cursor;
// text rows and display pages; the working page; and a run of one character in
// one attribute from the cursor on. No screen or cursor copy is kept here:
// positions, modes and cells come from and go to the BIOS.
#pragma once

#include <cstdint>

// The working page: the page handed to the BIOS in BH for cursor and
// character calls (not the displayed page). 0 at program start; only
// VidSetPage changes it.
extern int16_t VidPage;

// Display class of the current display: 1 colour, 0 monochrome; -1 until the
// first VidGetMode, which rewrites it from the equipment word every time.
extern int16_t VidColour;

// int 10h AH = 0Fh: *mode = AL, *columns = AH, *page = BH (each 0..255); then
// int 11h: equipment bits 4-5 = 30h give class 0, anything else class 1.
// Stores the class in VidColour and returns it. Any out pointer may be null.
int16_t VidGetMode(int16_t* mode, int16_t* columns, int16_t* page);

// int 10h AH = 03h for the working page: *row = DH, *column = DL. Returns
// row * 256 + column. Either out pointer may be null.
int16_t VidGetCursor(int16_t* row, int16_t* column);

// Clamps row to 0..VidRows()-1 and column to 0..columns-1, sets the working
// page's cursor there (int 10h AH = 02h) and returns row * 256 + column.
int16_t VidSetCursor(int16_t row, int16_t column);

// Text rows on the screen: 25 without an EGA-class adapter (no BIOS call),
// else int 10h AX = 1130h BH = 0, DL + 1. Runs detection on its first call.
int16_t VidRows();

// Display pages of the current mode, from the mode and the EGA-class adapter
// (if it drives the current display) and its memory. Runs detection.
int16_t VidPages();

// Stores page in VidPage clamped to 0..VidPages()-1 and returns it. When the
// mode has no pages at all the working page becomes 0 (the BIOS's cursor
// calls then still address a real page). No BIOS call of its own.
int16_t VidSetPage(int16_t page);

// Writes count copies of ch in attribute (bg & 0Fh) * 16 + (fg & 0Fh) from the
// working page's cursor on, over row ends, cut at the last cell of the screen;
// the cursor is left where it was. Returns 0. A count of 1 is a single BIOS
// 09h at the cursor with no queries, so from a cursor stored off the screen
// it writes the one cell the BIOS addresses from that cursor.
int16_t VidFill(int16_t fg, int16_t bg, int16_t ch, uint16_t count);

// Program-start state of VidPage and VidColour, for tests.
void VidScreenResetState();
