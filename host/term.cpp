#include "host/term.h"

#include "host/termout.h"

#include "vantrel/vantrel.h"
#include "pc/pc.h"

#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace host {

namespace {

SCREEN* gScreen = nullptr;
FILE* gOut = nullptr;
FILE* gIn = nullptr;
int gInFd = -1;
int gTtyFd = -1;  // the device whose modes are saved; -1 for a stream
bool gInputEnded = false;
termios gSaved{};
bool gHaveSaved = false;
termios gProgModes{};  // the modes the program runs in (raw, no echo)
bool gHaveProgModes = false;
std::string gHostKeyName;
std::string gToolLine;  // the test tool's line below the PC screen
int gToolLineRow = -1;  // the terminal line it was last drawn on, -1 none
ColourDepth gDepth = ColourDepth::None;
// Pairs 129-256: the 16 foregrounds on the bright backgrounds. Beyond them
// a changed palette's colours go to the terminal as they are (256 colours).
constexpr int kFirstCustomPair = 257;
bool gBrightPairs = false;
// The output stage: what the terminal shows, and the bytes of each update.
TermOutput gOutput;
std::string gOutBytes;
std::vector<KeySeq> gKeys;

// Bytes that put the terminal back, computed while it is open, so the signal
// path needs nothing but write(). Two buffers: a resize rebuilds the one not
// in use and then switches, so a signal never sees half a string.
struct RestoreBytes {
    char bytes[512];
    size_t len = 0;
};
RestoreBytes gRestoreBuf[2];
volatile sig_atomic_t gRestoreCur = 0;
// What takes the screen back after a stop in a signal handler: the
// alternate screen again (the next draw repaints it all).
RestoreBytes gEnterBytes;

volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gResumed = 0;

// What the terminal shows now, to send only changes.
ScreenImage gShown;
bool gShownValid = false;
bool gSaidSmall = false;
int gCursorMode = -1;             // last curs_set value
int gCursorStyle = -1;            // last DECSCUSR style sent
const char* gStyleCap = nullptr;  // "Ss" (set cursor style), when the terminal has it

// Input buffer of the terminal reader.
unsigned char gBuf[256];
size_t gBufLen = 0, gBufPos = 0;

void addRestore(RestoreBytes* r, const char* s) {
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
    size_t n = std::strlen(s);
    // Capabilities with padding (e.g. "$<5>") are sent without it.
    std::string plain;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] == '$' && i + 1 < n && s[i + 1] == '<') {
            const char* end = std::strchr(s + i, '>');
            if (end) {
                i = size_t(end - s);
                continue;
            }
        }
        plain.push_back(s[i]);
    }
    if (r->len + plain.size() >= sizeof(r->bytes)) return;
    std::memcpy(r->bytes + r->len, plain.data(), plain.size());
    r->len += plain.size();
}

const char* cap(const char* name) { return tigetstr(const_cast<char*>(name)); }

// Attributes off, cursor style and visibility back, the cursor to the start
// of the last line (where the shell goes on when the terminal has no
// alternate screen, as after endwin), the alternate screen left.
void buildRestore() {
    RestoreBytes* r = &gRestoreBuf[1 - gRestoreCur];
    r->len = 0;
    addRestore(r, cap("sgr0"));
    if (gStyleCap) addRestore(r, cap("Se"));
    addRestore(r, cap("cnorm"));
    const char* cup = cap("cup");
    if (cup && cup != reinterpret_cast<const char*>(-1) && LINES > 0)
        addRestore(r, tparm(cup, LINES - 1, 0, 0, 0, 0, 0, 0, 0, 0));
    addRestore(r, cap("rmcup"));
    gRestoreCur = 1 - gRestoreCur;
}

void buildEnter() {
    gEnterBytes.len = 0;
    addRestore(&gEnterBytes, cap("smcup"));
}

