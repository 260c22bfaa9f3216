; Palette (int 10h 10h): a palette register and the overscan, all sixteen
; from memory, the blink/intensity toggle (0040:0065); on the VGA also their
; read-back (07h, 08h, 09h), the DAC (10h, 12h, 15h, 17h), colour paging
; (13h, 1Ah) and grey-scale summing (1Bh).
; machines: vgaonly ega
%include "probe.inc"
BUF     equ     9000h           ; results of the read-back functions
        PROBE_BEGIN "PALETTE.DMP"
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        MEMDUMP "mode", 0040h, 0065h, 2
        INTCALL "blinkoff", 10h, 1003h, 0000h, 0, 0
        MEMDUMP "blinkoff", 0040h, 0065h, 2
        INTCALL "blinkon", 10h, 1003h, 0001h, 0, 0
        MEMDUMP "blinkon", 0040h, 0065h, 2
        INTCALL "blink2", 10h, 1003h, 0002h, 0, 0
        MEMDUMP "blink2", 0040h, 0065h, 2
        INTCALL "reg", 10h, 1000h, 3F01h, 0, 0
        INTCALL "overscan", 10h, 1001h, 0100h, 0, 0
        DATA    pal, 17
        INTCALL "all", 10h, 1002h, 0, 0, pal
%ifdef VGA
        INTCALL "read", 10h, 1007h, 0001h, 0, 0
        INTCALL "read", 10h, 1007h, 0010h, 0, 0
        INTCALL "overscan", 10h, 1008h, 0, 0, 0
        INTCALL "readall", 10h, 1009h, 0, 0, 0, 0, 0, 0, BUF
        MEMDUMP "readall", BUF, 0, 17
        INTCALL "dac", 10h, 1010h, 0040h, 2000h, 3F00h
        INTCALL "readdac", 10h, 1015h, 0040h, 0, 0
        INTCALL "readdac", 10h, 1015h, 0001h, 0, 0
        DATA    dacs, 6
        INTCALL "block", 10h, 1012h, 0041h, 2, dacs
        INTCALL "readblk", 10h, 1017h, 0040h, 3, 0010h, 0, 0, 0, BUF
        MEMDUMP "readblk", BUF, 0010h, 9
        INTCALL "sum", 10h, 101Bh, 0040h, 2, 0
        INTCALL "readblk", 10h, 1017h, 0040h, 2, 0020h, 0, 0, 0, BUF
        MEMDUMP "sum", BUF, 0020h, 6
        INTCALL "paging", 10h, 101Ah, 0, 0, 0
        INTCALL "mode16", 10h, 1013h, 0100h, 0, 0
        INTCALL "page3", 10h, 1013h, 0301h, 0, 0
        INTCALL "paging", 10h, 101Ah, 0, 0, 0
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        INTCALL "read", 10h, 1007h, 0001h, 0, 0
        INTCALL "dachigh", 10h, 1015h, 0040h, 0, 0
        INTCALL "daclow", 10h, 1015h, 0014h, 0, 0
%endif
        PROBE_END
pal     db      00h, 3Fh, 02h, 03h, 04h, 05h, 14h, 07h, 38h, 39h, 3Ah, 3Bh, 3Ch, 3Dh, 3Eh, 3Fh, 05h
dacs    db      3Fh, 00h, 00h, 00h, 3Fh, 00h
