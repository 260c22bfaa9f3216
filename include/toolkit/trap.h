// Error traps and the non-local error exit.
//
// Every fatal condition of the toolkit is a negative 16-bit code raised with
// SyLongJmp. A raise lands on the most recent trap; with no trap set it runs
// the clean-up hooks, prints "Untrapped error : SyLongJmp (<code>...)" through
// the BIOS in black on light grey at the cursor and ends the process through
// DOS with the code's low byte as exit status (standard output is not flushed).
//
// Two ways to set a trap, both on the same stack of traps:
//
// 1. The save-context form (C-like; a raise resumes the saved context):
//
//        std::jmp_buf* ctx = SyTrapPush();      // nothing that can raise in between
//        if (setjmp(*ctx) == 0) {
//            GuardedWork();                      // may raise from any depth
//            SyTrapPop();                        // leaving the region normally
//        } else {
//            int16_t code = SyLastError();       // the trap is already gone
//        }
//
//    A raise that lands here abandons every frame between SyLongJmp and the
//    owner of the trap without running destructors. Those frames, and the
//    owner's own region after setjmp, may hold only trivially destructible
//    objects (integers, pointers, plain records, C arrays); no std::string,
//    std::vector, smart pointers or locks. A local of the owner that is
//    changed inside the region and read after a raise must be volatile.
//    setjmp sees a raised 0 as 1; SyLastError() still returns 0.
//
// 2. SyGuard, for C++ code whose frames own resources:
//
//        int16_t code = SyGuard([&] { GuardedWork(); });
//        if (code != 0) { ... }                  // 0: the body finished
//
//    A raise that lands on a SyGuard trap unwinds the stack with an exception
//    of type SyRaised, so destructors run. The frames in between must let the
//    exception pass (no noexcept function, destructor or catch (...) that
//    swallows it). A raised 0 is returned as 1.
//
// A trap of either kind that receives a raise is removed before control
// arrives; an error handler that raises again reaches the next trap out.
#pragma once

#include <csetjmp>
#include <cstdint>

constexpr int16_t SyErrBadTag = -257;  // 0xFEFF: null object or wrong tag word
constexpr int16_t SyErrNoMem = -258;   // 0xFEFE: the heap has no such block

// One trap record: a heap block from SyAlloc, released by SyTrapPop or by
// the raise that lands on it.
struct SyTrap {
    SyTrap* link;          // previous trap; null in the oldest record
    std::jmp_buf context;  // filled by the caller right after SyTrapPush
    bool unwinds;          // set by SyGuard: a raise throws SyRaised instead of a jump
};

// What a raise throws to reach a SyGuard trap.
struct SyRaised {
    int16_t code;
};

using SyCleanupFn = void (*)();
using SyReportFn = void (*)(int16_t code);

// Sets a new trap (may raise SyErrNoMem, which then goes to the enclosing
// trap) and returns its context area. Clears the last error.
std::jmp_buf* SyTrapPush();
// Removes and releases the most recent trap; nothing when none is set.
void SyTrapPop();
// Raises `code`. Does not return.
[[noreturn]] void SyLongJmp(int16_t code);
// Code of the most recent raise; 0 at start and after every SyTrapPush.
int16_t SyLastError();

void SySetCleanup1(SyCleanupFn fn);
void SySetCleanup2(SyCleanupFn fn);
void SySetReportHook(SyReportFn fn);

// Ends the process through DOS function 4Ch with status code & 0xFF. The
// run time's exit processing does not run (standard output is not flushed).
[[noreturn]] void SyExit(int16_t code);

// Print through the BIOS teletype on page 0, attribute 0x70, at the cursor.
// BEL, BS, LF and CR act; every other byte is shown as its glyph.
void SyBiosPutc(int16_t ch);
void SyBiosPuts(const char* text);

// Program-start state of the system services, for tests: no traps (records
// still on the stack are released), no hooks, last error 0, the heap budget
// back to its default, the beep probe not done and the built-in bell tune.
// Date and time have TmResetState.
void SyResetState();

// Support of SyGuard; not for direct use.
SyTrap* SyGuardEnter();
void SyGuardLeave(SyTrap* trap);

// Runs body() under a trap. Returns 0 when the body finished, else the raised
// code (a raised 0 as 1). Destructors of the abandoned frames run.
template <class F>
int16_t SyGuard(F&& body) {
    SyTrap* trap = SyGuardEnter();
    try {
        body();
    } catch (const SyRaised& raised) {
        // The raise has already removed this trap.
        return raised.code == 0 ? int16_t(1) : raised.code;
    } catch (...) {
        SyGuardLeave(trap);
        throw;
    }
    SyGuardLeave(trap);
    return 0;
}
