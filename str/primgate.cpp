// The string module's door to the machine: the moves, fills and scans in
// real-mode memory (the ...Seg routines), the software-interrupt call and the
// port routines. Nothing else in the string module touches the PC.
#include "toolkit/prim.h"

#include <cstring>

#include "pc/gate.h"
#include "pc/int_entry.h"
#include "pc/model.h"
#include "pc/pc.h"

namespace {

// Real-mode byte address seg:off+i. The offset wraps inside its segment, as
// the string instructions' index registers do.
inline uint32_t segByte(uint16_t seg, uint16_t off, uint16_t i) { return pc::linear(seg, uint16_t(off + i)); }

// The bulk moves and fills below take a run of bytes at once where every
// byte of it is plain RAM: the run stays inside one 1 KiB block of the
// model's memory (so one flag says whether it takes writes or answers
// reads), inside its segment (the offset wraps there) and below 1 MiB (the
// address wraps there). Anything else, and every byte while the model logs
// memory accesses, goes through pc::peek and pc::poke one byte at a time:
// absent memory, ROM, the data area (whose stores settle the cursor first),
// memory an adapter answers at more than one address.
constexpr uint32_t kBlockBytes = 1u << pc::detail::kMemBlockShift;

// The bytes from seg:off+i on that lie in one run, at most `left`.
inline uint32_t runAt(uint16_t seg, uint16_t off, uint32_t i, uint32_t left) {
    const uint16_t at = uint16_t(off + i);
    const uint32_t lin = pc::linear(seg, at);
    uint32_t room = kBlockBytes - (lin & (kBlockBytes - 1));  // never past 1 MiB: blocks divide it
    if (room > 0x10000u - at) room = 0x10000u - at;
    return room < left ? room : left;
}

// Whether the run at lin may be stored straight into memory.
inline bool plainStore(uint32_t lin) {
    const uint32_t block = lin >> pc::detail::kMemBlockShift;
    return !pc::detail::gLogging && pc::detail::gWritable[block] && block != pc::detail::kBdaBlock;
}

}  // namespace

// ------------------------------------------------------ real-mode memory

int16_t StrLenSeg(uint16_t seg, uint16_t off) {
    // A scan of one segment: at most 65535 bytes before giving up, like a
    // string scan with CX = FFFFh.
    uint16_t i = 0;
    while (i != 0xFFFF && pc::peek(segByte(seg, off, i)) != 0) ++i;
    return int16_t(i);
}

void StrMoveSeg(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t n) {
    if (n == 0) return;
    // Backwards when the destination lies above the source, so an overlap
    // keeps the source intact.
    if (pc::linear(dseg, doff) > pc::linear(sseg, soff)) {
        for (uint16_t i = n; i-- > 0;) pc::poke(segByte(dseg, doff, i), pc::peek(segByte(sseg, soff, i)));
    } else {
        for (uint16_t i = 0; i < n; ++i) pc::poke(segByte(dseg, doff, i), pc::peek(segByte(sseg, soff, i)));
    }
}

void StrMoveToSeg(uint16_t dseg, uint16_t doff, const void* src, uint16_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (uint32_t i = 0; i < n;) {
        const uint32_t run = runAt(dseg, doff, i, n - i);
        const uint32_t lin = segByte(dseg, doff, uint16_t(i));
        if (plainStore(lin)) {
            std::memmove(pc::detail::gMemory.data() + lin, s + i, run);
            pc::detail::gDirty[lin >> pc::detail::kMemBlockShift] = 1;
        } else {
            for (uint32_t k = 0; k < run; ++k) pc::poke(segByte(dseg, doff, uint16_t(i + k)), s[i + k]);
        }
        i += run;
    }
}

void StrMoveFromSeg(void* dst, uint16_t sseg, uint16_t soff, uint16_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    for (uint32_t i = 0; i < n;) {
        const uint32_t run = runAt(sseg, soff, i, n - i);
        const uint32_t lin = segByte(sseg, soff, uint16_t(i));
        if (!pc::detail::gLogging) {
            pc::detail::rdBlock(lin, d + i, run);  // absent memory reads FFh
        } else {
            for (uint32_t k = 0; k < run; ++k) d[i + k] = pc::peek(segByte(sseg, soff, uint16_t(i + k)));
        }
        i += run;
    }
}

void StrFillSeg(uint16_t seg, uint16_t off, uint8_t byte, uint16_t n) {
    for (uint32_t i = 0; i < n;) {
        const uint32_t run = runAt(seg, off, i, n - i);
        const uint32_t lin = segByte(seg, off, uint16_t(i));
        if (plainStore(lin)) {
            std::memset(pc::detail::gMemory.data() + lin, byte, run);
            pc::detail::gDirty[lin >> pc::detail::kMemBlockShift] = 1;
        } else {
            for (uint32_t k = 0; k < run; ++k) pc::poke(segByte(seg, off, uint16_t(i + k)), byte);
        }
        i += run;
    }
}

void StrFillWordsSeg(uint16_t seg, uint16_t off, uint16_t value, uint16_t n) {
    // 2n bytes, low byte first; byte i of the fill is the low byte when i is
    // even, wherever the runs split it.
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    const uint32_t total = 2 * uint32_t(n);
    for (uint32_t i = 0; i < total;) {
        const uint32_t run = runAt(seg, off, i, total - i);
        const uint32_t lin = segByte(seg, off, uint16_t(i));
        if (plainStore(lin)) {
            uint8_t* m = pc::detail::gMemory.data() + lin;
            uint32_t k = 0;
            if (i & 1) m[k++] = bytes[1];                              // a run that starts mid-word
            for (; k + 1 < run; k += 2) std::memcpy(m + k, bytes, 2);  // whole words
            if (k < run) m[k] = bytes[0];
            pc::detail::gDirty[lin >> pc::detail::kMemBlockShift] = 1;
        } else {
            for (uint32_t k = 0; k < run; ++k)
                pc::poke(segByte(seg, off, uint16_t(i + k)), bytes[(i + k) & 1]);
        }
        i += run;
    }
}

// ---------------------------------------------------- interrupts, ports

int16_t SyIntCall(int16_t number, SyIntRegs* regs) {
    // Programs call this for DOS and the keyboard more than for video (the
    // screen writer and the video layer have gates of their own): the whole
    // block goes in at once, and a quick video call is made on it in place
    // all the same (softIntGate).
    pc::Regs r;
    pc::gate::load(r, *regs);
    r.flags = pc::gate::pushedFlags();
    pc::detail::softIntGate(uint8_t(number), r);
    pc::gate::store(*regs, r);
    return (r.flags & pc::kCF) ? int16_t(-1) : int16_t(0);
}

uint16_t SyInPort(uint16_t port) { return pc::in(port); }
void SyOutPort(uint16_t port, uint16_t value) { pc::out(port, uint8_t(value)); }
