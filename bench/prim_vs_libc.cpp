// Each toolkit primitive beside the C library function doing the same work on
// the same data, timed side by side (bench/ratio.h): the ratio is the
// toolkit's time over the library's.
//
// Equal work means equal bytes: StrLen and strlen measure the same 256
// characters; StrIndex and strchr search the same text (8 to 4096
// characters) for a character that is absent, over the same eight
// placements (IndexPlaces); StrCopyN of an n-character
// text writes n + 1 bytes (the characters and the terminator), and memcpy
// copies the same n + 1 bytes, both over the same eight placements of source
// and destination (CopyPlaces); StrMove and memmove move 256 overlapping bytes; StrFill and memset
// fill 256 bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ratio.h"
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

// The texts StrCopyN copies: n characters, for a short field, a screen line
// and a long text; and the lengths of the texts StrIndex searches.
struct Texts {
    std::string of[3];
    size_t index[9] = {8, 16, 40, 64, 80, 100, 120, 256, 4096};
    Texts() {
        const size_t n[] = {15, 79, 199};
        for (int i = 0; i < 3; ++i) of[i] = std::string(data().text, n[i]);
    }
};
Texts& texts() {
    static Texts t;
    return t;
}

// Where StrCopyN and memcpy copy a text from and to. What both cost depends
// on how the bytes fall on 64-byte cache lines, so a call takes the next of
// eight places in turn, the same sequence on both sides: the text 0, 16, 32
// or 48 bytes past the start of a line, the destination at the start of one
// or a byte past it.
struct CopyPlaces {
    static constexpr size_t kRoom = 320;  // a multiple of 64, above any text here
    alignas(64) char from[4][kRoom];
    alignas(64) char to[2][kRoom];
    explicit CopyPlaces(const std::string& t) {
        for (size_t k = 0; k < 4; ++k) std::memcpy(from[k] + 16 * k, t.c_str(), t.size() + 1);
    }
    const char* src(unsigned i) const { return from[i >> 1] + 16 * (i >> 1); }
    char* dst(unsigned i) { return to[i & 1] + (i & 1); }
};

// Where StrIndex and strchr search a text of n characters. What a search
// costs depends on how the text falls on 32-byte blocks, cache lines and
// pages, and on which stack addresses share its low 12 address bits, so a
// call takes the next of eight places in turn, the same sequence on both
// sides: each in pages of its own, 8 x i bytes past a 64-byte line at a
// different place in its page; the last starts 8 bytes before a page ends.
struct IndexPlaces {
    char* text[8];
    explicit IndexPlaces(size_t n) {
        const size_t stride = (n + 1 + 4095) / 4096 * 4096 + 4096;
        char* mem = static_cast<char*>(std::aligned_alloc(4096, 8 * stride));
        for (size_t i = 0; i < 8; ++i) {
            char* t = mem + i * stride + (i * 576) % 4096 + 8 * i;
            for (size_t k = 0; k < n; ++k) t[k] = char('a' + k % 23);  // never '%'
            t[n] = 0;
            text[i] = t;
        }
    }
};

void registerPairs() {
    Data& d = data();
    kebench::pair(
        "StrLen/strlen:256",
        [&d] {
            benchmark::DoNotOptimize(d.text);
            benchmark::DoNotOptimize(StrLen(d.text));
        },
        [&d] {
            benchmark::DoNotOptimize(d.text);
            benchmark::DoNotOptimize(std::strlen(d.text));
        },
        1.0);
    // StrIndex and strchr over texts of a short field, a screen line and
    // long texts, searched for a character they do not hold.
    for (const size_t n : texts().index) {
        const IndexPlaces* at = new IndexPlaces(n);  // lives as long as the benchmarks
        kebench::pair(
            "StrIndex/strchr:" + std::to_string(n),
            [at, k = 0u]() mutable {
                const char* p = at->text[k++ & 7];
                benchmark::DoNotOptimize(p);
                benchmark::DoNotOptimize(StrIndex('%', p));
            },
            [at, k = 0u]() mutable {
                const char* p = at->text[k++ & 7];
                benchmark::DoNotOptimize(p);
                benchmark::DoNotOptimize(std::strchr(p, '%'));
            },
            1.0,
            [at] {
                for (const char* p : at->text)
                    if (StrIndex('%', p) != -1 || std::strchr(p, '%') != nullptr) return false;
                return true;
            });
    }
    for (const std::string& t : texts().of) {
        CopyPlaces* at = new CopyPlaces(t);  // lives as long as the benchmarks
        const size_t bytes = t.size() + 1;   // characters and terminator
        kebench::pair(
            "StrCopyN/memcpy:" + std::to_string(bytes),
            [at, k = 0u]() mutable {
                const unsigned i = k++ & 7;
                const char* src = at->src(i);
                benchmark::DoNotOptimize(src);
                benchmark::DoNotOptimize(StrCopyN(at->dst(i), src, int16_t(kLen + 1)));
                benchmark::ClobberMemory();
            },
            [at, bytes, k = 0u]() mutable {
                const unsigned i = k++ & 7;
                const char* src = at->src(i);
                benchmark::DoNotOptimize(src);
                benchmark::DoNotOptimize(std::memcpy(at->dst(i), src, bytes));
                benchmark::ClobberMemory();
            },
            1.0,
            [at, bytes] {
                for (unsigned i = 0; i < 8; ++i) {
                    std::memset(at->dst(i), 0x55, bytes + 1);
                    StrCopyN(at->dst(i), at->src(i), int16_t(kLen + 1));
                    if (std::memcmp(at->dst(i), at->src(i), bytes) != 0 || uint8_t(at->dst(i)[bytes]) != 0x55)
                        return false;
                }
                return true;
            });
    }
    kebench::pair(
        "StrMove/memmove:256",
        [&d] {
            StrMove(d.dst + 3, d.dst, uint16_t(kLen));
            benchmark::ClobberMemory();
        },
        [&d] {
            std::memmove(d.dst + 3, d.dst, kLen);
            benchmark::ClobberMemory();
        },
        1.0);
    kebench::pair(
        "StrFill/memset:256",
        [&d] {
            StrFill(d.dst, ' ', uint16_t(kLen));
            benchmark::ClobberMemory();
        },
        [&d] {
            std::memset(d.dst, ' ', kLen);
            benchmark::ClobberMemory();
        },
        1.0);
}

}  // namespace

int main(int argc, char** argv) {
    registerPairs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
