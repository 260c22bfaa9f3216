; The teletype (int 10h 0Eh) at a cursor outside the screen: the BIOS tests
; the last column and row for equality, so it writes at the cursor and moves
; on, with no wrap and no scroll.
; machines: vgaonly ega cga hercules
%include "probe.inc"
        PROBE_BEGIN "TTYOFF.DMP"
        INTCALL "mode", 10h, TEXTMODE, 0, 0, 0
        FILLROWS 07h
        AT      30, 200
        INTCALL "char", 10h, 0E41h, 0, 0, 0
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        INTCALL "lf", 10h, 0E0Ah, 0, 0, 0
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        AT      30, 79
        INTCALL "lastcol", 10h, 0E42h, 0, 0, 0
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        AT      5, 100
        INTCALL "wide", 10h, 0E43h, 0, 0, 0
        INTCALL "pos", 10h, 0300h, 0, 0, 0
%ifdef MONO
        SNAP    "off"           ; the monochrome adapter's 4K
%else
        SNAP    "off", 8000
%endif
        PROBE_END