void setupColours() {
    gDepth = ColourDepth::None;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
        gDepth = ColourDepth::Sixteen;
        for (int fg = 0; fg < 16; ++fg)
            for (int bg = 0; bg < 8; ++bg) init_pair(short(1 + fg * 8 + bg), short(fg), short(bg));
        // Bright backgrounds (blink off) where the terminal has the pairs.
        gBrightPairs = COLOR_PAIRS >= kFirstCustomPair;
        if (gBrightPairs)
            for (int fg = 0; fg < 16; ++fg)
                for (int bg = 8; bg < 16; ++bg) init_pair(short(129 + fg * 8 + bg - 8), short(fg), short(bg));
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        // xterm, the Linux console and screen offer 64 pairs, pair 0 being
        // the terminal's own colours: black on black goes without one.
        gDepth = ColourDepth::Eight;
        for (int fg = 0; fg < 8; ++fg)
            for (int bg = 0; bg < 8; ++bg)
                if (fg * 8 + bg != 0) init_pair(short(fg * 8 + bg), short(fg), short(bg));
    }
    // The window's own colours are the PC's blank, grey on black (never the
    // terminal's defaults, which may be dark on light): curses leaves the
    // terminal in them after each update, so an update that ends on such a
    // cell, as an echoed key does, sends no attribute reset and set again.
    if (gDepth != ColourDepth::None) bkgdset(attr_t(COLOR_PAIR(cellLook(0x07, false, gDepth).pair)));
}

bool startCurses(const char* termName, FILE* out, FILE* in, std::string* err) {
    // Wide glyphs need a UTF-8 character type; the rest of the locale (number
    // formats of the program's printf) stays "C".
    const char* ct = std::setlocale(LC_CTYPE, "");
    if (ct == nullptr || (std::strstr(ct, "UTF-8") == nullptr && std::strstr(ct, "utf8") == nullptr))
        std::setlocale(LC_CTYPE, "C.UTF-8");
    gScreen = newterm(termName, out, in);
    if (gScreen == nullptr) {
        *err = std::string("cannot use terminal type \"") + (termName ? termName : "") + "\"";
        return false;
    }
    set_term(gScreen);
    // A screen needs a cursor that can be placed (a "dumb" terminal or an
    // editor's shell buffer cannot).
    const char* cup = tigetstr(const_cast<char*>("cup"));
    if (cup == nullptr || cup == reinterpret_cast<const char*>(-1)) {
        endwin();
        delscreen(gScreen);
        gScreen = nullptr;
        *err = std::string("terminal type \"") + (termName ? termName : "") + "\" cannot place the cursor";
        return false;
    }
    // Automatic margins without the newline glitch (ansi, say) tell curses
    // that the cursor moves to the next row after the last column. Terminal
    // emulators (tmux, xterm, the Linux console) keep it at the margin, so
    // every move that curses then makes relative to it lands a row too high
    // and the screen comes out wrong. Such a type is refused by name.
    if (tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0) {
        endwin();
        delscreen(gScreen);
        gScreen = nullptr;
        *err = std::string("terminal type \"") + (termName ? termName : "") +
               "\" wraps at the last column as no terminal emulator does (automatic margins without the "
               "newline glitch); set TERM to the terminal's own type (xterm-256color, tmux-256color, linux, "
               "...)";
        return false;
    }
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);  // keys are decoded from the bytes (host/keys.h)
    idlok(stdscr, TRUE);    // lets curses scroll with the terminal's own lines
    scrollok(stdscr, FALSE);
    setupColours();
    gKeys = terminfoKeys();
    char* ss = tigetstr(const_cast<char*>("Ss"));
    gStyleCap = (ss && ss != reinterpret_cast<char*>(-1)) ? ss : nullptr;
    buildRestore();
    buildEnter();
    gShownValid = false;
    gSaidSmall = false;
    gCursorMode = -1;
    gCursorStyle = -1;
    erase();
    // Curses's first refresh sends what it sends on starting (a clear
    // screen); from then on the screen goes through the host's output stage.
    doupdate();
    gOutput.setup(termCapsFromTerminfo(), LINES, COLS);
    gOutBytes.clear();
    return true;
}

