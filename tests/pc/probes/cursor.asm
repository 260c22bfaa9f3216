; Cursor and pages (int 10h 01h, 02h, 03h, 05h): shapes as set and read
; back, positions per page, the hardware cursor of the active page, a page
; switch and its page offset.
; machines: vgaonly ega cga hercules
%include "probe.inc"
        PROBE_BEGIN "CURSOR.DMP"
        INTCALL "mode", 10h, TEXTMODE, 0, 0, 0
        INTCALL "pos0", 10h, 0300h, 0, 0, 0
        INTCALL "type", 10h, 0100h, 0, 0001h, 0
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        SNAP    "type1"
        INTCALL "hide", 10h, 0100h, 0, 2607h, 0
        INTCALL "pos", 10h, 0300h, 0, 0, 0
        INTCALL "type", 10h, 0100h, 0, 0B0Ch, 0
        SNAP    "typeb"
        AT      5, 7
        AT      9, 33, 1
        AT      24, 79, 3
        INTCALL "pos1", 10h, 0300h, 0100h, 0, 0
        INTCALL "pos3", 10h, 0300h, 0300h, 0, 0
        SNAP    "pages"
        INTCALL "page1", 10h, 0501h, 0, 0, 0
        INTCALL "pos", 10h, 0300h, 0100h, 0, 0
        AT      3, 4, 1
        INTCALL "state", 10h, 0F00h, 0, 0, 0
        SNAP    "page1"
        INTCALL "page0", 10h, 0500h, 0, 0, 0
        INTCALL "state", 10h, 0F00h, 0, 0, 0
        SNAP    "page0"
        PROBE_END
