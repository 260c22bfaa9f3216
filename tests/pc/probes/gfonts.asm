; Graphics-mode fonts (int 10h 11h 22h, 23h, 24h with BL rows) and what
; 11h 30h reports for them: the bytes a glyph, the rows.
; machines: vgaonly ega
%include "probe.inc"
        PROBE_BEGIN "GFONTS.DMP"
        INTCALL "mode", 10h, 0010h, 0, 0, 0
        MEMDUMP "mode", 0040h, 0084h, 2
        INTCALL "info", 10h, 1130h, 0100h, 0, 0
        INTCALL "f8x43", 10h, 1123h, 0003h, 0, 0
        MEMDUMP "f8x43", 0040h, 0084h, 2
        INTCALL "info8", 10h, 1130h, 0100h, 0, 0
        INTCALL "f14x25", 10h, 1122h, 0002h, 0, 0
        MEMDUMP "f14x25", 0040h, 0084h, 2
        INTCALL "info14", 10h, 1130h, 0100h, 0, 0
        INTCALL "f8dl", 10h, 1123h, 0000h, 0, 0013h
        MEMDUMP "f8dl", 0040h, 0084h, 2
%ifdef VGA
        INTCALL "mode12", 10h, 0012h, 0, 0, 0
        MEMDUMP "mode12", 0040h, 0084h, 2
        INTCALL "f16x14", 10h, 1124h, 0001h, 0, 0
        MEMDUMP "f16x14", 0040h, 0084h, 2
        INTCALL "info16", 10h, 1130h, 0100h, 0, 0
%endif
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        PROBE_END
