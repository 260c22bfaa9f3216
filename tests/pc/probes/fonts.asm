; Font loads and the rows they give (int 10h 11h 01h/02h/04h, 11h/12h/14h),
; the font information (11h 30h, every BH) and, on the VGA, the scan lines
; of the next mode set (12h BL=30h: 200, 350, 400 lines) with the 8x8 font
; on each.
; machines: vgaonly ega
%include "probe.inc"
        PROBE_BEGIN "FONTS.DMP"
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        INTCALL "load8", 10h, 1102h, 0, 0, 0
        INTCALL "infoload", 10h, 1130h, 0300h, 0, 0
        SNAP    "load8"
        INTCALL "rows8", 10h, 1112h, 0, 0, 0
        INTCALL "info8", 10h, 1130h, 0000h, 0, 0
        INTCALL "pos8", 10h, 0300h, 0, 0, 0
        SNAP    "rows8", 8000
        INTCALL "rows14", 10h, 1111h, 0, 0, 0
        INTCALL "info14", 10h, 1130h, 0200h, 0, 0
        INTCALL "pos14", 10h, 0300h, 0, 0, 0
        SNAP    "rows14", 8000
%ifdef VGA
        INTCALL "rows16", 10h, 1114h, 0, 0, 0
        INTCALL "info16", 10h, 1130h, 0600h, 0, 0
        INTCALL "info16b", 10h, 1130h, 0700h, 0, 0
        INTCALL "pos16", 10h, 0300h, 0, 0, 0
        SNAP    "rows16", 8000
        INTCALL "lines350", 10h, 1201h, 0030h, 0, 0
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        SNAP    "mode350"
        INTCALL "rows8", 10h, 1112h, 0, 0, 0
        SNAP    "rows8at350", 8000
        INTCALL "lines200", 10h, 1200h, 0030h, 0, 0
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        SNAP    "mode200"
        INTCALL "rows8", 10h, 1112h, 0, 0, 0
        SNAP    "rows8at200"
        INTCALL "lines400", 10h, 1202h, 0030h, 0, 0
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        SNAP    "mode400"
%endif
        PROBE_END
