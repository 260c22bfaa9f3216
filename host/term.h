// The real terminal: renders the active display page of the PC model with
// ncursesw and reads the terminal's bytes for the key decoder.
//
// Terminal I/O goes through /dev/tty (or the device the PC_TTY setting
// names), so redirecting standard output still shows the screen.
#pragma once

#include <cstdint>
#include "host/keys.h"

#include <cstdio>
#include <string>
#include <vector>

namespace host {

// A picture of a text page: what the terminal is asked to show.
struct ScreenImage {
    int rows = 25, cols = 80;
    std::vector<uint8_t> chars, attrs;  // rows*cols each, row-major
    int curRow = 0, curCol = 0;
    int curStart = 6, curEnd = 7;  // cursor scan lines
    int charHeight = 8;            // scan lines per character cell
    bool curHidden = false;
    bool mono = false;  // monochrome adapter attributes
    // The attribute controller: attribute bit 7 blinks, or (false) selects
    // a bright background; the display shows nothing while the refresh is
    // off; the colour each attribute colour 0-15 shows (8 bits a gun).
    bool blink = true;
    bool screenOff = false;
    uint8_t rgb[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                          {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                          {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                          {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
};

// The screen of the model as the adapter shows it: the cells from the CRT
// controller's start address on (wrapping within the adapter's memory) and
// the cursor where its cursor address puts it; the shape and size as the
// BIOS data area describes them: mode (0040:0049), columns (004A), cursor
// type (0060), rows - 1 (0084, EGA and later; 25 rows otherwise), character
// height (0085).
ScreenImage captureModel();

// How the cursor's scan lines look on a terminal.
enum class CursorLook { Hidden, Underline, Block };
CursorLook cursorLook(const ScreenImage& s);

// Colour depth the terminal offers, as the renderer uses it.
enum class ColourDepth { None, Eight, Sixteen };

// The terminal colours that show the 16 attribute colours: ANSI numbers (0-15)
// for the PC's standard colours; a colour a palette or DAC change made
// different is the nearest of the terminal's 256 colours where it has them,
// else the nearest of the 16. `standard` is true when nothing was changed.
struct ColourMap {
    int colour[16];
    bool standard = true;
};
ColourMap colourMap(const uint8_t rgb[16][3], int terminalColours);

// The curses attribute set for one PC attribute byte: colour pair number and
// flags (A_BOLD, A_BLINK, A_UNDERLINE, A_REVERSE, A_INVIS). Colour pairs are
// numbered 1 + fg*8 + bg with ANSI colour numbers (BIOS blue 1/red 4 swapped)
// on a 16-colour terminal, fg*8 + bg on an 8-colour one (64 pairs, of which
// pair 0 is the terminal's own: black on black has no pair of its own).
struct CellLook {
    int pair = 0;
    unsigned long flags = 0;  // curses attr_t bits
    bool invisible = false;   // draw as a blank
};
CellLook cellLook(uint8_t attr, bool mono, ColourDepth depth);
// The same with the attribute controller's state: with blink off, bit 7 is a
// bright background (pairs 129 + fg*8 + bg-8 when the terminal has them,
// else the background's low three bits); colours from `map` (a colour pair
// outside the fixed ones comes back as pair -1 with fg and bg set, for the
// renderer to allocate).
struct CellColours {
    int fg = -1, bg = -1;  // terminal colours when pair is -1
};
CellLook cellLook(uint8_t attr, bool mono, ColourDepth depth, bool blink, bool brightPairs,
                  const ColourMap& map, CellColours* custom);
// BIOS colour number (0..15) to ANSI colour number (0..15).
int ansiColour(int bios);

// Opens the terminal on `ttyPath` (a terminal device) with ncursesw, in raw
// mode, no echo, cursor keys as the terminal sends them. `out` may name a
// stream to write to instead of the device (benchmarks count bytes with it;
// then `termName` gives the terminfo entry and rows x cols the size).
// Returns false with a message when the terminal cannot be used.
bool termOpen(const std::string& ttyPath, std::string* err);
bool termOpenStream(FILE* out, const char* termName, int rows, int cols, std::string* err);
bool termIsOpen();

// Draws `s` on the terminal, sending only what changed since the last draw;
// also handles a pending resize. A terminal smaller than the screen shows the
// top-left part and says so on its last line.
void termDraw(const ScreenImage& s);
// Forces the next draw to repaint everything (after a resize).
void termInvalidate();
// Set from the SIGWINCH handler; termDraw picks it up.
void termNoteResize();

// The terminal input file descriptor (-1 without a terminal) and a byte
// source over it for the key decoder.
int termInputFd();
int termReadByte(int timeoutMs);
// True once the terminal has hung up (read end of file or error).
bool termInputEnded();
// The key sequences of this terminal's terminfo entry (after termOpen).
const std::vector<KeySeq>& termKeyTable();
// Rings the terminal's bell (terminfo bel, else BEL); the terminal decides
// whether it sounds or flashes. Nothing without an open terminal.
void termBell();

// Leaves the terminal as it was: curses off, cursor shown, attributes reset,
// saved terminal modes back, and keys typed but not read yet discarded, so
// they do not reach the shell. Safe to call more than once.
void termClose();
// The async-signal-safe part of termClose: writes precomputed bytes and
// restores the saved modes with tcsetattr only; `discardInput` also drops the
// keys not read yet (tcflush).
void termEmergencyRestore(bool discardInput = true);

// Job control. termSuspend puts the terminal in its normal mode (as termClose
// does, but curses stays set up); termResume takes the program's screen back:
// the modes of the running program again and the whole screen drawn anew at
// the next draw, at the terminal's size of then. termEmergencyResume is the
// async-signal-safe form after termEmergencyRestore(false) (modes and
// precomputed bytes only; the next draw repaints).
void termSuspend();
void termResume();
void termEmergencyResume();
// From the SIGCONT handler: the screen is taken back at the next draw.
void termNoteResumed();

// The name of the host key, for the small-terminal notice; empty when there
// is none.
void termSetHostKeyName(const std::string& name);

// A line of the test tool, shown below the PC screen when the terminal has a
// line to spare ("" for none).
void termSetToolLine(const std::string& text);

// The notice on the last line of a terminal of `cols` columns that is smaller
// than the PC screen: as much of it as fits, the host key always included
// when it fits at all; never longer than `cols`.
std::string smallNotice(int cols, int rows, int screenCols, int screenRows, const std::string& hostKey);

}  // namespace host
