// Console primitives: a thin layer over the BIOS video service (int 10h) that
// clears the screen, places and shapes the cursor, writes cells, characters,
// strings and teletype output and reads a cell; and ConInterrupt, which raises
// any software interrupt with a full register block.
//
// Every call that takes a page uses the active page, read at each call from the
// BIOS data area at 0040:0062. Rows and columns count from 0.
//
// Colour pair (fg, bg) of the cell writes and of ConReadCell: fg 0..15 is the
// colour itself; fg 16..31 is colour fg - 16 blinking (attribute bit 80h); bg
// 0..7 goes to bits 4-6. Only the low byte of fg counts: 32..127 act like
// 16..31, 128 and above are or-ed into the attribute as they stand.
#pragma once

#include <cstdint>

// Register block of ConInterrupt. The byte registers take the low byte of
// their slot; on output the slots are cleared first, so their high bytes read
// 0. A DS or ES slot of 0 on input leaves that register as it is; on output
// the DS slot holds the caller's DS, not what the handler left.
struct ConRegs {
    uint16_t ds, es, si, di;
    uint16_t ah, al, bh, bl, ch, cl, dh, dl;
};

// Raises interrupt n (low byte) with the registers of *in and stores them as
// the handler left them in *out (which may be in). Result: 0 when the carry
// flag came back clear; with carry set the returned AX, or 99 when AX is 0.
// n = 0 raises nothing, returns 0 and clears *out.
// Not re-entrant.
int16_t ConInterrupt(int16_t n, const ConRegs* in, ConRegs* out);

// Blanks rows 0..24, all columns, in attribute 07h and homes the cursor.
// Returns 0.
int16_t ConClearScreen();

// Cursor from scan line start to end (each 0..13); hide != 0 sends a start
// line 16 higher, below any cell, so no cursor shows. -1 when a line is
// outside 0..13 (nothing is called), else the result of ConInterrupt.
int16_t ConSetCursorShape(int16_t hide, int16_t start, int16_t end);

// count copies of ch in the colour pair from the cursor on; the cursor stays.
void ConWriteCells(int16_t count, int16_t ch, int16_t fg, int16_t bg);
// count copies of ch from the cursor on, keeping the attributes on screen.
void ConWriteChars(int16_t count, int16_t ch);
// Teletype output of ch; colour is the foreground in graphics modes.
void ConTeletype(int16_t ch, int16_t colour);
// One cell at the cursor. A blinking fg keeps only its low three bits here.
void ConWriteCell(int16_t ch, int16_t fg, int16_t bg);
// ConWriteCell, then the cursor one column right (no wrap).
void ConWriteCellAdvance(int16_t ch, int16_t fg, int16_t bg);
// Each byte of text as one cell, the cursor one column right after each (no
// wrap). An empty text writes nothing.
void ConWriteString(const char* text, int16_t fg, int16_t bg);

void ConSetCursor(int16_t row, int16_t col);
// Column + 1 on the same row, whatever the column (no wrap to the next row).
void ConAdvanceCursor();
void ConGetCursor(int16_t* row, int16_t* col);
void ConGetMode(int16_t* mode, int16_t* columns, int16_t* page);
// Character and colour pair of the cell at the cursor. Returns 0.
int16_t ConReadCell(int16_t* ch, int16_t* fg, int16_t* bg);

// The layer keeps no state between calls; provided for symmetry, for tests.
void ConResetState();
