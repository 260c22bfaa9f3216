; Mode sets and state (int 10h 00h, 0Fh), equipment (int 11h), the font and
; adapter information of an EGA-class BIOS (11h/30h, 12h/10h: registers
; unchanged where the BIOS lacks them), and a mode set that keeps video memory
; (AL bit 7).
; machines: vgaonly ega cga hercules
%include "probe.inc"
        PROBE_BEGIN "MODES.DMP"
        INTCALL "mode", 10h, TEXTMODE, 0, 0, 0
        INTCALL "state", 10h, 0F00h, 0, 0, 0
        INTCALL "equip", 11h, 0, 0, 0, 0
        INTCALL "memsize", 12h, 0, 0, 0, 0
        INTCALL "info", 10h, 1200h, 0FF10h, 0FFFFh, 0
        INTCALL "font0", 10h, 1130h, 0000h, 0, 0
        INTCALL "font1", 10h, 1130h, 0100h, 0, 0
        INTCALL "font2", 10h, 1130h, 0200h, 0, 0
        INTCALL "font3", 10h, 1130h, 0300h, 0, 0
        SNAP    "mode"
        MEMDUMP "model", 0F000h, 0FFFEh, 1
%ifndef MONO
        INTCALL "mode1", 10h, 0001h, 0, 0, 0
        INTCALL "state", 10h, 0F00h, 0, 0, 0
        AT      2, 39
        INTCALL "text", 10h, 0E41h, 0, 0, 0
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        SNAP    "mode1", 2000
        INTCALL "mode3", 10h, 0003h, 0, 0, 0
%endif
%ifdef EGACLASS
        ; only an EGA-class BIOS knows AL bit 7; the colour and monochrome
        ; adapters' BIOS takes AL as the mode number whole
        INTCALL "fill", 10h, 0941h, 001Fh, 200, 0
        INTCALL "keep", 10h, TEXTMODE | 80h, 0, 0, 0
        INTCALL "state", 10h, 0F00h, 0, 0, 0
        SNAP    "keep"
%endif
        PROBE_END
