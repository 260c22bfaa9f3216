// The floor of the video adapter layer: the BIOS call gate for interrupts
// 10h..1Ch, the interrupt-enable flag, byte port access, and byte copies
// between real-mode addresses and the program's own variables.
//
// Not re-entrant: VidBiosEs and VidBiosBp are shared by every call.
#pragma once

#include <cstdint>

// ES and BP handed to every interrupt the gate issues, and the ES and BP the
// service returned. A service that answers with a far pointer in ES:BP (10h,
// AX = 1130h) leaves it here; a caller that must pass one stores it here.
// Both 0 at program start.
extern uint16_t VidBiosEs;
extern uint16_t VidBiosBp;

// Issues software interrupt n (10h..1Ch only) with AX, BX, CX, DX from the
// four words, ES from VidBiosEs, BP from VidBiosBp and DS the program's data
// segment; stores the returned ES/BP into VidBiosEs/VidBiosBp, the returned
// registers into the four words and FLAGS right after the interrupt into
// *flags. Returns 0. Any other n: returns -1 and writes nothing at all.
int16_t VidBiosCall(int16_t n, uint16_t* ax, uint16_t* bx, uint16_t* cx, uint16_t* dx, uint16_t* flags);

// Disables maskable interrupts; 1 if they were enabled, 0 if already off.
int16_t VidIntsOff();
// Enables maskable interrupts; 1 if they were already on (nothing changes),
// 0 if they were off (now on).
int16_t VidIntsOn();

// One byte of an I/O port; the result is 0..255.
uint16_t VidPortIn(uint16_t port);
// Writes the low byte of value to the port.
void VidPortOut(uint16_t port, uint16_t value);

// A far pointer as the layer passes it around. It names either a real-mode
// address in the PC's memory (host == nullptr: seg:off, linear seg*16+off
// wrapping at 1 MiB), or one of the program's own variables (host != nullptr;
// seg and off are then 0 and unused). Program data has no real-mode address
// on this platform: its flat pointer already is the normal form.
struct VidFar {
    uint16_t seg = 0, off = 0;
    uint8_t* host = nullptr;
};

inline VidFar VidFarReal(uint16_t seg, uint16_t off) { return VidFar{seg, off, nullptr}; }
inline VidFar VidFarHost(void* p) { return VidFar{0, 0, static_cast<uint8_t*>(p)}; }

// Returns the 20-bit linear address of p and stores its normal form (segment
// = linear / 16, offset = linear % 16) in *out. For a program variable *out
// receives p unchanged and the result is the low 32 bits of its flat address
// (meaningful only for comparison, not as a real-mode address).
uint32_t VidFarNorm(VidFar p, VidFar* out);

// Copies n bytes one at a time in ascending order from *src to *dst; either
// may be a real-mode address or a program variable. Overlap is not treated
// specially. A real-mode offset wraps within its 64K segment, as the string
// move instruction's index register does. n = 0 copies nothing.
void VidFarCopy(const VidFar* src, const VidFar* dst, uint16_t n);

// Program-start state (VidBiosEs = VidBiosBp = 0), for tests.
void VidBiosResetState();
