// The BIOS video call gate and the machine primitives beside it.
#include "toolkit/vidbios.h"

#include <cstdint>

#include "pc/gate.h"
#include "pc/int_entry.h"
#include "pc/pc.h"

uint16_t VidBiosEs = 0;
uint16_t VidBiosBp = 0;

int16_t VidBiosCall(int16_t n, uint16_t* ax, uint16_t* bx, uint16_t* cx, uint16_t* dx, uint16_t* flags) {
    // Only the BIOS services 10h..1Ch; anything else is refused untouched.
    if (n < 0x10 || n > 0x1C) return -1;
    pc::gate::Words w{*ax, *bx, *cx, *dx};
    const pc::detail::Route to = pc::detail::route(uint8_t(n), w);
    if (to.way == pc::detail::Way::kDone) {
        // A quick video call leaves ES and BP as they were.
        *ax = w.ax;
        *bx = w.bx;
        *cx = w.cx;
        *dx = w.dx;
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

void VidFarCopy(const VidFar* src, const VidFar* dst, uint16_t n) {
    // One byte at a time, ascending, reading each byte just before it is
    // written, so an overlapping copy behaves as a forward MOVSB does.
    const VidFar s = *src, d = *dst;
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
