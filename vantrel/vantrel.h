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
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

// ------------------------------------------------------------------ screens
// Cell masks of an expected screen: the glyph, the attribute or both may be
// anything there (a clock, a counter).
constexpr uint8_t kAnyGlyph = 1, kAnyAttr = 2;

// The active display page of the model as the BIOS data area describes it
// (mode rows/columns, page offset, cursor position and type).
// The glyphs an EGA or VGA draws, read from its character generator:
// `height` rows a glyph (one byte a row, bit 7 the leftmost dot), 512 glyphs:
// the 256 of the block attribute bit 3 clear selects, then the 256 of the
// one bit 3 set selects.
struct Font {
    int height = 0;
    std::vector<uint8_t> glyphs;
};

struct Screen {
    int rows = 25, cols = 80;
    std::vector<uint8_t> chars, attrs;  // rows * cols, row by row
    std::vector<uint8_t> mask;          // empty, or rows * cols of kAnyGlyph | kAnyAttr
    int curRow = 0, curCol = 0;
    int curStart = 6, curEnd = 7;  // scan lines as set with int 10h 01h
    bool curHidden = false;
    // The glyphs the adapter drew the screen with, when a program loaded a
    // font of its own (an EGA or VGA); none: the machine's ROM glyphs. Not
    // compared: screens are compared cell by cell as text.
    std::shared_ptr<const Font> font;
    // In a graphics mode the model can draw (the colour adapter's layout):
    // its picture, pictureWidth x pictureHeight colours 0-15, which a shot
    // draws instead of the cells (the cells then only name the mode). Not
    // compared.
    std::vector<uint8_t> picture;
    int pictureWidth = 0, pictureHeight = 0;

    uint8_t maskAt(size_t i) const { return i < mask.size() ? mask[i] : 0; }
};

// The active page of the booted model, now.
Screen captureScreen();

// Golden grid text of a screen, lines ending in '\n':
//   screen 80x25
//    |...80 glyphs...|          one line per row, CP437 glyphs as UTF-8,
//   >|...|                      NUL as a blank; '>' marks the cursor's row;
//                               kMaskGlyph: this cell's glyph may be anything
//   attributes .=07 R=70 ?=any  legend: one character per attribute (hex);
//                               a character "=any": the attribute may be anything
//    |....RRRR...|              one legend character per cell
//   cursor 3 0 shape 12 13      row, column, start and end scan line
//                               (followed by " hidden" when hidden)
//   end
// A screen with more distinct attributes than legend characters writes
// "attributes hex" and two hex digits per cell ("??" for any).
std::string formatScreen(const Screen& s);

// The grid's mark for a cell whose glyph may be anything (U+00A4, no CP437
// glyph).
constexpr char32_t kMaskGlyph = U'\u00A4';

// Parses the lines of one screen block, from its "screen" line through its
// "end" line (both included). `firstLineNo` is the file line number of
// lines[0], used in messages. False with "line N: ..." in *err.
bool parseScreen(const std::vector<std::string>& lines, int firstLineNo, Screen* out, std::string* err);

// The booted model's character generator in a text mode, when a program
// changed it since the mode set (its own font, or another block selected);
// false otherwise (the adapter shows the ROM font of its cell height, or has
// no character generator the processor can reach).
bool captureFont(Font* out);
// The font as text, after a screen in the host's dump:
//   font 16                     the rows a glyph (1..32)
//   00183C66C3C3FFC3C3C3C3000000 one line per glyph, two hex digits a row
//   ...                         (512 lines)
//   end
std::string formatFont(const Font& f);
// Parses the lines of one font block, "font" through "end". False with
// "line N: ..." in *err.
bool parseFont(const std::vector<std::string>& lines, int firstLineNo, Font* out, std::string* err);
// A graphics mode's picture (Screen::picture) as text, after the screen (and
// a font) in the host's dump:
//   picture 320 200             width and height in pixels (1..1024 each)
//   0000333300000000...         one line per pixel row, a hex digit a pixel
//   end
std::string formatPicture(const Screen& s);
// Parses one picture block, "picture" through "end", into s's picture.
bool parsePicture(const std::vector<std::string>& lines, int firstLineNo, Screen* s, std::string* err);
// Whether a block's first line ("screen COLSxROWS", each 0..255) is one the
// tool can take; false with the fault in *err (no line number).
bool screenHeadOk(const std::string& line, std::string* err);

