// What a program pays for an interrupt through the toolkit's gates: each gate
// against the same call made the general way, through pc::softInt, with the
// registers loaded and given back as the gate does it (side by side,
// bench/ratio.h). The calls are the ones programs make in loops: a keyboard
// poll with no key waiting (int 16h 01h), the DOS version (int 21h 30h), the
// video mode (int 10h 0Fh), and the console's cell write, cursor read and
// cursor move (int 10h 09h with CX = 1, 03h, 02h). Goal: a clear gain
// (at most 0.8 of the general way's time; where the handler's own work is
// most of a call, as in the keyboard poll, the entry saved is a smaller part). Beside them the string
// module's moves and fills in real-mode memory against the byte-at-a-time loop through pc::poke and pc::peek
// they were: a screen line of 80 cells (160 bytes) into video memory and back.
#include <benchmark/benchmark.h>

#include <cstring>

#include "pc/gate.h"
#include "pc/pc.h"
#include "ratio.h"
#include "toolkit/con.h"
#include "toolkit/prim.h"
#include "toolkit/vidbios.h"

namespace {

constexpr double kGoal = 0.8;

void bootOnce() {
    static const bool booted = [] {
        pc::useVirtualClock(pc::DateTime{2024, 1, 1, 0, 0, 0, 0});
        pc::boot(pc::Profile::Vga);
        return true;
    }();
    (void)booted;
}

// The general way, as each gate made its calls before it had a way in of its
// own: the register block into a Regs, the flags an interrupt pushes, then
// pc::softInt.
[[gnu::noinline]] int16_t generalSyIntCall(int16_t number, SyIntRegs* regs) {
    pc::Regs r;
    pc::gate::load(r, *regs);
    r.flags = pc::gate::pushedFlags();
    pc::softInt(uint8_t(number), r);
    pc::gate::store(*regs, r);
    return (r.flags & pc::kCF) ? int16_t(-1) : int16_t(0);
}

[[gnu::noinline]] int16_t generalVidBiosCall(int16_t n, uint16_t* ax, uint16_t* bx, uint16_t* cx,
                                             uint16_t* dx, uint16_t* flags) {
    pc::Regs r;
    r.ax = *ax;
    r.bx = *bx;
    r.cx = *cx;
    r.dx = *dx;
    r.es = VidBiosEs;
    r.bp = VidBiosBp;
    if (n < 0x10 || n > 0x1C) return -1;
    r.ds = pc::kProgramDs;
    r.flags = pc::gate::pushedFlags();
    pc::softInt(uint8_t(n), r);
    VidBiosBp = r.bp;
    VidBiosEs = r.es;
    *ax = r.ax;
    *bx = r.bx;
    *cx = r.cx;
    *dx = r.dx;
    *flags = r.flags;
    return 0;
}

[[gnu::noinline]] int16_t generalConInterrupt(int16_t n, const ConRegs* in, ConRegs* out) {
    int16_t result = 0;
    pc::Regs r;
    r.ds = pc::kProgramDs;
    r.es = pc::kProgramDs;
    r.di = in->di;
    r.ax = pc::word(uint8_t(in->ah), uint8_t(in->al));
    r.bx = pc::word(uint8_t(in->bh), uint8_t(in->bl));
    r.cx = pc::word(uint8_t(in->ch), uint8_t(in->cl));
    r.dx = pc::word(uint8_t(in->dh), uint8_t(in->dl));
    if (in->es != 0) r.es = in->es;
    r.si = in->si;
    if (in->ds != 0) r.ds = in->ds;
    const uint16_t savedSp = r.sp;
    r.flags = pc::gate::pushedFlags();
    pc::softInt(uint8_t(n), r);
    pc::setInterruptsEnabled(false);
    r.sp = savedSp;
    pc::setInterruptsEnabled(true);
    if (r.flags & pc::kCF) result = r.ax ? int16_t(r.ax) : int16_t(99);
    std::memset(out, 0, sizeof *out);
    out->ds = pc::kProgramDs;
    out->es = r.es;
    out->si = r.si;
    out->di = r.di;
    out->ah = pc::hi(r.ax);
    out->al = pc::lo(r.ax);
    out->bh = pc::hi(r.bx);
    out->bl = pc::lo(r.bx);
    out->ch = pc::hi(r.cx);
    out->cl = pc::lo(r.cx);
    out->dh = pc::hi(r.dx);
    out->dl = pc::lo(r.dx);
    return result;
}

// One SyIntCall pair: the same block before each call on both sides; the
// check compares the blocks and results the two give back.
void syIntPair(const char* name, int16_t n, SyIntRegs in) {
    kebench::pair(
        std::string("SyIntCall/softInt:") + name,
        [n, in] {
            SyIntRegs r = in;
            benchmark::DoNotOptimize(r);
            benchmark::DoNotOptimize(SyIntCall(n, &r));
            benchmark::DoNotOptimize(r);
        },
        [n, in] {
            SyIntRegs r = in;
            benchmark::DoNotOptimize(r);
            benchmark::DoNotOptimize(generalSyIntCall(n, &r));
            benchmark::DoNotOptimize(r);
        },
        kGoal,
        [n, in] {
            bootOnce();
            SyIntRegs a = in, b = in;
            const int16_t ra = SyIntCall(n, &a), rb = generalSyIntCall(n, &b);
            return ra == rb && std::memcmp(&a, &b, sizeof a) == 0;
        });
}

// VidBiosCall's four words and flags in one block: DoNotOptimize keeps a
// block of more than 8 bytes in memory (with a single word GCC 12 drops the
// stores before the call).
struct VidWords {
    uint16_t ax, bx, cx, dx, flags;
};

int16_t vidCall(bool gate, int16_t n, VidWords& w) {
    return gate ? VidBiosCall(n, &w.ax, &w.bx, &w.cx, &w.dx, &w.flags)
                : generalVidBiosCall(n, &w.ax, &w.bx, &w.cx, &w.dx, &w.flags);
}

void vidBiosPair(const char* name, int16_t n, uint16_t ax) {
    kebench::pair(
        std::string("VidBiosCall/softInt:") + name,
        [n, ax] {
            VidWords w{ax, 0, 0, 0, 0};
            benchmark::DoNotOptimize(w);
            benchmark::DoNotOptimize(VidBiosCall(n, &w.ax, &w.bx, &w.cx, &w.dx, &w.flags));
            benchmark::DoNotOptimize(w);
        },
        [n, ax] {
            VidWords w{ax, 0, 0, 0, 0};
            benchmark::DoNotOptimize(w);
            benchmark::DoNotOptimize(generalVidBiosCall(n, &w.ax, &w.bx, &w.cx, &w.dx, &w.flags));
            benchmark::DoNotOptimize(w);
        },
        kGoal,
        [n, ax] {
            bootOnce();
            VidWords a{ax, 0, 0, 0, 0}, b{ax, 0, 0, 0, 0};
            const int16_t ra = vidCall(true, n, a), rb = vidCall(false, n, b);
            return ra == rb && std::memcmp(&a, &b, sizeof a) == 0;
        });
}

void conPair(const char* name, ConRegs in) {
    kebench::pair(
        std::string("ConInterrupt/softInt:") + name,
        [in] {
            ConRegs r = in;
            benchmark::DoNotOptimize(r);
            benchmark::DoNotOptimize(ConInterrupt(0x10, &r, &r));
            benchmark::DoNotOptimize(r);
        },
        [in] {
            ConRegs r = in;
            benchmark::DoNotOptimize(r);
            benchmark::DoNotOptimize(generalConInterrupt(0x10, &r, &r));
            benchmark::DoNotOptimize(r);
        },
        kGoal,
        [in] {
            bootOnce();
            ConRegs a = in, b = in;
            const int16_t ra = ConInterrupt(0x10, &a, &a), rb = generalConInterrupt(0x10, &b, &b);
            return ra == rb && std::memcmp(&a, &b, sizeof a) == 0;
        });
}

// The moves and fills as they were: a byte at a time, the offset wrapping
// in its segment.
[[gnu::noinline]] void pokeMoveTo(uint16_t seg, uint16_t off, const uint8_t* src, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) pc::poke(seg, uint16_t(off + i), src[i]);
}
[[gnu::noinline]] void peekMoveFrom(uint8_t* dst, uint16_t seg, uint16_t off, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) dst[i] = pc::peek(seg, uint16_t(off + i));
}
[[gnu::noinline]] void pokeFillWords(uint16_t seg, uint16_t off, uint16_t value, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        pc::poke(seg, uint16_t(off + 2 * i), uint8_t(value));
        pc::poke(seg, uint16_t(off + 2 * i + 1), uint8_t(value >> 8));
    }
}

