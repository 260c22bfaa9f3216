// Byte access to real-mode memory for the video layer's own use, through the
// gate's far copy (the layer touches no memory outside its data otherwise).
#pragma once

#include <cstdint>

#include "toolkit/vidbios.h"

namespace vid_detail {

// A far pointer to one of the layer's own variables, in the form the far copy
// takes.
inline VidFar own(void* p) {
    VidFar f;
    VidFarNorm(VidFarHost(p), &f);
    return f;
}

inline uint8_t readByte(uint16_t seg, uint16_t off) {
    uint8_t v = 0;
    const VidFar src = VidFarReal(seg, off);
    const VidFar dst = own(&v);
    VidFarCopy(&src, &dst, 1);
    return v;
}

inline void writeByte(uint16_t seg, uint16_t off, uint8_t v) {
    const VidFar src = own(&v);
    const VidFar dst = VidFarReal(seg, off);
    VidFarCopy(&src, &dst, 1);
}

}  // namespace vid_detail