void onWinch(int) { gResized = 1; }

void applyResume() {
    gResumed = 0;
    // Modes the shell may have changed while the program was stopped; after
    // endwin, curses's refresh takes the program's modes and the alternate
    // screen back (and clears it).
    if (isendwin())
        doupdate();
    else
        reset_prog_mode();
    gOutput.forget();
    gCursorMode = -1;
    gCursorStyle = -1;
    gResized = 1;
}

int putOut(int c) { return std::fputc(c, gOut); }

// Sends a capability string to this terminal (not to standard output).
void sendCap(const char* s) {
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
    tputs(s, 1, putOut);
    std::fflush(gOut);
}

wchar_t glyphOf(uint8_t ch) { return wchar_t(vantrel::glyphOf(ch)); }

// The rendition of a cell look: the colours of its pair (or of a changed
// palette's colours) and its flags.
Sgr sgrOf(const CellLook& look, const CellColours& custom) {
    Sgr g;
    if (look.flags & A_BOLD) g.flags |= kSgrBold;
    if (look.flags & A_BLINK) g.flags |= kSgrBlink;
    if (look.flags & A_UNDERLINE) g.flags |= kSgrUnderline;
    if (look.flags & A_REVERSE) g.flags |= kSgrReverse;
    const int p = look.pair;
    if (gDepth == ColourDepth::Sixteen) {
        if (p < 0) {
            if (COLORS >= 256) {
                g.fg = custom.fg;
                g.bg = custom.bg;
            } else {
                g.fg = custom.fg & 15;
                g.bg = custom.bg & 7;
            }
        } else if (p >= 129 && p < kFirstCustomPair) {
            g.fg = (p - 129) / 8;
            g.bg = 8 + (p - 129) % 8;
        } else if (p >= 1) {
            g.fg = (p - 1) / 8;
            g.bg = (p - 1) % 8;
        }
    } else if (gDepth == ColourDepth::Eight && p > 0) {
        g.fg = p / 8;
        g.bg = p % 8;
    }
    return g;
}

// The PC's blank, grey on black: what the terminal shows outside the PC
// screen (never the terminal's own colours, which may be dark on light).
TermCell blankCell() {
    TermCell t;
    t.sgr = sgrOf(cellLook(0x07, false, gDepth), CellColours{});
    return t;
}

// A line of the host's own (the small-terminal notice, the tool line) in
// reverse video on the blank's colours, the rest of the row blank.
void putLine(int row, const std::string& text) {
    if (row < 0 || row >= gOutput.rows()) return;
    TermCell t = blankCell();
    const TermCell blank = t;
    t.sgr.flags |= kSgrReverse;
    // The text is UTF-8; a byte that starts no character shows as a blank.
    std::mbstate_t st{};
    size_t at = 0;
    for (int c = 0; c < gOutput.cols(); ++c) {
        wchar_t wc = 0;
        if (at < text.size()) {
            size_t n = std::mbrtowc(&wc, text.data() + at, text.size() - at, &st);
            if (n == size_t(-1) || n == size_t(-2) || n == 0) {
                st = std::mbstate_t{};
                n = 1;
                wc = 0;
            }
            at += n;
        }
        if (wc >= 0x20 && wc != 0x7F && !(wc >= 0x80 && wc < 0xA0) && wcwidth(wc) == 1) {
            t.glyph = char32_t(wc);
            gOutput.want(row, c) = t;
        } else {
            gOutput.want(row, c) = blank;
        }
    }
}

// Sends the bytes the output stage gathered.
void flushOutput() {
    if (!gOutBytes.empty() && gOut) std::fwrite(gOutBytes.data(), 1, gOutBytes.size(), gOut);
    gOutBytes.clear();
    if (gOut) std::fflush(gOut);
}

// Before the shell sees the terminal: normal attributes, and the cursor
// where curses last put it (home: its refreshes place the cursor of a window
// that is never drawn), so that its closing moves (to the last line, for the
// shell) start from where the cursor really is.
void leaveOutput() {
    gOutput.resetAttributes(gOutBytes);
    gOutput.moveTo(gOutBytes, 0, 0);
    flushOutput();
    gOutput.forget();
}

