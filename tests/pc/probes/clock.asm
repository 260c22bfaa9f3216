; The clock: DOS date and time (int 21h 2Ah, 2Ch) and the BIOS tick count
; (int 1Ah 00h) read together; the replay sets its clock from the first DOS
; reads.
; machines: vgaonly ega cga hercules
%include "probe.inc"
        PROBE_BEGIN "CLOCK.DMP"
        INTCALL "date", 21h, 2A00h, 0, 0, 0
        INTCALL "time", 21h, 2C00h, 0, 0, 0
        INTCALL "ticks", 1Ah, 0000h, 0, 0, 0
        INTCALL "time", 21h, 2C00h, 0, 0, 0
        PROBE_END
