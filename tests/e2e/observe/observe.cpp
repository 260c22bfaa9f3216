// The observed build of keyecho: the hooked build's own object, linked with
// these wraps (-Wl,--wrap) around the tool-hook gate, the BIOS gate and
// printf. Each tool hook, key read and printed line is reported on standard
// error with the DOS clock's time in hundredths:
//   hook FE 3601234 / key 3601240 / print 3601300 count = 2
// KE_OBSERVE_POST_AX, when set, replaces the AX the post-key hook returns, so
// that answers other than the tool's 0 and 1 can be tried.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/pc.h"
#include "toolkit/hooks.h"

namespace {

long hundredths() {
    const pc::DateTime t = pc::clockNow();  // does not move a virtual clock
    return ((long(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

}  // namespace

// The mangled names of SyVectorCall and VidBiosCall, which --wrap needs.
extern "C" uint16_t __real__Z12SyVectorCallsPK12SyVectorRegsPS_(int16_t n, const SyVectorRegs* in,
                                                                SyVectorRegs* out);
extern "C" int16_t __real__Z11VidBiosCallsPtS_S_S_S_(int16_t n, uint16_t* ax, uint16_t* bx, uint16_t* cx,
                                                     uint16_t* dx, uint16_t* flags);

extern "C" uint16_t __wrap__Z12SyVectorCallsPK12SyVectorRegsPS_(int16_t n, const SyVectorRegs* in,
                                                                SyVectorRegs* out) {
    std::fprintf(stderr, "hook %02X %ld\n", unsigned(n & 0xFF), hundredths());
    const uint16_t flags = __real__Z12SyVectorCallsPK12SyVectorRegsPS_(n, in, out);
    const char* ax = std::getenv("KE_OBSERVE_POST_AX");
    if (n == SyHookPostKey && ax != nullptr) out->ax = uint16_t(std::strtoul(ax, nullptr, 0));
    return flags;
}

extern "C" int16_t __wrap__Z11VidBiosCallsPtS_S_S_S_(int16_t n, uint16_t* ax, uint16_t* bx, uint16_t* cx,
                                                     uint16_t* dx, uint16_t* flags) {
    if (n == 0x16) std::fprintf(stderr, "key %ld\n", hundredths());
    return __real__Z11VidBiosCallsPtS_S_S_S_(n, ax, bx, cx, dx, flags);
}

extern "C" int __wrap_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char line[256];
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "print %ld %s", hundredths(), line);
    return std::fputs(line, stdout) < 0 ? -1 : int(std::char_traits<char>::length(line));
}