void applyResize() {
    gResized = 0;
    if (gTtyFd < 0) return;
    winsize ws{};
    if (ioctl(gTtyFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    buildRestore();  // the last line has moved
    termInvalidate();
}

}  // namespace

int ansiColour(int bios) { return (bios & 0x0A) | ((bios & 1) << 2) | ((bios >> 2) & 1); }

CellLook cellLook(uint8_t attr, bool mono, ColourDepth depth) {
    CellLook l;
    const int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    const bool intense = attr & 0x08, blink = attr & 0x80;
    if (blink) l.flags |= A_BLINK;
    // Pair of ANSI grey on black.
    const int greyOnBlack = depth == ColourDepth::Eight ? 7 * 8 + 0 : 1 + 7 * 8 + 0;
    if (mono) {
        // The monochrome display knows normal, intense, underline (foreground
        // 1), reverse (foreground 0 on background 7) and nothing (0 on 0).
        if (depth != ColourDepth::None) l.pair = greyOnBlack;
        if (intense) l.flags |= A_BOLD;
        if (fg == 0 && bg == 0) {
            l.invisible = true;
        } else if (fg == 0 && bg == 7) {
            l.flags |= A_REVERSE;
        } else if (fg == 1) {
            l.flags |= A_UNDERLINE;
        }
        return l;
    }
    switch (depth) {
        case ColourDepth::Sixteen: l.pair = 1 + ansiColour(attr & 0x0F) * 8 + ansiColour(bg); break;
        case ColourDepth::Eight:
            // Pairs fg * 8 + bg; black on black has none (pair 0 is the
            // terminal's own colours): its blank is drawn grey on black, and
            // dark grey text on black (08h) shows as grey.
            if (fg == 0 && bg == 0) {
                l.pair = greyOnBlack;
                l.invisible = !intense;
            } else {
                l.pair = ansiColour(fg) * 8 + ansiColour(bg);
                if (intense) l.flags |= A_BOLD;
            }
            break;
        case ColourDepth::None:
            if (intense) l.flags |= A_BOLD;
            if ((attr & 0x0F) == bg && !intense)
                l.invisible = true;
            else if (bg != 0)
                l.flags |= A_REVERSE;
            break;
    }
    return l;
}

CellLook cellLook(uint8_t attr, bool mono, ColourDepth depth, bool blink, bool brightPairs,
                  const ColourMap& map, CellColours* custom) {
    if (blink || mono) {
        if (map.standard || mono || depth != ColourDepth::Sixteen) return cellLook(attr, mono, depth);
    }
    if (depth != ColourDepth::Sixteen) {
        // Eight colours: no bright backgrounds; the background's low bits.
        return cellLook(uint8_t(blink ? attr : (attr & 0x7F)), mono, depth);
    }
    CellLook l;
    if (blink && (attr & 0x80)) l.flags |= A_BLINK;
    const int fg = map.colour[attr & 0x0F];
    int bgIndex = (attr >> 4) & (blink ? 0x07 : 0x0F);
    if (bgIndex >= 8 && !brightPairs && map.standard) bgIndex &= 7;
    const int bg = map.colour[bgIndex];
    if (fg < 16 && bg < 8) {
        l.pair = 1 + fg * 8 + bg;
    } else if (fg < 16 && bg < 16 && brightPairs) {
        l.pair = 129 + fg * 8 + bg - 8;
    } else if (custom != nullptr) {
        l.pair = -1;
        custom->fg = fg;
        custom->bg = bg;
    } else {
        l.pair = 1 + (fg & 15) * 8 + (bg & 7);
    }
    return l;
}

ScreenImage captureModel() {
    ScreenImage s;
    const pc::VideoView v = pc::videoView();
    s.mono = v.mono;
    s.rows = v.rows > 0 ? v.rows : 25;
    s.cols = v.cols > 0 ? v.cols : 80;
    if (s.rows > 60) s.rows = 60;
    if (s.cols > 132) s.cols = 132;
    s.chars.assign(size_t(s.rows * s.cols), 0);
    s.attrs.assign(size_t(s.rows * s.cols), 0x07);
    if (v.text) {
        const uint8_t* mem = pc::memory();
        // The cells the CRT controller shows, from its start address on,
        // wrapping within the adapter's memory.
        for (int i = 0; i < s.rows * s.cols; ++i) {
            const uint32_t a = pc::shownCell(v, uint32_t(i));
            s.chars[size_t(i)] = mem[a];
            s.attrs[size_t(i)] = mem[a + 1];
        }
    } else {
        // A graphics mode's memory holds pixels, not cells: the first row
        // says which mode it is.
        static const char kHex[] = "0123456789ABCDEF";
        const char notice[] = {'g',
                               'r',
                               'a',
                               'p',
                               'h',
                               'i',
                               'c',
                               's',
                               ' ',
                               'm',
                               'o',
                               'd',
                               'e',
                               ' ',
                               kHex[(v.mode >> 4) & 0x0F],
                               kHex[v.mode & 0x0F],
                               'h'};
        for (size_t i = 0; i < sizeof notice && i < size_t(s.cols); ++i) s.chars[i] = uint8_t(notice[i]);
    }
    // Where the controller draws the cursor (-1: on no cell of the screen).
    s.curRow = v.shownCursorRow;
    s.curCol = v.shownCursorCol;
    // The cursor the CRT controller draws (on an EGA or VGA the BIOS's
    // rescaling of the cursor type to the cell).
    s.curStart = v.crtcCursorStart;
    s.curEnd = v.crtcCursorEnd;
    s.charHeight = v.charHeight > 0 ? v.charHeight : 8;
    s.curHidden = v.cursorHidden || !v.text || v.screenOff;
    s.blink = v.blink;
    s.screenOff = v.screenOff;
    std::memcpy(s.rgb, v.colours, sizeof s.rgb);
    return s;
}

namespace {
// The PC's 16 colours as a terminal shows them, and the terminal's 256.
constexpr uint8_t kStandard[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                      {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                      {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                      {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
void xtermRgb(int i, int out[3]) {
    if (i < 16) {
        const int bios = ansiColour(i);  // the swap is its own inverse
        for (int k = 0; k < 3; ++k) out[k] = kStandard[bios][k];
    } else if (i < 232) {
        static constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
        out[0] = kLevel[(i - 16) / 36];
        out[1] = kLevel[((i - 16) / 6) % 6];
        out[2] = kLevel[(i - 16) % 6];
    } else {
        out[0] = out[1] = out[2] = 8 + 10 * (i - 232);
    }
}
}  // namespace

ColourMap colourMap(const uint8_t rgb[16][3], int terminalColours) {
    ColourMap m;
    for (int i = 0; i < 16; ++i) {
        m.colour[i] = ansiColour(i);
        if (std::memcmp(rgb[i], kStandard[i], 3) == 0) continue;
        m.standard = false;
        const int n = terminalColours >= 256 ? 256 : 16;
        long best = -1;
        for (int t = 0; t < n; ++t) {
            int c[3];
            xtermRgb(t, c);
            long d = 0;
            for (int k = 0; k < 3; ++k) d += long(c[k] - rgb[i][k]) * (c[k] - rgb[i][k]);
            if (best < 0 || d < best) {
                best = d;
                m.colour[i] = t;
            }
        }
    }
    return m;
}

CursorLook cursorLook(const ScreenImage& s) {
    if (s.curHidden || (s.curStart & 0x20)) return CursorLook::Hidden;
    int start = s.curStart & 0x1F, end = s.curEnd & 0x1F;
    if (start >= s.charHeight) return CursorLook::Hidden;
    if (end >= s.charHeight) end = s.charHeight - 1;
    // A start line after the end line wraps around on the CRT controller: a
    // split cursor; the terminal shows it as a block.
    if (start > end) return CursorLook::Block;
    // An underline covers the bottom lines of the cell; a cursor that reaches
    // over half of the cell or more is a block.
    return (end - start + 1) * 2 >= s.charHeight ? CursorLook::Block : CursorLook::Underline;
}

bool termOpen(const std::string& ttyPath, std::string* err) {
    if (gScreen) return true;
    int fd = ::open(ttyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *err = "cannot open the terminal " + ttyPath + ": " + std::strerror(errno);
        return false;
    }
    if (!isatty(fd)) {
        ::close(fd);
        *err = ttyPath + " is not a terminal";
        return false;
    }
    const char* termName = std::getenv("TERM");
    if (termName == nullptr || *termName == 0) {
        ::close(fd);
        *err = "TERM is not set";
        return false;
    }
    gHaveSaved = tcgetattr(fd, &gSaved) == 0;
    int outFd = dup(fd);
    gOut = outFd >= 0 ? fdopen(outFd, "w") : nullptr;
    gIn = fdopen(fd, "r");
    if (gOut == nullptr || gIn == nullptr) {
        *err = "cannot open the terminal " + ttyPath;
        return false;
    }
    gTtyFd = fd;
    gInFd = fd;
    gInputEnded = false;
    if (!startCurses(termName, gOut, gIn, err)) {
        if (gHaveSaved) tcsetattr(fd, TCSADRAIN, &gSaved);
        std::fclose(gOut);
        std::fclose(gIn);
        gOut = gIn = nullptr;
        gTtyFd = gInFd = -1;
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = onWinch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
    gHaveProgModes = tcgetattr(fd, &gProgModes) == 0;
    applyResize();
    return true;
}

bool termOpenStream(FILE* out, const char* termName, int rows, int cols, std::string* err) {
    if (gScreen) return true;
    gIn = std::fopen("/dev/null", "r");
    gOut = out;
    gTtyFd = -1;
    gInFd = -1;
    gHaveSaved = false;
    if (!startCurses(termName, out, gIn, err)) {
        if (gIn) std::fclose(gIn);
        gIn = gOut = nullptr;
        return false;
    }
    resizeterm(rows, cols);
    return true;
}

bool termIsOpen() { return gScreen != nullptr; }

void termInvalidate() {
    gShownValid = false;
    if (!gScreen) return;
    // Every cell is written again rather than the whole screen cleared at
    // once: on a terminal without an alternate screen, many emulators (tmux,
    // VTE) keep a cleared screen in their scrollback, so each repaint would
    // leave a copy of the program's screen above the shell.
    gOutput.forget();
}

void termNoteResize() { gResized = 1; }

void termDraw(const ScreenImage& s) {
    if (!gScreen) return;
    if (gResumed) applyResume();
    if (gResized) applyResize();
    if (gOutput.rows() != LINES || gOutput.cols() != COLS) {
        gOutput.setup(termCapsFromTerminfo(), LINES, COLS);
        gShownValid = false;
    }
    const bool small = LINES < s.rows || COLS < s.cols;
    const bool sameShape = gShownValid && gShown.rows == s.rows && gShown.cols == s.cols &&
                           gShown.mono == s.mono && gShown.blink == s.blink &&
                           gShown.screenOff == s.screenOff &&
                           std::memcmp(gShown.rgb, s.rgb, sizeof s.rgb) == 0 && small == gSaidSmall;
    const ColourMap map = colourMap(s.rgb, COLORS);
    if (!sameShape) {
        const TermCell blank = blankCell();
        for (int r = 0; r < gOutput.rows(); ++r)
            for (int c = 0; c < gOutput.cols(); ++c) gOutput.want(r, c) = blank;
    }
    // The last terminal line carries the notice when the screen does not fit.
    const int showRows = small ? std::min(s.rows, LINES - 1) : s.rows;
    const int showCols = std::min(s.cols, COLS);
    for (int r = 0; r < showRows; ++r)
        for (int c = 0; c < showCols; ++c) {
            const size_t i = size_t(r * s.cols + c);
            if (sameShape && gShown.chars[i] == s.chars[i] && gShown.attrs[i] == s.attrs[i]) continue;
            CellColours custom;
            CellLook look = cellLook(s.attrs[i], s.mono, gDepth, s.blink, gBrightPairs, map, &custom);
            // With the refresh off the display is dark.
            if (s.screenOff) look = cellLook(0x00, false, gDepth);
            TermCell& t = gOutput.want(r, c);
            t.sgr = sgrOf(look, custom);
            t.glyph = look.invisible ? U' ' : char32_t(glyphOf(s.chars[i]));
            t.known = true;
        }
    // The test tool's line, while it shows one, says how to go on: it takes
    // the notice's place.
    if (small && LINES >= 1)
        putLine(LINES - 1,
                gToolLine.empty() ? smallNotice(COLS, LINES, s.cols, s.rows, gHostKeyName) : gToolLine);
    // The test tool's line (the compare of each step of a play shown step by
    // step): below the PC screen when the terminal has a line to spare; on a
    // terminal of just the screen's height over its last row, which is drawn
    // again once the line is gone (the tool clears it at the next key); on a
    // smaller one in the notice's place (above).
    const int toolRow = small || gToolLine.empty() ? -1 : LINES > s.rows ? s.rows : LINES - 1;
    if (gToolLineRow >= s.rows && gToolLineRow != toolRow && gToolLineRow < LINES) putLine(gToolLineRow, "");
    if (toolRow >= 0) putLine(toolRow, gToolLine);
    gSaidSmall = small;
    gShown = s;
    gShownValid = true;
    gToolLineRow = toolRow;
    if (toolRow >= 0 && toolRow < s.rows) {
        // The row under the line no longer shows what gShown says: each of
        // its cells is drawn again at the next draw.
        for (int c = 0; c < s.cols; ++c) gShown.attrs[size_t(toolRow * s.cols + c)] ^= 0xFF;
    }

    CursorLook look = cursorLook(s);
    if (s.curRow < 0 || s.curRow >= showRows || s.curCol < 0 || s.curCol >= showCols)
        look = CursorLook::Hidden;
    int mode = look == CursorLook::Hidden ? 0 : 1;
    if (mode != gCursorMode) {
        const char* vis = tigetstr(const_cast<char*>(mode ? "cnorm" : "civis"));
        if (vis && vis != reinterpret_cast<const char*>(-1)) gOutBytes += vis;
        gCursorMode = mode;
    }
    // A page that moved up a line scrolls on the terminal too (the PC screen's
    // rows, when all of them are shown).
    const int scrollRows = showRows == s.rows && showCols == s.cols ? showRows : 0;
    gOutput.update(gOutBytes, scrollRows, mode ? s.curRow : -1, s.curCol);
    if (mode && gStyleCap) {
        // DECSCUSR: 2 steady block, 4 steady underline.
        int style = look == CursorLook::Block ? 2 : 4;
        if (style != gCursorStyle) {
            gOutBytes += tparm(gStyleCap, style, 0, 0, 0, 0, 0, 0, 0, 0);
            gCursorStyle = style;
        }
    }
    flushOutput();
}

int termInputFd() { return gInFd; }
bool termInputEnded() { return gInputEnded; }

int termReadByte(int timeoutMs) {
    if (gBufPos < gBufLen) return gBuf[gBufPos++];
    if (gInFd < 0 || gInputEnded) return -1;
    pollfd p{gInFd, POLLIN, 0};
    int n = poll(&p, 1, timeoutMs);
    if (n <= 0) return -1;
    ssize_t got = ::read(gInFd, gBuf, sizeof gBuf);
    if (got <= 0) {
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) gInputEnded = true;
        return -1;
    }
    gBufLen = size_t(got);
    gBufPos = 1;
    return gBuf[0];
}

const std::vector<KeySeq>& termKeyTable() { return gKeys; }

void termBell() {
    if (!gScreen) return;
    const char* bel = tigetstr(const_cast<char*>("bel"));
    if (bel == nullptr || bel == reinterpret_cast<const char*>(-1)) bel = "\a";
    sendCap(bel);
}

void termEmergencyRestore(bool discardInput) {
    if (gTtyFd < 0) return;
    const RestoreBytes& r = gRestoreBuf[gRestoreCur];
    if (r.len) {
        ssize_t w = ::write(gTtyFd, r.bytes, r.len);
        (void)w;
    }
    if (discardInput) tcflush(gTtyFd, TCIFLUSH);
    if (gHaveSaved) tcsetattr(gTtyFd, TCSADRAIN, &gSaved);
}

void termEmergencyResume() {
    if (gTtyFd < 0) return;
    if (gHaveProgModes) tcsetattr(gTtyFd, TCSADRAIN, &gProgModes);
    if (gEnterBytes.len) {
        ssize_t w = ::write(gTtyFd, gEnterBytes.bytes, gEnterBytes.len);
        (void)w;
    }
    gResumed = 1;
}

void termNoteResumed() { gResumed = 1; }

void termSuspend() {
    if (!gScreen || isendwin()) return;
    leaveOutput();
    if (gStyleCap && gCursorStyle >= 0) sendCap(tigetstr(const_cast<char*>("Se")));
    gCursorStyle = -1;
    curs_set(1);
    gCursorMode = -1;
    endwin();
    std::fflush(gOut);
}

void termResume() {
    if (!gScreen) return;
    // The next draw's refresh leaves the suspended state (curses sends the
    // program's modes and enters the alternate screen again).
    gResumed = 1;
}

void termSetHostKeyName(const std::string& name) { gHostKeyName = name; }

void termSetToolLine(const std::string& text) { gToolLine = text; }

std::string smallNotice(int cols, int rows, int screenCols, int screenRows, const std::string& hostKey) {
    if (cols <= 0) return std::string();
    const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
    const std::string screen = std::to_string(screenCols) + "x" + std::to_string(screenRows);
    const std::string quit = hostKey.empty() ? std::string() : hostKey + " twice quits";
    const std::string sep = quit.empty() ? std::string() : "; ";
    const std::string forms[] = {
        " terminal " + size + " is smaller than the " + screen + " screen: showing the top-left part" + sep +
            quit + " ",
        " terminal " + size + " < " + screen + " screen, top-left part shown" + sep + quit + " ",
        " " + size + " < " + screen + ": top-left part" + sep + quit + " ",
        quit.empty() ? std::string(" too small ") : " too small; " + quit + " ",
        quit.empty() ? std::string(" small ") : " " + quit + " ",
    };
    for (const std::string& f : forms)
        if (int(f.size()) <= cols) return f;
    return forms[4].substr(0, size_t(cols));
}

void termClose() {
    if (!gScreen) return;
    if (!isendwin()) leaveOutput();
    if (gStyleCap && gCursorStyle >= 0) {
        sendCap(tigetstr(const_cast<char*>("Se")));
    }
    curs_set(1);
    endwin();
    std::fflush(gOut);
    if (gTtyFd >= 0) tcflush(gTtyFd, TCIFLUSH);
    if (gTtyFd >= 0 && gHaveSaved) tcsetattr(gTtyFd, TCSADRAIN, &gSaved);
    delscreen(gScreen);
    gScreen = nullptr;
    if (gTtyFd >= 0) {
        signal(SIGWINCH, SIG_DFL);
        std::fclose(gOut);
        std::fclose(gIn);
    } else if (gIn) {
        std::fclose(gIn);
    }
    gOut = gIn = nullptr;
    gTtyFd = gInFd = -1;
    gRestoreBuf[0].len = gRestoreBuf[1].len = 0;
    gEnterBytes.len = 0;
    gHaveProgModes = false;
    gResumed = 0;
    gShownValid = false;
    gBufLen = gBufPos = 0;
}

}  // namespace host
