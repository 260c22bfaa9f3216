// How many bytes the terminal host writes to a terminal for one echoed key
// and for one count line that scrolls the screen, for xterm (background
// colour erase), tmux (none: a scrolled-in line is cleared with blanks) and
// the Linux console (8 colours). Goals: at most 16 bytes for a key, at most
// 100 for a count line. The model draws the keyecho start screen with its own
// BIOS, the host renders into a file standing in for the terminal.
//
// Each echoed key lands on a cell that has not shown a character yet, as in
// the real program: the echo runs on from the cursor through the rows below
// the bar, and when it reaches the last row those rows are blanked (not
// counted) and it starts again below the bar.
#include "host/term.h"
#include "pc/pc.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>

#include <cstdio>
#include <cstring>

namespace {

void bios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::softInt(0x10, r);
}

void teletype(const char* s) {
    for (; *s; ++s) {
        if (*s == '\n') bios(0x0E0D);
        bios(uint16_t(0x0E00 | uint8_t(*s)));
    }
}

// The keyecho start screen: title in row 1, the bar in row 3, cursor at 3,0
// with shape 12..13.
void startScreen() {
    pc::boot(pc::Profile::Vga);
    bios(0x0600, 0x0700, 0x0000, 0x184F);
    bios(0x0200, 0, 0, 0x0101);
    teletype("                 SAMPLE FOREGROUND PROGRAM \"keyecho.exe\"");
    bios(0x0200, 0, 0, 0x0300);
    bios(0x0920, 0x0070, 80);
    bios(0x0100, 0, 0x0C0D);
}

const char* const kTerminals[] = {"xterm-256color", "tmux-256color", "linux"};

struct Terminal {
    FILE* f = nullptr;
    long pos = 0;
    explicit Terminal(const char* name) {
        f = std::tmpfile();
        std::string err;
        if (!f || !host::termOpenStream(f, name, 25, 80, &err)) std::abort();
    }
    ~Terminal() {
        host::termClose();
        std::fclose(f);
    }
    long sent() {
        std::fflush(f);
        struct stat st {};
        fstat(fileno(f), &st);
        long n = long(st.st_size) - pos;
        pos = long(st.st_size);
        return n;
    }
};

void BM_EchoedKey(benchmark::State& state) {
    startScreen();
    const char* name = kTerminals[state.range(0)];
    state.SetLabel(name);
    Terminal t(name);
    // Below the bar: rows 4..24, blank.
    auto restart = [&t] {
        bios(0x0600, 0x0700, 0x0400, 0x184F);
        bios(0x0200, 0, 0, 0x0400);
        host::termDraw(host::captureModel());
        t.sent();
    };
    restart();
    long total = 0, most = 0, keys = 0;
    int k = 0;
    for (auto _ : state) {
        pc::Regs q;
        q.ax = 0x0300;
        pc::softInt(0x10, q);
        if (q.dx == 0x184F) restart();  // the next echo would scroll
        bios(uint16_t(0x0E00 | ('a' + k++ % 26)));
        host::termDraw(host::captureModel());
        long n = t.sent();
        total += n;
        most = std::max(most, n);
        ++keys;
    }
    state.counters["bytes_per_key"] = double(total) / double(keys);
    state.counters["max_bytes_per_key"] = double(most);
    state.counters["goal_bytes"] = 16;
}
BENCHMARK(BM_EchoedKey)->DenseRange(0, 2);

void BM_ScrolledCountLine(benchmark::State& state) {
    startScreen();
    const char* name = kTerminals[state.range(0)];
    state.SetLabel(name);
    Terminal t(name);
    // Fill the screen so that every further line scrolls it.
    char line[32];
    int i = 0;
    for (; i < 30; ++i) {
        std::snprintf(line, sizeof line, "count = %d\n", i + 2);
        teletype(line);
    }
    host::termDraw(host::captureModel());
    t.sent();
    long total = 0, most = 0, lines = 0;
    for (auto _ : state) {
        std::snprintf(line, sizeof line, "count = %d\n", 2 + (i++ % 100));
        teletype(line);
        host::termDraw(host::captureModel());
        long n = t.sent();
        total += n;
        most = std::max(most, n);
        ++lines;
    }
    state.counters["bytes_per_line"] = double(total) / double(lines);
    state.counters["max_bytes_per_line"] = double(most);
    state.counters["goal_bytes"] = 100;
}
BENCHMARK(BM_ScrolledCountLine)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
