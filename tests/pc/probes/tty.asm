; Teletype (int 10h 0Eh): text, CR, LF, BS (mid-row and at column 0), BEL,
; the wrap after the last column, the scroll below the last row (the new line
; takes the attribute of the cell at the cursor), and TAB last.
; machines: vgaonly ega cga hercules
%include "probe.inc"
        PROBE_BEGIN "TTY.DMP"
        INTCALL "mode", 10h, TEXTMODE, 0, 0, 0
        FILLROWS 07h
        AT      2, 5
        INTCALL "text", 10h, 0E41h, 0, 0, 0
        INTCALL "text", 10h, 0E42h, 0, 0, 0
        INTCALL "bs", 10h, 0E08h, 0, 0, 0
        INTCALL "cr", 10h, 0E0Dh, 0, 0, 0
        INTCALL "bs0", 10h, 0E08h, 0, 0, 0
        INTCALL "lf", 10h, 0E0Ah, 0, 0, 0
        INTCALL "bel", 10h, 0E07h, 0, 0, 0
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        AT      10, 79
        INTCALL "wrap", 10h, 0E5Ah, 0, 0, 0
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        SNAP    "wrap"
        ; the scroll fills the new line with the attribute of the cell at
        ; the cursor once it has moved to column 0 of the last row: 1Eh
        AT      24, 0
        INTCALL "attr", 10h, 0959h, 001Eh, 1, 0
        AT      24, 79
        INTCALL "scroll", 10h, 0E5Ah, 0, 0, 0
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        SNAP    "scroll"
        AT      3, 0
        INTCALL "tab", 10h, 0E09h, 0, 0, 0
        INTCALL "tabpos", 10h, 0300h, 0, 0, 0
        SNAP    "tab"
        PROBE_END
