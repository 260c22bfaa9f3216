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

// One word of a caller's block, read by itself. A caller fills its block a
// word at a time just before the call; a wider load over several of those
// fresh stores (which the compiler would make of adjacent words) cannot take
// its bytes from them and waits until they reach the cache, which costs more
// than the rest of a fast call.
inline uint16_t word(const uint16_t& w) { return *static_cast<const volatile uint16_t*>(&w); }

// AX..DX of a call, for the quick video calls a gate makes in place
// (pc::detail::route).
struct Words {
    uint16_t ax, bx, cx, dx;
};

// The registers a block names, copied into r: AX..DX always, SI, DI, BP, DS
// and ES when the block has them.
template <typename Block>
void load(Regs& r, const Block& b) {
    r.ax = word(b.ax);
    r.bx = word(b.bx);
    r.cx = word(b.cx);
    r.dx = word(b.dx);
    if constexpr (requires { b.si; }) r.si = word(b.si);
    if constexpr (requires { b.di; }) r.di = word(b.di);
    if constexpr (requires { b.bp; }) r.bp = word(b.bp);
    if constexpr (requires { b.ds; }) r.ds = word(b.ds);
    if constexpr (requires { b.es; }) r.es = word(b.es);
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
