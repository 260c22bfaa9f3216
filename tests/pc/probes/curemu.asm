; Cursor emulation (int 10h 01h): the shape as the data area keeps it
; (0040:0060) and as the CRT controller draws it (R0Ah/R0Bh) on each cell
; height, with emulation on and (VGA: 12h BL=34h) off, and after a mode set.
; machines: vgaonly ega cga
%include "probe.inc"
%macro  SHAPE 2                 ; label, CX
        INTCALL %1, 10h, 0100h, 0, %2, 0
        MEMDUMP %1, 0040h, 0060h, 2
        CRTC    %1, 10h
%endmacro
        PROBE_BEGIN "CUREMU.DMP"
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        MEMDUMP "mode", 0040h, 0060h, 2
        CRTC    "mode", 10h
        SHAPE   "s0607", 0607h
        SHAPE   "s0007", 0007h
        SHAPE   "s0407", 0407h
        SHAPE   "s0c0d", 0C0Dh
        SHAPE   "s0002", 0002h
        SHAPE   "s0705", 0705h
        SHAPE   "s0700", 0700h
        SHAPE   "s0b0c", 0B0Ch
        SHAPE   "s000d", 000Dh
        SHAPE   "s2607", 2607h
%ifdef EGACLASS
        INTCALL "font8", 10h, 1112h, 0, 0, 0
        SHAPE   "f0607", 0607h
        SHAPE   "f0c0d", 0C0Dh
        INTCALL "font14", 10h, 1111h, 0, 0, 0
        SHAPE   "g0607", 0607h
        INTCALL "mode", 10h, 0003h, 0, 0, 0
%endif
%ifdef VGA
        INTCALL "emuoff", 10h, 1201h, 0034h, 0, 0
        SHAPE   "o0607", 0607h
        SHAPE   "o0e0d", 0E0Dh
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        MEMDUMP "modeoff", 0040h, 0060h, 2
        CRTC    "modeoff", 10h
        INTCALL "emuon", 10h, 1200h, 0034h, 0, 0
        SHAPE   "n0607", 0607h
%endif
        PROBE_END
