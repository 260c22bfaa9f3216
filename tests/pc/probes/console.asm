; DOS console output (int 21h 02h, 06h, 09h, 40h): text through the teletype,
; CR, LF, BS, TAB; a write to standard output by handle.
; machines: vgaonly ega cga hercules
%include "probe.inc"
        PROBE_BEGIN "CONSOLE.DMP"
        INTCALL "mode", 10h, TEXTMODE, 0, 0, 0
        INTCALL "char", 21h, 0200h, 0, 0, 'H'
        INTCALL "char", 21h, 0200h, 0, 0, 'i'
        INTCALL "direct", 21h, 0600h, 0, 0, '!'
        INTCALL "cr", 21h, 0200h, 0, 0, 0Dh
        INTCALL "bs", 21h, 0200h, 0, 0, 08h
        DATA    msg, msglen
        INTCALL "string", 21h, 0900h, 0, 0, msg
        DATA    hmsg, hmsglen
        INTCALL "handle", 21h, 4000h, 1, hmsglen, hmsg
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        SNAP    "text"
        ; LF moves down one row and keeps the column
        AT      5, 0
        INTCALL "char", 21h, 0200h, 0, 0, 'x'
        INTCALL "lf", 21h, 0200h, 0, 0, 0Ah
        INTCALL "lfpos", 10h, 0300h, 0, 0, 0
        SNAP    "lf"
        AT      6, 3
        INTCALL "tab", 21h, 0200h, 0, 0, 09h
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        SNAP    "tab"
        ; ESC [ 7 m: plain DOS writes the five characters as they are
        AT      8, 0
        DATA    ansi, ansilen
        INTCALL "ansi", 21h, 4000h, 1, ansilen, ansi
        INTCALL "ansipos", 10h, 0300h, 0, 0, 0
        SNAP    "ansi"
        INTCALL "version", 21h, 3000h, 0, 0, 0
        PROBE_END
msg     db      "Text", 0Dh, 0Ah, "next$"
msglen  equ     $ - msg
hmsg    db      "by handle", 0Dh, 0Ah
hmsglen equ     $ - hmsg
ansi    db      1Bh, "[7mZ"
ansilen equ     $ - ansi
