// What every gate of a program into the model shares: the FLAGS word an
// interrupt call pushes, and the copies between a gate's register block and
// the model's registers.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace pc::gate {

// FLAGS as PUSHF would show them now: bit 1 always reads 1, IF as it stands,
// CF and the others clear.
inline uint16_t pushedFlags() { return uint16_t(0x0002 | (interruptsEnabled() ? kIF : 0)); }

// The registers a block names, copied into r: AX..DX always, SI, DI, BP, DS
// and ES when the block has them.
template <typename Block>
void load(Regs& r, const Block& b) {
    r.ax = b.ax;
    r.bx = b.bx;
    r.cx = b.cx;
    r.dx = b.dx;
    if constexpr (requires { b.si; }) r.si = b.si;
    if constexpr (requires { b.di; }) r.di = b.di;
    if constexpr (requires { b.bp; }) r.bp = b.bp;
    if constexpr (requires { b.ds; }) r.ds = b.ds;
    if constexpr (requires { b.es; }) r.es = b.es;
}

// The same registers back into the block.
template <typename Block>
void store(Block& b, const Regs& r) {
    b.ax = r.ax;
    b.bx = r.bx;
    b.cx = r.cx;
    b.dx = r.dx;
    if constexpr (requires { b.si; }) b.si = r.si;
    if constexpr (requires { b.di; }) b.di = r.di;
    if constexpr (requires { b.bp; }) b.bp = r.bp;
    if constexpr (requires { b.ds; }) b.ds = r.ds;
    if constexpr (requires { b.es; }) b.es = r.es;
}

}  // namespace pc::gate
