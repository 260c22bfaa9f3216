// The EGA's and VGA's display memory beyond the text window, and their
// character generator. The adapter has four planes of 64K. In a text mode
// the processor sees planes 0 and 1 through the text window at B8000h (or
// B0000h) as odd/even bytes (the characters and their attributes), which the
// model keeps as that window's memory; plane 2 holds the character shapes:
// eight font blocks on the VGA (four on the EGA), 32 bytes a character, which
// the sequencer's character map select register picks for the display.
//
// A program reaches plane 2 itself through the graphics controller's memory
// map: with the map at A0000h in an alphanumeric setting (register 06h bit 0
// clear), A0000h answers from the planes. Writes go to the planes the
// sequencer's map mask (register 02h) enables; reads come from the plane
// the read map select (graphics controller 04h) names. With the sequencer's
// odd/even addressing (memory mode 04h bit 2 clear) address bit 0 picks the
// odd or even plane of the mask for a write; with the graphics controller's
// odd/even (mode 05h bit 4) it picks the plane a read comes from the same
// way (plane 0 or 1 of the pair that read map bit 1 names).
//
// Every read loads the four latches with the planes' bytes at its address,
// and returns (read mode 0, mode register 05h bit 3 clear) the byte of the
// plane the read map names, or (read mode 1) the colour compare: a bit is
// set where every plane that colour don't care (07h) includes matches the
// colour compare register (02h). A write goes through the graphics
// controller's write mode (05h bits 1-0):
//   0  the byte rotated right by data rotate (03h bits 2-0); the planes that
//      enable set/reset (01h) names take all 1s or 0s from set/reset (00h)
//      instead; then the logical operation (03h bits 4-3: replace, AND, OR,
//      XOR) with the latches, and the bit mask (08h): a bit outside the
//      mask is the latch's;
//   1  each plane takes its latch (a copy of what the last read loaded);
//   2  bit p of the byte, as all 1s or 0s, for plane p; logic and bit mask
//      as in mode 0;
//   3  (VGA) set/reset for every plane, under a mask of the rotated byte
//      AND the bit mask; logic as in mode 0;
// then to the planes the map mask enables. A font load (mode 0, nothing
// rotated, replace, bit mask FFh) stores the byte as written.
#include "pc/model.h"
#include "pc/pc.h"

#include <algorithm>
#include <cstring>

