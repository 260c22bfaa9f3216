// 25 lines of 80 characters, each with a bright, a plain and a reverse run,
// written through ScrPrintAt and the default output handler into the PC
// model's video memory; the same screen written with ncurses (mvaddnstr into
// a terminal opened on /dev/null), the narrow build of the library
// (-lncurses), the fastest on the machine. The pair runs side by side
// (bench/ratio.h); goal: at most the library's time.
#include <benchmark/benchmark.h>
#include <curses.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "ratio.h"
#include "toolkit/screen.h"

namespace {

constexpr int kRows = 25;

// Line r: 10 bright, 60 plain, 10 reverse characters.
struct Line {
    std::string marked;  // with caret codes, for ScrPrintAt
    std::string bright, plain, reverse;
};

std::vector<Line> MakeLines() {
    std::vector<Line> lines;
    for (int r = 0; r < kRows; ++r) {
        Line l;
        char head[16];
        snprintf(head, sizeof head, "Line %02d:  ", r);
        l.bright = head;
        for (int i = 0; i < 60; ++i) l.plain += char('a' + (r + i) % 26);
        l.reverse = " [status] ";
        l.marked = "^H" + l.bright + "^H" + l.plain + "^R" + l.reverse + "^R";
        lines.push_back(l);
    }
    return lines;
}

const std::vector<Line>& Lines() {
    static const std::vector<Line> lines = MakeLines();
    return lines;
}

void BM_ScrPrintAt(benchmark::State& state) {
    pc::boot(pc::Profile::Vga);
    ScrResetState();
    const auto& lines = Lines();
    for (auto _ : state) {
        for (int r = 0; r < kRows; ++r) ScrPrintAt(int16_t(r), 0, lines[r].marked.c_str());
        benchmark::DoNotOptimize(pc::memory());
    }
    state.SetItemsProcessed(state.iterations() * kRows * 80);
}
BENCHMARK(BM_ScrPrintAt);

SCREEN* OpenCurses() {
    static SCREEN* screen = nullptr;
    if (!screen) {
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        FILE* out = fopen("/dev/null", "w");
        FILE* in = fopen("/dev/null", "r");
        screen = newterm("xterm", out, in);
        if (!screen) return nullptr;
        set_term(screen);
    }
    return screen;
}

// The same screen through ncurses: each line's bold, plain and reverse runs.
void drawWithNcurses(const std::vector<Line>& lines) {
    for (int r = 0; r < kRows; ++r) {
        const Line& l = lines[r];
        attron(A_BOLD);
        mvaddnstr(r, 0, l.bright.c_str(), int(l.bright.size()));
        attroff(A_BOLD);
        addnstr(l.plain.c_str(), int(l.plain.size()));
        attron(A_REVERSE);
        addnstr(l.reverse.c_str(), int(l.reverse.size()));
        attroff(A_REVERSE);
    }
    benchmark::DoNotOptimize(stdscr);
}

void BM_NcursesMvaddnstr(benchmark::State& state) {
    if (!OpenCurses()) {
        state.SkipWithError("newterm on /dev/null failed");
        return;
    }
    const auto& lines = Lines();
    for (auto _ : state) {
        drawWithNcurses(lines);
    }
    state.SetItemsProcessed(state.iterations() * kRows * 80);
}
BENCHMARK(BM_NcursesMvaddnstr);

}  // namespace

int main(int argc, char** argv) {
    pc::boot(pc::Profile::Vga);
    ScrResetState();
    if (!OpenCurses()) return EXIT_FAILURE;
    const auto& lines = Lines();
    kebench::pair(
        "ScrPrintAt_25x80/ncurses_mvaddnstr",
        [&lines] {
            for (int r = 0; r < kRows; ++r) ScrPrintAt(int16_t(r), 0, lines[r].marked.c_str());
            benchmark::DoNotOptimize(pc::memory());
        },
        [&lines] { drawWithNcurses(lines); }, 1.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    endwin();
    return 0;
}
