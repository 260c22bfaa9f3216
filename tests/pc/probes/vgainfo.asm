; The VGA's own functions: display combination (1Ah read and write),
; functionality and state (1Bh, its 64-byte block), the 12h controls
; BL=31h-36h (answers and refusals), 12h BL=10h in a monochrome mode, and
; the CRT controller tables of mode 7 and modes 11h-13h.
; machines: vgaonly
%include "probe.inc"
BUF     equ     9000h
        PROBE_BEGIN "VGAINFO.DMP"
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        INTCALL "dcc", 10h, 1A00h, 0, 0, 0
        INTCALL "setdcc", 10h, 1A01h, 0207h, 0, 0
        INTCALL "dccback", 10h, 1A00h, 0, 0, 0
        MEMDUMP "dccidx", 0040h, 008Ah, 1
        INTCALL "setdcc", 10h, 1A01h, 0008h, 0, 0
        INTCALL "dcc2", 10h, 1A02h, 0, 0, 0
        AT      3, 7
        INTCALL "state", 10h, 1B00h, 0000h, 0, 0, 0, 0, 0, BUF
        MEMDUMP "state", BUF, 0, 64
        INTCALL "state1", 10h, 1B00h, 0001h, 0, 0, 0, 0, 0, BUF
        INTCALL "pal", 10h, 1200h, 0031h, 0, 0
        INTCALL "video", 10h, 1200h, 0032h, 0, 0
        INTCALL "video2", 10h, 1202h, 0032h, 0, 0
        INTCALL "sum", 10h, 1201h, 0033h, 0, 0
        INTCALL "sum2", 10h, 1202h, 0033h, 0, 0
        INTCALL "emu", 10h, 1200h, 0034h, 0, 0
        INTCALL "emu2", 10h, 1202h, 0034h, 0, 0
        INTCALL "refresh", 10h, 1200h, 0036h, 0, 0
        INTCALL "refresh2", 10h, 1202h, 0036h, 0, 0
        MEMDUMP "flags", 0040h, 0087h, 4
        INTCALL "mode7", 10h, 0007h, 0, 0, 0
        INTCALL "info", 10h, 1200h, 0FF10h, 0FFFFh, 0
        INTCALL "state", 10h, 0F00h, 0, 0, 0
        INTCALL "font", 10h, 1130h, 0000h, 0, 0
        MEMDUMP "mode7", 0040h, 0, 100h
        CRTC    "mode7", 19h
        INTCALL "tty", 10h, 0E41h, 0, 0, 0
        MEMDUMP "mode7", 0B000h, 0, 160
        INTCALL "mode11", 10h, 0011h, 0, 0, 0
        MEMDUMP "mode11", 0040h, 0049h, 30h
        CRTC    "mode11", 19h
        INTCALL "mode12", 10h, 0012h, 0, 0, 0
        MEMDUMP "mode12", 0040h, 0049h, 30h
        CRTC    "mode12", 19h
        INTCALL "mode13", 10h, 0013h, 0, 0, 0
        MEMDUMP "mode13", 0040h, 0049h, 30h
        CRTC    "mode13", 19h
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        PROBE_END
