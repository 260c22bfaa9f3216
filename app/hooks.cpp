// The vector-call gate. The interrupt number is a run-time value, so the
// handler is reached with a far call that enters it exactly as INT n would:
// interrupts off, FLAGS pushed, then the far return address.
#include "toolkit/hooks.h"

#include "pc/gate.h"
#include "pc/pc.h"

namespace {

// The data segment saved at the start of each call and put back at its end,
// whatever the handler left in DS. One slot: the gate is not re-entrant.
uint16_t gDsSaveSlot = 0;

}  // namespace

uint16_t SyVectorCall(int16_t n, const SyVectorRegs* in, SyVectorRegs* out) {
    gDsSaveSlot = pc::kProgramDs;

    // Read now, never cached: a handler installed while the program runs is
    // honoured at the next call.
    const pc::Addr handler = pc::getVector(uint8_t(n));

    // All six words are taken before anything is written, so out may be in.
    pc::Regs r;
    pc::gate::load(r, *in);
    r.ds = gDsSaveSlot;
    r.es = pc::kProgramDs;  // the segment the input block lives in

    uint16_t flags;
    if (handler.seg == 0 && handler.off == 0) {
        // An empty vector: no tool is resident. Calling 0000:0000 would run
        // the vector table as code; take it as "no hook" instead.
        r = pc::Regs{};
        pc::setInterruptsEnabled(true);
        flags = pc::gate::pushedFlags();
    } else {
        pc::setInterruptsEnabled(false);
        r.flags = pc::gate::pushedFlags();  // pushed after CLI: the handler's IRET keeps IF clear
        pc::callFar(handler, r);
        pc::setInterruptsEnabled(true);
        flags = uint16_t(r.flags | pc::kIF | 0x0002);
    }
    // DS comes back from the save slot; what the handler left in r.ds is dropped.
    r.ds = gDsSaveSlot;

    pc::gate::store(*out, r);
    return flags;
}

void SyVectorResetState() { gDsSaveSlot = 0; }
