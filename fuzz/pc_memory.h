// The PC model targets' check that a range of memory is as boot left it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/pc.h"

namespace fuzzin {

// Whether memory [from, to) holds `expect` (to - from bytes). Only the 1 KiB
// blocks a store reached since the boot are compared, except on every 256th
// call, which compares the whole range: a store that failed to mark its
// block (and so would also spoil the next boot) shows there.
inline bool sameSinceBoot(uint32_t from, uint32_t to, const uint8_t* expect) {
    static unsigned calls = 0;
    const uint8_t* m = pc::memory();
    if (++calls % 256 == 0) return std::memcmp(m + from, expect, to - from) == 0;
    const uint8_t* written = pc::writtenBlocks();
    // The whole blocks from the first block boundary on, when not one of them
    // was written (as after most inputs): one compare of their flags.
    static const uint8_t clean[1024] = {};
    const uint32_t whole = (from + 0x3FF) & ~0x3FFu;
    if (whole < to && to - whole >= 0x400) {
        const uint32_t blocks = (to - whole) >> 10;
        if (std::memcmp(written + (whole >> 10), clean, blocks) == 0) {
            if (from < whole && written[from >> 10] && std::memcmp(m + from, expect, whole - from) != 0)
                return false;
            const uint32_t tail = whole + (blocks << 10);
            return tail >= to || !written[tail >> 10] ||
                   std::memcmp(m + tail, expect + (tail - from), to - tail) == 0;
        }
    }
    for (uint32_t at = from; at < to;) {
        // Eight flags at a time where eight whole blocks lie ahead: most are clean.
        uint64_t eight;
        if ((at & 0x1FFF) == 0 && to - at >= 0x2000) {
            std::memcpy(&eight, written + (at >> 10), 8);
            if (eight == 0) {
                at += 0x2000;
                continue;
            }
        }
        const uint32_t blockEnd = (at | 0x3FF) + 1;
        const uint32_t end = blockEnd < to ? blockEnd : to;
        if (written[at >> 10] && std::memcmp(m + at, expect + (at - from), end - at) != 0) return false;
        at = end;
    }
    return true;
}

// Conventional memory above the DOS data (600h..9FFFFh) as boot left it
// (zeros): no service stores there. On the PCjr from 20000h: its 128K of
// RAM holds its video pages too, which a program's video calls write, and
// nothing answers above it (a store there must not land).
inline bool plainRamAsBooted() {
    static const std::vector<uint8_t> zeros(0xA0000 - 0x600, 0);
    const uint32_t from = pc::profile() == pc::Profile::PcJr ? 0x20000 : 0x600;
    return sameSinceBoot(from, 0xA0000, zeros.data());
}

}  // namespace fuzzin