void segPairs() {
    static uint8_t line[160], back[160];
    for (int i = 0; i < 160; ++i) line[i] = uint8_t(i & 1 ? 0x1E : 'a' + i / 2 % 26);
    kebench::pair(
        "StrMoveToSeg/poke:160",
        [] {
            StrMoveToSeg(0xB800, 160 * 5, line, 160);
            benchmark::ClobberMemory();
        },
        [] {
            pokeMoveTo(0xB800, 160 * 5, line, 160);
            benchmark::ClobberMemory();
        },
        kGoal);
    kebench::pair(
        "StrMoveFromSeg/peek:160",
        [] {
            StrMoveFromSeg(back, 0xB800, 160 * 5, 160);
            benchmark::ClobberMemory();
        },
        [] {
            peekMoveFrom(back, 0xB800, 160 * 5, 160);
            benchmark::ClobberMemory();
        },
        kGoal);
    kebench::pair(
        "StrFillWordsSeg/poke:80",
        [] {
            StrFillWordsSeg(0xB800, 160 * 6, 0x1E20, 80);
            benchmark::ClobberMemory();
        },
        [] {
            pokeFillWords(0xB800, 160 * 6, 0x1E20, 80);
            benchmark::ClobberMemory();
        },
        kGoal);
}

void registerPairs() {
    syIntPair("16h01h", 0x16, SyIntRegs{0x0100, 0, 0, 0, 0, 0, 0, 0, 0});
    syIntPair("21h30h", 0x21, SyIntRegs{0x3000, 0, 0, 0, 0, 0, 0, 0, 0});
    syIntPair("10h0Fh", 0x10, SyIntRegs{0x0F00, 0, 0, 0, 0, 0, 0, 0, 0});
    vidBiosPair("10h0Fh", 0x10, 0x0F00);
    vidBiosPair("10h03h", 0x10, 0x0300);
    vidBiosPair("16h01h", 0x16, 0x0100);
    ConRegs cell{};
    cell.ah = 0x09;
    cell.al = 'x';
    cell.bl = 0x07;
    cell.cl = 1;
    conPair("10h09h", cell);
    ConRegs get{};
    get.ah = 0x03;
    conPair("10h03h", get);
    ConRegs set{};
    set.ah = 0x02;
    set.dh = 5;
    set.dl = 7;
    conPair("10h02h", set);
    segPairs();
}

}  // namespace

int main(int argc, char** argv) {
    bootOnce();
    registerPairs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