namespace pc::detail {

namespace {

constexpr uint32_t kPlaneBytes = 0x10000;
// Planes 2 and 3, and the halves of planes 0 and 1 beyond the 32K the text
// window shows of them.
ModelArray<uint8_t, kPlaneBytes> gPlane2, gPlane3;
ModelArray<uint8_t, kPlaneBytes / 2> gPlane0High, gPlane1High;
bool gPlanesWritten = false;  // since the last reset
uint8_t gLatch[4] = {};
// What of plane 2 was stored since the last reset ([gPlane2From, gPlane2To)),
// and whether the other arrays were: a reset clears only that.
uint32_t gPlane2From = kPlaneBytes, gPlane2To = 0;
bool gOtherPlanesWritten = false;
// What each 8K place of plane 2 (a font block's 256 glyphs) holds in its
// glyphs' first rows: the ROM font of `height` lines of `of`'s BIOS, loaded
// there and not stored into since (of == nullptr: anything else). Loading
// that font there again stores the bytes it holds, so a mode set that
// reloads it costs nothing.
struct RomFontAt {
    const MachineSpec* of = nullptr;
    uint32_t height = 0;
};
RomFontAt gRomFontAt[kPlaneBytes >> 13];
// The places of plane 2 that hold only zeros (a bit each), as power-on and
// a reset's clear leave them.
uint8_t gPlacesZero = 0xFF;
// The places that hold nothing but `of`'s ROM fonts loaded over those zeros,
// exactly: a bit for each of the heights 8, 14 and 16 whose rows show (the
// font loaded last shows its rows, an earlier taller one the rows past
// them, zeros past the tallest). `of` null: not known.
struct RomFontsOnly {
    const MachineSpec* of = nullptr;
    uint8_t heights = 0;
};
RomFontsOnly gRomFontsOnly[kPlaneBytes >> 13];
void forgetRomFonts() {
    for (RomFontAt& r : gRomFontAt) r = {};
    for (RomFontsOnly& r : gRomFontsOnly) r = {};
}

void notePlane2(uint32_t from, uint32_t n) {
    if (n == 0) return;
    gPlane2From = std::min(gPlane2From, from);
    gPlane2To = std::max(gPlane2To, from + n);
    for (uint32_t place = from >> 13; place <= (from + n - 1) >> 13 && place < 8; ++place) {
        gRomFontAt[place] = {};
        gRomFontsOnly[place] = {};
        gPlacesZero = uint8_t(gPlacesZero & ~(1u << place));
    }
}
// The planes hold exactly what a boot of this machine leaves there (zeros
// and the ROM font of `gBootFontHeight` lines in block 0): a boot, and a
// load of that font into block 0, find them so and leave them. Any other
// store ends it.
const MachineSpec* gBootFontOf = nullptr;
uint32_t gBootFontHeight = 0;
// A font stored or another block selected since the last text mode set.
bool gFontsChanged = false;
// The window that answers from the planes now (size 0: none).
uint32_t gPlanarBase = 0, gPlanarSize = 0;

// Where the processor's odd/even view of planes 0 and 1 lives: the text
// window of the mode (B0000h for a monochrome one).
uint32_t textWindow() { return vgaMonoIo() ? 0xB0000 : 0xB8000; }

uint8_t* planeByte(int plane, uint32_t off) {
    off &= kPlaneBytes - 1;
    switch (plane & 3) {
        case 2: return &gPlane2[off];
        case 3: return &gPlane3[off];
        default: break;
    }
    if (off >= kPlaneBytes / 2)
        return plane & 1 ? &gPlane1High[off - kPlaneBytes / 2] : &gPlane0High[off - kPlaneBytes / 2];
    return &gMemory[textWindow() + ((off & ~1u) | uint32_t(plane & 1))];
}

// The plane and plane offset a read at window offset `off` comes from.
void readSource(uint32_t off, int* plane, uint32_t* planeOff) {
    const uint8_t map = uint8_t(gAttrDac.gc[4] & 3);
    if (gAttrDac.gc[5] & 0x10) {
        *plane = (map & 2) | int(off & 1);
        *planeOff = (off & ~1u) & (kPlaneBytes - 1);
    } else {
        *plane = map;
        *planeOff = off & (kPlaneBytes - 1);
    }
}

uint8_t viewByte(uint32_t off) {
    int p;
    uint32_t o;
    readSource(off, &p, &o);
    return *planeByte(p, o);
}

// Where plane bytes of the window's offset `off` are for the latches and a
// write: with odd/even addressing the byte pair's even offset.
uint32_t planeOffset(uint32_t off) {
    uint32_t planeOff = off & (kPlaneBytes - 1);
    if (!(gAttrDac.seq[4] & 0x04)) planeOff &= ~1u;
    return planeOff;
}

uint8_t readPlanes(uint32_t off) {
    const uint32_t at = (gAttrDac.gc[5] & 0x10) ? (off & ~1u) & (kPlaneBytes - 1) : off & (kPlaneBytes - 1);
    for (int p = 0; p < 4; ++p) gLatch[p] = *planeByte(p, at);
    if (!(gAttrDac.gc[5] & 0x08)) return viewByte(off);
    // Read mode 1: colour compare.
    uint8_t differ = 0;
    for (int p = 0; p < 4; ++p) {
        if (!(gAttrDac.gc[7] & (1 << p))) continue;
        differ |= uint8_t(gLatch[p] ^ ((gAttrDac.gc[2] >> p) & 1 ? 0xFF : 0x00));
    }
    return uint8_t(~differ);
}

// The byte write mode, set/reset, rotation, logic and bit mask give plane p.
uint8_t writtenByte(int p, uint8_t v) {
    const uint8_t* gc = gAttrDac.gc;
    const int rotate = gc[3] & 7;
    const uint8_t rotated = uint8_t((v >> rotate) | (v << ((8 - rotate) & 7)));
    const auto ones = [](bool on) { return on ? uint8_t(0xFF) : uint8_t(0x00); };
    uint8_t data, mask = gc[8];
    switch (gc[5] & 3) {
        case 1: return gLatch[p];
        case 2: data = ones((v >> p) & 1); break;
        case 3:
            if (!machineSpec().vga) return gLatch[p];  // the EGA has modes 0-2 only
            data = ones((gc[0] >> p) & 1);
            mask = uint8_t(mask & rotated);
            break;
        default: data = (gc[1] >> p) & 1 ? ones((gc[0] >> p) & 1) : rotated; break;
    }
    switch ((gc[3] >> 3) & 3) {
        case 1: data &= gLatch[p]; break;
        case 2: data |= gLatch[p]; break;
        case 3: data ^= gLatch[p]; break;
        default: break;
    }
    return uint8_t((data & mask) | (gLatch[p] & ~mask));
}

void fillView() {
    const uint8_t map = uint8_t(gAttrDac.gc[4] & 3);
    if (!(gAttrDac.gc[5] & 0x10) && map >= 2) {
        // Plane 2 or 3 read as it is (a font load): the window is a copy of it.
        const uint8_t* plane = map == 2 ? gPlane2.data() : gPlane3.data();
        for (uint32_t off = 0; off < gPlanarSize; off += kPlaneBytes)
            std::memcpy(&gMemory[gPlanarBase + off], plane, std::min(kPlaneBytes, gPlanarSize - off));
    } else {
        for (uint32_t off = 0; off < gPlanarSize; ++off) gMemory[gPlanarBase + off] = viewByte(off);
    }
    for (uint32_t b = gPlanarBase >> kMemBlockShift; b < (gPlanarBase + gPlanarSize) >> kMemBlockShift; ++b)
        gDirty[b] = 1;
}

void noteStored(uint32_t lin) {
    gPlanesWritten = true;
    gBootFontOf = nullptr;
    gDirty[(lin & 0xFFFFF) >> kMemBlockShift] = 1;
}

}  // namespace

uint32_t fontBlockOffset(uint8_t block) {
    if (machineSpec().vga) return uint32_t(((block & 3) << 14) | ((block & 4) << 11));
    return uint32_t((block & 3) << 14);
}

void storeGlyph(uint8_t block, uint32_t index, const uint8_t* rows, uint32_t height) {
    if (height > 32) height = 32;
    const uint32_t at = (fontBlockOffset(block) + index * 32) & (kPlaneBytes - 1);
    std::memcpy(&gPlane2[at], rows, height);
    notePlane2(at, height);
    gPlanesWritten = true;
    gBootFontOf = nullptr;
    gFontsChanged = true;
}

void fontsAsModeSetLeft() { gFontsChanged = false; }
void noteFontSelect() {
    if (gAttrDac.seq[3] != 0) gFontsChanged = true;
}

void fontLoaded() {
    if (gPlanarSize) fillView();
}

void loadFontBlock(uint8_t block, const uint8_t* glyphs, uint32_t first, uint32_t count, uint32_t height) {
    // What storeGlyph does for each glyph in turn, with the stored range
    // noted once (the whole plane when the glyphs wrap around its end).
    if (count != 0) {
        const uint32_t rows = height > 32 ? 32 : height;
        const uint32_t base = fontBlockOffset(block);
        // The ROM fonts' heights each with a copy of its own size, in
        // pieces of 8, 4 and 2 bytes (stores the compiler makes in place,
        // not a call per glyph).
        const auto glyphsOf = [&]<uint32_t kRows>() {
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t* to = &gPlane2[(base + (first + i) * 32) & (kPlaneBytes - 1)];
                const uint8_t* from = glyphs + i * height;
                for (uint32_t k = 0; k + 8 <= kRows; k += 8) std::memcpy(to + k, from + k, 8);
                if constexpr (kRows % 8 >= 4) std::memcpy(to + kRows / 8 * 8, from + kRows / 8 * 8, 4);
                if constexpr (kRows % 4 >= 2) std::memcpy(to + kRows / 4 * 4, from + kRows / 4 * 4, 2);
            }
        };
        if (rows == 8)
            glyphsOf.template operator()<8>();
        else if (rows == 14)
            glyphsOf.template operator()<14>();
        else if (rows == 16)
            glyphsOf.template operator()<16>();
        else
            for (uint32_t i = 0; i < count; ++i)
                std::memcpy(&gPlane2[(base + (first + i) * 32) & (kPlaneBytes - 1)], glyphs + i * height,
                            rows);
        const uint64_t from = uint64_t(base) + uint64_t(first) * 32,
                       to = from + uint64_t(count - 1) * 32 + rows;
        if (to <= kPlaneBytes)
            notePlane2(uint32_t(from), uint32_t(to - from));
        else
            notePlane2(0, kPlaneBytes);
        gPlanesWritten = true;
        gBootFontOf = nullptr;
        gFontsChanged = true;
    }
    fontLoaded();
}

