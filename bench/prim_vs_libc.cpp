// Each toolkit primitive beside the C library function doing the same work on
// the same data, timed side by side (bench/ratio.h): the ratio is the
// toolkit's time over the library's.
//
// Equal work means equal bytes: StrLen and strlen measure the same 256
// characters; StrIndex and strchr search the same text (8 to 4096
// characters) for a character that is absent; StrCopyN of an n-character text writes n + 1
// bytes (the characters and the terminator), and memcpy copies the same n + 1
// bytes; StrMove and memmove move 256 overlapping bytes; StrFill and memset
// fill 256 bytes.
#include <benchmark/benchmark.h>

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
// and a long text; and the texts StrIndex searches.
struct Texts {
    std::string of[3];
    std::string index[5];
    Texts() {
        const size_t n[] = {15, 79, 199};
        for (int i = 0; i < 3; ++i) of[i] = std::string(data().text, n[i]);
        const size_t m[] = {8, 16, 40, 256, 4096};
        for (int i = 0; i < 5; ++i) {
            index[i].resize(m[i]);
            for (size_t k = 0; k < m[i]; ++k) index[i][k] = char('a' + k % 23);  // never '%'
        }
    }
};
Texts& texts() {
    static Texts t;
    return t;
}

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
    for (const std::string& t : texts().index) {
        const char* text = t.c_str();
        kebench::pair(
            "StrIndex/strchr:" + std::to_string(t.size()),
            [text] {
                const char* p = text;
                benchmark::DoNotOptimize(p);
                benchmark::DoNotOptimize(StrIndex('%', p));
            },
            [text] {
                const char* p = text;
                benchmark::DoNotOptimize(p);
                benchmark::DoNotOptimize(std::strchr(p, '%'));
            },
            1.0, [text] { return StrIndex('%', text) == -1 && std::strchr(text, '%') == nullptr; });
    }
    for (const std::string& t : texts().of) {
        const char* src = t.c_str();
        const size_t bytes = t.size() + 1;  // characters and terminator
        kebench::pair(
            "StrCopyN/memcpy:" + std::to_string(bytes),
            [&d, src] {
                benchmark::DoNotOptimize(src);
                benchmark::DoNotOptimize(StrCopyN(d.dst, src, int16_t(kLen + 1)));
                benchmark::ClobberMemory();
            },
            [&d, src, bytes] {
                benchmark::DoNotOptimize(src);
                benchmark::DoNotOptimize(std::memcpy(d.dst, src, bytes));
                benchmark::ClobberMemory();
            },
            1.0,
            [&d, src, bytes] {
                std::memset(d.dst, 0x55, sizeof d.dst);
                StrCopyN(d.dst, src, int16_t(kLen + 1));
                return std::memcmp(d.dst, src, bytes) == 0 && uint8_t(d.dst[bytes]) == 0x55;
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
