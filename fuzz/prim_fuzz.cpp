// Differential fuzzing of the string and block primitives: each result is
// checked against a byte-at-a-time reference, and every write against guard
// bytes around the destination.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "toolkit/prim.h"

namespace {

using fuzzin::check;

int sign(int v) { return (v > 0) - (v < 0); }

int refCompare(const uint8_t* a, const uint8_t* b, size_t limit) {
    for (size_t i = 0; i < limit; ++i) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
        if (b[i] == 0) return 0;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Odd sizes take the 16-byte blocks every processor has, even ones the
    // AVX2 blocks where this one has them.
    strprim_detail::useAvx2(size % 2 == 0);
    const uint8_t ch = data[0];
    const int16_t n = int16_t(data[1] | (data[2] << 8));
    const size_t split = data[3] % (size - 3);
    // Two texts from the rest of the input, each NUL-terminated.
    std::vector<char> a(data + 4, data + 4 + split), b(data + 4 + split, data + size);
    a.push_back(0);
    b.push_back(0);
    const size_t la = std::strlen(a.data()), lb = std::strlen(b.data());
    const uint8_t* ua = reinterpret_cast<const uint8_t*>(a.data());
    const uint8_t* ub = reinterpret_cast<const uint8_t*>(b.data());

    // Searches.
    int idx = -1, idxNot = -1, run = 0;
    for (size_t i = 0; i < la; ++i)
        if (ua[i] == ch) {
            idx = int(i);
            break;
        }
    for (size_t i = 0; i < la; ++i)
        if (ua[i] != ch) {
            idxNot = int(i);
            break;
        }
    while (ua[run] > ch) ++run;
    check(StrIndex(ch, a.data()) == idx);
    // The same text at each start alignment within a 64-byte line, where
    // the searches' blocks fall differently on it.
    std::vector<char> shifted(64 + a.size());
    const size_t shift = size_t(n) & 63;
    std::memcpy(shifted.data() + shift, a.data(), a.size());
    check(StrIndex(ch, shifted.data() + shift) == idx);
    check(StrIndexNot(ch, a.data()) == idxNot);
    check(StrRunAbove(ch, a.data()) == run);
    check(StrLen(a.data()) == int16_t(la));

    // Compares.
    check(StrCompare(a.data(), b.data()) == refCompare(ua, ub, lb + 1));
    const size_t limN = n <= 0 ? 0 : (size_t(n) < lb + 1 ? size_t(n) : lb + 1);
    check(StrCompareN(a.data(), b.data(), n) == refCompare(ua, ub, limN));
    check(sign(std::strcmp(a.data(), b.data())) == StrCompare(a.data(), b.data()));

    // Bounded copy into a guarded buffer.
    // Sizes up to 300 reach the copy's 16- and 64-byte blocks.
    const int16_t bufSize = int16_t((ch | (uint16_t(n) & 0xFF00)) % 300);
    std::vector<char> buf(size_t(bufSize) + 16, char(0xCC));
    char* dst = buf.data() + 8;
    StrCopyN(dst, b.data(), bufSize);
    for (int i = 0; i < 8; ++i) check(uint8_t(buf[size_t(i)]) == 0xCC);
    if (bufSize >= 1) {
        const size_t k = lb < size_t(bufSize - 1) ? lb : size_t(bufSize - 1);
        check(std::memcmp(dst, b.data(), k) == 0 && dst[k] == 0);
        for (size_t i = k + 1; i < buf.size() - 8; ++i) check(uint8_t(dst[i]) == 0xCC);
    } else {
        for (char c : buf) check(uint8_t(c) == 0xCC);
    }

    // Overlapping move inside one block, both directions.
    std::vector<uint8_t> block(a.begin(), a.end()), want = block;
    if (block.size() > 2) {
        const size_t from = ch % block.size(), to = (ch / 7u) % block.size();
        const size_t count = block.size() - (from > to ? from : to);
        std::vector<uint8_t> tmp(want.begin() + long(from), want.begin() + long(from + count));
        std::copy(tmp.begin(), tmp.end(), want.begin() + long(to));
        StrMove(block.data() + to, block.data() + from, uint16_t(count));
        check(block == want);
    }
    return 0;
}
