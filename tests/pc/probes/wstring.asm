; Write string (int 10h 13h): the four subfunctions, CR, LF and BS in a
; string of characters and of pairs, the wrap at the row end and the scroll
; at the bottom, and the requests the BIOS refuses (AL 4, CX 0).
; machines: vgaonly ega
%include "probe.inc"
        PROBE_BEGIN "WSTRING.DMP"
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        AT      0, 0
        DATA    s1, s1len
        INTCALL "chars", 10h, 1300h, 001Fh, s1len, 0102h, 0, 0, s1
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        INTCALL "charsmv", 10h, 1301h, 0070h, s1len, 0202h, 0, 0, s1
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        DATA    s2, s2len
        INTCALL "pairs", 10h, 1302h, 0007h, 3, 0302h, 0, 0, s2
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        INTCALL "pairsmv", 10h, 1303h, 0007h, 3, 0402h, 0, 0, s2
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        SNAP    "four"
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        DATA    s3, s3len
        INTCALL "ctl", 10h, 1301h, 001Eh, s3len, 0605h, 0, 0, s3
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        SNAP    "controls"
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        DATA    s4, s4len
        INTCALL "ctlpairs", 10h, 1303h, 0007h, 4, 0A05h, 0, 0, s4
        INTCALL "ctlpos", 10h, 0300h, 0, 0, 0
        SNAP    "ctlpairs"
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        DATA    s1, s1len
        INTCALL "wrap", 10h, 1301h, 0070h, s1len, 184Eh, 0, 0, s1
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        SNAP    "wrap"
        INTCALL "mode", 10h, 0003h, 0, 0, 0
        INTCALL "al4", 10h, 1304h, 001Fh, s1len, 0000h, 0, 0, s1
        INTCALL "cx0", 10h, 1301h, 001Fh, 0, 0100h, 0, 0, s1
        INTCALL "refpos", 10h, 0300h, 0, 0, 0
        SNAP    "refused"
        PROBE_END
s1      db      "abc"
s1len   equ     $ - s1
s2      db      "x", 70h, "y", 0Fh, "z", 1Fh
s2len   equ     $ - s2
s3      db      "ab", 0Dh, 0Ah, "c", 08h, "d"
s3len   equ     $ - s3
s4      db      "p", 70h, 0Dh, 0Ah, "q", 1Fh
s4len   equ     $ - s4
