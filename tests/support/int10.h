// The video service called the way a program calls it: the registers a
// function takes, int 10h through the model, and the registers it leaves.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace biostest {

inline pc::Regs int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0,
                      uint16_t bp = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.es = es;
    r.bp = bp;
    pc::softInt(0x10, r);
    return r;
}

// A sequencer (3C4h/3C5h) or graphics controller (3CEh/3CFh) register
// written through its index and data ports, as a program writes it.
inline void seq(uint8_t i, uint8_t v) {
    pc::out(0x3C4, i);
    pc::out(0x3C5, v);
}
inline void gc(uint8_t i, uint8_t v) {
    pc::out(0x3CE, i);
    pc::out(0x3CF, v);
}

}  // namespace biostest