// How two screens are compared.
struct CompareRules {
    bool ignoreAttributes = false;  // attributes are not compared at all
    bool attributeWords = false;    // differences name attributes in words, not hex
    bool mono = false;              // ... as a monochrome display shows them
};

// An attribute byte in words, as a colour display shows it: "white on blue,
// blinking", "light grey on black". `mono` names it as a monochrome display
// shows it ("normal", "bright underlined", "reverse", "invisible").
std::string attributeName(uint8_t attr, bool mono = false);

// Whether a machine profile (by its name in a script) shows a monochrome display.
bool monoProfile(const std::string& name);

// True when `actual` shows what `expected` says: size, glyphs (NUL and blank
// are the same glyph), attributes, cursor position, shape and visibility;
// cells masked in `expected` match anything.
bool sameScreen(const Screen& expected, const Screen& actual, const CompareRules& rules = {});

// A readable difference, empty when sameScreen(): one line per differing cell
//   "step 3, row 1, column 5: expected 'k' 07, actual 'x' 70"
// (at most 20 cells, then a count of the rest) and lines for size and cursor.
// `step` 0 names the final screen ("final screen, row ...").
std::string diffScreens(const Screen& expected, const Screen& actual, int step,
                        const CompareRules& rules = {});

// The screen as plain text rows (glyphs, the rest of each row's blanks
// dropped), for messages.
std::string screenText(const Screen& s);

// CP437 glyph of a byte as a Unicode character (00h..1Fh and 7Fh as their
// pictures; 00h as a blank), and back. byteOfGlyph is false for a character
// with no CP437 glyph.
char32_t glyphOf(uint8_t b);
bool byteOfGlyph(char32_t u, uint8_t* b);

// Bytes of a file or of the user's input as a message may show them: control
// characters, escape sequences and bytes that are no UTF-8 escaped (\xHH), so
// nothing read can drive the user's terminal.
std::string shown(const std::string& bytes);

// ------------------------------------------------------------------- script
// A partial check of a screen: what matters of it, written by a person.
//   expect row 3 "xyH"        row 3 reads this (from column 0; the rest blank)
//   expect text "count = 101" this text stands somewhere on one row
//   expect cursor 3,3         the cursor is at row 3, column 3
struct Check {
    enum Kind : uint8_t { Row, Text, Cursor } kind = Text;
    int row = 0, col = 0;
    std::string text;  // CP437 bytes
    int line = 0;      // script line
};

// What only some steps carry, kept apart so that a step of keys only stays
// small (a million-step script is a few tens of megabytes).
struct StepMore {
    bool hasScreen = false;
    Screen screen;
    std::string printer;                // bytes printed after this key, up to the next pre-key hook
    std::vector<std::string> comments;  // a person's "# ..." lines before this step
    std::vector<Check> checks;          // "expect" lines of this step
};

// A value held on the heap, copied with its owner; empty until first written.
template <typename T>
class Boxed {
public:
    Boxed() = default;
    Boxed(const Boxed& o) : p_(o.p_ ? new T(*o.p_) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& o) {
        if (this != &o) p_.reset(o.p_ ? new T(*o.p_) : nullptr);
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    const T* get() const { return p_.get(); }
    T& edit() {
        if (!p_) p_.reset(new T());
        return *p_;
    }

private:
    std::unique_ptr<T> p_;
};

struct Step {
    uint16_t key = 0;          // int 16h code pair: scan code high, character low
    bool breakpoint = false;   // post-key hook answers AX = 1
    bool checkPrinter = true;  // false for "printer any"
    int32_t at = -1;           // hundredths since the tool started; -1 unknown
    int32_t line = 0;          // line of the "key" line in the script file
    Boxed<StepMore> more;