namespace {

// The bit of a ROM font's height in RomFontsOnly.
constexpr uint8_t heightBit(uint32_t height) { return height == 8 ? 1 : height == 14 ? 2 : 4; }

// A place as the machine's ROM fonts of `heights` (RomFontsOnly) leave it,
// made once per machine and set of heights. Null when all the places kept
// are taken (the caller then stores glyph by glyph).
const uint8_t* romFontsPlace(uint8_t heights) {
    struct Made {
        const MachineSpec* of;
        uint8_t heights;
        uint8_t place[0x2000];
    };
    static Made made[48];
    static unsigned count = 0;
    for (unsigned i = 0; i < count; ++i)
        if (made[i].of == &machineSpec() && made[i].heights == heights) return made[i].place;
    if (count == sizeof made / sizeof made[0]) return nullptr;
    Made& m = made[count++];
    m.of = &machineSpec();
    m.heights = heights;
    std::memset(m.place, 0, sizeof m.place);
    // The tallest first, each shorter one over it.
    static constexpr struct {
        uint32_t height;
        uint16_t off;
    } kFonts[3] = {{16, kRomFont8x16Off}, {14, kRomFont8x14Off}, {8, kRomFont8x8Off}};
    for (const auto& f : kFonts) {
        if (!(heights & heightBit(f.height))) continue;
        uint8_t glyphs[256 * 16];
        rdBlock(linear(kVideoRomSeg, f.off), glyphs, 256 * f.height);
        for (uint32_t i = 0; i < 256; ++i) std::memcpy(&m.place[i * 32], &glyphs[i * f.height], f.height);
    }
    return m.place;
}

}  // namespace

