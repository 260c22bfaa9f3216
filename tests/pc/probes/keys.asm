; Keyboard service (int 16h 00h-02h, 05h, 10h-12h) on the buffer in the data
; area: keys stored with 05h and read back in order, a full buffer refusing the
; sixteenth key, the shift states from 0017h/0018h.
; machines: vgaonly ega cga hercules
%include "probe.inc"
        PROBE_BEGIN "KEYS.DMP"
        INTCALL "empty", 16h, 0100h, 0, 0, 0
        INTCALL "store", 16h, 0500h, 0, 1E61h, 0
        INTCALL "store", 16h, 0500h, 0, 3B00h, 0
        INTCALL "store", 16h, 0500h, 0, 8500h, 0
        INTCALL "peek", 16h, 0100h, 0, 0, 0
        INTCALL "read", 16h, 0000h, 0, 0, 0
        INTCALL "peek", 16h, 1100h, 0, 0, 0
        INTCALL "read", 16h, 1000h, 0, 0, 0
        INTCALL "read", 16h, 1000h, 0, 0, 0
        INTCALL "empty", 16h, 1100h, 0, 0, 0
%assign k 0
%rep 16
        INTCALL "fill", 16h, 0500h, 0, 1000h + k, 0
%assign k k + 1
%endrep
        MEMDUMP "full", 0040h, 0, 40h
        INTCALL "read", 16h, 0000h, 0, 0, 0
        INTCALL "read", 16h, 0000h, 0, 0, 0
        MEMDUMP "taken", 0040h, 0, 40h
        POKE    0040h, 0017h, 03h
        POKE    0040h, 0018h, 00h
        INTCALL "shift", 16h, 0200h, 0, 0, 0
        POKE    0040h, 0017h, 24h
        INTCALL "shift", 16h, 0200h, 0, 0, 0
        ; left and right Ctrl and SysReq held with left Shift: 12h reports
        ; the keys held in AH (bit 0 left Ctrl, 2 right Ctrl, 7 SysReq)
        POKE    0040h, 0017h, 06h
        POKE    0040h, 0018h, 05h
        POKE    0040h, 0096h, 14h
        INTCALL "shift12", 16h, 1200h, 0, 0, 0
        POKE    0040h, 0017h, 00h
        POKE    0040h, 0018h, 00h
        POKE    0040h, 0096h, 10h
        PROBE_END
