// A full repaint of a changed 25 x 80 screen to the terminal: the terminal
// host's draw (termDraw: PC attributes to terminal renditions, the output
// stage's update, the bytes written) against ncurses doing the same (the
// same text and colours with attrset + mvaddnstr, then refresh), both on a
// terminal of the same type whose bytes go to /dev/null. Every call
// draws the other of two screens that differ in every cell, in character
// and attribute, so each call repaints the whole screen. Both sides run in
// one process, side by side (bench/ratio.h), for xterm-256color,
// tmux-256color and linux; goal: at most ncurses's time.
//
// Both sides link the wide ncurses build (the host's terminfo comes from it),
// each with its own curses screen, made current before it draws.
#include <benchmark/benchmark.h>
#include <curses.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/term.h"
#include "ratio.h"

namespace {

constexpr int kRows = 25, kCols = 80;

// Text, bright text, the bar, yellow on blue, white on red, green.
constexpr uint8_t kAttrs[] = {0x07, 0x0F, 0x70, 0x1E, 0x4F, 0x0A};
constexpr int kNumAttrs = int(sizeof kAttrs);

// One run of a row: columns [col, col + len) in one attribute.
struct Run {
    int col, len;
    uint8_t attr;
};

// Screen k (0 or 1): row r holds runs of 10, 25, 25, 10 and 10 cells; the
// characters and the attributes of the two screens differ in every cell.
struct Screen {
    host::ScreenImage image;
    std::vector<std::vector<Run>> runs;  // per row
};

Screen makeScreen(int k) {
    Screen s;
    s.image.rows = kRows;
    s.image.cols = kCols;
    s.image.chars.assign(kRows * kCols, ' ');
    s.image.attrs.assign(kRows * kCols, 0x07);
    s.image.curRow = 24;
    s.image.curCol = 0;
    s.runs.resize(kRows);
    static constexpr int kLens[] = {10, 25, 25, 10, 10};
    for (int r = 0; r < kRows; ++r) {
        int col = 0, i = 0;
        for (int len : kLens) {
            const uint8_t attr = kAttrs[(i + r + 3 * k) % kNumAttrs];
            s.runs[r].push_back(Run{col, len, attr});
            for (int c = col; c < col + len; ++c) {
                s.image.chars[size_t(r * kCols + c)] = uint8_t('A' + (r + c + 13 * k) % 26);
                s.image.attrs[size_t(r * kCols + c)] = attr;
            }
            col += len;
            ++i;
        }
    }
    return s;
}

const Screen& screen(int k) {
    static const Screen screens[2] = {makeScreen(0), makeScreen(1)};
    return screens[k];
}

// Bytes written so far to a stream on a file (ncurses writes to the
// descriptor itself, past the stream's buffer).
long sent(FILE* f) {
    std::fflush(f);
    struct stat st {};
    return fstat(fileno(f), &st) == 0 ? long(st.st_size) : 0;
}

// The two terminals of one type: the host's and a plain ncurses screen.
struct Terminals {
    std::string name;
    SCREEN* host = nullptr;
    SCREEN* curses = nullptr;
    FILE* hostOut = nullptr;
    FILE* cursesOut = nullptr;
    FILE* cursesIn = nullptr;
    host::ColourDepth depth = host::ColourDepth::None;
    int hostNext = 0, cursesNext = 0;

    void close() {
        if (host) {
            set_term(host);
            host::termClose();
            host = nullptr;
        }
        if (curses) {
            set_term(curses);
            endwin();
            delscreen(curses);
            curses = nullptr;
        }
        for (FILE** f : {&hostOut, &cursesOut, &cursesIn})
            if (*f) {
                std::fclose(*f);
                *f = nullptr;
            }
    }

