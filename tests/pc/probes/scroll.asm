; Scrolling (int 10h 06h/07h): a window up and down by lines with the fill
; attribute, AL = 0 blanking the window, corners beyond the screen clamped, a
; window whose top is below its bottom left alone. The cursor stays.
; machines: vgaonly ega cga hercules
%include "probe.inc"
        PROBE_BEGIN "SCROLL.DMP"
        INTCALL "mode", 10h, TEXTMODE, 0, 0, 0
        FILLROWS 07h
        AT      12, 40
        INTCALL "up2", 10h, 0602h, 1700h, 0203h, 0A20h
        INTCALL "down3", 10h, 0703h, 7000h, 0C00h, 1330h
        SNAP    "updown"
        INTCALL "blank", 10h, 0600h, 1F00h, 0000h, 0309h
        INTCALL "clamp", 10h, 0601h, 0700h, 1446h, 0FFFFh
        INTCALL "inverted", 10h, 0601h, 4F00h, 1000h, 0850h
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        SNAP    "window"
        PROBE_END
