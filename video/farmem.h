// Byte access to real-mode memory for the video layer's own use, through the
// gate's far copy (the layer touches no memory outside its data otherwise).
#pragma once

#include <cstdint>

#include "toolkit/vidbios.h"

namespace vid_detail {

// A far pointer to one of the layer's own variables, in the form the far copy
// takes.
inline VidFar Own(void* p) {
    VidFar f;
    VidFarNorm(VidFarHost(p), &f);
    return f;
}

inline uint8_t ReadByte(uint16_t seg, uint16_t off) {
    uint8_t v = 0;
    const VidFar src = VidFarReal(seg, off);
    const VidFar dst = Own(&v);
    VidFarCopy(&src, &dst, 1);
    return v;
}

inline void WriteByte(uint16_t seg, uint16_t off, uint8_t v) {
    const VidFar src = Own(&v);
    const VidFar dst = VidFarReal(seg, off);
    VidFarCopy(&src, &dst, 1);
}

}  // namespace vid_detail
