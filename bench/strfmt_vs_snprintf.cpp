// StrVFmt against snprintf on one fixed line: 16- and 32-bit decimal,
// unsigned, hexadecimal, a string with width and precision, a character,
// literal text, left and right justification and zero padding. Both produce
// the same text (checked before timing); run the two side by side and compare
// their times per line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/strfmt.h"

namespace {

const char kOurs[] = "id=%d total=%ld n=%u hex=%x [%-10.4s] ch=%c val=%05d r=%8d lx=%lX end";
const char kLibc[] = "id=%d total=%ld n=%u hex=%X [%-10.4s] ch=%c val=%05d r=%8d lx=%lX end";

const char* const kName = "frobnicate";

struct Line {
    int16_t id;
    long total;
    uint16_t n;
    uint16_t hex;
    char ch;
    int16_t val;
    int16_t r;
    long lx;
};

Line lineFor(int i) {
    return Line{int16_t(i * 37 - 5000), 1234567L + i, uint16_t(40000 + i), uint16_t(0xBEEF + i),
                char('a' + i % 26), int16_t(i % 1000), int16_t(-i * 3), 0x7E57C0DEL + i};
}

constexpr int kLines = 8;

// The lists of all lines packed once, one after the other in one pack, as a
// caller keeps its list; line i starts at offset[i].
struct Lists {
    StrArgPack pack;
    int offset[kLines];
    Lists() {
        for (int i = 0; i < kLines; ++i) {
            const Line l = lineFor(i);
            offset[i] = pack.length();
            pack.put(l.id);
            pack.put(l.total);
            pack.put(l.n);
            pack.put(l.hex);
            pack.put(kName);
            pack.put(l.ch);
            pack.put(l.val);
            pack.put(l.r);
            pack.put(l.lx);
        }
    }
    const uint8_t* list(int i) const { return pack.bytes() + offset[i]; }
};

Lists& lists() {
    static Lists all;
    return all;
}

bool sameText() {
    char a[128], b[128];
    for (int i = 0; i < kLines; ++i) {
        const Line l = lineFor(i);
        StrVFmt(a, sizeof a, kOurs, lists().list(i));
        std::snprintf(b, sizeof b, kLibc, l.id, l.total, l.n, l.hex, kName, l.ch, l.val, l.r, l.lx);
        if (std::strcmp(a, b) != 0) {
            std::fprintf(stderr, "texts differ:\n  %s\n  %s\n", a, b);
            return false;
        }
    }
    return true;
}

void BM_StrVFmt(benchmark::State& state) {
    char out[128];
    int i = 0;
    for (auto _ : state) {
        StrVFmt(out, sizeof out, kOurs, lists().list(i));
        benchmark::DoNotOptimize(out);
        i = (i + 1) % kLines;
    }
}

void BM_snprintf(benchmark::State& state) {
    char out[128];
    int i = 0;
    Line lines[kLines];
    for (int k = 0; k < kLines; ++k) lines[k] = lineFor(k);
    for (auto _ : state) {
        const Line& l = lines[i];
        std::snprintf(out, sizeof out, kLibc, l.id, l.total, l.n, l.hex, kName, l.ch, l.val, l.r, l.lx);
        benchmark::DoNotOptimize(out);
        i = (i + 1) % kLines;
    }
}

// The variadic front: packs the arguments on every call, then StrVFmt.
void BM_StrFmt(benchmark::State& state) {
    char out[128];
    int i = 0;
    Line lines[kLines];
    for (int k = 0; k < kLines; ++k) lines[k] = lineFor(k);
    for (auto _ : state) {
        const Line& l = lines[i];
        StrFmt(out, sizeof out, kOurs, l.id, l.total, l.n, l.hex, kName, l.ch, l.val, l.r, l.lx);
        benchmark::DoNotOptimize(out);
        i = (i + 1) % kLines;
    }
}

BENCHMARK(BM_StrVFmt);
BENCHMARK(BM_StrFmt);
BENCHMARK(BM_snprintf);

}  // namespace

int main(int argc, char** argv) {
    if (!sameText()) return EXIT_FAILURE;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
