; Cells (int 10h 08h, 09h, 0Ah): CX copies from the cursor over the row end,
; CX = 0 writing nothing, 0Ah keeping each cell's attribute, 08h reading the
; cell at the cursor; the cursor never moves.
; machines: vgaonly ega cga hercules
%include "probe.inc"
        PROBE_BEGIN "CELLS.DMP"
        INTCALL "mode", 10h, TEXTMODE, 0, 0, 0
        AT      1, 75
        INTCALL "over", 10h, 092Ah, 001Fh, 10, 0
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        AT      1, 77
        INTCALL "keep", 10h, 0A41h, 0070h, 5, 0
        INTCALL "none", 10h, 0942h, 0070h, 0, 0
        INTCALL "read", 10h, 0800h, 0, 0, 0
        AT      2, 0
        INTCALL "read", 10h, 0800h, 0, 0, 0
        AT      3, 3
        INTCALL "one", 10h, 0903h, 000Fh, 1, 0
        INTCALL "read", 10h, 0800h, 0, 0, 0
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        SNAP    "cells"
        PROBE_END
