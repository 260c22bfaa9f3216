// StrVFmt and the variadic StrFmt front against snprintf on two fixed lines:
// 16- and 32-bit decimal, unsigned, hexadecimal, a string with width and
// precision, a character, literal text, left and right justification and zero
// padding; the second line adds a 32-bit hexadecimal number. Both sides
// produce the same text (checked before timing) and run side by side
// (bench/ratio.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ratio.h"
#include "toolkit/strfmt.h"

namespace {

// The mix: d, ld, u, X, %-10.4s, c, %05d, %8d and literal text.
constexpr char kMixOurs[] = "id=%d total=%ld n=%u hex=%X [%-10.4s] ch=%c val=%05d r=%8d end";
const char kMixLibc[] = "id=%d total=%ld n=%u hex=%X [%-10.4s] ch=%c val=%05d r=%8d end";
// The mix and a 32-bit hexadecimal number.
constexpr char kOurs[] = "id=%d total=%ld n=%u hex=%x [%-10.4s] ch=%c val=%05d r=%8d lx=%lX end";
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
    return Line{int16_t(i * 37 - 5000), 1234567L + i,      uint16_t(40000 + i), uint16_t(0xBEEF + i),
                char('a' + i % 26),     int16_t(i % 1000), int16_t(-i * 3),     0x7E57C0DEL + i};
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

// The toolkit's text of line i for one format, through the packed lists or
// through the variadic front.
void ours(char* out, int size, const char* fmt, int i, bool front) {
    if (!front) {
        StrVFmt(out, int16_t(size), fmt, lists().list(i));
        return;
    }
    const Line l = lineFor(i);
    StrFmt(out, int16_t(size), fmt, l.id, l.total, l.n, l.hex, kName, l.ch, l.val, l.r, l.lx);
}

bool sameText(const char* fmtOurs, const char* fmtLibc, bool front) {
    char a[128], b[128];
    for (int i = 0; i < kLines; ++i) {
        const Line l = lineFor(i);
        ours(a, sizeof a, fmtOurs, i, front);
        std::snprintf(b, sizeof b, fmtLibc, l.id, l.total, l.n, l.hex, kName, l.ch, l.val, l.r, l.lx);
        if (std::strcmp(a, b) != 0) {
            std::fprintf(stderr, "texts differ:\n  %s\n  %s\n", a, b);
            return false;
        }
    }
    return true;
}

bool sameText() { return sameText(kOurs, kLibc, false) && sameText(kMixOurs, kMixLibc, false); }

// The pairs: one line per call on each side, cycling through the 8 lines.
void registerPairs() {
    struct Side {
        const char* fmtOurs;
        const char* fmtLibc;
        const char* name;
    };
    static const Side lines[] = {{kMixOurs, kMixLibc, "mix"}, {kOurs, kLibc, "line"}};
    static Line values[kLines];
    for (int k = 0; k < kLines; ++k) values[k] = lineFor(k);
    for (const Side& s : lines) {
        for (const bool front : {false, true}) {
            const std::string name = std::string(front ? "StrFmt" : "StrVFmt") + "/snprintf:" + s.name;
            kebench::pair(
                name,
                [s, front, i = 0]() mutable {
                    char out[128];
                    if (front) {
                        const Line& l = values[i];
                        StrFmt(out, sizeof out, s.fmtOurs, l.id, l.total, l.n, l.hex, kName, l.ch, l.val, l.r,
                               l.lx);
                    } else {
                        StrVFmt(out, sizeof out, s.fmtOurs, lists().list(i));
                    }
                    benchmark::DoNotOptimize(out);
                    i = (i + 1) % kLines;
                },
                [s, i = 0]() mutable {
                    char out[128];
                    const Line& l = values[i];
                    std::snprintf(out, sizeof out, s.fmtLibc, l.id, l.total, l.n, l.hex, kName, l.ch, l.val,
                                  l.r, l.lx);
                    benchmark::DoNotOptimize(out);
                    i = (i + 1) % kLines;
                },
                front ? 0.55 : 0.50, [s, front] { return sameText(s.fmtOurs, s.fmtLibc, front); });
        }
    }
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
    registerPairs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
