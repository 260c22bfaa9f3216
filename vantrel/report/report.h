// Reports of a play run: what differs between a script and the run that
// played it, for a person at a terminal, for a browser (one self-contained
// HTML file), for a CI server (JUnit XML), and a screen as a PNG image drawn
// with the machine's ROM font.
//
// Every report is drawn from the same small input: the expected script, the
// actual run written as a script (the keys read, the screen at each pre-key
// hook, the printer output, the final screen and the exit), and the
// differences compareRun() finds between them.
#pragma once

#include "vantrel/vantrel.h"

#include <string>
#include <vector>

namespace vantrel {

// One check of a play run that failed.
struct Difference {
    enum Kind {
        ScreenDiffers,   // a step's screen (or the final screen) differs
        NoScreen,        // the run reached the step but no pre-key hook showed its screen
        PrinterDiffers,  // the bytes printed after a key differ
        ExitDiffers,     // the program ended another way than the script says
        NotReached,      // the program ended before it read this step's key
        ExtraKeys,       // the program waited for more keys than the script has
        Breakpoint,      // a "break" step without a post-key hook
        Note,            // anything else the run reported (message only)
    } kind = Note;
    // 1-based step; 0 with `final` for the final part; 0 without it for the
    // printer output before the first key.
    int step = 0;
    bool final = false;
    int line = 0;                      // script line of the step (its screen or key line), 0 unknown
    const Screen* expected = nullptr;  // ScreenDiffers
    const Screen* actual = nullptr;
    std::string expectedText, actualText;  // PrinterDiffers (bytes), ExitDiffers (words)
    std::string message;                   // the one-line account of the check
    int checks = 1;  // failed "expect" lines it holds: the first lines of `message`, then the screen
};

// The findings of a play as differences the reports draw, in script order.
// Pointers in the result point into the scripts of `r`.
std::vector<Difference> differencesOf(const PlayResult& r);

// One line per finding of a play, for JUnit and summaries: a differing
// screen as its count of cells, the first of them and the cursor in words,
// any other finding as its first line.
std::vector<std::string> failureLines(const PlayResult& r, bool ignoreAttributes = false);

// The first line of a difference as failureLines() words it: a differing
// screen as its count of cells, the first of them (attributes in words, as
// a monochrome display shows them with `mono`) and the cursor.
std::string differenceLine(const Difference& d, bool ignoreAttributes = false, bool mono = false);

// comparePlay() and differencesOf() in one: the differences between a script
// and the run that played it (`actual`: the keys the program read, a screen
// for every step whose pre-key hook was raised, the printer output after each
// key, its final screen and its end).
std::vector<Difference> compareRun(const Script& expected, const Script& actual, const PlayRules& rules = {});

// The parts of a step the reports read.
inline bool stepHasScreen(const Step& st) { return st.hasScreen(); }
inline const Screen& stepScreen(const Step& st) { return st.screen(); }
inline const std::string& stepPrinter(const Step& st) { return st.printer(); }

// Whether cell `i` of `x` (expected) and `j` of `y` differ, masks of the
// expected screen and ignored attributes left out.
bool cellDiffers(const Screen& x, size_t i, const Screen& y, size_t j, bool ignoreAttributes = false);

// attributeName() and monoProfile() come from vantrel/vantrel.h.

// The cursor of a screen in words: "at row 3, column 0, underline (lines 6-7)",
// "... hidden".
std::string cursorWords(const Screen& s);

// ------------------------------------------------------------ terminal
struct TextReportOptions {
    bool colour = false;        // SGR colours and underlines (a terminal), else plain text
    int width = 0;              // terminal columns; 0: unknown (80: expected over actual, long rows windowed)
    int maxDiffs = 20;          // differences drawn in full; the rest are counted
    bool firstFailure = false;  // only the first difference
    bool mono = false;          // attributes named as a monochrome display shows them
    bool ignoreAttributes = false;  // the run compared glyphs and cursor only
};

// The failures of one script for a person: for each difference the script's
// file and line, the step and the key that led to it, the rows that differ
// (side by side when `width` holds two screens, else expected over actual)
// with the changed cells marked, attributes and the cursor in words. A step
// that fails the same way as the step before says so in one line.
std::string textReport(const std::string& file, const Script& expected, const std::vector<Difference>& diffs,
                       const TextReportOptions& opts);

// ----------------------------------------------------------------- HTML
// One script's run for the HTML report.
struct HtmlCase {
    std::string file;
    const Script* expected = nullptr;
    const Script* actual = nullptr;  // may be null: the run left no account of itself
    std::vector<Difference> diffs;
    std::string summary;  // the result line ("PASS ...", "FAIL ...")
    bool passed = false;
    bool mono = false;  // recorded on a monochrome display
};

// A complete HTML page, self-contained (no network, no scripts): for each
// script its result, for each step the expected and the actual screen drawn
// as the PC shows them (code page 437 glyphs, the 16 colours, blink, the
// cursor), differing cells outlined (masked cells never), the key and script
// line beside them, and the printer output and exit compared.
std::string htmlReport(const std::vector<HtmlCase>& cases, bool ignoreAttributes = false);

// --------------------------------------------------------------- JUnit
struct JUnitCase {
    std::string file;  // the script
    bool passed = false;
    bool error = false;  // the script could not be used (status 2)
    double seconds = 0;
    std::vector<std::string> failures;  // one line per failing step
    std::string output;                 // the report text, for system-out
};

// JUnit XML: one test suite "vantrel", one test case per script; a failing
// case carries each failing step in its failure message.
std::string junitReport(const std::vector<JUnitCase>& cases);

// ----------------------------------------------------------------- PNG
// The ROM font of the booted machine for a cell height (8, 14 or 16 lines),
// as int 10h AX = 1130h reports its address: `height` bytes a glyph, 256
// glyphs. A machine without an EGA-class BIOS has only the system BIOS's 8x8
// glyphs (F000:FA6E, and vector 1Fh for 80h..FFh). Empty when the machine has
// no such font.
std::vector<uint8_t> romFont(int height);

// The cursor as a machine's CRT controller draws it: the lines of its cell
// (cellHeight) and the controller's cursor start and end registers.
struct CrtcCursor {
    int cellHeight = 0;
    int start = 0, end = 0;
};
// On the booted machine: what its BIOS programs for the screen's cursor
// type (int 10h 01h; an EGA or VGA rescales a type of the 8-line cell to
// its own cell). Leaves the cursor type of the machine at the screen's.
CrtcCursor crtcCursor(const Screen& s);
// The cursor's lines on a drawn cell of `h` lines: the controller's, scaled
// from its cell (a start below its cell shows no cursor; an end below it, or
// above the start, stops at its last line). With a cell height of 0 the
// lines come from the type alone: a type of the 8-line cell on a taller
// cell as the BIOS's emulation places it. False when no cursor shows.
bool cursorLinesOnCell(const Screen& s, const CrtcCursor& c, int h, int* from, int* to);

struct PngOptions {
    int cellHeight = 16;  // scan lines a character row (the font's height)
    int cellWidth = 9;    // 9: the ninth column repeats C0h..DFh, as a VGA or MDA shows it
    bool mono = false;    // draw attributes as a monochrome display does
    bool blinkOn = true;  // a blinking glyph shown (true) or in its off phase
    // The cursor's lines as the machine's CRT controller draws them
    // (crtcCursor), drawn scaled to cellHeight; a cell height of 0: worked
    // out from the screen's cursor type alone.
    CrtcCursor crtc;
};

// The screen as an 8-bit indexed image (one palette index per pixel, the 16
// display colours), drawn with `font` (cellHeight bytes a glyph), with the
// cursor shape. Width cols * cellWidth, height rows * cellHeight. A font of
// 512 glyphs is a character generator's two maps: the first 256 for cells
// whose attribute has bit 3 clear, the others for bit 3 set.
std::vector<uint8_t> renderScreen(const Screen& s, const std::vector<uint8_t>& font, const PngOptions& opts,
                                  int* width, int* height);

// The 16 display colours as 0xRRGGBB.
uint32_t displayColour(int index);

// Writes the screen as a PNG file, whole or not at all (a temporary file in
// the same folder, renamed over `path`). False with a message.
bool writePng(const std::string& path, const Screen& s, const std::vector<uint8_t>& font,
              const PngOptions& opts, std::string* err);

// Reads a PNG written by writePng (or any 8-bit RGB/RGBA/indexed PNG) as
// 0xRRGGBB pixels; for tests. False with a message.
bool readPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height,
             std::string* err);

// Writes `text` to `path` whole or not at all: writeFileWhole() (temporary
// file in the same folder, flushed, renamed, the old file's mode kept). False
// with a message.
bool writeWhole(const std::string& path, const std::string& text, std::string* err);

}  // namespace vantrel
