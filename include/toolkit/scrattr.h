// Screen writer: attribute table, cursor, page, screen size and scrolling.
//
// Attributes come from a table of 16 logical entries (colours plus style
// flags). The current entry is turned into the PC text attribute byte that the
// output handler and the scroll operations use. The flags word of an entry also
// carries three output options read by the positioned print (scrprint.h).
//
// The cursor, page, rows, columns and scroll operations make their own BIOS
// video calls (int 10h) through SyIntCall; they do not use the video adapter
// layer.
#pragma once

#include <cstdint>

// One attribute-table entry: five 16-bit words in this order. The table is
// laid out exactly as the 160-byte view that ScrGetAttrTable exposes: the 16
// entries in index order, each word least significant byte first.
struct ScrAttr {
    int16_t foreground;  // colour 0..7 (low three bits used)
    int16_t background;  // colour 0..7 (low three bits used)
    int16_t underline;   // replaces the foreground while ScrUnderline is in effect
    int16_t flags;       // the entry's own style flags and output options
    int16_t toggles;     // inverted against the flags: effective = flags ^ toggles
};
static_assert(sizeof(ScrAttr) == 10, "an entry is five 16-bit words");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "table view is little endian");

constexpr int16_t ScrAttrCount = 16;
constexpr int16_t ScrAttrTableBytes = 160;

// Style flags (flags word, toggles word and effective flags).
constexpr int16_t ScrReverse = 0x0001;    // foreground and background swapped
constexpr int16_t ScrBright = 0x0002;     // high intensity: attribute bit 3
constexpr int16_t ScrBlink = 0x0004;      // blinking: attribute bit 7
constexpr int16_t ScrUnderline = 0x0008;  // underline colour replaces the foreground
// Output options; they do not influence the attribute byte.
constexpr int16_t ScrRawControls = 0x0100;  // control characters are written as glyphs
constexpr int16_t ScrNoMarkup = 0x0200;     // caret codes are not interpreted
constexpr int16_t ScrNoFormat = 0x0400;     // text is not passed through StrFmt

// ---------------------------------------------------------------- attributes
// An index is valid from 0 to 15; invalid indexes are ignored. "Applies" means
// the attribute byte is recomputed from the current entry (ScrApplyAttr).

// Makes a valid index the current entry and applies it; returns the index that
// was current before (also when the index is invalid and nothing changes).
int16_t ScrSelectAttr(int16_t index);
int16_t ScrCurrentAttr();
// Stores the four words, clears the toggles; applies if it is the current entry.
void ScrDefineAttr(int16_t index, int16_t foreground, int16_t background, int16_t underline, int16_t flags);
// Defines an entry from a PC attribute byte: colours from bits 0-2 and 4-6,
// underline colour 1, ScrBlink for bit 7, ScrBright for bit 3.
void ScrDefineAttrByte(int16_t index, int16_t byte);
// Stores foreground, background, underline colour and flags (not the toggles)
// of a valid entry; writes nothing for an invalid index. A null pointer skips
// that word.
void ScrQueryAttr(int16_t index, int16_t* foreground, int16_t* background, int16_t* underline,
                  int16_t* flags);
// The table itself (160 bytes; *size receives 160 unless size is null). A change made through this
// pointer takes effect at the next operation that applies the current entry.
ScrAttr* ScrGetAttrTable(int16_t* size);
// If n > 0: copies the first min(n, 160) bytes of the table into the buffer,
// then applies the current entry. A null buffer copies nothing.
void ScrCopyAttrTable(void* buffer, int16_t n);
// Effective flags (flags ^ toggles) and toggles of the current entry.
int16_t ScrAttrFlags();
int16_t ScrToggles();
// Toggle operations on the current entry; each returns the previous toggles
// and applies.
int16_t ScrClearToggles(int16_t mask);
int16_t ScrSetToggles(int16_t mask);
int16_t ScrFlipToggles(int16_t mask);
int16_t ScrReplaceToggles(int16_t value);
// Recomputes the attribute byte from the current entry; returns it.
int16_t ScrApplyAttr();
// Computes the byte (underline before reverse; bright always bit 3, blink bit
// 7), makes it the attribute byte and returns it.
int16_t ScrMakeAttrByte(int16_t flags, int16_t foreground, int16_t background, int16_t underline);
// Sets the attribute byte directly (low 8 bits used by the writers); returns
// the value given.
int16_t ScrSetAttrByte(int16_t byte);
int16_t ScrAttrByte();

// ----------------------------------------------------- cursor, page, screen
// Rows and columns count from 0. The cursor operations address the selected
// display page (ScrSelectPage, initially 0).

// Cursor of the selected page: row = DH, column = DL of function 03h (0..255).
// A null pointer skips that coordinate.
void ScrGetCursor(int16_t* row, int16_t* column);
// Moves the cursor of the selected page; -1 keeps that coordinate. The low 8
// bits of row and column go to the BIOS unclamped.
void ScrSetCursor(int16_t row, int16_t column);
// Rows: function 0Fh with CX = 25 preset, the result is CX afterwards (a BIOS
// that reports its row count in CX is followed). Columns: AH of function 0Fh.
int16_t ScrRows();
int16_t ScrColumns();
int16_t ScrPage();
// Stores the page and makes it the displayed page (function 05h, no check).
void ScrSelectPage(int16_t page);
// Scrolls the window up count lines (down for a negative count); the lines
// uncovered are blanks in the attribute byte. A count of 0, or one larger
// than the height, blanks the whole window.
void ScrScrollWindow(int16_t top, int16_t left, int16_t height, int16_t width, int16_t count);
// The whole screen: ScrScrollWindow(0, 0, ScrRows(), ScrColumns(), count).
void ScrScrollUp(int16_t count);

// Program-start state of the whole screen writer (attribute table, current
// entry, attribute byte 7, page 0, the default output handler, the field
// state), for tests.
void ScrResetState();
