// Each toolkit primitive beside the C library function doing the same work on
// the same data: 256-byte texts and blocks, the size of a long screen line
// plus formatting. Compare the pairs' times (toolkit / libc).
#include <benchmark/benchmark.h>

#include <cstring>

#include "toolkit/prim.h"

namespace {

constexpr size_t kLen = 256;

struct Data {
    char text[kLen + 1];      // 256 characters and the terminator
    char dst[2 * kLen + 16];  // room for overlapping moves
    Data() {
        for (size_t i = 0; i < kLen; ++i) text[i] = char('a' + i % 23);  // never '%'
        text[kLen] = 0;
        std::memset(dst, 0, sizeof dst);
    }
};
Data& data() {
    static Data d;
    return d;
}

void BM_StrLen(benchmark::State& st) {
    Data& d = data();
    for (auto _ : st) {
        benchmark::DoNotOptimize(d.text);
        benchmark::DoNotOptimize(StrLen(d.text));
    }
}
void BM_strlen(benchmark::State& st) {
    Data& d = data();
    for (auto _ : st) {
        benchmark::DoNotOptimize(d.text);
        benchmark::DoNotOptimize(std::strlen(d.text));
    }
}

void BM_StrCopyN(benchmark::State& st) {
    Data& d = data();
    for (auto _ : st) {
        benchmark::DoNotOptimize(StrCopyN(d.dst, d.text, int16_t(kLen + 1)));
        benchmark::ClobberMemory();
    }
}
void BM_strncpy(benchmark::State& st) {
    Data& d = data();
    for (auto _ : st) {
        // The cut is what is measured: the source is longer than the copy.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-truncation"
        benchmark::DoNotOptimize(std::strncpy(d.dst, d.text, kLen + 1));
#pragma GCC diagnostic pop
        benchmark::ClobberMemory();
    }
}
void BM_memcpy(benchmark::State& st) {
    Data& d = data();
    for (auto _ : st) {
        benchmark::DoNotOptimize(std::memcpy(d.dst, d.text, kLen + 1));
        benchmark::ClobberMemory();
    }
}

// A search that runs the whole text: the character is absent.
void BM_StrIndex(benchmark::State& st) {
    Data& d = data();
    for (auto _ : st) {
        benchmark::DoNotOptimize(d.text);
        benchmark::DoNotOptimize(StrIndex('%', d.text));
    }
}
void BM_strchr(benchmark::State& st) {
    Data& d = data();
    for (auto _ : st) {
        benchmark::DoNotOptimize(d.text);
        benchmark::DoNotOptimize(std::strchr(d.text, '%'));
    }
}

// An overlapping move upwards by 3 bytes, the backwards case.
void BM_StrMove(benchmark::State& st) {
    Data& d = data();
    for (auto _ : st) {
        StrMove(d.dst + 3, d.dst, uint16_t(kLen));
        benchmark::ClobberMemory();
    }
}
void BM_memmove(benchmark::State& st) {
    Data& d = data();
    for (auto _ : st) {
        std::memmove(d.dst + 3, d.dst, kLen);
        benchmark::ClobberMemory();
    }
}

void BM_StrFill(benchmark::State& st) {
    Data& d = data();
    for (auto _ : st) {
        StrFill(d.dst, ' ', uint16_t(kLen));
        benchmark::ClobberMemory();
    }
}
void BM_memset(benchmark::State& st) {
    Data& d = data();
    for (auto _ : st) {
        std::memset(d.dst, ' ', kLen);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_StrLen);
BENCHMARK(BM_strlen);
BENCHMARK(BM_StrCopyN);
BENCHMARK(BM_strncpy);
BENCHMARK(BM_memcpy);
BENCHMARK(BM_StrIndex);
BENCHMARK(BM_strchr);
BENCHMARK(BM_StrMove);
BENCHMARK(BM_memmove);
BENCHMARK(BM_StrFill);
BENCHMARK(BM_memset);

BENCHMARK_MAIN();
