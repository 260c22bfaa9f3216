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

}  // namespace

uint8_t ConActivePage() { return pc::peek(0x0040, 0x0062); }

int16_t ConInterrupt(int16_t n, const ConRegs* in, ConRegs* out) {
    const uint8_t number = uint8_t(n);
    int16_t result = 0;
    pc::Regs r;
    r.ds = pc::kProgramDs;
    r.es = kProgramEs;
    if (n != 0) {
        // Each slot read by itself (pc::gate::word): the caller has just
        // filled them one by one.
        using pc::gate::word;
        r.di = word(in->di);
        r.ax = pc::word(uint8_t(word(in->ah)), uint8_t(word(in->al)));
        r.bx = pc::word(uint8_t(word(in->bh)), uint8_t(word(in->bl)));
        r.cx = pc::word(uint8_t(word(in->ch)), uint8_t(word(in->cl)));
        r.dx = pc::word(uint8_t(word(in->dh)), uint8_t(word(in->dl)));
        const uint16_t es = word(in->es), ds = word(in->ds);
        if (es != 0) r.es = es;
        r.si = word(in->si);
        if (ds != 0) r.ds = ds;

        const uint16_t savedSp = r.sp;
        r.flags = pc::gate::pushedFlags();  // CF clear
        pc::detail::softIntGate(number, r);
        // The stack pointer comes back from the saved copy, with interrupts
        // off for that moment, so words a handler left on the stack do no harm.
        pc::setInterruptsEnabled(false);
        r.sp = savedSp;
        pc::setInterruptsEnabled(true);

        if (r.flags & pc::kCF) result = r.ax ? int16_t(r.ax) : int16_t(99);
    } else {
        // Nothing raised: the registers would mean nothing; report zeros.
        r = pc::Regs{};
    }

    std::memset(out, 0, sizeof *out);
    out->ds = pc::kProgramDs;  // the caller's DS, restored after the call
    out->es = r.es;
    out->si = r.si;
    out->di = r.di;
    out->ah = pc::hi(r.ax);
    out->al = pc::lo(r.ax);
    out->bh = pc::hi(r.bx);
    out->bl = pc::lo(r.bx);
    out->ch = pc::hi(r.cx);
    out->cl = pc::lo(r.cx);
    out->dh = pc::hi(r.dx);
    out->dl = pc::lo(r.dx);
    return result;
}