void loadRomFont(uint8_t block, uint32_t height) {
    const uint16_t off = height == 14 ? kRomFont8x14Off : height == 16 ? kRomFont8x16Off : kRomFont8x8Off;
    if (height == 16 && !machineSpec().vga) return;
    if (height != 8 && height != 14 && height != 16) return;
    RomFontAt& there = gRomFontAt[fontBlockOffset(block) >> 13];
    if ((block == 0 && gBootFontOf == &machineSpec() && height == gBootFontHeight) ||
        (there.of == &machineSpec() && there.height == height)) {
        // Already there: the load stores the same bytes.
        gFontsChanged = true;
        return;
    }
    const uint32_t place = fontBlockOffset(block);
    RomFontsOnly& only = gRomFontsOnly[place >> 13];
    const bool zeros = (gPlacesZero & (1u << (place >> 13))) != 0;
    // Over zeros or the machine's own ROM fonts alone: the place as the
    // glyphs one by one leave it is known, and is one store.
    const uint8_t* image = nullptr;
    uint8_t heights = 0;
    if (zeros || only.of == &machineSpec()) {
        const uint8_t taller = height == 8 ? 6 : height == 14 ? 4 : 0;
        heights = uint8_t(heightBit(height) | ((zeros ? 0 : only.heights) & taller));
        image = romFontsPlace(heights);
    }
    if (image) {
        std::memcpy(&gPlane2[place], image, 0x2000);
        notePlane2(place, 0x2000);
        gPlanesWritten = true;
        gBootFontOf = nullptr;
        gFontsChanged = true;
        fontLoaded();
        only = {&machineSpec(), heights};
    } else {
        uint8_t glyphs[256 * 16];
        rdBlock(linear(kVideoRomSeg, off), glyphs, 256 * height);
        loadFontBlock(block, glyphs, 0, 256, height);
    }
    there = {&machineSpec(), height};
}

void bootFontLoaded(uint32_t height) {
    gBootFontOf = &machineSpec();
    gBootFontHeight = height;
}

