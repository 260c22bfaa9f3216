// The string module's door to the machine: the moves, fills and scans in
// real-mode memory (the ...Seg routines), the software-interrupt call and the
// port routines. Nothing else in the string module touches the PC.
#include "toolkit/prim.h"

#include "pc/gate.h"
#include "pc/int_entry.h"
#include "pc/pc.h"

namespace {

// Real-mode byte address seg:off+i. The offset wraps inside its segment, as
// the string instructions' index registers do.
inline uint32_t segByte(uint16_t seg, uint16_t off, uint16_t i) { return pc::linear(seg, uint16_t(off + i)); }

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
    for (uint16_t i = 0; i < n; ++i) pc::poke(segByte(dseg, doff, i), s[i]);
}

void StrMoveFromSeg(void* dst, uint16_t sseg, uint16_t soff, uint16_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    for (uint16_t i = 0; i < n; ++i) d[i] = pc::peek(segByte(sseg, soff, i));
}

void StrFillSeg(uint16_t seg, uint16_t off, uint8_t byte, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) pc::poke(segByte(seg, off, i), byte);
}

void StrFillWordsSeg(uint16_t seg, uint16_t off, uint16_t value, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        const uint16_t at = uint16_t(2 * i);
        pc::poke(segByte(seg, off, at), uint8_t(value));
        pc::poke(segByte(seg, off, uint16_t(at + 1)), uint8_t(value >> 8));
    }
}

// ---------------------------------------------------- interrupts, ports

int16_t SyIntCall(int16_t number, SyIntRegs* regs) {
    pc::Regs r;
    pc::gate::load(r, *regs);
    r.flags = pc::gate::pushedFlags();
    pc::detail::softIntGate(uint8_t(number), r);
    pc::gate::store(*regs, r);
    return (r.flags & pc::kCF) ? int16_t(-1) : int16_t(0);
}

uint16_t SyInPort(uint16_t port) { return pc::in(port); }
void SyOutPort(uint16_t port, uint16_t value) { pc::out(port, uint8_t(value)); }
