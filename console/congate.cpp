// The console's door to the machine: ConInterrupt, which raises a software
// interrupt with a full register block, and the one BIOS data-area byte the
// console primitives read. Nothing else in the console touches the PC.
#include "congate.h"

#include <cstring>

#include "pc/gate.h"
#include "pc/int_entry.h"
#include "pc/pc.h"
#include "toolkit/con.h"

namespace {

// What the handler sees in ES when the caller's slot is 0: the program's ES,
// which in this program always equals its DS.
constexpr uint16_t kProgramEs = pc::kProgramDs;

// The registers a call left, into the caller's block.
inline void fill(ConRegs* out, const pc::gate::Words& w, uint16_t es, uint16_t si, uint16_t di) {
    std::memset(out, 0, sizeof *out);
    out->ds = pc::kProgramDs;  // the caller's DS, restored after the call
    out->es = es;
    out->si = si;
    out->di = di;
    out->ah = pc::hi(w.ax);
    out->al = pc::lo(w.ax);
    out->bh = pc::hi(w.bx);
    out->bl = pc::lo(w.bx);
    out->ch = pc::hi(w.cx);
    out->cl = pc::lo(w.cx);
    out->dh = pc::hi(w.dx);
    out->dl = pc::lo(w.dx);
}

}  // namespace

uint8_t ConActivePage() { return pc::peek(0x0040, 0x0062); }

int16_t ConInterrupt(int16_t n, const ConRegs* in, ConRegs* out) {
    const uint8_t number = uint8_t(n);
    if (n == 0) {
        // Nothing raised: the registers would mean nothing; report zeros.
        fill(out, pc::gate::Words{0, 0, 0, 0}, 0, 0, 0);
        return 0;
    }
    // Each slot read by itself (pc::gate::word): the caller has just filled
    // them one by one. All are read before *out (which may be *in) is
    // written.
    using pc::gate::word;
    pc::gate::Words w{pc::word(uint8_t(word(in->ah)), uint8_t(word(in->al))),
                      pc::word(uint8_t(word(in->bh)), uint8_t(word(in->bl))),
                      pc::word(uint8_t(word(in->ch)), uint8_t(word(in->cl))),
                      pc::word(uint8_t(word(in->dh)), uint8_t(word(in->dl)))};
    const uint16_t si = word(in->si), di = word(in->di), es = word(in->es), ds = word(in->ds);
    // Most calls are the video service's quick ones (a cell, the cursor):
    // made in place, they need no register block (pc::detail::route).
    const pc::detail::Route to = pc::detail::route(number, w);
    if (to.way == pc::detail::Way::kDone) {
        // The other registers as they went in, the carry flag clear;
        // interrupts on afterwards, as below.
        pc::setInterruptsEnabled(true);
        fill(out, w, es != 0 ? es : kProgramEs, si, di);
        return 0;
    }

    pc::Regs r;
    r.ax = w.ax;
    r.bx = w.bx;
    r.cx = w.cx;
    r.dx = w.dx;
    r.si = si;
    r.di = di;
    r.es = es != 0 ? es : kProgramEs;
    r.ds = ds != 0 ? ds : pc::kProgramDs;
    const uint16_t savedSp = r.sp;
    r.flags = pc::gate::pushedFlags();  // CF clear
    pc::detail::enterBy(to, number, r);
    // The stack pointer comes back from the saved copy, with interrupts off
    // for that moment, so words a handler left on the stack do no harm.
    pc::setInterruptsEnabled(false);
    r.sp = savedSp;
    pc::setInterruptsEnabled(true);

    int16_t result = 0;
    if (r.flags & pc::kCF) result = r.ax ? int16_t(r.ax) : int16_t(99);
    fill(out, pc::gate::Words{r.ax, r.bx, r.cx, r.dx}, r.es, r.si, r.di);
    return result;
}