void resetPlanes() {
    gPlanarBase = gPlanarSize = 0;
    std::memset(gLatch, 0, sizeof gLatch);
    // A machine without these planes never reaches them: they wait as they
    // are for the next boot of one that has them.
    if (!machineSpec().egaBios) return;
    if (gPlanesWritten && gBootFontOf != &machineSpec()) {
        if (gPlane2From < gPlane2To) std::memset(&gPlane2[gPlane2From], 0, gPlane2To - gPlane2From);
        forgetRomFonts();
        gPlacesZero = 0xFF;
        if (gOtherPlanesWritten) {
            gPlane3.fill(0);
            gPlane0High.fill(0);
            gPlane1High.fill(0);
        }
        gPlane2From = kPlaneBytes;
        gPlane2To = 0;
        gOtherPlanesWritten = false;
        gPlanesWritten = false;
        gBootFontOf = nullptr;
    }
}

// After vgaDecode mapped the window of the memory map: the window answers
// from the planes when the graphics controller is in an alphanumeric setting
// with the map at A0000h (reads straight from a copy of the plane the read
// map names, kept up to date; writes through storePlanes).
void decodePlanes(uint32_t windowBase, uint32_t windowSize) {
    gPlanarBase = gPlanarSize = 0;
    if (!machineSpec().egaBios || windowSize == 0 || windowBase != 0xA0000 || (gAttrDac.gc[6] & 0x01)) return;
    gPlanarBase = windowBase;
    gPlanarSize = windowSize;
    for (uint32_t b = windowBase >> kMemBlockShift; b < (windowBase + windowSize) >> kMemBlockShift; ++b) {
        gReadable[b] = false;  // a read loads the latches (readUnmapped)
        gWritable[b] = false;
        gAliased[b] = true;
    }
    fillView();
}

void planesReadMapChanged() {
    if (gPlanarSize) fillView();
}

bool storePlanes(uint32_t lin, uint8_t v) {
    const uint32_t off = lin - gPlanarBase;
    if (off >= gPlanarSize) return false;
    uint8_t mask = uint8_t(gAttrDac.seq[2] & 0x0F);
    const uint32_t planeOff = planeOffset(off);
    if (!(gAttrDac.seq[4] & 0x04)) mask &= (off & 1) ? 0x0A : 0x05;
    for (int p = 0; p < 4; ++p)
        if (mask & (1 << p)) *planeByte(p, planeOff) = writtenByte(p, v);
    if (mask & 4) {
        notePlane2(planeOff, 1);
    }
    if ((mask & 8) || ((mask & 3) && planeOff >= kPlaneBytes / 2)) gOtherPlanesWritten = true;
    noteStored(lin);
    if (mask & 4) gFontsChanged = true;
    if ((mask & 3) && planeOff < kPlaneBytes / 2) gDirty[(textWindow() + planeOff) >> kMemBlockShift] = 1;
    // The window's bytes that read what was stored.
    const uint32_t even = planeOff & ~1u;
    for (uint32_t a : {even, even | 1, even + kPlaneBytes, (even | 1) + kPlaneBytes})
        if (a < gPlanarSize) gMemory[gPlanarBase + a] = viewByte(a);
    return true;
}

const uint8_t* fontPlane() { return gPlane2.data(); }

uint8_t readUnmapped(uint32_t lin) {
    const uint32_t off = lin - gPlanarBase;
    return off < gPlanarSize ? readPlanes(off) : 0xFF;
}

}  // namespace pc::detail

namespace pc {

bool characterGeneratorChanged() { return detail::machineSpec().egaBios && detail::gFontsChanged; }

bool characterGlyph(uint8_t code, uint8_t attr, uint8_t rows[32]) {
    using namespace detail;
    if (!machineSpec().egaBios) return false;
    const uint8_t sel = gAttrDac.seq[3];
    uint8_t block;
    if (attr & 0x08)
        block = uint8_t(((sel >> 2) & 3) | (machineSpec().vga ? (sel >> 3) & 4 : 0));
    else
        block = uint8_t((sel & 3) | (machineSpec().vga ? (sel >> 2) & 4 : 0));
    const uint32_t at = fontBlockOffset(block) + uint32_t(code) * 32;
    std::memcpy(rows, fontPlane() + at, 32);
    return true;
}

}  // namespace pc
