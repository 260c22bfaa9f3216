// Error traps, SyLongJmp and the untrapped-error report.
#include "toolkit/trap.h"

#include <cstdlib>

#include "toolkit/num.h"
#include "toolkit/prim.h"
#include "toolkit/alloc.h"
#include "toolkit/beep.h"

namespace {

SyTrap* gTrapTop = nullptr;
int16_t gLastError = 0;
SyCleanupFn gCleanup1 = nullptr;
SyCleanupFn gCleanup2 = nullptr;
SyReportFn gReportHook = nullptr;

SyTrap* pushRecord() {
    gLastError = 0;
    // A failing allocation raises to the enclosing trap: this one does not exist yet.
    auto* trap = static_cast<SyTrap*>(SyAlloc(sizeof(SyTrap)));
    trap->link = gTrapTop;
    gTrapTop = trap;
    return trap;
}

constexpr uint8_t kBel = 7, kBs = 8, kLf = 10, kCr = 13;
constexpr uint8_t kReportAttr = 0x70;  // black on light grey

}  // namespace

std::jmp_buf* SyTrapPush() { return &pushRecord()->context; }

void SyTrapPop() {
    if (gTrapTop == nullptr) return;
    SyTrap* link = gTrapTop->link;
    SyFree(gTrapTop);
    gTrapTop = link;
}

int16_t SyLastError() { return gLastError; }

SyTrap* SyGuardEnter() {
    SyTrap* trap = pushRecord();
    trap->unwinds = true;
    return trap;
}

void SyGuardLeave(SyTrap* trap) {
    // Records the body pushed and left behind go with the guard's own.
    for (SyTrap* t = gTrapTop; t != nullptr; t = t->link) {
        if (t == trap) {
            while (gTrapTop != trap) SyTrapPop();
            SyTrapPop();
            return;
        }
    }
}

void SyLongJmp(int16_t code) {
    gLastError = code;
    if (gTrapTop != nullptr) {
        if (gTrapTop->unwinds) {
            SyTrapPop();
            throw SyRaised{code};
        }
        std::jmp_buf context;
        StrMove(&context, &gTrapTop->context, sizeof context);
        SyTrapPop();
        std::longjmp(context, code);  // a 0 arrives at setjmp as 1
    }
    if (gCleanup1 != nullptr) {
        SyCleanupFn fn = gCleanup1;
        gCleanup1 = nullptr;
        fn();
    }
    if (gCleanup2 != nullptr) {
        SyCleanupFn fn = gCleanup2;
        gCleanup2 = nullptr;
        fn();
    }
    SyBiosPuts("Untrapped error : SyLongJmp (");
    char digits[34];
    SyBiosPuts(StrFromInt(digits, code, 10));
    if (gReportHook != nullptr) gReportHook(code);
    SyBiosPuts(")\n\r");
    SyExit(code);
}

void SySetCleanup1(SyCleanupFn fn) { gCleanup1 = fn; }
void SySetCleanup2(SyCleanupFn fn) { gCleanup2 = fn; }
void SySetReportHook(SyReportFn fn) { gReportHook = fn; }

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
    while (gTrapTop != nullptr) SyTrapPop();
    gLastError = 0;
    gCleanup1 = nullptr;
    gCleanup2 = nullptr;
    gReportHook = nullptr;
    SyAllocResetState();
    SyBeepResetState();
}
