// The small BIOS services: equipment (interrupt 11h), memory size (12h),
// disk (13h), serial (14h), system services (15h), ROM BASIC (18h) and
// bootstrap (19h); and the reset of the devices behind all services.
#include "pc/model.h"
#include "pc/pc.h"

namespace pc::detail {

void resetDevices() {
    resetKeyboard();
    resetPrinters();
    resetDos();
    setAltPrintScreen(false);
}

void equipmentService(Regs& r) { r.ax = bdaw(0x10); }

void memorySizeService(Regs& r) { r.ax = bdaw(0x13); }

namespace {
void unsupported(Regs& r, uint8_t ah) {
    setHi(r.ax, ah);
    setCarry(r, true);
}
}  // namespace

// No disks in the model: reset succeeds, everything else fails with "bad
// command".
void diskService(Regs& r) {
    if (hi(r.ax) == 0x00) {
        setHi(r.ax, 0);
        setCarry(r, false);
    } else {
        unsupported(r, 0x01);
    }
}

// No serial line answers: every function times out.
void serialService(Regs& r) { setHi(r.ax, 0x80); }

// The system services the keyboard interrupt calls, as the AT BIOS's own
// handler answers them: 4Fh (keyboard intercept) hands the scan code in AL
// back with CF set, "process it"; 85h (SysReq pressed, released) succeeds,
// AH 00h and CF clear. Everything else: AH 86h, CF set ("function not
// supported").
void systemService(Regs& r) {
    switch (hi(r.ax)) {
        case 0x4F: setCarry(r, true); break;
        case 0x85:
            setHi(r.ax, 0x00);
            setCarry(r, false);
            break;
        default: unsupported(r, 0x86); break;
    }
}

void romBasicService(Regs&) { fatal("int 18h: no ROM BASIC in this machine"); }

void bootstrapService(Regs&) { fatal("int 19h: bootstrap (reboot) requested"); }

}  // namespace pc::detail
