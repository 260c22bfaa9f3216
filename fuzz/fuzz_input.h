// The fuzz targets' reader of their input: front to back, little-endian
// words, and everything past the end reads 0, so any input is a whole program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fuzzin {

// A broken promise found by a fuzz target: abort, so the fuzzer keeps the input.
inline void check(bool ok) {
    if (!ok) std::abort();
}

struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    uint16_t word() {
        const uint16_t lo = byte();
        return uint16_t(lo | (byte() << 8));
    }
    int16_t sword() { return int16_t(word()); }
    // A NUL-terminated heap copy of the next `len` bytes (NULs inside allowed).
    std::vector<char> text(size_t len) {
        if (len > n) len = n;
        std::vector<char> t(p, p + len);
        t.push_back(0);
        p += len;
        n -= len;
        return t;
    }
};

}  // namespace fuzzin
