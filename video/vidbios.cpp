// The BIOS video call gate and the machine primitives beside it.
#include "toolkit/vidbios.h"

#include "calls.h"

#include <cstdint>
#include <cstring>

#include "pc/gate.h"
#include "pc/int_entry.h"
#include "pc/model.h"
#include "pc/pc.h"

uint16_t VidBiosEs = 0;
uint16_t VidBiosBp = 0;

namespace {

struct GateWords {
    uint16_t ax, bx, cx, dx, es, bp;
};

// The call entered as an interrupt: the handler takes a register block in
// memory. Out of line, so that a call made in place needs none (in an
// instrumented build a block in memory is guarded at every call).
[[gnu::noinline]] vid_detail::Answer enterHandler(pc::detail::Route to, uint8_t n, vid_detail::Words in) {
    pc::Regs r;
    r.ax = in.ax;
    r.bx = in.bx;
    r.cx = in.cx;
    r.dx = in.dx;
    r.es = VidBiosEs;
    r.bp = VidBiosBp;
    r.ds = pc::kProgramDs;
    r.flags = pc::gate::pushedFlags();
    pc::detail::enterBy(to, n, r);
    VidBiosBp = r.bp;
    VidBiosEs = r.es;
    // The flags as the service returned them, before the gate's CLD.
    return {{r.ax, r.bx, r.cx, r.dx}, r.flags};
}

// INT n from the gate, with ES and BP the pass-through words. Inline, so
// that a caller's constant number and registers pick the way and the quick
// function at compile time.
[[gnu::always_inline]] inline vid_detail::Answer gate(uint8_t n, vid_detail::Words in) {
    // The font-information call answers in ES and BP as well.
    GateWords w{in.ax, in.bx, in.cx, in.dx, VidBiosEs, VidBiosBp};
    const pc::detail::Route to = pc::detail::route(n, w);
    if (to.way != pc::detail::Way::kDone) [[unlikely]]
        return enterHandler(to, n, in);
    VidBiosEs = w.es;
    VidBiosBp = w.bp;
    return {{w.ax, w.bx, w.cx, w.dx}, pc::detail::iretFlags(pc::gate::pushedFlags())};
}

}  // namespace

int16_t VidBiosCall(int16_t n, uint16_t* ax, uint16_t* bx, uint16_t* cx, uint16_t* dx, uint16_t* flags) {
    // Only the BIOS services 10h..1Ch; anything else is refused untouched.
    if (uint16_t(n - 0x10) > 0x1C - 0x10) return -1;
    const vid_detail::Answer a = gate(uint8_t(n), vid_detail::Words{*ax, *bx, *cx, *dx});
    *ax = a.w.ax;
    *bx = a.w.bx;
    *cx = a.w.cx;
    *dx = a.w.dx;
    *flags = a.flags;
    return 0;
}

namespace vid_detail {

Words modeQuery() { return gate(0x10, Words{0x0F00, 0, 0, 0}).w; }
uint16_t equipmentWord() { return gate(0x11, Words{0, 0, 0, 0}).w.ax; }
Words cursorQuery(uint16_t bx) { return gate(0x10, Words{0x0300, bx, 0, 0}).w; }
void cursorSet(uint16_t bx, uint16_t dx) { gate(0x10, Words{0x0200, bx, 0, dx}); }
Words fontQuery() { return gate(0x10, Words{0x1130, 0, 0, 0}).w; }
Words charsWrite(uint8_t ch, uint16_t bx, uint16_t count) {
    return gate(0x10, Words{uint16_t(0x0900 | ch), bx, count, 0}).w;
}
Words videoInt(Words in) { return gate(0x10, in).w; }

}  // namespace vid_detail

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
