// The BIOS video call gate and the machine primitives beside it.
#include "toolkit/vidbios.h"

#include <cstdint>
#include <cstring>

#include "pc/gate.h"
#include "pc/int_entry.h"
#include "pc/model.h"
#include "pc/pc.h"

uint16_t VidBiosEs = 0;
uint16_t VidBiosBp = 0;

int16_t VidBiosCall(int16_t n, uint16_t* ax, uint16_t* bx, uint16_t* cx, uint16_t* dx, uint16_t* flags) {
    // Only the BIOS services 10h..1Ch; anything else is refused untouched.
    if (uint16_t(n - 0x10) > 0x1C - 0x10) return -1;
    // The call's registers, with the pass-through ES and BP that a quick
    // font-information call answers in.
    struct {
        uint16_t ax, bx, cx, dx, es, bp;
    } w{*ax, *bx, *cx, *dx, VidBiosEs, VidBiosBp};
    const pc::detail::Route to = pc::detail::route(uint8_t(n), w);
    if (to.way == pc::detail::Way::kDone) {
        *ax = w.ax;
        *bx = w.bx;
        *cx = w.cx;
        *dx = w.dx;
        VidBiosEs = w.es;
        VidBiosBp = w.bp;
        *flags = pc::detail::iretFlags(pc::gate::pushedFlags());
        return 0;
    }
    pc::Regs r;
    r.ax = w.ax;
    r.bx = w.bx;
    r.cx = w.cx;
    r.dx = w.dx;
    r.es = VidBiosEs;
    r.bp = VidBiosBp;
    r.ds = pc::kProgramDs;
    r.flags = pc::gate::pushedFlags();
    pc::detail::enterBy(to, uint8_t(n), r);
    VidBiosBp = r.bp;
    VidBiosEs = r.es;
    *ax = r.ax;
    *bx = r.bx;
    *cx = r.cx;
    *dx = r.dx;
    *flags = r.flags;  // as the service returned them, before the gate's CLD
    return 0;
}

int16_t VidIntsOff() {
    const bool was = pc::interruptsEnabled();
    pc::setInterruptsEnabled(false);
    return was ? 1 : 0;
}

int16_t VidIntsOn() {
    const bool was = pc::interruptsEnabled();
    pc::setInterruptsEnabled(true);
    return was ? 1 : 0;
}

uint16_t VidPortIn(uint16_t port) { return uint16_t(pc::in(port)&0xFF); }

void VidPortOut(uint16_t port, uint16_t value) { pc::out(port, uint8_t(value)); }

uint32_t VidFarNorm(VidFar p, VidFar* out) {
    if (p.host) {
        *out = p;
        return uint32_t(reinterpret_cast<uintptr_t>(p.host));
    }
    const uint32_t lin = pc::linear(p.seg, p.off);
    *out = VidFar{uint16_t(lin >> 4), uint16_t(lin & 0x0F), nullptr};
    return lin;
}

namespace {

// A run of a real-mode copy: the bytes from seg:off+i on that stay inside
// one 1 KiB block of the model's memory (one flag says what the block is)
// and inside the segment (the offset wraps there), at most `left`, from the
// linear address *lin on. Blocks divide the 1 MiB, so a run never crosses
// its wrap either.
uint32_t runAt(uint16_t seg, uint16_t off, uint32_t i, uint32_t left, uint32_t* lin) {
    constexpr uint32_t kBlockBytes = 1u << pc::detail::kMemBlockShift;
    const uint16_t at = uint16_t(off + i);
    *lin = pc::linear(seg, at);
    uint32_t room = kBlockBytes - (*lin & (kBlockBytes - 1));
    if (room > 0x10000u - at) room = 0x10000u - at;
    return room < left ? room : left;
}

// n bytes of real memory from seg:off into a program variable, as n reads
// of pc::peek give them (absent memory FFh): a run in memory that answers
// reads is one copy.
void readRuns(uint16_t seg, uint16_t off, uint8_t* out, uint16_t n) {
    using namespace pc::detail;
    for (uint32_t i = 0; i < n;) {
        uint32_t lin;
        const uint32_t run = runAt(seg, off, i, n - i, &lin);
        if (gReadable[lin >> kMemBlockShift])
            std::memcpy(out + i, gMemory.data() + lin, run);
        else
            rdBlock(lin, out + i, run);
        i += run;
    }
}

// n bytes of a program variable into real memory at seg:off, as n stores of
// pc::poke make them: a block that takes writes gets the run at once and its
// dirty mark (a store into the data area settles a due hardware cursor
// first, as the first of the byte stores would); memory an adapter answers
// at more than one address takes each byte at every address; absent memory
// and ROM take nothing.
void writeRuns(uint16_t seg, uint16_t off, const uint8_t* in, uint16_t n) {
    using namespace pc::detail;
    for (uint32_t i = 0; i < n;) {
        uint32_t lin;
        const uint32_t run = runAt(seg, off, i, n - i, &lin);
        const uint32_t block = lin >> kMemBlockShift;
        if (gWritable[block]) {
            if (block == kBdaBlock) settleCursor();
            std::memcpy(gMemory.data() + lin, in + i, run);
            gDirty[block] = 1;
        } else if (gAliased[block]) {
            for (uint32_t k = 0; k < run; ++k) storeAliased(lin + k, in[i + k]);
        }
        i += run;
    }
}

}  // namespace

void VidFarCopy(const VidFar* src, const VidFar* dst, uint16_t n) {
    const VidFar s = *src, d = *dst;
    // Between the machine's memory and a program variable the two cannot
    // overlap: the bytes go a run at a time, unless the model logs memory
    // accesses (each byte is then a logged access of its own).
    if (!pc::detail::gLogging && (s.host == nullptr) != (d.host == nullptr)) {
        if (d.host)
            readRuns(s.seg, s.off, d.host, n);
        else
            writeRuns(d.seg, d.off, s.host, n);
        return;
    }
    // One byte at a time, ascending, reading each byte just before it is
    // written, so an overlapping copy behaves as a forward MOVSB does.
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t b = s.host ? s.host[i] : pc::peek(s.seg, uint16_t(s.off + i));
        if (d.host)
            d.host[i] = b;
        else
            pc::poke(d.seg, uint16_t(d.off + i), b);
    }
}

void VidBiosResetState() {
    VidBiosEs = 0;
    VidBiosBp = 0;
}
