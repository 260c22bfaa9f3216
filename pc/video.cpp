// The BIOS video service, interrupt 10h, in text modes as a PC BIOS does it.
// Every function reads the mode, page and cursor state from the BIOS data area
// and writes it back there; the cells live in video memory. Graphics modes
// keep their mode state (data area fields, cursor positions) but draw nothing.
#include "pc/model.h"

#include <cstring>
#include "pc/pc.h"

namespace pc {

namespace detail {

namespace {

// BIOS data area offsets (segment 0040h).
constexpr uint16_t kEquip = 0x10;
constexpr uint16_t kMode = 0x49;
constexpr uint16_t kCols = 0x4A;
constexpr uint16_t kPageSize = 0x4C;
constexpr uint16_t kPageOffset = 0x4E;
constexpr uint16_t kCursors = 0x50;
constexpr uint16_t kCursorType = 0x60;
constexpr uint16_t kActivePage = 0x62;
constexpr uint16_t kCrtcPort = 0x63;
constexpr uint16_t kModeSelect = 0x65;
constexpr uint16_t kPalette = 0x66;
constexpr uint16_t kRowsMinus1 = 0x84;
constexpr uint16_t kCharHeight = 0x85;
constexpr uint16_t kEgaInfo = 0x87;
constexpr uint16_t kEgaSwitches = 0x88;

// Default cursor types that 00h sets: lines 6-7 of the 8-line cell of colour
// text (the EGA/VGA BIOS keeps this CGA-style value in 0040:0060 and emulates
// it on its taller cells), lines 11-12 of the 14-line monochrome cell.
constexpr uint16_t kColourCursor = 0x0607;
constexpr uint16_t kMonoCursor = 0x0B0C;

constexpr uint16_t kRomSeg = 0xF000;
constexpr uint16_t kFont8x14 = 0x1000;
constexpr uint16_t kFont8x8 = 0x2000;
constexpr uint16_t kFont8x8Hi = 0x2400;
constexpr uint16_t kFont8x16 = 0x3000;

struct ModeInfo {
    bool known;
    uint8_t cols;
    bool text;
    bool mono;        // mono memory (B000h) and 3B4h
    uint16_t pageSize;
    uint8_t modeSelect;  // 3D8h/3B8h image kept in 0040:0065
    uint8_t palette;     // 3D9h image kept in 0040:0066
    uint8_t charHeight;  // graphics modes: character box height
};

// Modes 00h..10h; 0Bh and 0Ch are not modes of these adapters.
constexpr ModeInfo kModes[] = {
    {true, 40, true, false, 0x0800, 0x2C, 0x30, 8},     // 00h
    {true, 40, true, false, 0x0800, 0x28, 0x30, 8},     // 01h
    {true, 80, true, false, 0x1000, 0x2D, 0x30, 8},     // 02h
    {true, 80, true, false, 0x1000, 0x29, 0x30, 8},     // 03h
    {true, 40, false, false, 0x4000, 0x2A, 0x30, 8},    // 04h
    {true, 40, false, false, 0x4000, 0x2E, 0x30, 8},    // 05h
    {true, 80, false, false, 0x4000, 0x1E, 0x3F, 8},    // 06h
    {true, 80, true, true, 0x1000, 0x29, 0x30, 14},     // 07h
    {true, 20, false, false, 0x4000, 0x2A, 0x30, 8},    // 08h
    {true, 40, false, false, 0x8000, 0x2A, 0x30, 8},    // 09h
    {true, 80, false, false, 0x8000, 0x2A, 0x30, 8},    // 0Ah
    {false, 0, false, false, 0, 0, 0, 0},               // 0Bh
    {false, 0, false, false, 0, 0, 0, 0},               // 0Ch
    {true, 40, false, false, 0x2000, 0x29, 0x30, 8},    // 0Dh
    {true, 80, false, false, 0x4000, 0x29, 0x30, 8},    // 0Eh
    {true, 80, false, true, 0x8000, 0x29, 0x30, 14},    // 0Fh
    {true, 80, false, false, 0x8000, 0x29, 0x30, 14},   // 10h
};
constexpr ModeInfo kUnknownMode = {false, 0, false, false, 0, 0, 0, 0};

[[gnu::always_inline]] inline const ModeInfo& modeInfo(uint8_t m) {
    return m < sizeof kModes / sizeof kModes[0] ? kModes[m] : kUnknownMode;
}

[[gnu::always_inline]] inline uint8_t curMode() { return uint8_t(bda(kMode) & 0x7F); }
[[gnu::always_inline]] inline const ModeInfo& curInfo() { return modeInfo(curMode()); }
[[gnu::always_inline]] inline int curCols() {
    int c = bdaw(kCols);
    return c > 0 ? c : 80;
}
int curRows() {
    // An old BIOS keeps no row count: 25 rows. An EGA-class BIOS keeps rows-1.
    if (!machineSpec().egaBios) return 25;
    return bda(kRowsMinus1) + 1;
}
[[gnu::always_inline]] inline uint8_t activePage() { return bda(kActivePage); }
bool isMonoMode() { return curInfo().mono; }

// The BIOS addresses video memory as offsets in one segment: cell offsets
// wrap at 64K within it, as the 16-bit address arithmetic of a real BIOS does.
[[gnu::always_inline]] inline uint16_t videoSeg() {
    // The EGA's graphics modes 0Dh..10h, monochrome 0Fh among them, use A000h.
    uint8_t m = curMode();
    if (m == 0x07) return 0xB000;
    if (m >= 0x0D && machineSpec().egaBios) return 0xA000;
    return 0xB800;
}
uint32_t videoBase() { return uint32_t(videoSeg()) << 4; }

// The size of the text window of the adapter that shows the mode.
uint32_t videoWindow() {
    if (machineSpec().egaBios) return 0x8000;
    return isMonoMode() ? 0x1000 : 0x4000;
}

int pageCount() {
    const ModeInfo& mi = curInfo();
    uint32_t size = bdaw(kPageSize);
    if (!mi.known || size == 0) return 1;
    uint32_t n = videoWindow() / size;
    if (n < 1) n = 1;
    if (n > 8) n = 8;
    return int(n);
}

[[gnu::always_inline]] inline uint16_t pageOff(uint8_t page) { return uint16_t(page * bdaw(kPageSize)); }
uint32_t pageBase(uint8_t page) { return linear(videoSeg(), pageOff(page)); }

// The data area has eight cursor slots; a page byte above 7 (written by a
// program into 0040:0062) uses the slot of its low three bits.
[[gnu::always_inline]] inline uint16_t cursorOf(uint8_t page) { return bdaw(uint16_t(kCursors + 2 * (page & 7))); }

// A cell and the cells after it: character byte and attribute byte of cell i.
struct Cell {
    uint16_t seg, off;
    uint32_t ch(uint32_t i = 0) const { return linear(seg, uint16_t(off + 2 * i)); }
    uint32_t at(uint32_t i = 0) const { return linear(seg, uint16_t(off + 2 * i + 1)); }
};
[[gnu::always_inline]] inline Cell cellAt(uint8_t page, int row, int col) {
    return Cell{videoSeg(), uint16_t(pageOff(page) + (row * curCols() + col) * 2)};
}
[[gnu::always_inline]] inline Cell cursorCell(uint8_t page) {
    uint16_t pos = cursorOf(page);
    return cellAt(page, hi(pos), lo(pos));
}

// The CRT controller that shows the current mode, as 0040:0063 names it.
[[gnu::always_inline]] inline bool crtcMono() { return bdaw(kCrtcPort) == 0x3B4; }

// The cursor address registers (0Eh high, 0Fh low) of the controller that
// shows the mode: the active page's cursor as a cell index from the start
// of video memory.
void hardwareCursor() {
    const uint16_t pos = cursorOf(activePage());
    const uint16_t addr = uint16_t(bdaw(kPageOffset) / 2 + hi(pos) * curCols() + lo(pos));
    Crtc& c = crtcMono() ? gMono : gColour;
    c.regs[0x0E] = hi(addr);
    c.regs[0x0F] = lo(addr);
}

void startAddress() {
    uint16_t addr = uint16_t(bdaw(kPageOffset) / 2);
    crtcSet(crtcMono(), 0x0C, hi(addr));
    crtcSet(crtcMono(), 0x0D, lo(addr));
}

// Which adapter a mode set programs, and whether it can show the mode.
// Returns false when the request is ignored (the machine cannot show it).
bool admitMode(uint8_t& m) {
    const MachineSpec& s = machineSpec();
    if (s.egaBios) {
        if (s.egaMono) return m == 0x07 || m == 0x0F;
        if (m <= 0x06 || m == 0x0D || m == 0x0E) return true;
        // 640x350 in 16 colours needs the enhanced (350-line) display.
        return m == 0x10 && s.charHeight == 14;
    }
    // A BIOS without an EGA picks the adapter by the equipment word; with the
    // monochrome bits it sets mode 7 whatever the request, as the PC BIOS does.
    bool monoEquip = (bda(kEquip) & 0x30) == 0x30;
    if (monoEquip) {
        if (!s.mda) return false;
        m = 0x07;
        return true;
    }
    bool colour = s.cga || s.pgc == 1;
    if (!colour) return false;
    if (m <= 0x06) return true;
    return s.pcjrModes && m >= 0x08 && m <= 0x0A;
}

void clearMemory(uint32_t base, uint32_t size, bool text) {
    // A 1 KiB block at a time (base and block starts are even, so every
    // chunk starts on a cell).
    // One block of the fill pattern, copied into each block.
    static const auto blanks = [] {
        std::array<uint8_t, 1u << kMemBlockShift> b{};
        for (size_t k = 0; k < b.size(); k += 2) {
            b[k] = 0x20;
            b[k + 1] = 0x07;
        }
        return b;
    }();
    static const std::array<uint8_t, 1u << kMemBlockShift> zeros{};
    const uint8_t* pattern = text ? blanks.data() : zeros.data();
    for (uint32_t i = 0; i < size;) {
        const uint32_t lin = (base + i) & 0xFFFFF;
        const uint32_t room = (1u << kMemBlockShift) - (lin & ((1u << kMemBlockShift) - 1));
        const uint32_t chunk = size - i < room ? size - i : room;
        if (gWritable[lin >> kMemBlockShift]) {
            std::memcpy(gMemory.data() + lin, pattern, chunk);
            gDirty[lin >> kMemBlockShift] = 1;
        }
        i += chunk;
    }
}

// 00h: set video mode (AL; bit 7 on an EGA-class BIOS: keep video memory).
void setMode(Regs& r) {
    const MachineSpec& s = machineSpec();
    uint8_t al = lo(r.ax);
    bool keep = s.egaBios && (al & 0x80);
    uint8_t m = uint8_t(al & 0x7F);
    if (!admitMode(m)) return;
    const ModeInfo& mi = modeInfo(m);
    setBda(kMode, m);
    setBdaw(kCols, mi.cols);
    setBdaw(kPageSize, mi.pageSize);
    setBdaw(kPageOffset, 0);
    for (int p = 0; p < 8; ++p) setBdaw(uint16_t(kCursors + 2 * p), 0);
    setBda(kActivePage, 0);
    setBdaw(kCrtcPort, mi.mono ? 0x3B4 : 0x3D4);
    setBda(kModeSelect, mi.modeSelect);
    setBda(kPalette, mi.palette);
    uint16_t type = mi.mono ? kMonoCursor : kColourCursor;
    setBdaw(kCursorType, type);
    uint8_t height = mi.text ? (mi.mono ? 14 : s.charHeight) : mi.charHeight;
    if (s.egaBios) {
        setBda(kRowsMinus1, 24);
        setBdaw(kCharHeight, height);
        uint8_t info = bda(kEgaInfo);
        info = uint8_t(keep ? (info | 0x80) : (info & 0x7F));
        setBda(kEgaInfo, info);
    }
    if (!keep) {
        uint32_t base = videoBase();
        uint32_t size = mi.text ? videoWindow() : (base == 0xA0000 ? 0x10000 : videoWindow());
        clearMemory(base, size, mi.text);
    }
    bool mono = mi.mono;
    crtcSet(mono, 0x09, uint8_t(height - 1));  // maximum scan line
    crtcSet(mono, 0x0A, hi(type));
    crtcSet(mono, 0x0B, lo(type));
    startAddress();
    hardwareCursor();
}

// 01h: cursor type, CH start line (bit 5: no cursor), CL end line.
void setCursorType(Regs& r) {
    setBdaw(kCursorType, r.cx);
    crtcSet(crtcMono(), 0x0A, hi(r.cx));
    crtcSet(crtcMono(), 0x0B, lo(r.cx));
}

// 02h: cursor position of page BH, stored as given (no clamping). Only the
// active page's cursor is the hardware cursor. Pages above 7 have no slot in
// the data area: ignored.
void setCursorPos(Regs& r) {
    uint8_t page = hi(r.bx);
    if (page > 7) return;
    setBdaw(uint16_t(kCursors + 2 * page), r.dx);
    if (page == activePage()) hardwareCursor();
}

// 03h: cursor position of page BH in DX, cursor type in CX.
void getCursorPos(Regs& r) {
    uint8_t page = hi(r.bx);
    if (page > 7) return;
    r.dx = cursorOf(page);
    r.cx = bdaw(kCursorType);
}

// 05h: active display page AL. A page the mode does not have is ignored.
void setActivePage(Regs& r) {
    uint8_t page = lo(r.ax);
    if (page >= pageCount()) return;
    setBda(kActivePage, page);
    setBdaw(kPageOffset, uint16_t(page * bdaw(kPageSize)));
    startAddress();
    hardwareCursor();
}

// The cells of one page as a scroll sees them: segment, page offset and row
// length read from the data area once for the whole window.
struct PageCells {
    uint16_t seg, off;
    int cols;
    Cell at(int row, int col) const { return Cell{seg, uint16_t(off + (row * cols + col) * 2)}; }
};
PageCells pageCells(uint8_t page) { return PageCells{videoSeg(), pageOff(page), curCols()}; }

// A cell at an even offset has both bytes in one 1 KiB block of memory, so
// one presence check covers it; an odd offset (a page size a program wrote)
// takes the byte-wise path.
inline void putCell(const Cell& a, uint8_t ch, uint8_t attr) {
    if ((a.off & 1) == 0) {
        const uint32_t lin = a.ch();
        if (gWritable[lin >> kMemBlockShift]) {
            gMemory[lin] = ch;
            gMemory[lin + 1] = attr;
            gDirty[lin >> kMemBlockShift] = 1;
        }
        return;
    }
    wr(a.ch(), ch);
    wr(a.at(), attr);
}

// The linear address of cells c0..c1 of a row when they lie in memory that
// answers (reads, or also takes writes) without wrapping in their segment or
// at 1 MiB and start on an even offset: then the row moves as one block.
inline bool rowSpan(const PageCells& p, int row, int c0, int c1, bool write, uint32_t* lin) {
    const Cell a = p.at(row, c0);
    const uint32_t bytes = uint32_t(c1 - c0 + 1) * 2;
    if ((a.off & 1) != 0 || uint32_t(a.off) + bytes > 0x10000) return false;
    const uint32_t l = a.ch();
    if (l + bytes > kMemBytes) return false;
    for (uint32_t b = l >> kMemBlockShift; b <= (l + bytes - 1) >> kMemBlockShift; ++b)
        if (!(write ? gWritable[b] : gReadable[b])) return false;
    *lin = l;
    return true;
}
inline void markSpan(uint32_t lin, uint32_t bytes) {
    for (uint32_t b = lin >> kMemBlockShift; b <= (lin + bytes - 1) >> kMemBlockShift; ++b) gDirty[b] = 1;
}

void blankRows(uint8_t page, int r0, int r1, int c0, int c1, uint8_t attr) {
    const PageCells p = pageCells(page);
    for (int row = r0; row <= r1; ++row) {
        uint32_t lin;
        if (rowSpan(p, row, c0, c1, true, &lin)) {
            uint8_t* m = gMemory.data() + lin;
            const int n = c1 - c0 + 1;
            for (int i = 0; i < n; ++i) {
                m[2 * i] = 0x20;
                m[2 * i + 1] = attr;
            }
            markSpan(lin, uint32_t(n) * 2);
            continue;
        }
        for (int col = c0; col <= c1; ++col) putCell(p.at(row, col), 0x20, attr);
    }
}

void copyRow(uint8_t page, int from, int to, int c0, int c1) {
    const PageCells p = pageCells(page);
    uint32_t src, dst;
    if (rowSpan(p, from, c0, c1, false, &src) && rowSpan(p, to, c0, c1, true, &dst)) {
        const uint32_t bytes = uint32_t(c1 - c0 + 1) * 2;
        std::memmove(gMemory.data() + dst, gMemory.data() + src, bytes);
        markSpan(dst, bytes);
        return;
    }
    for (int col = c0; col <= c1; ++col) {
        const Cell s = p.at(from, col), d = p.at(to, col);
        if ((s.off & 1) == 0) {
            const uint32_t lin = s.ch();
            if (gReadable[lin >> kMemBlockShift])
                putCell(d, gMemory[lin], gMemory[lin + 1]);
            else
                putCell(d, 0xFF, 0xFF);
        } else {
            putCell(d, rd(s.ch()), rd(s.at()));
        }
    }
}

// 06h (up) / 07h (down): scroll the window CH,CL..DH,DL of the active page by
// AL lines (0, or as many as the window holds, blanks it), new lines in BH.
void scroll(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
            uint8_t right, bool up) {
    if (!curInfo().text) return;
    // An inverted window is refused as given: clamping both corners of one
    // that lies wholly below or right of the screen would make it a valid
    // window on the last row or column.
    if (top > bottom || left > right) return;
    const int rows = curRows(), cols = curCols();
    int r0 = top, c0 = left, r1 = bottom, c1 = right;
    if (r0 > rows - 1) r0 = rows - 1;
    if (r1 > rows - 1) r1 = rows - 1;
    if (c0 > cols - 1) c0 = cols - 1;
    if (c1 > cols - 1) c1 = cols - 1;
    const uint8_t page = activePage();
    const int height = r1 - r0 + 1;
    int n = lines;
    if (n == 0 || n >= height) {
        blankRows(page, r0, r1, c0, c1, attr);
        return;
    }
    if (up) {
        for (int row = r0; row + n <= r1; ++row) copyRow(page, row + n, row, c0, c1);
        blankRows(page, r1 - n + 1, r1, c0, c1, attr);
    } else {
        for (int row = r1; row - n >= r0; --row) copyRow(page, row - n, row, c0, c1);
        blankRows(page, r0, r0 + n - 1, c0, c1, attr);
    }
}

// 08h: character (AL) and attribute (AH) at the cursor of page BH.
void readCell(Regs& r) {
    uint8_t page = hi(r.bx);
    if (page > 7) return;
    if (!curInfo().text) {
        r.ax = 0;
        return;
    }
    Cell a = cursorCell(page);
    r.ax = word(rd(a.at()), rd(a.ch()));
}

// 09h / 0Ah: CX copies of AL from the cursor of page BH on, straight through
// video memory (over row ends and past the page's last cell); the cursor
// stays. 09h writes BL as the attribute, 0Ah keeps the cells' attributes.
void writeCells(Regs& r, bool withAttr) {
    uint8_t page = hi(r.bx);
    if (page > 7 || !curInfo().text) return;
    const Cell a = cursorCell(page);
    const uint8_t ch = lo(r.ax), attr = lo(r.bx);
    const uint32_t count = r.cx;
    for (uint32_t i = 0; i < count; ++i) {
        const Cell c{a.seg, uint16_t(a.off + 2 * i)};
        if (withAttr) {
            putCell(c, ch, attr);
        } else {
            wr(c.ch(), ch);
        }
    }
}

// A short beep through timer channel 2 and the speaker gate, as the BIOS
// sounds BEL: about 896 Hz (divisor 533h) for a tenth of a second. Port 61h
// gets back the value read before the beep, as the PC BIOS restores it.
void bell() {
    uint8_t saved = portIn(0x61);
    portOut(0x43, 0xB6);
    portOut(0x42, 0x33);
    portOut(0x42, 0x05);
    portOut(0x61, uint8_t(saved | 0x03));
    passTime(100'000'000);
    portOut(0x61, saved);
}

void setCursorActive(int row, int col) {
    uint8_t page = activePage();
    setBdaw(uint16_t(kCursors + 2 * (page & 7)), word(uint8_t(row), uint8_t(col)));
    hardwareCursor();
}

// Moves the cursor of the active page down a row, scrolling the page up one
// line below its last row; the new line gets the attribute of the cell at the
// cursor on the last row (the PC BIOS reads it back before scrolling).
void lineFeed(int row, int col) {
    const int rows = curRows();
    if (row + 1 < rows) {
        setCursorActive(row + 1, col);
        return;
    }
    // On (or, after an unclamped 02h, below) the last row: the cursor stays
    // on the last row and the page scrolls.
    setCursorActive(rows - 1, col);
    uint8_t attr = 0x07;
    if (curInfo().text) attr = rd(cursorCell(activePage()).at());
    scroll(1, attr, 0, 0, uint8_t(rows - 1), uint8_t(curCols() - 1), true);
}

// 10h/12h: EGA information and alternate print screen.
void altSelect(Regs& r) {
    const MachineSpec& s = machineSpec();
    if (!s.egaBios) return;
    switch (lo(r.bx)) {
        case 0x10:
            setHi(r.bx, s.egaMono ? 1 : 0);
            setLo(r.bx, uint8_t((bda(kEgaInfo) >> 5) & 0x03));
            setHi(r.cx, uint8_t(bda(kEgaSwitches) >> 4));
            setLo(r.cx, uint8_t(bda(kEgaSwitches) & 0x0F));
            break;
        case 0x20:
            setAltPrintScreen(true);
            selectAltPrintScreenVector();
            break;
        default:
            break;
    }
}

uint16_t fontOffset(uint8_t height) {
    return height == 8 ? kFont8x8 : height == 16 ? kFont8x16 : kFont8x14;
}

// Rows a text mode shows with a font of `height` lines: the scan lines of the
// mode set (25 rows of the cell it set) divided by the font height.
void setFontRows(uint8_t height) {
    int scanLines = machineSpec().charHeight * 25;
    if (isMonoMode()) scanLines = 350;
    int rows = scanLines / height;
    if (rows < 1) rows = 1;
    setBda(kRowsMinus1, uint8_t(rows - 1));
    setBdaw(kCharHeight, height);
    // The page length follows the rows, in whole 256-byte units.
    uint32_t len = uint32_t(rows) * curCols() * 2;
    len = (len + 0xFF) & ~0xFFu;
    setBdaw(kPageSize, uint16_t(len));
    setBdaw(kPageOffset, uint16_t(activePage() * len));
    startAddress();
    hardwareCursor();
    crtcSet(crtcMono(), 0x09, uint8_t(height - 1));
    // Cursor on the last two lines of the new cell.
    uint16_t type = word(uint8_t(height - 2), uint8_t(height - 1));
    setBdaw(kCursorType, type);
    crtcSet(crtcMono(), 0x0A, hi(type));
    crtcSet(crtcMono(), 0x0B, lo(type));
}

// 11h: character generator. 01h/11h 8x14, 02h/12h 8x8, 04h/14h 8x16 (text);
// 23h 8x8 for graphics with BL rows (0: DL+1, 1: 14, 2: 25, 3: 43); 30h info.
void charGen(Regs& r) {
    const MachineSpec& s = machineSpec();
    if (!s.egaBios) return;
    uint8_t al = lo(r.ax);
    switch (al) {
        case 0x01: case 0x02: case 0x04:
            // The font goes into the character generator only (its glyphs are
            // not modelled): rows, cell height, page length and cursor stay.
            break;
        case 0x11: case 0x12: case 0x14: {
            if (!curInfo().text) break;
            uint8_t h = (al & 0x0F) == 0x02 ? 8 : (al & 0x0F) == 0x04 ? 16 : 14;
            setFontRows(h);
            break;
        }
        case 0x23: {
            if (curInfo().text) break;
            int rows = 25;
            switch (lo(r.bx)) {
                case 0: rows = lo(r.dx) + 1; break;
                case 1: rows = 14; break;
                case 2: rows = 25; break;
                case 3: rows = 43; break;
                default: break;
            }
            setBda(kRowsMinus1, uint8_t(rows - 1));
            setBdaw(kCharHeight, 8);
            break;
        }
        case 0x30: {
            Addr p{0, 0};
            switch (hi(r.bx)) {
                case 0: p = getVector(0x1F); break;
                case 1: p = getVector(0x43); break;
                case 2: p = Addr{kRomSeg, kFont8x14}; break;
                case 3: p = Addr{kRomSeg, kFont8x8}; break;
                case 4: p = Addr{kRomSeg, kFont8x8Hi}; break;
                case 5: p = Addr{kRomSeg, kFont8x14}; break;
                case 6: p = Addr{kRomSeg, kFont8x16}; break;
                case 7: p = Addr{kRomSeg, kFont8x16}; break;
                default: p = Addr{kRomSeg, fontOffset(uint8_t(bdaw(kCharHeight)))}; break;
            }
            r.es = p.seg;
            r.bp = p.off;
            r.cx = bdaw(kCharHeight);
            setLo(r.dx, bda(kRowsMinus1));
            break;
        }
        default:
            break;
    }
}

}  // namespace

void teletype(uint8_t ch) {
    const uint8_t page = activePage();
    uint16_t pos = cursorOf(page);
    int row = hi(pos), col = lo(pos);
    const int cols = curCols();
    switch (ch) {
        case 0x07:
            bell();
            return;
        case 0x08:
            if (col > 0) setCursorActive(row, col - 1);
            return;
        case 0x0D:
            setCursorActive(row, 0);
            return;
        case 0x0A:
            lineFeed(row, col);
            return;
        default:
            break;
    }
    if (curInfo().text) wr(cursorCell(page).ch(), ch);
    if (col + 1 < cols) {
        setCursorActive(row, col + 1);
        return;
    }
    lineFeed(row, 0);
}

void videoService(Regs& r) {
    switch (hi(r.ax)) {
        case 0x00: setMode(r); break;
        case 0x01: setCursorType(r); break;
        case 0x02: setCursorPos(r); break;
        case 0x03: getCursorPos(r); break;
        case 0x05: setActivePage(r); break;
        case 0x06: scroll(lo(r.ax), hi(r.bx), hi(r.cx), lo(r.cx), hi(r.dx), lo(r.dx), true); break;
        case 0x07: scroll(lo(r.ax), hi(r.bx), hi(r.cx), lo(r.cx), hi(r.dx), lo(r.dx), false); break;
        case 0x08: readCell(r); break;
        case 0x09: writeCells(r, true); break;
        case 0x0A: writeCells(r, false); break;
        case 0x0E: teletype(lo(r.ax)); break;
        case 0x0F:
            // AL mode, AH columns, BH active page. CX is left alone, except
            // that this EGA-class BIOS reports a row count other than 25 in
            // CX (43 after the 8x8 font), so callers that preset CX = 25
            // learn the taller screen and others are unaffected.
            // An EGA-class BIOS adds bit 7 of 0040:0087: the last mode set
            // kept video memory (it was asked with AL bit 7).
            setLo(r.ax, machineSpec().egaBios ? uint8_t(bda(kMode) | (bda(kEgaInfo) & 0x80)) : bda(kMode));
            setHi(r.ax, uint8_t(curCols()));
            setHi(r.bx, activePage());
            if (machineSpec().egaBios && curRows() != 25) r.cx = uint16_t(curRows());
            break;
        case 0x11: charGen(r); break;
        case 0x12: altSelect(r); break;
        case 0x1A:
            // Display combination code (VGA BIOS): active 08h colour VGA.
            if (machineSpec().vga && lo(r.ax) == 0x00) {
                setLo(r.ax, 0x1A);
                r.bx = 0x0008;
            }
            break;
        default:
            break;  // functions the machine's BIOS lacks leave the registers alone
    }
}

void bootVideo() {
    Regs r;
    r.ax = machineSpec().startMono ? 0x0007 : 0x0003;
    setMode(r);
}

}  // namespace detail

VideoView videoView() {
    using namespace detail;
    VideoView v;
    const ModeInfo& mi = curInfo();
    v.mode = curMode();
    v.page = activePage();
    v.text = mi.known && mi.text;
    v.mono = mi.mono;
    v.cols = curCols();
    v.rows = curRows();
    v.base = pageBase(v.page);
    uint16_t pos = cursorOf(v.page & 7);
    v.cursorRow = hi(pos);
    v.cursorCol = lo(pos);
    uint16_t type = bdaw(kCursorType);
    v.cursorStart = hi(type);
    v.cursorEnd = lo(type);
    if (machineSpec().egaBios)
        v.charHeight = bdaw(kCharHeight);
    else
        v.charHeight = mi.mono ? 14 : 8;
    if (v.charHeight <= 0) v.charHeight = 8;
    // A CRT controller shows no cursor with start bit 5 set, nor one whose
    // start line lies below the character cell.
    int startLine = v.cursorStart & 0x1F;
    v.cursorHidden = (v.cursorStart & 0x20) != 0 || startLine >= v.charHeight;
    return v;
}

bool alternatePrintScreen() { return detail::altPrintScreenFlag(); }

}  // namespace pc