    // `counted`: the bytes go to temporary files, else to /dev/null.
    bool open(const std::string& term, bool counted) {
        close();
        name = term;
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        hostOut = counted ? std::tmpfile() : std::fopen("/dev/null", "w");
        cursesOut = counted ? std::tmpfile() : std::fopen("/dev/null", "w");
        cursesIn = std::fopen("/dev/null", "r");
        std::string err;
        if (!hostOut || !cursesOut || !cursesIn ||
            !host::termOpenStream(hostOut, term.c_str(), kRows, kCols, &err))
            return false;
        curses = newterm(term.c_str(), cursesOut, cursesIn);
        if (!curses) return false;
        host = set_term(curses);
        raw();
        noecho();
        nonl();
        // The host's colour pairs: 1 + fg*8 + bg on 16 colours, fg*8 + bg on 8.
        if (has_colors() && start_color() != ERR) {
            if (COLORS >= 16 && COLOR_PAIRS >= 129) {
                depth = host::ColourDepth::Sixteen;
                for (int fg = 0; fg < 16; ++fg)
                    for (int bg = 0; bg < 8; ++bg) init_pair(short(1 + fg * 8 + bg), short(fg), short(bg));
            } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
                depth = host::ColourDepth::Eight;
                for (int fg = 0; fg < 8; ++fg)
                    for (int bg = 0; bg < 8; ++bg)
                        if (fg * 8 + bg != 0) init_pair(short(fg * 8 + bg), short(fg), short(bg));
            }
        }
        erase();
        refresh();
        return true;
    }

    void drawHost() {
        set_term(host);
        host::termDraw(screen(hostNext).image);
        hostNext ^= 1;
    }

    void drawCurses() {
        set_term(curses);
        const Screen& s = screen(cursesNext);
        for (int r = 0; r < kRows; ++r)
            for (const Run& run : s.runs[r]) {
                const host::CellLook look = host::cellLook(run.attr, false, depth);
                attrset(attr_t(look.flags) | attr_t(COLOR_PAIR(look.pair)));
                mvaddnstr(r, run.col,
                          reinterpret_cast<const char*>(&s.image.chars[size_t(r * kCols + run.col)]),
                          run.len);
            }
        move(s.image.curRow, s.image.curCol);
        refresh();
        cursesNext ^= 1;
    }

    // Bytes of one full repaint on each side, averaged over `n` repaints.
    void bytesPerRepaint(int n, double* hostPer, double* cursesPer) {
        drawHost();
        drawCurses();
        const long h0 = sent(hostOut), c0 = sent(cursesOut);
        for (int i = 0; i < n; ++i) {
            drawHost();
            drawCurses();
        }
        *hostPer = double(sent(hostOut) - h0) / n;
        *cursesPer = double(sent(cursesOut) - c0) / n;
    }
};

Terminals& terminals() {
    static Terminals t;
    return t;
}

const char* const kTerminals[] = {"xterm-256color", "tmux-256color", "linux"};

// What one repaint sends on each side (no timing): a repaint that sent
// nothing, or far less than the other side, would make the pair meaningless.
void BM_RepaintBytes(benchmark::State& state) {
    Terminals& t = terminals();
    const char* name = kTerminals[state.range(0)];
    state.SetLabel(name);
    if (!t.open(name, true)) {
        state.SkipWithError("cannot open the terminal type");
        for (auto _ : state) {
        }
        return;
    }
    double h = 0, c = 0;
    for (auto _ : state) t.bytesPerRepaint(4, &h, &c);
    state.counters["host_bytes"] = h;
    state.counters["ncurses_bytes"] = c;
}
BENCHMARK(BM_RepaintBytes)->DenseRange(0, 2)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    for (const char* name : kTerminals) {
        const std::string term = name;
        kebench::pair(
            "termDraw_repaint_25x80/ncurses_refresh:" + term, [] { terminals().drawHost(); },
            [] { terminals().drawCurses(); }, 1.0,
            [term] {
                Terminals& t = terminals();
                // Both sides send at least a whole screen's characters for a
                // repaint; then the timed terminals write to /dev/null.
                if (!t.open(term, true)) return false;
                double h = 0, c = 0;
                t.bytesPerRepaint(2, &h, &c);
                return h >= kRows * kCols && c >= kRows * kCols && t.open(term, false);
            });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    terminals().close();
    return 0;
}
