// 25 lines of 80 characters, each with a bright, a plain and a reverse run,
// written through ScrPrintAt and the default output handler into the PC
// model's video memory; the same screen written with ncurses (mvaddnstr into
// a terminal opened on /dev/null). The run ends with the ratio of the two;
// run with --benchmark_repetitions=N for the ratio of the medians.
#include <benchmark/benchmark.h>
#include <curses.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pc/pc.h"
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

void BM_NcursesMvaddnstr(benchmark::State& state) {
    if (!OpenCurses()) {
        state.SkipWithError("newterm on /dev/null failed");
        return;
    }
    const auto& lines = Lines();
    for (auto _ : state) {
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
    state.SetItemsProcessed(state.iterations() * kRows * 80);
}
BENCHMARK(BM_NcursesMvaddnstr);

// Console output plus the time per iteration of each benchmark, for the
// ratio: the median when repetitions are asked for, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") ns[name] = run.GetAdjustedRealTime();
            } else {
                ns[name] = run.GetAdjustedRealTime();  // aggregates come after
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (OpenCurses()) endwin();
    const auto a = reporter.ns.find("BM_ScrPrintAt");
    const auto b = reporter.ns.find("BM_NcursesMvaddnstr");
    if (a != reporter.ns.end() && b != reporter.ns.end() && b->second > 0)
        printf("ratio ScrPrintAt / ncurses mvaddnstr: %.2f\n", a->second / b->second);
    return 0;
}
