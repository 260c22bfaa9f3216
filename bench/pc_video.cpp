// What a BIOS call costs on the model: the dispatch of one int 10h and of
// one int 11h, the cursor-and-cell pair of a screen writer, a teletype
// character against a plain store of the same cell, and scrolling the
// 80 x 25 screen by a line; and what a boot to power-on state costs after a
// run wrote the screen (goal: 50 us), on the same machine and switching
// between two.
#include <benchmark/benchmark.h>

#include "pc/pc.h"

namespace {

void bootOnce() {
    pc::useVirtualClock(pc::DateTime{2024, 1, 1, 0, 0, 0, 0});
    pc::boot(pc::Profile::Vga);
}

void BM_Int10ModeQuery(benchmark::State& state) {
    bootOnce();
    for (auto _ : state) {
        pc::Regs r;
        r.ax = 0x0F00;
        pc::softInt(0x10, r);
        benchmark::DoNotOptimize(r.ax);
    }
}
BENCHMARK(BM_Int10ModeQuery);

// A BIOS service entered the general way: int 11h (equipment word), with the
// flags an interrupt pushes, IF cleared for the handler and the IRET's
// flags; int 10h 0Fh above runs in place (it touches neither).
void BM_Int11Equipment(benchmark::State& state) {
    bootOnce();
    for (auto _ : state) {
        pc::Regs r;
        pc::softInt(0x11, r);
        benchmark::DoNotOptimize(r.ax);
    }
}
BENCHMARK(BM_Int11Equipment);

// The pair a screen writer issues per cell: 02h to the cell, then 09h with
// a count of 1, along one row of 80 cells.
void BM_CursorAndCellRow(benchmark::State& state) {
    bootOnce();
    for (auto _ : state) {
        for (int col = 0; col < 80; ++col) {
            pc::Regs p;
            p.ax = 0x0200;
            p.dx = uint16_t(0x0500 | col);
            pc::softInt(0x10, p);
            pc::Regs w;
            w.ax = uint16_t(0x0900 | ('a' + col % 26));
            w.bx = 0x0007;
            w.cx = 1;
            pc::softInt(0x10, w);
        }
    }
    state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_CursorAndCellRow);

// One line of 80 characters through function 0Eh, scrolling once per line at
// the bottom of the screen.
void BM_TeletypeLine(benchmark::State& state) {
    bootOnce();
    pc::Regs p;
    p.ax = 0x0200;
    p.dx = 0x1800;
    pc::softInt(0x10, p);
    for (auto _ : state) {
        for (int i = 0; i < 80; ++i) {
            pc::Regs r;
            r.ax = uint16_t(0x0E00 | ('a' + i % 26));
            pc::softInt(0x10, r);
        }
    }
    state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_TeletypeLine);

// The same 80 cells stored straight into video memory, plus the scroll the
// teletype line makes (function 06h, one line).
void BM_DirectLine(benchmark::State& state) {
    bootOnce();
    for (auto _ : state) {
        for (int i = 0; i < 80; ++i) pc::poke(0xB800, uint16_t(24 * 160 + 2 * i), uint8_t('a' + i % 26));
        pc::Regs r;
        r.ax = 0x0601;
        r.bx = 0x0700;
        r.cx = 0;
        r.dx = 0x184F;
        pc::softInt(0x10, r);
    }
    state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_DirectLine);

void BM_ScrollScreen(benchmark::State& state) {
    bootOnce();
    for (auto _ : state) {
        pc::Regs r;
        r.ax = 0x0601;
        r.bx = 0x0700;
        r.cx = 0;
        r.dx = 0x184F;
        pc::softInt(0x10, r);
    }
}
BENCHMARK(BM_ScrollScreen);

// A run's worth of writes before each boot: the whole screen through the
// BIOS, a vector hooked, some conventional memory.
void dirtyTheMachine() {
    pc::Regs r;
    r.ax = 0x0941;
    r.bx = 0x001E;
    r.cx = 2000;
    pc::softInt(0x10, r);
    pc::setVector(0x1C, pc::Addr{0x1234, 0x0010});
    for (uint16_t i = 0; i < 4096; i += 64) pc::poke(0x2000, i, 0x55);
}

void BM_BootAfterRun(benchmark::State& state) {
    bootOnce();
    for (auto _ : state) {
        state.PauseTiming();
        dirtyTheMachine();
        state.ResumeTiming();
        pc::boot(pc::Profile::Vga);
    }
    state.counters["goal_us"] = 50;
}
BENCHMARK(BM_BootAfterRun)->Unit(benchmark::kMicrosecond);

// Alternating between a colour VGA and a monochrome adapter, as a fuzz target
// that picks a profile per input does.
void BM_BootSwitchingProfile(benchmark::State& state) {
    bootOnce();
    pc::boot(pc::Profile::MdaOnly);
    bool mono = false;
    for (auto _ : state) {
        state.PauseTiming();
        dirtyTheMachine();
        state.ResumeTiming();
        pc::boot(mono ? pc::Profile::MdaOnly : pc::Profile::Vga);
        mono = !mono;
    }
    state.counters["goal_us"] = 50;
}
BENCHMARK(BM_BootSwitchingProfile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
