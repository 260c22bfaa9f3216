// The BIOS video service, interrupt 10h, in text modes as the IBM BIOS of the
// machine does it (PC/AT, EGA or VGA). Every function reads the mode, page
// and cursor state from the BIOS data area and writes it back there; the
// cells live in video memory, the adapter's registers in its controllers.
// Graphics modes keep their mode state (data area fields, cursor positions)
// here; what each draws is in its own file (video_cga.cpp).
#include "pc/model.h"
#include "pc/video_quick.h"

#include <algorithm>
#include <cstring>
#include "pc/pc.h"

namespace pc {

namespace detail {

AttrDac gAttrDac;
bool gCursorDue = false;
bool gBootModeSet = false;  // the video BIOS's start-up mode set is running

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
constexpr uint16_t kVgaFlags = 0x89;
constexpr uint16_t kDccIndex = 0x8A;
constexpr uint16_t kSavePtr = 0xA8;

// 0087h bit 0: set, the BIOS programs cursor shapes as given (no CGA
// emulation). 0089h: bit 1 grey-scale summing, bit 3 default palette
// loading off, bits 7/4 the scan lines of the next text mode set (10b 200,
// 00b 350, 01b 400).
constexpr uint8_t kNoEmulation = 0x01;
constexpr uint8_t kGreySumming = 0x02;
constexpr uint8_t kNoPaletteLoad = 0x08;

// Default cursor types that 00h keeps in 0040:0060: lines 6-7 of the 8-line
// cell of colour text, lines 11-12 of the 14-line monochrome cell. The EGA
// and VGA BIOS keep these CGA-style values there and program the shape the
// cell height needs into the CRT controller.
constexpr uint16_t kColourCursor = 0x0607;
constexpr uint16_t kMonoCursor = 0x0B0C;

struct ModeInfo {
    bool known;
    uint8_t cols;
    bool text;
    bool mono;  // mono memory (B000h) and 3B4h
    uint16_t pageSize;
    uint8_t modeSelect;  // 3D8h/3B8h image kept in 0040:0065
    uint8_t palette;     // 3D9h image kept in 0040:0066
    uint8_t charHeight;  // graphics modes: character box height
};

// Modes 00h..13h; 0Bh and 0Ch are not modes of these adapters, 11h..13h are
// the VGA's.
constexpr ModeInfo kModes[] = {
    {true, 40, true, false, 0x0800, 0x2C, 0x30, 8},    // 00h
    {true, 40, true, false, 0x0800, 0x28, 0x30, 8},    // 01h
    {true, 80, true, false, 0x1000, 0x2D, 0x30, 8},    // 02h
    {true, 80, true, false, 0x1000, 0x29, 0x30, 8},    // 03h
    {true, 40, false, false, 0x4000, 0x2A, 0x30, 8},   // 04h
    {true, 40, false, false, 0x4000, 0x2E, 0x30, 8},   // 05h
    {true, 80, false, false, 0x4000, 0x1E, 0x3F, 8},   // 06h
    {true, 80, true, true, 0x1000, 0x29, 0x30, 14},    // 07h
    {true, 20, false, false, 0x4000, 0x2A, 0x30, 8},   // 08h
    {true, 40, false, false, 0x8000, 0x2A, 0x30, 8},   // 09h
    {true, 80, false, false, 0x8000, 0x2A, 0x30, 8},   // 0Ah
    {false, 0, false, false, 0, 0, 0, 0},              // 0Bh
    {false, 0, false, false, 0, 0, 0, 0},              // 0Ch
    {true, 40, false, false, 0x2000, 0x29, 0x30, 8},   // 0Dh
    {true, 80, false, false, 0x4000, 0x29, 0x30, 8},   // 0Eh
    {true, 80, false, true, 0x8000, 0x29, 0x30, 14},   // 0Fh
    {true, 80, false, false, 0x8000, 0x29, 0x30, 14},  // 10h
    {true, 80, false, false, 0xA000, 0x29, 0x30, 16},  // 11h
    {true, 80, false, false, 0xA000, 0x29, 0x30, 16},  // 12h
    {true, 40, false, false, 0x2000, 0x29, 0x30, 8},   // 13h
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
int curCharHeight() {
    int h = machineSpec().egaBios ? bdaw(kCharHeight) : (isMonoMode() ? 14 : 8);
    return h > 0 ? h : 8;
}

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

// The size of the text window of the adapter that shows the mode (the
// 64K of a plane in the EGA's and VGA's own graphics modes).
uint32_t videoWindow() {
    if (planarMode(curMode())) return 0x10000;
    if (machineSpec().egaBios) return 0x8000;
    return isMonoMode() ? 0x1000 : 0x4000;
}

int pageCount() {
    const ModeInfo& mi = curInfo();
    uint32_t size = bdaw(kPageSize);
    if (!mi.known || size == 0 || curMode() == 0x13) return 1;
    uint32_t n = videoWindow() / size;
    if (n < 1) n = 1;
    if (n > 8) n = 8;
    return int(n);
}

[[gnu::always_inline]] inline uint16_t pageOff(uint8_t page) { return uint16_t(page * bdaw(kPageSize)); }
uint32_t pageBase(uint8_t page) { return linear(videoSeg(), pageOff(page)); }

// The data area has eight cursor slots; a page byte above 7 (written by a
// program into 0040:0062) uses the slot of its low three bits.
[[gnu::always_inline]] inline uint16_t cursorOf(uint8_t page) {
    return bdaw(uint16_t(kCursors + 2 * (page & 7)));
}

// A buffer a caller names at seg:off (ES:DI, ES:DX): byte i lies at offset
// off + i of that segment, the offset wrapping at 64 KiB as the string
// instructions' index registers do, so a buffer never leaves its segment.
struct Buf {
    uint16_t seg, off;
    uint32_t at(uint32_t i) const { return linear(seg, uint16_t(off + i)); }
    uint8_t get(uint32_t i) const { return rd(at(i)); }
    // Bytes i..i+n-1 (n up to 64K), as n gets read them.
    void get(uint32_t i, uint8_t* out, uint32_t n) const {
        const uint32_t first = std::min(n, 0x10000u - uint16_t(off + i));
        rdBlock(at(i), out, first);
        if (first < n) rdBlock(linear(seg, 0), out + first, n - first);
    }
    void put(uint32_t i, uint8_t v) const { wr(at(i), v); }
    void putw(uint32_t i, uint16_t v) const {
        put(i, uint8_t(v));
        put(i + 1, uint8_t(v >> 8));
    }
};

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
inline Crtc& crtc() { return crtcMono() ? gMono : gColour; }

// The cursor address registers (0Eh high, 0Fh low) of the controller that
// shows the mode: the active page's cursor as a cell index from the start
// of video memory.
void hardwareCursor() {
    gCursorDue = false;
    const uint16_t pos = cursorOf(activePage());
    const uint16_t addr = uint16_t(bdaw(kPageOffset) / 2 + hi(pos) * curCols() + lo(pos));
    const bool mono = crtcMono();
    crtcSet(mono, 0x0E, hi(addr));
    crtcSet(mono, 0x0F, lo(addr));
}

void startAddress() {
    uint16_t addr = uint16_t(bdaw(kPageOffset) / 2);
    const bool mono = crtcMono();
    crtcSet(mono, 0x0C, hi(addr));
    crtcSet(mono, 0x0D, lo(addr));
}

// The cursor start and end registers for a cursor type (01h's CX). The EGA
// and VGA BIOS, with emulation on (0087h bit 0 clear), take the type as one
// for the CGA's 8-line cell and rescale it to the cell height in 0085h:
// - end below start (a split cursor): from the end line to the cell's last
//   line (an end of 0 is left as given);
// - an end in lines 0-3: as given (a cursor at the top of the cell);
// - start more than two lines above the end: a block to the cell's last
//   line, from line 0 when start was 0-2, from the cell's middle otherwise;
// - else (an underline): as many lines as given, ending on the cell's last
//   line, one line higher in cells taller than 13 lines.
// A type with CH bits 6-5 = 01b hides the cursor: the BIOS puts the start
// beyond any cell (1Eh, end 0), as the EGA needs and the VGA keeps.
void programCursorShape(uint16_t type) {
    const MachineSpec& s = machineSpec();
    uint8_t start = hi(type), end = lo(type);
    if (s.egaBios) {
        if ((start & 0x60) == 0x20) {
            start = 0x1E;
            end = 0x00;
        } else if (!(bda(kEgaInfo) & kNoEmulation) && !(start & 0xE0) && !(end & 0xE0)) {
            const int last = curCharHeight() - 1;
            if (end < start) {
                if (end != 0) {
                    start = end;
                    end = uint8_t(last);
                }
            } else if (end > 3) {
                if (start + 2 < end) {
                    if (start > 2) start = uint8_t((last + 1) / 2);
                    end = uint8_t(last);
                } else {
                    start = uint8_t(start - end + last);
                    end = uint8_t(last);
                    if (last > 12) {
                        --start;
                        --end;
                    }
                }
            }
        }
    }
    const bool mono = crtcMono();
    crtcSet(mono, 0x0A, start);
    crtcSet(mono, 0x0B, end);
}

// Which adapter a mode set programs, and whether it can show the mode.
// Returns false when the request is ignored (the machine cannot show it).
bool admitMode(uint8_t& m) {
    const MachineSpec& s = machineSpec();
    if (s.vga) return m <= 0x07 || (m >= 0x0D && m <= 0x13);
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
    // chunk starts on a cell), or eight whole blocks at once where all eight
    // take plain stores.
    // Eight blocks of the fill pattern, copied into each block or group.
    constexpr uint32_t kGroup = 8u << kMemBlockShift;
    static const auto blanks = [] {
        std::array<uint8_t, kGroup> b{};
        for (size_t k = 0; k < b.size(); k += 2) {
            b[k] = 0x20;
            b[k + 1] = 0x07;
        }
        return b;
    }();
    static const std::array<uint8_t, kGroup> zeros{};
    const uint8_t* pattern = text ? blanks.data() : zeros.data();
    const uint8_t tag = text ? kDirtyBlanks : kDirtyZeros;
    // The flags of eight blocks read as one word each (all eight writable,
    // none aliased; every mark the tag).
    constexpr uint64_t kEach = 0x0101010101010101ull;
    const uint64_t tags = kEach * tag;
    for (uint32_t i = 0; i < size;) {
        const uint32_t lin = (base + i) & 0xFFFFF;
        if ((lin & (kGroup - 1)) == 0 && size - i >= kGroup) {
            const uint32_t blk = lin >> kMemBlockShift;
            uint64_t writable, aliased, marks;
            std::memcpy(&writable, &gWritable[blk], 8);
            std::memcpy(&aliased, &gAliased[blk], 8);
            if (writable == kEach && aliased == 0) {
                // Blocks the last clear left as this one leaves them hold
                // the pattern already: storing it again changes nothing.
                std::memcpy(&marks, &gDirty[blk], 8);
                if (marks != tags) {
                    std::memcpy(gMemory.data() + lin, pattern, kGroup);
                    std::memcpy(&gDirty[blk], &tags, 8);
                }
                i += kGroup;
                continue;
            }
        }
        const uint32_t room = (1u << kMemBlockShift) - (lin & ((1u << kMemBlockShift) - 1));
        const uint32_t chunk = size - i < room ? size - i : room;
        const uint32_t blk = lin >> kMemBlockShift;
        // A whole block that the last clear left as this one leaves it, with
        // no store since, already holds the pattern.
        const bool whole = chunk == (1u << kMemBlockShift);
        if ((gWritable[blk] || gAliased[blk]) && !(whole && gDirty[blk] == tag)) {
            std::memcpy(gMemory.data() + lin, pattern, chunk);
            gDirty[blk] = whole ? tag : 1;
            if (gAliased[blk]) copyToAliases(lin, chunk, gDirty[blk]);
        }
        i += chunk;
    }
}

// The scan lines a text mode set gives: on the VGA the selection of 12h
// BL=30h in 0089h (mode 7 has no 200-line form: 350); on the EGA the display
// it drives (200 lines on a colour display, 350 on an enhanced or a
// monochrome one).
int modeScanLines(uint8_t m) {
    const MachineSpec& s = machineSpec();
    if (!s.vga) return (s.charHeight == 8 && m != 0x07) ? 200 : 350;
    const uint8_t f = bda(kVgaFlags);
    if (f & 0x80) return m == 0x07 ? 350 : 200;
    return (f & 0x10) ? 400 : 350;
}

// The video parameter table entry of a mode, found as the BIOS finds it:
// through the save-pointer table that 0040:00A8 names, so a program that
// installs its own tables there changes what a mode set programs.
uint32_t paramEntry(uint8_t m) {
    const uint32_t save = linear(bdaw(uint16_t(kSavePtr + 2)), bdaw(kSavePtr));
    const uint32_t table = linear(rdw(save + 2), rdw(save));
    return table + uint32_t(paramIndex(m, modeScanLines(m))) * 64;
}

// The VGA's DAC as the mode set loads it: the 64 colours of the EGA's
// rgbRGB palette (each gun 2/3 from its high bit, 1/3 from its low one), the
// rest black; with grey-scale summing each entry as its luminance.
void writeDac(int index, uint8_t r, uint8_t g, uint8_t b) {
    if (bda(kVgaFlags) & kGreySumming) {
        const uint8_t y = uint8_t((30 * r + 59 * g + 11 * b + 50) / 100);
        r = g = b = y;
    }
    gAttrDac.dac[index & 0xFF][0] = uint8_t(r & 0x3F);
    gAttrDac.dac[index & 0xFF][1] = uint8_t(g & 0x3F);
    gAttrDac.dac[index & 0xFF][2] = uint8_t(b & 0x3F);
}
// The four tables a mode set can load (colour or monochrome display, with
// or without grey-scale summing), made once: a mode set copies one whole.
using DacTable = uint8_t[256][3];
// Register i (0..63) of the table a mode set loads: the colour display's
// two-bit guns (the rgbRGB bits), or what a monochrome display sees (the
// intensity line, bit 4, and the video line, bit 3); grey-scale summing
// turns it into its luminance.
void defaultDacEntry(bool mono, bool grey, int i, uint8_t* out) {
    uint8_t rgb[3];
    if (mono) {
        const uint8_t y = uint8_t(((i & 0x08) ? 0x2A : 0) + ((i & 0x10) ? 0x15 : 0));
        rgb[0] = rgb[1] = rgb[2] = y;
    } else {
        const auto gun = [i](int high, int low) {
            return uint8_t(((i >> high) & 1) * 0x2A + ((i >> low) & 1) * 0x15);
        };
        rgb[0] = gun(2, 5);
        rgb[1] = gun(1, 4);
        rgb[2] = gun(0, 3);
    }
    if (grey) {
        const uint8_t y = uint8_t((30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2] + 50) / 100);
        rgb[0] = rgb[1] = rgb[2] = y;
    }
    for (int c = 0; c < 3; ++c) out[c] = uint8_t(rgb[c] & 0x3F);
}
const DacTable& defaultDac(bool mono, bool grey) {
    static const auto tables = [] {
        struct Tables {
            DacTable t[2][2];
        } all{};
        for (int m = 0; m < 2; ++m)
            for (int g = 0; g < 2; ++g)
                for (int i = 0; i < 64; ++i) defaultDacEntry(m != 0, g != 0, i, all.t[m][g][i]);
        return all;
    }();
    return tables.t[mono ? 1 : 0][grey ? 1 : 0];
}
void loadDefaultDac(bool mono) {
    std::memcpy(gAttrDac.dac, defaultDac(mono, (bda(kVgaFlags) & kGreySumming) != 0), sizeof gAttrDac.dac);
}

// The EGA's and VGA's memory decoding follows the graphics controller's
// memory map (register 06h, as the mode's parameter table sets it: B800h 32K
// for the colour text and CGA graphics modes, B000h 32K for mode 7, A000h
// 64K for the EGA/VGA graphics modes); the VGA's CRT controller answers at
// 3B4h in a monochrome mode, 3D4h otherwise. With video addressing off (12h
// BL=32h) no memory window answers.
void decodeWindow(bool monoIo) {
    static constexpr uint32_t kBase[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
    static constexpr uint32_t kSize[4] = {0x20000, 0x10000, 0x8000, 0x8000};
    const int map = (gAttrDac.gc[6] >> 2) & 3;
    if (gAttrDac.videoOff)
        vgaDecode(0, 0, monoIo);
    else
        vgaDecode(kBase[map], kSize[map], monoIo);
}
void decodeMode(uint8_t m) { decodeWindow(modeInfo(m).mono); }

// Loads the adapter's registers from a parameter table entry.
// The entry holds the CRT controller's registers 00h-18h at 0Ah and the
// attribute controller's 00h-13h at 23h.
void programFromParams(uint32_t e, bool mono, bool loadPalette) {
    uint8_t regs[0x37 - 0x0A];
    rdBlock(e + 0x0A, regs, sizeof regs);
    std::memcpy((mono ? gMono : gColour).regs, regs, 25);
    if (loadPalette)
        std::memcpy(gAttrDac.ac, regs + (0x23 - 0x0A), 20);
    else
        std::memcpy(gAttrDac.ac + 16, regs + (0x23 - 0x0A) + 16, 4);
    gAttrDac.ac[0x14] = 0;
    rdBlock(e + 0x37, gAttrDac.gc, sizeof gAttrDac.gc);
    // The sequencer: out of reset, then its registers 01h-04h from the entry.
    gAttrDac.seq[0] = 0x03;
    rdBlock(e + 0x05, gAttrDac.seq + 1, 4);
}

// The 6845's registers R00-R0Fh from the PC BIOS table that vector 1Dh names.
void program6845(uint8_t m, bool mono) {
    const Addr t = getVector(0x1D);
    const int row = m == 0x07 ? 3 : m <= 1 ? 0 : m <= 3 ? 1 : 2;
    const uint32_t lin = linear(t) + uint32_t(row) * 16;
    for (int i = 0; i < 16; ++i) crtcSet(mono, uint8_t(i), rd(lin + uint32_t(i)));
}

// The PCjr's CRT/processor page register, through the port and the image
// its BIOS keeps at 0040:008Ah.
constexpr uint16_t kJrPageImage = 0x8A;
void setJrPages(uint8_t v) {
    setBda(kJrPageImage, v);
    portOut(0x3DF, v);
}

// 00h: set video mode (AL; bit 7 on an EGA-class BIOS: keep video memory).
// `clear` false leaves video memory alone whatever AL says (a boot whose
// memory is the power-on image already).
void setModeClearing(Regs& r, bool clear) {
    const MachineSpec& s = machineSpec();
    uint8_t al = lo(r.ax);
    bool keep = s.egaBios && (al & 0x80);
    uint8_t m = uint8_t(al & 0x7F);
    if (!admitMode(m)) return;
    const ModeInfo& mi = modeInfo(m);
    const bool mono = mi.mono;
    if (s.vga) {
        // The VGA BIOS keeps the equipment word's video bits with the mode:
        // monochrome for 07h and 0Fh, 80-column colour otherwise.
        uint16_t eq = bdaw(kEquip);
        eq = uint16_t((eq & ~0x30) | (mono ? 0x30 : 0x20));
        setBdaw(kEquip, eq);
        gAttrDac.videoOff = false;
    }
    setBda(kMode, m);
    setBdaw(kPageOffset, 0);
    for (int p = 0; p < 8; ++p) setBdaw(uint16_t(kCursors + 2 * p), 0);
    setBda(kActivePage, 0);
    setBdaw(kCrtcPort, mono ? 0x3B4 : 0x3D4);
    setBda(kModeSelect, mi.modeSelect);
    setBda(kPalette, mi.palette);
    const uint16_t type = mono ? kMonoCursor : kColourCursor;
    setBdaw(kCursorType, type);
    if (s.egaBios) {
        // Columns, rows, cell height, page length and every register come
        // from the mode's entry in the video parameter table.
        const uint32_t e = paramEntry(m);
        setBdaw(kCols, rd(e));
        setBda(kRowsMinus1, rd(e + 1));
        setBdaw(kCharHeight, rd(e + 2));
        setBdaw(kPageSize, rdw(e + 3));
        uint8_t info = bda(kEgaInfo);
        info = uint8_t(keep ? (info | 0x80) : (info & 0x7F));
        setBda(kEgaInfo, info);
        const bool loadPalette = !(s.vga && (bda(kVgaFlags) & kNoPaletteLoad));
        programFromParams(e, mono, loadPalette);
        decodeMode(m);
        // A text mode's character generator: the ROM font of its cell
        // height in block 0 of plane 2 (also when video memory is kept).
        if (mi.text) {
            loadRomFont(0, rd(e + 2));
            if (gBootModeSet) bootFontLoaded(rd(e + 2));
            fontsAsModeSetLeft();
        }
        if (s.vga && loadPalette) {
            if (m == 0x13)
                loadDac256((bda(kVgaFlags) & kGreySumming) != 0);
            else
                loadDefaultDac(mono);
        }
        // Vector 43h: the font of the mode's character box (text modes and
        // the 200-line graphics modes the 8x8 one, whose upper half 1Fh names).
        const uint8_t box = rd(e + 2);
        setVector(0x43, Addr{kVideoRomSeg, mi.text || box == 8 ? kRomFont8x8Off
                                           : box == 14         ? kRomFont8x14Off
                                                               : kRomFont8x16Off});
        // In text modes the blink bit of the mode-select image follows the
        // attribute controller's mode control register.
        if (mi.text)
            setBda(kModeSelect, uint8_t((mi.modeSelect & ~0x20) | ((gAttrDac.ac[0x10] & 0x08) ? 0x20 : 0)));
        gAttrDac.screenOff = false;
    } else {
        setBdaw(kCols, mi.cols);
        setBdaw(kPageSize, mi.pageSize);
        program6845(m, mono);
        // The PCjr's BIOS puts the video memory at the top of RAM at every
        // mode set: in text (address mode 00) and the 16K graphics modes (01)
        // page 7 is both the displayed and the processor page (3Fh, 7Fh); the
        // 32K modes 09h and 0Ah (11) take the pair 6-7 (F6h). Pages a
        // program chose with 05h AL = 8xh are not kept.
        if (s.profile == Profile::PcJr) setJrPages(mi.text ? 0x3F : (m == 0x09 || m == 0x0A) ? 0xF6 : 0x7F);
    }
    if (!keep && clear) {
        uint32_t base = videoBase();
        uint32_t size = mi.text ? videoWindow() : (base == 0xA0000 ? 0x10000 : videoWindow());
        if (s.profile == Profile::PcJr && (jrPages() & 0xC0) == 0xC0) size = 0x8000;  // a 32K mode
        if (planarMode(m))
            clearPlanes();  // all four planes, whatever window the map opens
        else
            clearMemory(base, size, mi.text);
    }
    startAddress();
    hardwareCursor();
}
void setMode(Regs& r) { setModeClearing(r, true); }

// 01h: cursor type, CH start line (bit 5: no cursor), CL end line.
void setCursorType(Regs& r) {
    setBdaw(kCursorType, r.cx);
    programCursorShape(r.cx);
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

// 05h AL = 80h-83h on the PCjr: 80h reads the CRT page into BH and the
// processor page into BL; 81h sets the processor page (BL), 82h the CRT
// page (BH), 83h both, keeping the video address mode.
void jrPageRegisters(Regs& r) {
    const uint8_t reg = bda(kJrPageImage);
    const uint8_t crt = uint8_t(reg & 7), cpu = uint8_t((reg >> 3) & 7);
    switch (lo(r.ax)) {
        case 0x80: r.bx = word(crt, cpu); return;
        case 0x81: setJrPages(uint8_t((reg & ~0x38) | ((lo(r.bx) & 7) << 3))); return;
        case 0x82: setJrPages(uint8_t((reg & ~0x07) | (hi(r.bx) & 7))); return;
        case 0x83: setJrPages(uint8_t((reg & 0xC0) | ((lo(r.bx) & 7) << 3) | (hi(r.bx) & 7))); return;
        default: return;
    }
}

// 05h: active display page AL. A page the mode does not have is ignored.
void setActivePage(Regs& r) {
    if (machineSpec().profile == Profile::PcJr && (lo(r.ax) & 0x80)) return jrPageRegisters(r);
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

// n cells of ch in attr from m on: the first cell, then copies of what is
// written so far, doubling.
inline void fillPairs(uint8_t* m, uint8_t ch, uint8_t attr, uint32_t n) {
    if (n == 0) return;
    m[0] = ch;
    m[1] = attr;
    for (uint32_t done = 2; done < 2 * n;) {
        const uint32_t k = done < 2 * n - done ? done : 2 * n - done;
        std::memcpy(m + done, m, k);
        done += k;
    }
}

// A cell stored byte by byte: memory that ignores the store, or answers at
// other addresses too, or an odd offset.
[[gnu::noinline]] void putCellSlow(const Cell& a, uint8_t ch, uint8_t attr) {
    const uint32_t lin = a.ch();
    if ((a.off & 1) == 0 && gAliased[lin >> kMemBlockShift]) {
        gMemory[lin] = ch;
        gMemory[lin + 1] = attr;
        gDirty[lin >> kMemBlockShift] = 1;
        copyToAliases(lin, 2, 1);
        return;
    }
    wr(lin, ch);
    wr(a.at(), attr);
}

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
            return;
        }
    }
    putCellSlow(a, ch, attr);
}

// The linear address of cells c0..c1 of a row when they start on an even
// offset, wrap neither in their segment nor at 1 MiB, and every block they
// cover passes `ok`: then the row moves as one block.
template <class BlockOk>
inline bool spanWhere(const PageCells& p, int row, int c0, int c1, BlockOk ok, uint32_t* lin) {
    const Cell a = p.at(row, c0);
    const uint32_t bytes = uint32_t(c1 - c0 + 1) * 2;
    if ((a.off & 1) != 0 || uint32_t(a.off) + bytes > 0x10000) return false;
    const uint32_t l = a.ch();
    if (l + bytes > kMemBytes) return false;
    for (uint32_t b = l >> kMemBlockShift; b <= (l + bytes - 1) >> kMemBlockShift; ++b)
        if (!ok(b)) return false;
    *lin = l;
    return true;
}
// The row's address when its memory answers (reads, or also takes writes).
inline bool rowSpan(const PageCells& p, int row, int c0, int c1, bool write, uint32_t* lin) {
    return spanWhere(
        p, row, c0, c1, [write](uint32_t b) { return write ? gWritable[b] : gReadable[b]; }, lin);
}
inline void markSpan(uint32_t lin, uint32_t bytes) {
    for (uint32_t b = lin >> kMemBlockShift; b <= (lin + bytes - 1) >> kMemBlockShift; ++b) gDirty[b] = 1;
}

// On a machine with memory at more than one address: the row's linear
// address when its cells take stores, some of them (or all) in such memory,
// as rowSpan gives it otherwise.
bool aliasedSpan(const PageCells& p, int row, int c0, int c1, uint32_t* lin) {
    return spanWhere(
        p, row, c0, c1, [](uint32_t b) { return gWritable[b] || gAliased[b]; }, lin);
}
// Bytes stored straight into memory, made at the other addresses of the
// memory where they lie in such a block.
void mirrorSpan(uint32_t lin, uint32_t bytes) {
    const uint32_t end = lin + bytes;
    while (lin < end) {
        const uint32_t blockEnd = (lin | ((1u << kMemBlockShift) - 1)) + 1;
        const uint32_t chunk = (end < blockEnd ? end : blockEnd) - lin;
        if (gAliased[lin >> kMemBlockShift]) copyToAliases(lin, chunk, 1);
        lin += chunk;
    }
}

// A row of blanks in such memory; false when the row is not in memory that
// takes stores as one block.
[[gnu::noinline]] bool blankAliasedRow(const PageCells& p, int row, int c0, int c1, uint8_t attr) {
    uint32_t lin;
    if (!gHasAliases || !aliasedSpan(p, row, c0, c1, &lin)) return false;
    const uint32_t n = uint32_t(c1 - c0 + 1);
    fillPairs(gMemory.data() + lin, 0x20, attr, n);
    markSpan(lin, n * 2);
    mirrorSpan(lin, n * 2);
    return true;
}

void blankRows(uint8_t page, int r0, int r1, int c0, int c1, uint8_t attr) {
    const PageCells p = pageCells(page);
    for (int row = r0; row <= r1; ++row) {
        uint32_t lin;
        if (rowSpan(p, row, c0, c1, true, &lin)) {
            const int n = c1 - c0 + 1;
            fillPairs(gMemory.data() + lin, 0x20, attr, uint32_t(n));
            markSpan(lin, uint32_t(n) * 2);
            continue;
        }
        if (blankAliasedRow(p, row, c0, c1, attr)) continue;
        for (int col = c0; col <= c1; ++col) putCell(p.at(row, col), 0x20, attr);
    }
}

// A row copied cell by cell: memory that wraps, is absent or answers at
// more than one address, or an odd offset.
[[gnu::noinline]] void copyRowByCells(const PageCells& p, int from, int to, int c0, int c1) {
    uint32_t src, dst;
    if (gHasAliases && rowSpan(p, from, c0, c1, false, &src) && aliasedSpan(p, to, c0, c1, &dst)) {
        // Into memory at more than one address: as one block, then made at
        // the others.
        const uint32_t bytes = uint32_t(c1 - c0 + 1) * 2;
        std::memmove(gMemory.data() + dst, gMemory.data() + src, bytes);
        markSpan(dst, bytes);
        mirrorSpan(dst, bytes);
        return;
    }
    for (int col = c0; col <= c1;) {
        const Cell s = p.at(from, col), d = p.at(to, col);
        const uint32_t sl = s.ch(), dl = d.ch();
        // The cells from here whose bytes lie, on both sides, in one 1 KiB
        // block and before the end of their segment: one block move, as
        // the cells one by one would leave them unless a store lands ahead
        // of the reads (at the destination or where its memory answers
        // again, past the source's start and within it).
        constexpr uint32_t kBlockBytes = 1u << kMemBlockShift;
        uint32_t k = uint32_t(c1 - col + 1);
        k = std::min({k, (0x10000u - s.off) / 2, (0x10000u - d.off) / 2,
                      (kBlockBytes - (sl & (kBlockBytes - 1))) / 2,
                      (kBlockBytes - (dl & (kBlockBytes - 1))) / 2});
        const uint32_t bytes = 2 * k;
        const uint32_t db = dl >> kMemBlockShift;
        bool ahead = k > 0 && dl > sl && dl < sl + bytes;
        uint32_t images[15];
        const uint32_t nImages = k > 0 && gAliased[db] ? aliasesOf(dl, images) : 0;
        for (uint32_t i = 0; i < nImages; ++i) ahead = ahead || (images[i] > sl && images[i] < sl + bytes);
        if (k > 0 && !ahead) {
            if (gWritable[db] || gAliased[db]) {
                if (gReadable[sl >> kMemBlockShift])
                    std::memmove(gMemory.data() + dl, gMemory.data() + sl, bytes);
                else
                    std::memset(gMemory.data() + dl, 0xFF, bytes);
                gDirty[db] = 1;
                if (nImages > 0) copyToAliases(dl, bytes, 1);
            }
            col += int(k);
            continue;
        }
        // One cell at a time: a cell across a block or segment end, or
        // stores ahead of the reads.
        for (const int end = col + int(k > 0 ? k : 1); col < end; ++col) {
            const Cell a = p.at(from, col), b = p.at(to, col);
            if ((a.off & 1) == 0) {
                const uint32_t lin = a.ch();
                if (gReadable[lin >> kMemBlockShift])
                    putCell(b, gMemory[lin], gMemory[lin + 1]);
                else
                    putCell(b, 0xFF, 0xFF);
            } else {
                putCell(b, rd(a.ch()), rd(a.at()));
            }
        }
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
    copyRowByCells(p, from, to, c0, c1);
}

// 06h (up) / 07h (down): scroll the window CH,CL..DH,DL of the active page by
// AL lines (0, or as many as the window holds, blanks it), new lines in BH.
void scroll(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right, bool up) {
    const bool planar = planarMode(curMode());
    if (!curInfo().text && !planar) {
        if (cgaLayoutMode(curMode())) cgaScroll(curMode(), lines, attr, top, left, bottom, right, up);
        return;
    }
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
    if (planar) return planarScroll(page, r0, r1, c0, c1, n == 0 || n >= height ? height : n, attr, up);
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
    if (planarMode(curMode())) {
        const uint8_t page = hi(r.bx);
        if (page <= 7) r.ax = planarReadChar(page, cursorOf(page));
        return;
    }
    if (!curInfo().text) {
        r.ax = cgaLayoutMode(curMode()) ? cgaReadChar(curMode(), cursorOf(0)) : 0;
        return;
    }
    uint8_t page = hi(r.bx);
    if (page > 7) return;
    Cell a = cursorCell(page);
    r.ax = word(rd(a.at()), rd(a.ch()));
}

// CX copies of a character from the cursor of `page` on, straight through
// video memory (over row ends and past the page's last cell); the cursor
// stays. With an attribute (09h) each cell gets it, else (0Ah) each keeps
// its own.
// Many copies from an even offset: runs that stay within one 1 KiB block
// (and so within the segment and the 1 MiB) are filled at once.
void fillCells(Cell a, uint8_t ch, bool withAttr, uint8_t attr, uint32_t count) {
    static constexpr uint32_t kBlockBytes = 1u << kMemBlockShift;
    while (count > 0) {
        const uint32_t lin = a.ch();
        uint32_t room = (kBlockBytes - (lin & (kBlockBytes - 1))) / 2;
        const uint32_t segRoom = (0x10000u - a.off) / 2;
        if (segRoom < room) room = segRoom;
        const uint32_t n = count < room ? count : room;
        const uint32_t blk = lin >> kMemBlockShift;
        if (gWritable[blk] || gAliased[blk]) {
            uint8_t* m = gMemory.data() + lin;
            if (withAttr) {
                fillPairs(m, ch, attr, n);
            } else {
                // Four cells at a time: their character bytes replaced, the
                // attribute bytes kept.
                const uint64_t chars = 0x0001000100010001ull * ch;
                uint32_t i = 0;
                for (; i + 4 <= n; i += 4) {
                    uint64_t four;
                    std::memcpy(&four, m + 2 * i, 8);
                    four = (four & 0xFF00FF00FF00FF00ull) | chars;
                    std::memcpy(m + 2 * i, &four, 8);
                }
                for (; i < n; ++i) m[2 * i] = ch;
            }
            gDirty[blk] = 1;
            if (gAliased[blk]) copyToAliases(lin, 2 * n, 1);
        }
        a.off = uint16_t(a.off + 2 * n);
        count -= n;
    }
}

void putCells(uint8_t page, uint8_t ch, bool withAttr, uint8_t attr, uint32_t count) {
    const Cell a = cursorCell(page);
    if (count > 1 && (a.off & 1) == 0) {
        fillCells(a, ch, withAttr, attr, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Cell c{a.seg, uint16_t(a.off + 2 * i)};
        if (withAttr) {
            putCell(c, ch, attr);
        } else {
            wr(c.ch(), ch);
        }
    }
}

// 09h / 0Ah: CX copies of AL at the cursor of page BH; 09h in attribute BL.
void writeCells(Regs& r, bool withAttr) {
    // In a planar graphics mode 0Ah draws in the colour BL as 09h does.
    if (planarMode(curMode())) {
        const uint8_t page = hi(r.bx);
        if (page <= 7) planarWriteChars(page, cursorOf(page), lo(r.ax), lo(r.bx), r.cx);
        return;
    }
    if (!curInfo().text) {
        // Both in the colour BL, at the cursor of page 0 (the one the BIOS's
        // graphics routines read).
        if (cgaLayoutMode(curMode())) cgaWriteChars(curMode(), lo(r.ax), lo(r.bx), r.cx, cursorOf(0));
        return;
    }
    uint8_t page = hi(r.bx);
    if (page > 7) return;
    putCells(page, lo(r.ax), withAttr, lo(r.bx), r.cx);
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

void setCursorOf(uint8_t page, int row, int col) {
    setBdaw(uint16_t(kCursors + 2 * (page & 7)), word(uint8_t(row), uint8_t(col)));
    if ((page & 7) == (activePage() & 7)) hardwareCursor();
}
void setCursorActive(int row, int col) { setCursorOf(activePage(), row, col); }

// Moves the cursor of the active page down a row. On the last row (tested
// for equality, as the IBM BIOS does) the page scrolls up one line instead,
// the new line in the attribute of the cell at the cursor (the BIOS reads it
// back before scrolling); a cursor below the screen (set there by 02h) just
// moves on down.
void lineFeed(int row, int col) {
    const int rows = curRows();
    if (row != rows - 1) {
        setCursorActive(uint8_t(row + 1), col);
        return;
    }
    setCursorActive(row, col);
    // A graphics mode's new line is background (0).
    uint8_t attr = 0x00;
    if (curInfo().text) attr = rd(cursorCell(activePage()).at());
    scroll(1, attr, 0, 0, uint8_t(rows - 1), uint8_t(curCols() - 1), true);
}

// 12h: alternate select. BL 10h EGA information (BH from the display the
// current mode is on); 20h alternate print screen; on the VGA 30h scan lines
// for the next text mode set, 31h default palette loading, 32h video
// addressing, 33h grey-scale summing, 34h cursor emulation, 35h display
// switching, 36h video refresh. The VGA's functions answer AL = 12h.
void altSelect(Regs& r) {
    const MachineSpec& s = machineSpec();
    if (!s.egaBios) return;
    const uint8_t al = lo(r.ax);
    auto flag = [](uint16_t off, uint8_t bit, bool on) {
        setBda(off, uint8_t(on ? (bda(off) | bit) : (bda(off) & ~bit)));
    };
    switch (lo(r.bx)) {
        case 0x10:
            setHi(r.bx, crtcMono() ? 1 : 0);
            setLo(r.bx, uint8_t((bda(kEgaInfo) >> 5) & 0x03));
            setHi(r.cx, uint8_t(bda(kEgaSwitches) >> 4));
            setLo(r.cx, uint8_t(bda(kEgaSwitches) & 0x0F));
            return;
        case 0x20:
            setAltPrintScreen(true);
            selectAltPrintScreenVector();
            return;
        default: break;
    }
    if (!s.vga) return;
    switch (lo(r.bx)) {
        case 0x30: {
            if (al > 2) return;
            static constexpr uint8_t kLines[3] = {0x80, 0x00, 0x10};  // 200, 350, 400
            setBda(kVgaFlags, uint8_t((bda(kVgaFlags) & ~0x90) | kLines[al]));
            break;
        }
        case 0x31:
            if (al > 1) return;
            flag(kVgaFlags, kNoPaletteLoad, al == 1);
            break;
        case 0x32:
            if (al > 1) return;
            gAttrDac.videoOff = al == 1;
            decodeMode(curMode());
            break;
        case 0x33:
            if (al > 1) return;
            flag(kVgaFlags, kGreySumming, al == 0);
            break;
        case 0x34:
            if (al > 1) return;
            flag(kEgaInfo, kNoEmulation, al == 1);
            break;
        case 0x35:
            // Switching between the planar adapter and another one: this
            // machine has no second adapter, so there is nothing to switch;
            // the known requests are accepted.
            if (al > 3 && al != 0x80) return;
            break;
        case 0x36:
            if (al > 1) return;
            gAttrDac.screenOff = al == 1;
            break;
        default: return;
    }
    setLo(r.ax, 0x12);
}

// The page length for `rows` rows, in whole 256-byte units.
uint16_t pageLength(int rows) {
    uint32_t len = uint32_t(rows) * curCols() * 2;
    return uint16_t((len + 0xFF) & ~0xFFu);
}

// After a font load of `height` lines that recalculates (11h x1xh): rows,
// cell height, page length and the controller's maximum scan line, cursor
// and (VGA) vertical display end. The rows are the scan lines of the mode
// set divided by the font height: on the VGA the display end the mode's
// table programs (400 lines: 50 rows of 8, 28 of 14; 350: 43 of 8), on the
// EGA the lines of its display.
void setFontRows(uint8_t height) {
    const MachineSpec& s = machineSpec();
    int scanLines = isMonoMode() ? 350 : s.charHeight * 25;
    if (s.vga) {
        const uint32_t e = paramEntry(curMode());
        scanLines = rd(e + 1) + 1;
        scanLines *= rd(e + 2);
    }
    int rows = scanLines / height;
    if (rows < 1) rows = 1;
    setBda(kRowsMinus1, uint8_t(rows - 1));
    setBdaw(kCharHeight, height);
    const uint16_t len = pageLength(rows);
    setBdaw(kPageSize, len);
    setBdaw(kPageOffset, uint16_t(activePage() * len));
    startAddress();
    hardwareCursor();
    Crtc& c = crtc();
    // Maximum scan line: the VGA keeps its double-scan and line-compare bits.
    c.regs[0x09] = uint8_t(s.vga ? ((c.regs[0x09] & 0xE0) | (height - 1)) : (height - 1));
    if (s.vga) {
        // Vertical display end, bits 8 and 9 in the overflow register; a
        // 200-line mode shows each line twice.
        int lines = rows * height * ((c.regs[0x09] & 0x80) ? 2 : 1) - 1;
        c.regs[0x12] = uint8_t(lines);
        c.regs[0x07] =
            uint8_t((c.regs[0x07] & ~0x42) | ((lines & 0x100) ? 0x02 : 0) | ((lines & 0x200) ? 0x40 : 0));
        if (isMonoMode()) c.regs[0x14] = uint8_t(height - 1);  // underline on the cell's last line
    }
    // The cursor on the cell's last lines: the last two; on the VGA one line
    // higher in cells of 14 lines or more.
    int bottom = height;
    if (s.vga && height >= 14) --bottom;
    const uint16_t type = word(uint8_t(bottom - 2), uint8_t(bottom - 1));
    setBdaw(kCursorType, type);
    programCursorShape(type);
}

// 11h: character generator. 00h/10h user font (BH bytes a glyph), 01h/11h
// 8x14, 02h/12h 8x8, 04h/14h 8x16 (VGA); the second form of each also
// recalculates the screen. 03h block specifier. 20h-24h graphics fonts.
// 30h information.
void charGen(Regs& r) {
    const MachineSpec& s = machineSpec();
    if (!s.egaBios) return;
    uint8_t al = lo(r.ax);
    switch (al) {
        case 0x03:
            // Block specifier: the character map select register, bits 1-0
            // (and 4 on the VGA) the block for attribute bit 3 clear, bits
            // 3-2 (and 5) the one for bit 3 set.
            gAttrDac.seq[3] = uint8_t(lo(r.bx) & (s.vga ? 0x3F : 0x0F));
            noteFontSelect();
            break;
        case 0x00:
        case 0x01:
        case 0x02:
        case 0x04:
        case 0x10:
        case 0x11:
        case 0x12:
        case 0x14: {
            // A font into block BL of plane 2: the user's (00h/10h), CX
            // glyphs of BH bytes from ES:BP for characters from DX on; or a
            // ROM font. The forms 1xh then recalculate the screen for it;
            // 0xh leave rows, cell height, page length and cursor as they are.
            if ((al & 0x0F) == 0x04 && !s.vga) break;  // the EGA has no 8x16 font
            const uint8_t block = uint8_t(lo(r.bx) & (s.vga ? 7 : 3));
            const uint8_t low = uint8_t(al & 0x0F);
            uint8_t h = low == 0x00 ? hi(r.bx) : low == 0x02 ? 8 : low == 0x04 ? 16 : 14;
            if (low == 0x00) {
                // 2048 slots of 32 bytes fill the plane: a longer count only
                // writes them again, so its last 2048 glyphs are the ones kept.
                const uint32_t count = r.cx, from = count > 2048 ? count - 2048 : 0;
                const uint32_t height = h > 32 ? 32 : h;
                const Buf src{r.es, r.bp};
                uint8_t rows[32];
                for (uint32_t i = from; i < count; ++i) {
                    src.get(i * h, rows, height);
                    storeGlyph(block, r.dx + i, rows, height);
                }
                fontLoaded();
            } else {
                loadRomFont(block, h);
            }
            if (al < 0x10 || !curInfo().text) break;
            if (h == 0 || h > 32) break;
            setFontRows(h);
            break;
        }
        case 0x20:
            // The user font for characters 80h-FFh of the 200-line graphics modes.
            setVector(0x1F, Addr{r.es, r.bp});
            break;
        case 0x21:
        case 0x22:
        case 0x23:
        case 0x24: {
            // Graphics-mode fonts: 21h the user's at ES:BP with CX bytes a
            // glyph, 22h 8x14, 23h 8x8, 24h 8x16 (VGA); rows from BL (0: DL
            // rows, 1: 14, 2: 25, 3: 43). Vector 43h names the font.
            if (curInfo().text) break;
            if (al == 0x24 && !s.vga) break;
            static constexpr uint16_t kOffsets[3] = {kRomFont8x14Off, kRomFont8x8Off, kRomFont8x16Off};
            static constexpr uint16_t kHeights[3] = {14, 8, 16};
            Addr font{r.es, r.bp};
            uint16_t height = r.cx;
            if (al >= 0x22) {
                font = Addr{kVideoRomSeg, kOffsets[al - 0x22]};
                height = kHeights[al - 0x22];
            }
            if (height == 0 || height > 32) break;
            int rows = 25;
            switch (lo(r.bx)) {
                case 0: rows = lo(r.dx); break;
                case 1: rows = 14; break;
                case 2: rows = 25; break;
                case 3: rows = 43; break;
                default: break;
            }
            if (rows < 1) rows = 1;
            setVector(0x43, font);
            setBda(kRowsMinus1, uint8_t(rows - 1));
            setBdaw(kCharHeight, height);
            break;
        }
        case 0x30: {
            // CX the bytes a glyph of the font in effect, DL its last row;
            // ES:BP the font BH names (a BH the BIOS does not know leaves
            // ES:BP as they were).
            r.cx = bdaw(kCharHeight);
            setLo(r.dx, bda(kRowsMinus1));
            const uint16_t rom = kVideoRomSeg;
            Addr p;
            switch (hi(r.bx)) {
                case 0: p = getVector(0x1F); break;
                case 1: p = getVector(0x43); break;
                case 2: p = Addr{rom, kRomFont8x14Off}; break;
                case 3: p = Addr{rom, kRomFont8x8Off}; break;
                case 4: p = Addr{rom, kRomFont8x8HiOff}; break;
                case 5: p = Addr{rom, kRomAlt9x14Off}; break;
                case 6:
                    if (!s.vga) return;
                    p = Addr{rom, kRomFont8x16Off};
                    break;
                case 7:
                    if (!s.vga) return;
                    p = Addr{rom, kRomAlt9x16Off};
                    break;
                default: return;
            }
            r.es = p.seg;
            r.bp = p.off;
            break;
        }
        default: break;
    }
}

// 10h: palette. 00h register BL = BH, 01h overscan = BH, 02h all sixteen and
// the overscan from ES:DX, 03h BL 0 intensity / 1 blink (attribute bit 7);
// on the VGA also 07h/08h/09h reading them back, and the DAC: 10h register
// BX = DH,CH,CL (red, green, blue), 12h CX registers from BX out of ES:DX,
// 13h colour paging, 15h/17h reading them back, 1Ah the paging state, 1Bh
// grey-scale summing of CX registers from BX. The EGA's registers are write-only.
void palette(Regs& r) {
    const MachineSpec& s = machineSpec();
    if (!s.egaBios) return;
    AttrDac& a = gAttrDac;
    const Buf buf{r.es, r.dx};
    switch (lo(r.ax)) {
        case 0x00:
            if (lo(r.bx) < 0x10) a.ac[lo(r.bx)] = uint8_t(hi(r.bx) & 0x3F);
            // On the EGA BL may name any attribute controller register.
            else if (lo(r.bx) <= 0x13 && !s.vga)
                a.ac[lo(r.bx)] = hi(r.bx);
            return;
        case 0x01: a.ac[0x11] = hi(r.bx); return;
        case 0x02:
            for (int i = 0; i < 16; ++i) a.ac[i] = uint8_t(buf.get(uint32_t(i)) & 0x3F);
            a.ac[0x11] = buf.get(16);
            return;
        case 0x03:
            if (lo(r.bx) > 1) return;
            a.ac[0x10] = uint8_t((a.ac[0x10] & ~0x08) | (lo(r.bx) ? 0x08 : 0));
            setBda(kModeSelect, uint8_t((bda(kModeSelect) & ~0x20) | (lo(r.bx) ? 0x20 : 0)));
            return;
        default: break;
    }
    if (!s.vga) return;
    switch (lo(r.ax)) {
        case 0x07:
            if (lo(r.bx) < 0x15) setHi(r.bx, a.ac[lo(r.bx)]);
            break;
        case 0x08: setHi(r.bx, a.ac[0x11]); break;
        case 0x09:
            for (int i = 0; i < 16; ++i) buf.put(uint32_t(i), a.ac[i]);
            buf.put(16, a.ac[0x11]);
            break;
        case 0x10: writeDac(r.bx, hi(r.dx), hi(r.cx), lo(r.cx)); break;
        case 0x12:
            // Registers from BX on, 256 apart the same one: the last 256
            // the call loads hold (the reads change nothing).
            for (uint32_t i = r.cx > 256 ? r.cx - 256u : 0; i < r.cx; ++i) {
                uint8_t rgb[3];
                buf.get(3 * i, rgb, 3);
                writeDac(int((r.bx + i) & 0xFF), rgb[0], rgb[1], rgb[2]);
            }
            break;
        case 0x13:
            // BL 0: paging mode BH (0 four pages of 64, 1 sixteen of 16);
            // BL 1: page BH.
            if (lo(r.bx) == 0)
                a.ac[0x10] = uint8_t((a.ac[0x10] & 0x7F) | (hi(r.bx) ? 0x80 : 0));
            else if (lo(r.bx) == 1)
                a.ac[0x14] = uint8_t((a.ac[0x10] & 0x80) ? (hi(r.bx) & 0x0F) : ((hi(r.bx) & 0x03) << 2));
            break;
        case 0x15: {
            const uint8_t* d = a.dac[r.bx & 0xFF];
            setHi(r.dx, d[0]);
            setHi(r.cx, d[1]);
            setLo(r.cx, d[2]);
            break;
        }
        case 0x17:
            // A buffer longer than its segment overwrites its own start: the
            // stores of its last 64K bytes leave what all of them would.
            for (uint32_t i = 3u * r.cx > 0x10000 ? (3u * r.cx - 0x10000) / 3 : 0; i < r.cx; ++i) {
                const uint8_t* d = a.dac[(r.bx + i) & 0xFF];
                for (uint32_t k = 0; k < 3; ++k) buf.put(3 * i + k, d[k]);
            }
            break;
        case 0x1A: {
            const bool sixteen = (a.ac[0x10] & 0x80) != 0;
            setLo(r.bx, sixteen ? 1 : 0);
            setHi(r.bx, uint8_t(sixteen ? (a.ac[0x14] & 0x0F) : ((a.ac[0x14] >> 2) & 0x03)));
            break;
        }
        case 0x1B:
            // Summing a register twice leaves what summing it once does.
            for (uint32_t i = 0; i < r.cx && i < 256; ++i) {
                uint8_t* d = a.dac[(r.bx + i) & 0xFF];
                const uint8_t y = uint8_t((30 * d[0] + 59 * d[1] + 11 * d[2] + 50) / 100);
                d[0] = d[1] = d[2] = y;
            }
            break;
        default: break;
    }
}

// 13h: write string of CX characters from ES:BP at row DH, column DL of page
// BH. AL 0: characters in attribute BL, cursor back where it was; 1: the
// same, cursor after the string; 2 and 3: character and attribute pairs.
// CR, LF, BS and BEL go through the teletype (on the active page) and take
// no attribute byte; the others are written as 09h writes them and the
// cursor advances as the teletype's does (wrap at the row end, scroll at the
// bottom). AL above 3 or CX = 0 is refused.
void writeString(Regs& r) {
    const uint8_t mode = lo(r.ax);
    if (mode > 3 || r.cx == 0) return;
    const uint8_t page = hi(r.bx);
    if (page > 7) return;
    const bool pairs = mode >= 2;
    const uint16_t saved = cursorOf(page);
    uint8_t attr = lo(r.bx);
    int row = hi(r.dx), col = lo(r.dx);
    setCursorOf(page, row, col);
    // What the loop reads from the data area, which its stores (cells in
    // video memory, the page's cursor) never change (no machine with 13h
    // keeps its video memory in RAM).
    const bool text = curInfo().text, planar = planarMode(curMode());
    const int cols = curCols(), rows = curRows();
    const uint16_t seg = videoSeg(), base = pageOff(page);
    // The cursor of each plain character is stored only when something can
    // see it: before the teletype runs and at the end, or after every
    // character when the string's segment reaches the page's cursor in the
    // data area (the string would read it back).
    const uint32_t slot = kBda + kCursors + 2u * (page & 7);
    const auto reaches = [&r](uint32_t lin) { return ((lin - (uint32_t(r.es) << 4)) & 0xFFFFF) <= 0xFFFF; };
    const bool eachCursor = reaches(slot) || reaches(slot + 1);
    uint16_t p = r.bp;
    for (uint32_t n = r.cx; n > 0; --n) {
        const uint8_t ch = rd(linear(r.es, p++));
        if (ch <= 0x0D && ((1u << ch) & 0x2580u) != 0) {  // BEL, BS, LF, CR
            if (!eachCursor) setCursorOf(page, row, col);
            teletype(ch);
            const uint16_t pos = cursorOf(page);
            row = hi(pos);
            col = lo(pos);
            continue;
        }
        if (pairs) attr = rd(linear(r.es, p++));
        // The cell at the cursor as the data area keeps it (a byte each).
        if (text)
            putCell(Cell{seg, uint16_t(base + (uint8_t(row) * cols + uint8_t(col)) * 2)}, ch, attr);
        else if (planar)
            planarWriteChars(page, word(uint8_t(row), uint8_t(col)), ch, attr, 1);
        else if (cgaLayoutMode(curMode()))
            cgaWriteChars(curMode(), ch, attr, 1, word(uint8_t(row), uint8_t(col)));
        const int at = col;
        if (++col == cols) {
            col = 0;
            if (row == rows - 1) {
                if (!eachCursor) setCursorOf(page, row, at);
                teletype(0x0A);
                --row;
            }
            ++row;
        }
        if (eachCursor) setCursorOf(page, row, col);
    }
    if (!eachCursor) setCursorOf(page, row, col);
    if (!(mode & 1)) setCursorOf(page, hi(saved), lo(saved));
}

// 1Ah: display combination. AL 00h reads it (BL active, BH alternate), 01h
// writes it (looked up in the table the secondary save-pointer table names;
// a pair the table lacks is not stored). Both answer AL = 1Ah.
void displayCombination(Regs& r) {
    const uint32_t save = linear(bdaw(uint16_t(kSavePtr + 2)), bdaw(kSavePtr));
    const uint32_t second = linear(rdw(save + 18), rdw(save + 16));
    const uint32_t table = linear(rdw(second + 4), rdw(second + 2));
    const uint8_t entries = rd(table);
    switch (lo(r.ax)) {
        case 0x00: {
            const uint8_t i = bda(kDccIndex);
            if (i < entries) {
                setLo(r.bx, rd(table + 4 + 2u * i + 1));
                setHi(r.bx, rd(table + 4 + 2u * i));
            } else {
                r.bx = 0xFFFF;
            }
            break;
        }
        case 0x01:
            for (uint8_t i = 0; i < entries; ++i) {
                const uint8_t alt = rd(table + 4 + 2u * i), act = rd(table + 4 + 2u * i + 1);
                if (act == lo(r.bx) && alt == hi(r.bx)) {
                    setBda(kDccIndex, i);
                    break;
                }
            }
            break;
        default: return;
    }
    setLo(r.ax, 0x1A);
}

// 1Bh (BX = 0): functionality and state into the 64 bytes at ES:DI (DI
// wrapping within the segment).
void stateInfo(Regs& r) {
    if (r.bx != 0) return;
    const Buf b{r.es, r.di};
    for (uint32_t i = 0; i < 64; ++i) b.put(i, 0);
    b.putw(0x00, kRomStaticFuncOff);
    b.putw(0x02, kVideoRomSeg);
    b.put(0x04, bda(kMode));
    for (uint16_t i = 0; i < 0x1E; ++i) b.put(0x05 + i, bda(uint16_t(kCols + i)));  // 004A..0067
    b.put(0x22, uint8_t(bda(kRowsMinus1) + 1));
    b.putw(0x23, bdaw(kCharHeight));
    Regs d;
    d.ax = 0x1A00;
    displayCombination(d);
    b.put(0x25, lo(d.bx));
    b.put(0x26, hi(d.bx));
    const ModeInfo& mi = curInfo();
    uint16_t colours = 16;
    const uint8_t m = curMode();
    if (mi.mono)
        colours = 0;
    else if (m == 0x04 || m == 0x05)
        colours = 4;
    else if (m == 0x06 || m == 0x11)
        colours = 2;
    else if (m == 0x13)
        colours = 256;
    b.putw(0x27, colours);
    b.put(0x29, uint8_t(pageCount()));
    const int lines = mi.text ? curRows() * curCharHeight() : 0;
    const uint8_t f = bda(kVgaFlags);
    uint8_t code = mi.text                    ? ((f & 0x80)   ? 0
                                                 : (f & 0x10) ? 2
                                                              : 1)
                   : (m == 0x11 || m == 0x12) ? 3
                   : (m == 0x0F || m == 0x10) ? 1
                                              : 0;
    if (mi.text && lines > 0 && curMode() == 0x07 && code == 0) code = 1;
    b.put(0x2A, code);
    // Misc flags: bit 1 grey-scale summing, bit 2 monochrome display, bit 3
    // default palette loading off, bit 4 cursor emulation on, bit 5 blink.
    uint8_t misc = 0;
    if (f & kGreySumming) misc |= 0x02;
    if (mi.mono) misc |= 0x04;
    if (f & kNoPaletteLoad) misc |= 0x08;
    if (!(bda(kEgaInfo) & kNoEmulation)) misc |= 0x10;
    if (gAttrDac.ac[0x10] & 0x08) misc |= 0x20;
    b.put(0x2D, misc);
    b.put(0x31, uint8_t((bda(kEgaInfo) >> 5) & 0x03));
    setLo(r.ax, 0x1B);
}

}  // namespace

void programDueCursor() { hardwareCursor(); }

void teletype(uint8_t ch, uint8_t colour) {
    const uint8_t page = activePage();
    uint16_t pos = cursorOf(page);
    int row = hi(pos), col = lo(pos);
    const int cols = curCols();
    switch (ch) {
        case 0x07: bell(); return;
        case 0x08:
            if (col > 0) setCursorActive(row, col - 1);
            return;
        case 0x0D: setCursorActive(row, 0); return;
        case 0x0A: lineFeed(row, col); return;
        default: break;
    }
    if (curInfo().text)
        wr(cursorCell(page).ch(), ch);
    else if (planarMode(curMode()))
        planarWriteChars(page, pos, ch, colour, 1);
    else if (cgaLayoutMode(curMode()))
        cgaWriteChars(curMode(), ch, colour, 1, pos);
    // The IBM BIOS tests the last column for equality: a cursor beyond it
    // (set there by 02h) just moves on to the right.
    if (col + 1 != cols) {
        setCursorActive(row, uint8_t(col + 1));
        return;
    }
    lineFeed(row, 0);
}

namespace {

// The text modes of the table above, as the quick calls know them.
constexpr bool textModesAgree() {
    for (unsigned m = 0; m < sizeof kModes / sizeof kModes[0]; ++m)
        if (kModes[m].text != (m < 8 && ((quick::kTextModes >> m) & 1))) return false;
    return true;
}
static_assert(textModesAgree());

}  // namespace

// The dispatcher, one named function per BIOS function; the calls made most
// have their own way in (video_quick.h) so that they need no more than they
// do.
void videoService(Regs& r) {
    if (videoQuickCall(r, quick::in(r))) return;
    videoFunction(r);
}

void videoFunction(Regs& r) {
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
        case 0x0B: colourPalette(r); break;
        case 0x0C:
            if (planarMode(curMode()))
                planarWritePixel(hi(r.bx), r.cx, r.dx, lo(r.ax));
            else if (cgaLayoutMode(curMode()))
                cgaWritePixel(curMode(), r.cx, lo(r.dx), lo(r.ax));
            break;
        case 0x0D:
            if (planarMode(curMode()))
                setLo(r.ax, planarReadPixel(hi(r.bx), r.cx, r.dx));
            else if (cgaLayoutMode(curMode()))
                setLo(r.ax, cgaReadPixel(curMode(), r.cx, lo(r.dx)));
            break;
        case 0x0E: teletype(lo(r.ax), lo(r.bx)); break;
        case 0x0F:
            // AL mode, AH columns, BH active page; CX is left alone. An
            // EGA-class BIOS adds bit 7 of 0040:0087: the last mode set kept
            // video memory (it was asked with AL bit 7). With the rows-in-CX
            // option a row count other than 25 is returned in CX as well.
            setLo(r.ax, machineSpec().egaBios ? uint8_t(bda(kMode) | (bda(kEgaInfo) & 0x80)) : bda(kMode));
            setHi(r.ax, uint8_t(curCols()));
            setHi(r.bx, activePage());
            if (rowsInCx() && machineSpec().egaBios && curRows() != 25) r.cx = uint16_t(curRows());
            break;
        case 0x10: palette(r); break;
        case 0x11: charGen(r); break;
        case 0x12: altSelect(r); break;
        case 0x13:
            if (machineSpec().egaBios || machineSpec().model == 0xFC) writeString(r);
            break;
        case 0x1A:
            if (machineSpec().vga) displayCombination(r);
            break;
        case 0x1B:
            if (machineSpec().vga) stateInfo(r);
            break;
        default: break;  // functions the machine's BIOS lacks leave the registers alone
    }
}

void decodeMemoryMap() { decodeWindow(vgaMonoIo()); }

void bootVideo(bool memoryIsImage) {
    gAttrDac = AttrDac{};
    resetPlanes();
    Regs r;
    r.ax = machineSpec().startMono ? 0x0007 : 0x0003;
    gBootModeSet = true;
    setModeClearing(r, !memoryIsImage);
    gBootModeSet = false;
}

}  // namespace detail

VideoView videoView() {
    using namespace detail;
    VideoView v;
    const MachineSpec& s = machineSpec();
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
    // The controller's start and cursor addresses, as wide as its address
    // counter, and the memory its display address wraps in.
    settleCursor();
    const Crtc& shown = crtcMono() ? gMono : gColour;
    const uint32_t counter = s.egaBios ? 0xFFFF : 0x3FFF;
    const uint32_t startCell = ((uint32_t(shown.regs[0x0C]) << 8) | shown.regs[0x0D]) & counter;
    const uint32_t cursorCell = ((uint32_t(shown.regs[0x0E]) << 8) | shown.regs[0x0F]) & counter;
    v.window = videoBase();
    v.windowSize = videoWindow();
    // The PCjr displays its CRT page of system RAM.
    if (s.profile == Profile::PcJr && v.text) v.window = uint32_t(jrPages() & 7) * 0x4000;
    v.start = (2 * startCell) & (v.windowSize - 1);
    const uint32_t fromStart = (cursorCell - startCell) & counter;
    if (v.cols > 0 && fromStart < uint32_t(v.rows) * uint32_t(v.cols)) {
        v.shownCursorRow = int(fromStart / uint32_t(v.cols));
        v.shownCursorCol = int(fromStart % uint32_t(v.cols));
    } else {
        v.shownCursorRow = v.shownCursorCol = -1;
    }
    uint16_t type = bdaw(kCursorType);
    v.cursorStart = hi(type);
    v.cursorEnd = lo(type);
    v.charHeight = curCharHeight();
    // The shape the CRT controller draws: start bit 5 off (the VGA, the
    // 6845's "no cursor" blink mode), or a start line below the cell.
    const Crtc& c = crtcMono() ? gMono : gColour;
    v.crtcCursorStart = uint8_t(c.regs[0x0A] & 0x1F);
    v.crtcCursorEnd = uint8_t(c.regs[0x0B] & 0x1F);
    v.cursorHidden = (c.regs[0x0A] & 0x20) != 0 || v.crtcCursorStart >= v.charHeight ||
                     (s.vga && v.crtcCursorStart > v.crtcCursorEnd);
    // Colours: what the attribute controller and the DAC make of the 16
    // attribute colours; blink bit of the mode control register (a BIOS
    // without one always blinks with attribute bit 7).
    v.blink = s.egaBios ? (gAttrDac.ac[0x10] & 0x08) != 0 : true;
    v.screenOff = s.egaBios && gAttrDac.screenOff;
    for (int i = 0; i < 16; ++i) {
        static constexpr uint8_t kCga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                                {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                                {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                                {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
        const uint8_t* rgb = kCga[i];
        uint8_t egaRgb[3];
        if (s.vga) {
            const uint8_t p = gAttrDac.ac[i];
            const uint8_t sel = gAttrDac.ac[0x14];
            const int index = (gAttrDac.ac[0x10] & 0x80) ? ((sel & 0x0F) << 4) | (p & 0x0F)
                                                         : ((sel & 0x0C) << 4) | (p & 0x3F);
            rgb = gAttrDac.dac[index];
        } else if (s.egaBios && !mi.mono) {
            // The EGA sends the palette register's rgbRGB to the display; a
            // 200-line display sees only IRGB (bit 4 as intensity).
            const uint8_t p = gAttrDac.ac[i];
            auto gun = [p, &s](int high, int low) {
                if (s.charHeight == 8) return uint8_t(((p >> (high)) & 1) * 42 + ((p >> 4) & 1) * 21);
                return uint8_t(((p >> high) & 1) * 42 + ((p >> low) & 1) * 21);
            };
            egaRgb[0] = gun(2, 5);
            egaRgb[1] = gun(1, 4);
            egaRgb[2] = gun(0, 3);
            rgb = egaRgb;
        }
        for (int k = 0; k < 3; ++k) v.colours[i][k] = uint8_t(rgb[k] * 255 / 63);
    }
    return v;
}

bool alternatePrintScreen() { return detail::altPrintScreenFlag(); }

}  // namespace pc
