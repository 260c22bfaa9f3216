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

// No system services: AH 86h, CF set ("function not supported").
void systemService(Regs& r) { unsupported(r, 0x86); }

void romBasicService(Regs&) { fatal("int 18h: no ROM BASIC in this machine"); }

void bootstrapService(Regs&) { fatal("int 19h: bootstrap (reboot) requested"); }

}  // namespace pc::detail
