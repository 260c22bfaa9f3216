// Error traps, SyLongJmp and the untrapped-error report.
#include "toolkit/trap.h"

#include <cstdlib>

#include "toolkit/num.h"
#include "toolkit/prim.h"
#include "toolkit/alloc.h"
#include "toolkit/beep.h"

namespace {

SyTrap* trapTop = nullptr;
int16_t lastError = 0;
SyCleanupFn cleanup1 = nullptr;
SyCleanupFn cleanup2 = nullptr;
SyReportFn reportHook = nullptr;

SyTrap* PushRecord() {
    lastError = 0;
    // A failing allocation raises to the enclosing trap: this one does not exist yet.
    auto* trap = static_cast<SyTrap*>(SyAlloc(sizeof(SyTrap)));
    trap->link = trapTop;
    trapTop = trap;
    return trap;
}

constexpr uint8_t kBel = 7, kBs = 8, kLf = 10, kCr = 13;
constexpr uint8_t kReportAttr = 0x70;  // black on light grey

}  // namespace

std::jmp_buf* SyTrapPush() { return &PushRecord()->context; }

void SyTrapPop() {
    if (trapTop == nullptr) return;
    SyTrap* link = trapTop->link;
    SyFree(trapTop);
    trapTop = link;
}

int16_t SyLastError() { return lastError; }

SyTrap* SyGuardEnter() {
    SyTrap* trap = PushRecord();
    trap->unwinds = true;
    return trap;
}

void SyGuardLeave(SyTrap* trap) {
    // Records the body pushed and left behind go with the guard's own.
    for (SyTrap* t = trapTop; t != nullptr; t = t->link) {
        if (t == trap) {
            while (trapTop != trap) SyTrapPop();
            SyTrapPop();
            return;
        }
    }
}

void SyLongJmp(int16_t code) {
    lastError = code;
    if (trapTop != nullptr) {
        if (trapTop->unwinds) {
            SyTrapPop();
            throw SyRaised{code};
        }
        std::jmp_buf context;
        StrMove(&context, &trapTop->context, sizeof context);
        SyTrapPop();
        std::longjmp(context, code);  // a 0 arrives at setjmp as 1
    }
    if (cleanup1 != nullptr) {
        SyCleanupFn fn = cleanup1;
        cleanup1 = nullptr;
        fn();
    }
    if (cleanup2 != nullptr) {
        SyCleanupFn fn = cleanup2;
        cleanup2 = nullptr;
        fn();
    }
    SyBiosPuts("Untrapped error : SyLongJmp (");
    char digits[34];
    SyBiosPuts(StrFromInt(digits, code, 10));
    if (reportHook != nullptr) reportHook(code);
    SyBiosPuts(")\n\r");
    SyExit(code);
}

void SySetCleanup1(SyCleanupFn fn) { cleanup1 = fn; }
void SySetCleanup2(SyCleanupFn fn) { cleanup2 = fn; }
void SySetReportHook(SyReportFn fn) { reportHook = fn; }

void SyExit(int16_t code) {
    SyIntRegs r{};
    r.ax = uint16_t(0x4C00 | (code & 0xFF));
    SyDosCall(&r);
    // DOS does not come back from function 4Ch; should the machine return
    // anyway, the process still ends here, equally without flushing.
    std::_Exit(code & 0xFF);
}

void SyBiosPutc(int16_t ch) {
    uint8_t c = uint8_t(ch);
    SyIntRegs r{};
    if (c != kBel && c != kBs && c != kLf && c != kCr) {
        // 09h paints the cell in the report attribute; the teletype call
        // after it writes the character again, keeping that attribute, and
        // advances the cursor with wrap and scroll.
        r.ax = uint16_t(0x0900 | c);
        r.bx = kReportAttr;  // BH = page 0
        r.cx = 1;
        SyIntCall(0x10, &r);
        r = SyIntRegs{};
    }
    r.ax = uint16_t(0x0E00 | c);
    r.bx = kReportAttr;
    SyIntCall(0x10, &r);
}

void SyBiosPuts(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        SyBiosPutc(*p);
    }
}

void SyResetState() {
    while (trapTop != nullptr) SyTrapPop();
    lastError = 0;
    cleanup1 = nullptr;
    cleanup2 = nullptr;
    reportHook = nullptr;
    SyAllocResetState();
    SyBeepResetState();
}
