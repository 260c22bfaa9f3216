// Adapter detection: runs once and records which adapters answer.
#include "toolkit/detect.h"

#include "farmem.h"
#include "toolkit/vidbios.h"

int16_t VidDetected = 0;
uint8_t VidModel = 0;
int16_t VidMda = -1;
int16_t VidCga = -1;
int16_t VidEga = -1;
int16_t VidPgc = -1;
int16_t VidEgaMemory = 0;
int16_t VidEgaSwitches = -1;

namespace {

constexpr uint8_t kModelPcJr = 0xFD;
constexpr uint8_t kModelConvertible = 0xF9;

// The professional graphics controller's shared memory.
constexpr uint16_t kPgcSeg = 0xC600;
constexpr uint16_t kPgcTestByte = 0x03DB;
constexpr uint16_t kPgcCrtcIndex = 0x03D4;  // its image of port 3D4h

constexpr uint16_t kMonoCrtc = 0x3B4;
constexpr uint16_t kColourCrtc = 0x3D4;
constexpr uint16_t kCursorLowReg = 0x0F;

constexpr uint8_t kProbe = 0x5A;
constexpr uint8_t kPgcProbe = 0x28;

// int 10h AH = 12h BL = 10h: EGA information. BH and CL are preset to values
// a real EGA BIOS never returns (FFh display type, 0Fh switches), so a BIOS
// that lacks the function and hands the registers back fails the test.
void queryEga() {
    uint16_t ax = 0x1200, bx = 0xFF10, cx = 0x000F, dx = 0, flags = 0;
    VidBiosCall(0x10, &ax, &bx, &cx, &dx, &flags);
    const uint8_t display = uint8_t(bx >> 8);
    const uint8_t memory = uint8_t(bx);
    const uint8_t switches = uint8_t(cx);
    VidEgaSwitches = switches;
    if (switches >= 0x0C || display > 1 || memory > 3) {
        VidEga = -2;
        return;
    }
    VidEga = display == 0 ? 1 : 0;
    VidEgaMemory = int16_t((memory + 1) * 64);
}

}  // namespace

uint8_t VidReadModel() {
    VidModel = vid_detail::readByte(0xFFFF, 0x000E);
    return VidModel;
}

int16_t VidProbeCrtc(int16_t cls) {
    const uint16_t index = cls != 0 ? kColourCrtc : kMonoCrtc;
    const uint16_t data = uint16_t(index + 1);
    VidPortOut(index, kCursorLowReg);
    const uint16_t kept = VidPortIn(data);
    VidPortOut(data, kProbe);
    const int16_t answered = VidPortIn(data) == kProbe ? 1 : 0;
    VidPortOut(data, kept);
    return answered;
}

int16_t VidProbePgc() {
    const uint8_t kept = vid_detail::readByte(kPgcSeg, kPgcTestByte);
    vid_detail::writeByte(kPgcSeg, kPgcTestByte, kProbe);
    const uint8_t got = vid_detail::readByte(kPgcSeg, kPgcTestByte);
    vid_detail::writeByte(kPgcSeg, kPgcTestByte, kept);
    return got == kProbe ? 1 : 0;
}

int16_t VidPgcEmulates() {
    const uint8_t kept = vid_detail::readByte(kPgcSeg, kPgcCrtcIndex);
    vid_detail::writeByte(kPgcSeg, kPgcCrtcIndex, kPgcProbe);
    const uint16_t got = VidPortIn(kColourCrtc);
    vid_detail::writeByte(kPgcSeg, kPgcCrtcIndex, kept);
    return got == kPgcProbe ? 1 : 2;
}

uint8_t VidDetect() {
    if (VidDetected != 0) return VidModel;
    const uint8_t model = VidReadModel();
    if (model == kModelPcJr) {
        // The PCjr's video is its own: no adapter of the kinds told apart here.
        VidMda = VidCga = VidEga = VidPgc = -2;
    } else if (model == kModelConvertible) {
        VidMda = 0;
        VidCga = 1;
        VidEga = -2;
        VidPgc = -2;
    } else {
        queryEga();
        // An EGA on a monochrome display sits at the monochrome ports, one on
        // a colour display at the colour ports: those are not probed.
        if (VidEga == 0)
            VidMda = -2;
        else
            VidMda = VidProbeCrtc(0) == 1 ? 0 : -2;

        int16_t emulation = -1;
        if (VidEga == 1) {
            VidCga = -2;
        } else if (VidProbeCrtc(1) == 0) {
            VidCga = -2;
        } else {
            emulation = VidPgcEmulates();
            VidCga = emulation == 1 ? -2 : 1;
        }

        if (emulation == 1)
            VidPgc = 1;
        else
            VidPgc = VidProbePgc() == 1 ? 2 : -2;
    }
    VidDetected = 1;
    return VidModel;
}

void VidDetectResetState() {
    VidDetected = 0;
    VidModel = 0;
    VidMda = -1;
    VidCga = -1;
    VidEga = -1;
    VidPgc = -1;
    VidEgaMemory = 0;
    VidEgaSwitches = -1;
}
