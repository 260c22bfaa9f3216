// The way into a software interrupt, inline: softInt itself (machine.cpp)
// and a gate that makes calls per cell (the screen writer's output handler)
// use these functions, so the common case, the vector that led to the last
// handler once more, costs a compare and the handler's own work.
//
// Every call reads the vector from memory; hardware interrupts due are taken
// first, and a logged call goes the whole way (softIntLong). The BIOS's
// quick video calls (video_quick.h) run in place; every other handler is
// entered with the flags an interrupt pushes and returns as IRET does
// (enterCached).
#pragma once

#include <bit>
#include <cstring>
#include <utility>

#include "pc/model.h"
#include "pc/pc.h"
#include "pc/video_quick.h"

namespace pc::detail {

// The handler entered last: runs of calls to one service skip the map
// lookup. The pointer is the map's own (the map entry keeps the handler
// alive); the cache is emptied whenever the handler map changes. A handler
// made from a plain function is called through that function directly. A
// software interrupt through the same vector value as the last one finds it
// with one compare (the value, not the address: the vector is read afresh
// every time, and a rewritten vector is a new value).
using PlainFn = void (*)(Regs&);
struct LastHandler {
    uint64_t vec;  // the vector (segment high, offset low) that led here; kNoVector: none
    uint32_t lin;  // kNoHandler: none cached (no linear address is that large)
    Handler* h;
    PlainFn fn;      // the function inside *h, or null
    bool video;      // fn is the BIOS's video service
    bool equipment;  // fn is the BIOS's equipment service (int 11h)
};
constexpr uint64_t kNoVector = ~uint64_t(0);
constexpr uint32_t kNoHandler = 0xFFFFFFFFu;
extern LastHandler gLast;
// The handler entered through the vector value before the last one's: a
// program that alternates two services (10h and 11h, as a mode query makes
// them) swaps the two with one compare more. Emptied with gLast.
extern LastHandler gOther;
// The two swap member by member: a whole-struct copy is a block copy, which
// an instrumented build makes a checked call each; the flags go as bytes
// (a bool read as such is checked for its value there).
template <typename T>
[[gnu::always_inline]] inline void swapBytes(T& a, T& b) {
    unsigned char t[sizeof(T)];
    std::memcpy(t, &a, sizeof t);
    std::memcpy(&a, &b, sizeof t);
    std::memcpy(&b, t, sizeof t);
}
[[gnu::always_inline]] inline bool takeOther(uint32_t v) {
    if (v != gOther.vec) return false;
    std::swap(gLast.vec, gOther.vec);
    std::swap(gLast.lin, gOther.lin);
    std::swap(gLast.h, gOther.h);
    std::swap(gLast.fn, gOther.fn);
    swapBytes(gLast.video, gOther.video);
    swapBytes(gLast.equipment, gOther.equipment);
    return true;
}
extern bool gLogging;
// Whether a software interrupt takes the whole way: logging on, or memory
// not yet booted (the vector table or the data area absent). Kept by boot
// and setLogging.
extern bool gLongWay;
// Whether the only reason for the whole way is the call log (logging on, the
// memory booted): then a gate's quick video call is made in place and logged
// as the whole way logs it (softIntInPlaceLogged). Kept with gLongWay.
extern bool gLogInPlace;
void updateLongWay();
// Appends the record of INT n made in place through vector value v: in, the
// registers `rest` with AX-DX from `in` and the flags `pushed`; out, the same
// with the flags the IRET gives back.
void logInPlace(uint8_t n, uint32_t v, quick::In in, const Regs& rest, uint16_t pushed);

bool softIntLong(uint8_t n, Regs& r);   // the whole way
bool enterVector(uint32_t v, Regs& r);  // a vector value other than the last one's
bool runCall(Regs& r);                  // enterCached, out of line
void runObject(Regs& r, Handler* h);    // a handler that is not a plain function, kept alive while it runs

// Vector n as one word: segment high, offset low.
[[gnu::always_inline]] inline uint32_t vectorAt(uint8_t n) {
    const uint8_t* p = gMemory.data() + uint32_t(n) * 4;
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
}

// The flags the IRET of a handler that touches neither the flags nor IF
// gives back: as pushed, IF as it is.
[[gnu::always_inline]] inline uint16_t iretFlags(uint16_t pushed) {
    return uint16_t((pushed & ~kIF) | 0x0002 | (gIf ? kIF : 0));
}

// The cached handler when it is the BIOS's video service and r one of its
// quick calls (video_quick.h): those touch neither the flags nor IF, so they
// run in place. False for anything else.
[[gnu::always_inline]] inline bool runQuickCall(Regs& r, quick::In in) {
    if (!gLast.video || !videoQuickCall(r, in)) return false;
    r.flags = iretFlags(r.flags);
    return true;
}

// Enters the cached handler as an interrupt would: the flags pushed are the
// caller's, the handler starts with IF and TF clear. On the return (IRET) the
// handler's flags come back with TF as pushed, and IF as the handler set it,
// or else as it was before the call: a caller whose pushed IF disagreed with
// the real state (a model user passing flags by hand) gets the real state
// back unless the handler set IF itself. The video service's quick calls
// have been tried before (runQuickCall, quick::call).
[[gnu::always_inline]] inline bool enterCached(Regs& r) {
    const uint16_t pushed = r.flags;
    const bool ifBefore = gIf;
    r.flags = uint16_t(pushed & ~(kIF | 0x0100));
    gIf = false;
    try {
        if (gLast.video)
            videoFunction(r);
        else if (gLast.fn) [[likely]]
            gLast.fn(r);
        else
            runObject(r, gLast.h);
    } catch (...) {
        // A hook that leaves by an exception (a test's terminate or fatal
        // hook) does not leave the machine with interrupts disabled.
        gIf = ifBefore;
        throw;
    }
    // Bits other than IF and TF are the handler's; TF comes back as pushed.
    const uint16_t out = r.flags;
    const bool on = (out & kIF) != 0 || ifBefore;
    gIf = on;
    r.flags = uint16_t(out | (pushed & 0x0100) | 0x0002 | (on ? kIF : 0));
    return true;
}

// INT n from the caller's registers: the long way when something asks for
// it, the handler the vector now leads to when it changed, a quick video
// call or the BIOS's equipment service (which touches neither the flags nor
// IF either) in place, else the cached handler: run as softInt runs it
// (kCachedEntry false) or entered in line as well (true, for the gates).
template <bool kCachedEntry>
[[gnu::always_inline]] inline bool softIntVia(uint8_t n, Regs& r) {
    // The registers as the caller left them and the flags a quick call
    // returns, taken before anything else (so that, inline, a caller's
    // constants decide the function at once).
    const quick::In in = quick::in(r);
    const uint16_t back = iretFlags(r.flags);
    // One test for what takes the long way: a hardware interrupt due,
    // logging on, or no memory yet.
    if (gIrqPending.load(std::memory_order_relaxed) | gLongWay) [[unlikely]]
        return softIntLong(n, r);
    const uint32_t v = vectorAt(n);
    if (v != gLast.vec && !takeOther(v)) [[unlikely]]
        return enterVector(v, r);
    if (gLast.video && quick::call(r, in)) {
        r.flags = back;
        return true;
    }
    if (gLast.equipment) {
        quick::equipment(r);
        r.flags = back;
        return true;
    }
    if constexpr (kCachedEntry)
        return enterCached(r);
    else
        return runCall(r);
}

[[gnu::always_inline]] inline bool softIntInline(uint8_t n, Regs& r) { return softIntVia<false>(n, r); }

// The same for a gate of the toolkit (SyIntCall, VidBiosCall, ConInterrupt):
// INT n with every effect of softInt, the cached handler entered in line as
// well, so that a call costs the gate, the handler and one compare.
[[gnu::always_inline]] inline bool softIntGate(uint8_t n, Regs& r) { return softIntVia<true>(n, r); }

// For a gate that keeps its registers in variables, softIntGate in two
// steps, so that a quick call (quick::call) needs no register block: route
// makes INT n in place when its vector leads to the BIOS's video service and
// the call is one of the quick ones, or to its equipment service (kDone: its
// answer is in w's words, a block with ax, bx, cx and dx that held the
// call's registers before, and es and bp if it has them, where the font
// information call answers; the caller's other registers are as they were
// and the flags what the IRET gives back, iretFlags of those pushed). Otherwise nothing is done yet and
// the route says which way softIntGate would go on; the caller loads its
// registers and takes it with enterBy, with nothing else between.
enum class Way : uint8_t { kDone, kCached, kVector, kLong };
struct Route {
    Way way;
    uint32_t vec;  // kVector: the vector's value
};
template <typename W>
[[gnu::always_inline]] inline Route route(uint8_t n, W& w) {
    if (gIrqPending.load(std::memory_order_relaxed) | gLongWay) [[unlikely]]
        return {Way::kLong, 0};
    const uint32_t v = vectorAt(n);
    if (v != gLast.vec && !takeOther(v)) [[unlikely]]
        return {Way::kVector, v};
    if (gLast.video && quick::call(w, quick::In{w.ax, w.bx, w.cx, w.dx})) return {Way::kDone, 0};
    if (gLast.equipment) {
        quick::equipment(w);
        return {Way::kDone, 0};
    }
    return {Way::kCached, 0};
}
[[gnu::always_inline]] inline bool enterBy(Route to, uint8_t n, Regs& r) {
    if (to.way == Way::kCached) [[likely]]
        return enterCached(r);
    if (to.way == Way::kVector) return enterVector(to.vec, r);
    return softIntLong(n, r);
}

// For a gate that keeps its registers in variables: INT n made in place, as
// softInt would make it, when the vector leads to the BIOS's video service
// and the call is one of its quick calls that give nothing back but the
// flags (quick::callWithoutResult): true, and the caller's registers are as
// they were (the flags as the IRET gives them back: as pushed, IF as it is).
// False, with nothing done, for anything else: the caller then makes the
// call with softInt.
[[gnu::always_inline]] inline bool softIntInPlace(uint8_t n, quick::In in) {
    if (gIrqPending.load(std::memory_order_relaxed) | gLongWay) [[unlikely]]
        return false;
    if (vectorAt(n) != gLast.vec || !gLast.video) [[unlikely]]
        return false;
    return quick::callWithoutResult(in);
}

// softIntInPlace with the call log on: the same call made in place when the
// log is all that asks for the whole way, and recorded as the whole way
// records it (a quick call runs no other call and logs nothing itself, so its
// record may follow it). `rest` holds the caller's other registers, `pushed`
// the flags the interrupt pushes. False, with nothing done or logged, for
// anything else.
[[gnu::always_inline]] inline bool softIntInPlaceLogged(uint8_t n, quick::In in, const Regs& rest,
                                                        uint16_t pushed) {
    if (gIrqPending.load(std::memory_order_relaxed) | !gLogInPlace) [[unlikely]]
        return false;
    const uint32_t v = vectorAt(n);
    if (v != gLast.vec || !gLast.video) [[unlikely]]
        return false;
    if (!quick::callWithoutResult(in)) return false;
    logInPlace(n, v, in, rest, pushed);
    return true;
}

}  // namespace pc::detail
