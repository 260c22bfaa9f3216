// Calling the handler behind an interrupt vector with a register block: the
// road to the resident test tool's pre-key (FEh) and post-key (FFh) hooks.
#pragma once

#include <cstdint>

// Register block of SyVectorCall, the same layout for input and output.
struct SyVectorRegs {
    uint16_t ax, bx, cx, dx, si, di;
};

constexpr int16_t SyHookPreKey = 0xFE;
constexpr int16_t SyHookPostKey = 0xFF;
// AX value of the post-key hook that asks for the breakpoint action.
constexpr uint16_t SyHookBreakpoint = 1;

// Calls the handler of interrupt n (low 8 bits) as an interrupt would enter
// it, with interrupts disabled, AX..DI from *in, DS the program's data segment
// and ES the segment of *in. The vector is read at the moment of the call.
// Afterwards interrupts are enabled, DS is the program's own again whatever
// the handler did, and all six words of *out (which may be in) hold the
// handler's registers. Returns the handler's flags with the interrupt flag set.
// An empty vector (0000:0000) is taken as the absence of the tool: no call is
// made, all six words of *out are 0 (AX 0: no breakpoint request) and the
// result is the flags as they stand, with the interrupt flag set.
// Not re-entrant.
uint16_t SyVectorCall(int16_t n, const SyVectorRegs* in, SyVectorRegs* out);

// Program-start state (the data-segment save slot), for tests.
void SyVectorResetState();
