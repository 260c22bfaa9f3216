// The BIOS calls the video layer makes most, through the gate with their
// registers fixed: each is exactly VidBiosCall with the registers it names
// (the vector read, the service reached, ES and BP passed through as the
// gate passes them), the flags left out. Made with their number and
// function known where the gate is, so the call's way is chosen there and
// not at every call.
#pragma once

#include <cstdint>

namespace vid_detail {

struct Words {
    uint16_t ax, bx, cx, dx;
};
struct Answer {
    Words w;
    uint16_t flags;
};

Words modeQuery();                         // int 10h, AX = 0F00h, BX = CX = DX = 0
uint16_t equipmentWord();                  // int 11h, AX = BX = CX = DX = 0: AX
Words cursorQuery(uint16_t bx);            // int 10h, AX = 0300h, BX, CX = DX = 0
void cursorSet(uint16_t bx, uint16_t dx);  // int 10h, AX = 0200h, BX, CX = 0, DX
Words fontQuery();                         // int 10h, AX = 1130h, BX = CX = DX = 0
// int 10h, AH = 09h, AL = ch, BX, CX = count, DX = 0
Words charsWrite(uint8_t ch, uint16_t bx, uint16_t count);
// int 10h with AX..DX as given
Words videoInt(Words in);

}  // namespace vid_detail