    bool hasScreen() const { return more.get() && more.get()->hasScreen; }
    const Screen& screen() const;        // an empty 0x0 screen when none
    const std::string& printer() const;  // "" when none
    const std::vector<std::string>& comments() const;
    const std::vector<Check>& checks() const;
    // Whether the tool must capture the screen at this step's pre-key hook.
    bool comparesScreen() const { return hasScreen() || !checks().empty(); }
    void setScreen(const Screen& s);
};

struct Script {
    std::vector<Step> steps;
    std::string startPrinter;  // printed before the first key read
    bool checkStartPrinter = true;
    bool hasFinal = false;  // screen at the program's end
    Screen finalScreen;
    std::vector<Check> finalChecks;  // "expect" lines of the final part
    bool hasExit = false;            // "exit N" or "exit waiting"
    bool exitWaiting = false;        // the run ends while the program waits for a key
    // The user ended it (the host key) while it was busy, not at a key wait:
    // a play ends it as long after its last key (stoppedAt, hundredths since
    // the start as the keys' "@"; -1 at once), where the program must still
    // be busy; that moment's screen depends on timing and is not kept.
    bool exitStopped = false;
    int32_t stoppedAt = -1;
    int exitStatus = 0;
    bool hooks = true;          // the recorded program raised the hooks
    bool consoleOutput = true;  // standard output showed on the console
    bool keysOnly = false;      // no screen, printer, final or exit line at all
    std::string profile;        // machine profile it was recorded on ("" unknown)
    // Comment lines before the first step (written after the first line) and
    // after the last step's key (written in the final part, or at the end).
    std::vector<std::string> headComments, finalComments;
    bool crlf = false;  // its lines end in CR LF (as its first line does), and are written so
};

// Parses a script. Errors (unknown key name, malformed screen, a "steps"
// count or "step" number that does not match, unknown line) come back as
// "LINE: message" in *err (the caller prefixes the file name). The
// "vantrel script 1" line is optional here; loadScript() asks for it.
bool parseScript(const std::string& text, Script* out, std::string* err);

// A script file is refused beyond this size, before it is read.
constexpr uint64_t kMaxScriptBytes = 256ull << 20;

// Reads and parses a file; errors as "FILE:LINE: message" (the name shown
// escaped). Refused: no regular file (a directory, a device), larger than
// kMaxScriptBytes, empty, or without its "vantrel script 1" first line, unless
// `keyList` (a plain list of keys, as PC_KEYS takes) is set.
bool loadScript(const std::string& path, Script* out, std::string* err, bool keyList = false);

// The script as text; parseScript(formatScript(s)) gives s back. Comment
// lines keep their text and their place relative to the steps, so a rewritten
// script differs from the person's file only where its content changed.
std::string formatScript(const Script& s);

// The run's record beside a script: NAME.actual.vt for NAME.vt (or NAME).
std::string actualPathFor(const std::string& scriptPath);

// ---------------------------------------------------------------- safe write
// Writes a file whole or not at all: a temporary file in the same folder,
// written, flushed to the disk and renamed over `path`, keeping the mode of
// the file it replaces (a new file gets 0666 less the umask). INT, TERM, HUP,
// QUIT and TSTP wait until the rename is done; the temporary file is removed
// on any failure. False with a message naming the cause (ENOSPC, ...).
bool writeFileWhole(const std::string& path, const std::string& text, std::string* err);

// ---------------------------------------------------------------- play result
// The outcome of a play: the expected script against the run the program
// actually made (both complete scripts), step by step. The reports (terminal,
// HTML, JUnit) are made from this.
struct Finding {
    enum Kind : uint8_t {
        Screen,      // a screen differs (cells, size, cursor)
        Check,       // an "expect" line does not hold
        NoHook,      // no pre-key hook before this key, so nothing was compared
        Breakpoint,  // a "break" the program never answered (no post-key hook)
        Printer,     // printer output differs
        Ending,      // ended early, waited for more keys, timed out
        Exit,        // exit status differs
        Hooks,       // the script says hooks yes, the run raised none
        Profile,     // recorded and played on different machines
    } kind;
    int step;             // 1-based step; 0 before step 1; -1 the final part or the run's end
    std::string message;  // one or more lines, each ending in '\n'
    int checks = 1;       // the failed checks it holds (Check: one line each, then the screen)
};

struct PlayResult {
    enum Verdict : uint8_t { Passed, Failed, NotReached, Unchecked };
    const Script* expected = nullptr;
    const Script* actual = nullptr;
    std::vector<uint8_t> verdicts;   // per expected step (Verdict)
    bool finalFailed = false;        // the final part (screen, checks, exit)
    std::vector<Finding> findings;   // in the order of the steps
    std::vector<std::string> notes;  // what the reader should know (final-screen-only, cross-profile)
    size_t keysRead = 0;
    int screensCompared = 0;
    bool passed() const { return findings.empty(); }
    size_t checksFailed() const;  // each failed "expect" line counts, every other finding once
};

struct PlayRules {
    CompareRules compare;
    bool crossProfile = false;  // played on another profile on purpose: noted, not failed
};

// Compares a run against its script.
PlayResult comparePlay(const Script& expected, const Script& actual, const PlayRules& rules = {});

// The plain report: "PASS|FAIL NAME: N steps, K keys read, S screens compared"
// then notes and findings.
std::string playReport(const PlayResult& r, const std::string& name);

// --update: the script rewritten from the run. Screens, printer output, exit
// and hooks come from `actual`; comments, breaks, times, checks and masks
// stay. False with the reason when the run cannot be trusted for it (it did
// not reach the script's end the way the script ends, or a break cannot be
// honoured).
bool updatedScript(const Script& expected, const Script& actual, Script* out, std::string* why);

// A screen of a run taken into a script: the run's cells, except where the
// script's screen (of the same size) masks them.
Screen screenKeepingMasks(const Screen& scripted, const Screen& run);

// --------------------------------------------------------------------- tool
struct ToolOptions {
    enum Mode { Off, Keys, Record, Play } mode = Off;
    std::string script;             // the script file (read for Keys/Play; Record without actualFd writes it)
    bool show = false;              // Play: real clock, keys handed at the recorded pace
    bool stepByStep = false;        // Play with show: each key waits for a key of the terminal
    bool quiet = false;             // Play: no report (the launcher reports)
    bool ignoreAttributes = false;  // Play step by step: the compare line leaves attributes out
    bool captureAll = false;        // Play: keep the screen of every pre-key hook (for --update)
    bool capturePrinter = true;     // Play: printer bytes go to the tool only, no printer file
    std::string report;             // Play/Record: result file ("" = stderr)
    int progressFd = -1;            // Play: a line "step N" is written here at each key
    int actualFd = -1;              // the run as a complete script is streamed here
    std::string profile;            // name of the machine profile running ("" = unknown)
    // Keys: asked for keys once the script has none left (the terminal);
    // without one the wait ends the run as the model's fatal condition.
    // Play step by step: asked for the key that advances.
    pc::KeySource fallback;
    // Play with show: a key of the terminal now, if any (Esc, Ctrl+C or
    // Ctrl+Break stop the run).
    std::function<bool(uint16_t*)> terminalPoll;
    // Play step by step: a line for the person below the screen (the compare
    // of the step about to be typed).
    std::function<void(const std::string&)> showLine;
};

// The settings record handed to the program on an inherited descriptor:
// NUL-separated "name", "value" pairs, so a value (a path) may hold any byte
// but NUL. PC_TOOL=fd:N names the descriptor.
std::string settingsRecord(const ToolOptions& o);

// Reads the settings: PC_TOOL ("record:FILE", "play:FILE", "keys:FILE" with
// FILE taken whole, or "fd:N", the settings record) and PC_KEYS (a key list or
// a script used as keys). Empty values give mode Off. False with a message for
// a bad value.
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
// exit(0), int 21h 4Ch, the model's fatal hook). Ends the run's record and
// writes the recording or the play report; idempotent. Returns the status
// the process should end with: in Play 0 pass, 1 fail; otherwise `exitStatus`.
int finishTool(int exitStatus);

// The host key ends the process while the program waits for a key: a
// recording then ends with the program waiting ("exit waiting"), as a play of
// it sees the program after its last key.
void toolEndsAtAKeyWait();
// The host key ends the process while the program is busy (not at a key
// wait): a recording then ends "exit stopped @T", which a play reproduces by
// ending the program as long after its last key.
void toolEndsBusy();

// The process is going without a way out the tool sees (a crash, an ending
// signal): the run's record kept so far goes out now, so the launcher knows
// the steps the program reached. Only write() is called: safe in a signal
// handler.
void toolFlushRecord();

// Exit status for a script that cannot be used (bad file, bad option).
constexpr int kBadScriptStatus = 2;

// Program-start state, for tests.
void VtResetState();

}  // namespace vantrel
