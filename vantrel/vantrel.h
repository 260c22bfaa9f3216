// Vantrel: the resident record/playback test tool, living in the PC model
// behind interrupt vectors FEh (pre-key hook) and FFh (post-key hook).
//
// It records a program's keyboard session into a script (every key read, the
// screen at each pre-key hook, the printer output), plays a script back (the
// keys come from the script, each screen is compared at its pre-key hook, a
// post-key hook answers AX = 1 where the script asks for a breakpoint), and
// serves a script as a plain key source (the host's PC_KEYS setting).
//
// The script is one readable text format for all three uses; see
// formatScript() for the layout. Screens inside it are golden grids, the same
// format the host's screen dump (PC_DUMP) writes.
#pragma once

#include "pc/pc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// ------------------------------------------------------------------ screens
// The active display page of the model as the BIOS data area describes it
// (mode rows/columns, page offset, cursor position and type).
struct Screen {
    int rows = 25, cols = 80;
    std::vector<uint8_t> chars, attrs;  // rows * cols, row by row
    int curRow = 0, curCol = 0;
    int curStart = 6, curEnd = 7;       // scan lines as set with int 10h 01h
    bool curHidden = false;
};

// The active page of the booted model, now.
Screen captureScreen();

// Golden grid text of a screen, lines ending in '\n':
//   screen 80x25
//    |...80 glyphs...|          one line per row, CP437 glyphs as UTF-8,
//   >|...|                      NUL as a blank; '>' marks the cursor's row
//   attributes .=07 R=70        legend: one character per attribute (hex)
//    |....RRRR...|              one legend character per cell
//   cursor 3 0 shape 12 13      row, column, start and end scan line
//                               (followed by " hidden" when hidden)
//   end
// A screen with more distinct attributes than legend characters writes
// "attributes hex" and two hex digits per cell.
std::string formatScreen(const Screen& s);

// Parses the lines of one screen block, from its "screen" line through its
// "end" line (both included). `firstLineNo` is the file line number of
// lines[0], used in messages. False with "line N: ..." in *err.
bool parseScreen(const std::vector<std::string>& lines, int firstLineNo, Screen* out,
                 std::string* err);

// True when both screens show the same: size, glyphs (NUL and blank are the
// same glyph), attributes, cursor position, shape and visibility.
bool sameScreen(const Screen& a, const Screen& b);

// A readable difference, empty when sameScreen(): one line per differing cell
//   "step 3, row 1, column 5: expected 'k' 07, actual 'x' 70"
// (at most 20 cells, then a count of the rest) and lines for size and cursor.
// `step` 0 names the final screen ("final screen, row ...").
std::string diffScreens(const Screen& expected, const Screen& actual, int step);

// CP437 glyph of a byte as a Unicode character (00h..1Fh and 7Fh as their
// pictures; 00h as a blank), and back. byteOfGlyph is false for a character
// with no CP437 glyph.
char32_t glyphOf(uint8_t b);
bool byteOfGlyph(char32_t u, uint8_t* b);

// ------------------------------------------------------------------- script
struct Step {
    uint16_t key = 0;          // int 16h code pair: scan code high, character low
    int32_t at = -1;           // hundredths since the tool started; -1 unknown
    bool breakpoint = false;   // post-key hook answers AX = 1
    bool hasScreen = false;    // screen expected at this step's pre-key hook
    Screen screen;
    bool checkPrinter = true;  // false for "printer any"
    std::string printer;       // bytes printed after this key, up to the next pre-key hook
    int line = 0;              // line of the "key" line in the script file
    // A person's comment lines ("# ...") from after the previous step up to
    // this step's key line; written back before this step's "step" line.
    std::vector<std::string> comments;
};

struct Script {
    std::vector<Step> steps;
    std::string startPrinter;  // printed before the first key read
    bool checkStartPrinter = true;
    bool hasFinal = false;     // screen at the program's end
    Screen finalScreen;
    bool hasExit = false;      // "exit N" or "exit waiting"
    bool exitWaiting = false;  // the run ends while the program waits for a key
    int exitStatus = 0;
    bool hooks = true;         // the recorded program raised the hooks
    bool consoleOutput = true; // standard output showed on the console
    bool keysOnly = false;     // no screen, printer, final or exit line at all
    // Comment lines before the first step (written after the first line) and
    // after the last step's key (written in the final part, or at the end).
    std::vector<std::string> headComments, finalComments;
};

// Parses a script. Errors (unknown key name, malformed screen, a "steps"
// count or "step" number that does not match, unknown line) come back as
// "LINE: message" in *err (the caller prefixes the file name).
bool parseScript(const std::string& text, Script* out, std::string* err);
// Reads and parses a file; errors as "FILE:LINE: message".
bool loadScript(const std::string& path, Script* out, std::string* err);

// The script as text; parseScript(formatScript(s)) gives s back. Comment
// lines keep their text and their place relative to the steps, so a rewritten
// script differs from the person's file only where its content changed.
std::string formatScript(const Script& s);

// --------------------------------------------------------------------- tool
struct ToolOptions {
    enum Mode { Off, Keys, Record, Play } mode = Off;
    std::string script;          // the script file (read for Keys/Play, written for Record)
    bool update = false;         // Play: rewrite the script's screens from what was seen
    bool show = false;           // Play: real clock, keys handed at the recorded pace
    std::string report;          // Play/Record: result file for the launcher ("" = stderr)
    int progressFd = -1;         // Play: a line "step N" is written here at each key
    // Keys: asked for keys once the script has none left (the terminal);
    // without one the wait ends the run as the model's fatal condition.
    pc::KeySource fallback;
};

// Reads the settings: PC_TOOL ("record:FILE", "play:FILE[,update][,show]
// [,report=PATH][,progress=FD]") and PC_KEYS (a script file used as keys).
// Empty values give mode Off. False with a message for a bad value.
bool parseToolSetting(const std::string& pcTool, const std::string& pcKeys, ToolOptions* out,
                      std::string* err);

// Installs the tool in the booted model: handlers behind FEh and FFh, int 16h
// and int 17h wrapped (the originals still run), and, for Keys and Play, the
// model's key source. Loads the script first: a bad script gives false with
// "FILE:LINE: message" and installs nothing.
bool installTool(const ToolOptions& opts, std::string* err);

// True when the script supplies the keys (Keys, Play): no terminal needed.
bool toolSuppliesKeys();

// Where the program's standard output should go: true = through the model's
// console (screen), false = to fd 1 unchanged. `stdoutIsTty` is what the host
// sees. Record notes the choice in the script; Play repeats the recorded one,
// so screens match whatever fd 1 is during playback.
bool toolConsoleOutput(bool stdoutIsTty);

// Called once at every way out of the process with its exit status (F10's
// exit(0), int 21h 4Ch, the model's fatal hook). Writes the recording or the
// play report; idempotent. Returns the status the process should end with:
// in Play 0 pass, 1 fail; otherwise `exitStatus`.
int finishTool(int exitStatus);

// Exit status for a script that cannot be used (bad file, bad option).
constexpr int kBadScriptStatus = 2;

// Program-start state, for tests.
void VtResetState();

}  // namespace vantrel
