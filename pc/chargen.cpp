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
//
// In a graphics setting (register 06h bit 0 set) the window at A0000h is
// the same planes, one byte of each plane for eight pixels (modes 0Dh-12h,
// plain planar addressing), or on the VGA with the sequencer's chain 4
// (memory mode bit 3, mode 13h): address bits 1-0 pick the plane, the rest
// the plane offset (offset & ~3), so the window reads as one byte a pixel.
// The map mask still applies, only to the plane the address picks.
//
// The model keeps the even bytes of planes 0 and 1 below 32K in the text
// window's memory (their odd/even view), their odd bytes and upper halves
// and planes 2 and 3 in arrays of their own. The window's bytes in the 1 MiB
// are a copy of what a read mode 0 read would give, for the raw view
// (memory()); it is made afresh only when someone looks after a change of
// the read map, odd/even or chain 4 setting.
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
// The odd bytes of planes 0 and 1 below 32K (plane offset 2k+1 at [k]).
ModelArray<uint8_t, kPlaneBytes / 4> gPlane0Odd, gPlane1Odd;
bool gPlanesWritten = false;  // since the last reset
uint8_t gLatch[4] = {};
// What of plane 2 was stored since the last reset ([gPlane2From, gPlane2To)),
// and whether the other arrays were: a reset clears only that.
uint32_t gPlane2From = kPlaneBytes, gPlane2To = 0;
bool gOtherPlanesWritten = false;
// The plane offsets [gOtherFrom, gOtherTo) those stores reached.
uint32_t gOtherFrom = kPlaneBytes, gOtherTo = 0;
void noteOther(uint32_t from, uint32_t n) {
    gOtherPlanesWritten = true;
    if (from + n > kPlaneBytes) {
        from = 0;
        n = kPlaneBytes;
    }
    gOtherFrom = std::min(gOtherFrom, from);
    gOtherTo = std::max(gOtherTo, from + n);
}
// Plane 3 and the arrays of planes 0 and 1 beside the text window back to
// zeros where stores reached them.
void clearOthers() {
    if (gOtherPlanesWritten && gOtherFrom < gOtherTo) {
        const uint32_t from = gOtherFrom, to = gOtherTo, half = kPlaneBytes / 2;
        std::memset(&gPlane3[from], 0, to - from);
        if (to > half) {
            const uint32_t h0 = std::max(from, half) - half;
            std::memset(&gPlane0High[h0], 0, to - half - h0);
            std::memset(&gPlane1High[h0], 0, to - half - h0);
        }
        if (from < half) {
            const uint32_t o0 = from >> 1, o1 = (std::min(to, half) + 1) >> 1;
            std::memset(&gPlane0Odd[o0], 0, o1 - o0);
            std::memset(&gPlane1Odd[o0], 0, o1 - o0);
        }
    }
    gOtherPlanesWritten = false;
    gOtherFrom = kPlaneBytes;
    gOtherTo = 0;
}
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

bool chain4() { return machineSpec().vga && (gAttrDac.seq[4] & 0x08); }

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
    if (off & 1) return plane & 1 ? &gPlane1Odd[off >> 1] : &gPlane0Odd[off >> 1];
    return &gMemory[textWindow() + off + uint32_t(plane & 1)];
}

// The plane and plane offset a read at window offset `off` comes from.
void readSource(uint32_t off, int* plane, uint32_t* planeOff) {
    const uint8_t map = uint8_t(gAttrDac.gc[4] & 3);
    if (chain4()) {
        *plane = int(off & 3);
        *planeOff = (off & ~3u) & (kPlaneBytes - 1);
    } else if (gAttrDac.gc[5] & 0x10) {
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
    if (chain4())
        planeOff &= ~3u;
    else if (!(gAttrDac.seq[4] & 0x04))
        planeOff &= ~1u;
    return planeOff;
}

uint8_t readPlanes(uint32_t off) {
    const uint32_t at = chain4()                  ? (off & ~3u) & (kPlaneBytes - 1)
                        : (gAttrDac.gc[5] & 0x10) ? (off & ~1u) & (kPlaneBytes - 1)
                                                  : off & (kPlaneBytes - 1);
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

void makeView() {
    gPlanarViewStale = false;
    const uint8_t map = uint8_t(gAttrDac.gc[4] & 3);
    if (!(gAttrDac.gc[5] & 0x10) && !chain4() && map >= 2) {
        // Plane 2 or 3 read as it is (a font load): the window is a copy of it.
        const uint8_t* plane = map == 2 ? gPlane2.data() : gPlane3.data();
        for (uint32_t off = 0; off < gPlanarSize; off += kPlaneBytes)
            std::memcpy(&gMemory[gPlanarBase + off], plane, std::min(kPlaneBytes, gPlanarSize - off));
    } else {
        for (uint32_t off = 0; off < gPlanarSize; ++off) gMemory[gPlanarBase + off] = viewByte(off);
    }
}

// The window reads differently: its copy is made when next looked at.
void fillView() {
    gPlanarViewStale = gPlanarSize != 0;
    for (uint32_t b = gPlanarBase >> kMemBlockShift; b < (gPlanarBase + gPlanarSize) >> kMemBlockShift; ++b)
        gDirty[b] = 1;
}

// Plane p's bytes [from, from + n) (within the plane, no wrap) through
// `each(byte&, i)`: a contiguous run of each array the plane is kept in.
template <class Each>
void planeSpan(int p, uint32_t from, uint32_t n, Each each) {
    uint32_t i = 0;
    if (p >= 2) {
        uint8_t* b = (p == 2 ? gPlane2.data() : gPlane3.data()) + from;
        for (; i < n; ++i) each(b[i], i);
        return;
    }
    // Below 32K: even bytes in the text window's memory, odd ones apart.
    uint8_t* even = &gMemory[textWindow() + uint32_t(p & 1)];
    uint8_t* odd = (p & 1 ? gPlane1Odd.data() : gPlane0Odd.data());
    for (; i < n && from + i < kPlaneBytes / 2; ++i) {
        const uint32_t off = from + i;
        each(off & 1 ? odd[off >> 1] : even[off], i);
    }
    if (i < n) {
        uint8_t* high = (p & 1 ? gPlane1High.data() : gPlane0High.data()) + (from + i - kPlaneBytes / 2);
        for (uint32_t k = 0; i < n; ++i, ++k) each(high[k], i);
    }
}

// The window's bytes that read plane offsets [from, from + n) (wrapping in
// the plane): every mapping reads a plane byte at an offset of its group of
// four (plain, odd/even, chain 4).
void viewStored(uint32_t from, uint32_t n) {
    if (gPlanarSize == 0 || gPlanarViewStale || n == 0) return;
    if (n >= kPlaneBytes) {
        makeView();
        return;
    }
    if (!chain4() && !(gAttrDac.gc[5] & 0x10)) {
        // Plain: the window's bytes are the read map's plane's.
        const int map = gAttrDac.gc[4] & 3;
        for (uint32_t done = 0; done < n;) {
            const uint32_t at = (from + done) & (kPlaneBytes - 1);
            const uint32_t k = std::min(n - done, kPlaneBytes - at);
            for (uint32_t w = 0; w < gPlanarSize; w += kPlaneBytes) {
                uint8_t* view = &gMemory[gPlanarBase + w + at];
                planeSpan(map, at, k, [view](uint8_t& b, uint32_t i) { view[i] = b; });
            }
            done += k;
        }
        return;
    }
    const uint32_t first = from & ~3u, last = (from + n + 3) & ~3u;
    for (uint32_t a = first; a < last; ++a) {
        const uint32_t off = a & (kPlaneBytes - 1);
        for (uint32_t w = off; w < gPlanarSize; w += kPlaneBytes) gMemory[gPlanarBase + w] = viewByte(w);
    }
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
        clearOthers();
        gPlane2From = kPlaneBytes;
        gPlane2To = 0;
        gPlanesWritten = false;
        gBootFontOf = nullptr;
    }
}

// After vgaDecode mapped the window of the memory map: the window answers
// from the planes when the map is at A0000h, in an alphanumeric setting (a
// font load) or a graphics one (reads through readPlanes, writes through
// storePlanes).
void decodePlanes(uint32_t windowBase, uint32_t windowSize) {
    gPlanarBase = gPlanarSize = 0;
    gPlanarViewStale = false;
    if (!machineSpec().egaBios || windowSize == 0 || windowBase != 0xA0000) return;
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
    if (chain4())
        mask &= uint8_t(1u << (off & 3));
    else if (!(gAttrDac.seq[4] & 0x04))
        mask &= (off & 1) ? 0x0A : 0x05;
    for (int p = 0; p < 4; ++p)
        if (mask & (1 << p)) *planeByte(p, planeOff) = writtenByte(p, v);
    if (mask & 4) {
        notePlane2(planeOff, 1);
    }
    if ((mask & 8) || ((mask & 3) && (planeOff >= kPlaneBytes / 2 || (planeOff & 1)))) noteOther(planeOff, 1);
    noteStored(lin);
    if (mask & 4) gFontsChanged = true;
    if ((mask & 3) && planeOff < kPlaneBytes / 2) gDirty[(textWindow() + planeOff) >> kMemBlockShift] = 1;
    viewStored(planeOff, 1);
    return true;
}

const uint8_t* fontPlane() { return gPlane2.data(); }

bool gPlanarViewStale = false;
void settlePlanarView() {
    if (gPlanarViewStale) makeView();
}

uint8_t* planeAt(int plane, uint32_t off) { return planeByte(plane, off); }

namespace {

// n bytes set to v, or XORed with it (eight at a time).
void runOp(uint8_t* d, uint32_t n, uint8_t v, bool xorIt) {
    const uint64_t v8 = 0x0101010101010101ull * v;
    if (!xorIt) {
        // A character's few bytes in at most two stores.
        if (n <= 8) {
            if (n >= 4) {
                const uint32_t v4 = uint32_t(v8);
                std::memcpy(d, &v4, 4);
                std::memcpy(d + n - 4, &v4, 4);
            } else if (n != 0) {
                d[0] = v;
                d[n / 2] = v;
                d[n - 1] = v;
            }
            return;
        }
        std::memset(d, v, n);
        return;
    }
    uint8_t pattern[8];
    std::memcpy(pattern, &v8, 8);
    xorPattern8(d, n, pattern);
}
// `bytes` (even) of byte pairs set to a, b, or XORed with them.
void pairOp(uint8_t* d, uint32_t bytes, uint8_t a, uint8_t b, bool xorIt) {
    if (a == b) return runOp(d, bytes, a, xorIt);
    const uint64_t v8 = 0x0001000100010001ull * (uint64_t(a) | (uint64_t(b) << 8));
    uint32_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t w = v8;
        if (xorIt) {
            std::memcpy(&w, d + i, 8);
            w ^= v8;
        }
        std::memcpy(d + i, &w, 8);
    }
    for (; i < bytes; i += 2) {
        d[i] = xorIt ? uint8_t(d[i] ^ a) : a;
        d[i + 1] = xorIt ? uint8_t(d[i + 1] ^ b) : b;
    }
}

}  // namespace

bool copyPlanes(uint32_t from, uint32_t to, uint32_t n) {
    from &= kPlaneBytes - 1;
    to &= kPlaneBytes - 1;
    const uint32_t half = kPlaneBytes / 2;
    const bool plain = !chain4() && !(gAttrDac.gc[5] & 0x10);
    const bool fast = n > 0 && from + n <= kPlaneBytes && to + n <= kPlaneBytes && ((from ^ to) & 1) == 0 &&
                      ((from + n <= half && to + n <= half) || (from >= half && to >= half));
    if (!fast) {
        for (uint32_t i = 0; i < n; ++i)
            for (int p = 0; p < 4; ++p)
                *planeByte(p, (to + i) & (kPlaneBytes - 1)) = *planeByte(p, (from + i) & (kPlaneBytes - 1));
        return false;
    }
    std::memmove(&gPlane2[to], &gPlane2[from], n);
    std::memmove(&gPlane3[to], &gPlane3[from], n);
    if (from >= half) {
        std::memmove(&gPlane0High[to - half], &gPlane0High[from - half], n);
        std::memmove(&gPlane1High[to - half], &gPlane1High[from - half], n);
    } else {
        // Even offsets: the pairs of both planes; odd ones: their arrays.
        uint8_t* pairs = &gMemory[textWindow()];
        const uint32_t e0 = (from + 1) & ~1u, e1 = (from + n + 1) & ~1u, shift = to - from;
        if (e1 > e0) std::memmove(pairs + uint32_t(e0 + shift), pairs + e0, e1 - e0);
        const uint32_t o0 = from >> 1, o1 = (from + n) >> 1, oshift = (to >> 1) - (from >> 1);
        if (o1 > o0) {
            std::memmove(&gPlane0Odd[o0 + oshift], &gPlane0Odd[o0], o1 - o0);
            std::memmove(&gPlane1Odd[o0 + oshift], &gPlane1Odd[o0], o1 - o0);
        }
    }
    if (!plain) return false;
    if (gPlanarSize && !gPlanarViewStale)
        for (uint32_t w = 0; w < gPlanarSize; w += kPlaneBytes)
            std::memmove(&gMemory[gPlanarBase + w + to], &gMemory[gPlanarBase + w + from], n);
    return true;
}

bool runPlanes(uint32_t from, uint32_t n, const uint8_t v[4], uint8_t planes, bool xorIt, bool note) {
    n = std::min(n, kPlaneBytes);
    planes &= 0x0F;
    if (n == 0 || planes == 0) return true;
    const bool plain = !chain4() && !(gAttrDac.gc[5] & 0x10);
    const int map = gAttrDac.gc[4] & 3;
    for (uint32_t done = 0; done < n;) {
        const uint32_t at = (from + done) & (kPlaneBytes - 1);
        const uint32_t k = std::min(n - done, kPlaneBytes - at);
        if (planes & 4) runOp(&gPlane2[at], k, v[2], xorIt);
        if (planes & 8) runOp(&gPlane3[at], k, v[3], xorIt);
        // Planes 0 and 1: below 32K their even bytes in pairs in the text
        // window's memory and their odd bytes apart, above it halves of
        // their own.
        const uint32_t lowEnd = std::min(at + k, kPlaneBytes / 2);
        if ((planes & 3) && at < lowEnd) {
            uint8_t* pairs = &gMemory[textWindow()];
            const uint32_t e0 = (at + 1) & ~1u, e1 = (lowEnd + 1) & ~1u;  // even offsets [e0, e1)
            const uint8_t a = planes & 1 ? v[0] : 0, b = planes & 2 ? v[1] : 0;
            if ((planes & 3) == 3 || xorIt) {
                pairOp(pairs + e0, e1 > e0 ? e1 - e0 : 0, a, b, xorIt);
            } else {
                for (uint32_t e = e0; e < e1; e += 2)
                    pairs[e + ((planes & 2) ? 1u : 0u)] = (planes & 1) ? a : b;
            }
            const uint32_t o0 = at >> 1, o1 = lowEnd >> 1;  // odd offsets 2j+1, j in [o0, o1)
            if (o1 > o0) {
                if (planes & 1) runOp(&gPlane0Odd[o0], o1 - o0, v[0], xorIt);
                if (planes & 2) runOp(&gPlane1Odd[o0], o1 - o0, v[1], xorIt);
            }
        }
        if ((planes & 3) && at + k > kPlaneBytes / 2) {
            const uint32_t h0 = std::max(at, kPlaneBytes / 2) - kPlaneBytes / 2,
                           h1 = at + k - kPlaneBytes / 2;
            if (planes & 1) runOp(&gPlane0High[h0], h1 - h0, v[0], xorIt);
            if (planes & 2) runOp(&gPlane1High[h0], h1 - h0, v[1], xorIt);
        }
        // The window reads the read map's plane where the mapping is plain.
        if (plain && gPlanarSize && !gPlanarViewStale && (planes & (1 << map)))
            for (uint32_t w = 0; w < gPlanarSize; w += kPlaneBytes)
                runOp(&gMemory[gPlanarBase + w + at], k, v[map], xorIt);
        done += k;
    }
    if (note) planesStored(from, n, planes, plain);
    return plain;
}

bool glyphRuns(uint32_t from, uint32_t pitch, uint32_t lines, uint32_t n, const uint8_t* rows, uint8_t colour,
               bool* viewMade) {
    const uint32_t half = kPlaneBytes / 2;
    from &= kPlaneBytes - 1;
    if (lines == 0 || n == 0 || n > kPlaneBytes) return false;
    const uint64_t end = from + uint64_t(lines - 1) * pitch + n;
    if (end > kPlaneBytes || (from < half && end > half)) return false;
    const bool xorIt = (colour & 0x80) != 0;
    const uint8_t planes = xorIt ? uint8_t(colour & 0x0F) : 0x0F;
    const bool plain = !chain4() && !(gAttrDac.gc[5] & 0x10);
    *viewMade = plain || planes == 0;
    if (planes == 0) return true;
    // Every run of a line a plain run of one array: planes 2 and 3, above
    // 32K the high halves of planes 0 and 1, the window's copies.
    struct Run {
        uint8_t* d;
        int plane;
    };
    Run runs[6];
    int k = 0;
    if (planes & 4) runs[k++] = {&gPlane2[from], 2};
    if (planes & 8) runs[k++] = {&gPlane3[from], 3};
    const bool high = from >= half;
    if (high) {
        if (planes & 1) runs[k++] = {&gPlane0High[from - half], 0};
        if (planes & 2) runs[k++] = {&gPlane1High[from - half], 1};
    }
    const int map = gAttrDac.gc[4] & 3;
    if (plain && gPlanarSize && !gPlanarViewStale && (planes & (1 << map)))
        for (uint32_t w = 0; w < gPlanarSize && k < 6; w += kPlaneBytes)
            runs[k++] = {&gMemory[gPlanarBase + w + from], map};
    const uint8_t mask[4] = {uint8_t(colour & 1 ? 0xFF : 0), uint8_t(colour & 2 ? 0xFF : 0),
                             uint8_t(colour & 4 ? 0xFF : 0), uint8_t(colour & 8 ? 0xFF : 0)};
    uint8_t* pairs = &gMemory[textWindow()];
    const bool low01 = !high && (planes & 3);
    // From the last line up, as writeChars16 lays them.
    for (uint32_t l = lines; l-- > 0;) {
        const uint32_t at = l * pitch;
        const uint8_t v[4] = {uint8_t(rows[l] & mask[0]), uint8_t(rows[l] & mask[1]),
                              uint8_t(rows[l] & mask[2]), uint8_t(rows[l] & mask[3])};
        for (int r = 0; r < k; ++r) runOp(runs[r].d + at, n, v[runs[r].plane], xorIt);
        if (low01) {
            // Below 32K: even bytes in pairs in the text window's memory,
            // odd bytes in their arrays.
            const uint32_t a = from + at;
            const uint32_t e0 = (a + 1) & ~1u, e1 = (a + n + 1) & ~1u;
            pairOp(pairs + e0, e1 - e0, planes & 1 ? v[0] : 0, planes & 2 ? v[1] : 0, xorIt);
            const uint32_t o0 = a >> 1, o1 = (a + n) >> 1;
            if (planes & 1) runOp(&gPlane0Odd[o0], o1 - o0, v[0], xorIt);
            if (planes & 2) runOp(&gPlane1Odd[o0], o1 - o0, v[1], xorIt);
        }
    }
    return true;
}

void planesStored(uint32_t from, uint32_t n, uint8_t planes, bool viewMade) {
    if (n == 0 || planes == 0) return;
    from &= kPlaneBytes - 1;
    if (n > kPlaneBytes) n = kPlaneBytes;
    gPlanesWritten = true;
    gBootFontOf = nullptr;
    if (planes & 4) {
        gFontsChanged = true;
        if (from + n <= kPlaneBytes) {
            notePlane2(from, n);
        } else {
            notePlane2(from, kPlaneBytes - from);
            notePlane2(0, from + n - kPlaneBytes);
        }
    }
    if (planes & 0x0B) noteOther(from, n);
    if (planes & 3) {
        // The even bytes below 32K: the text window's memory.
        const uint32_t base = textWindow();
        const auto mark = [base](uint32_t a, uint32_t b) {
            if (a >= kPlaneBytes / 2) return;
            b = std::min(b, kPlaneBytes / 2);
            for (uint32_t k = (base + a) >> kMemBlockShift; k <= (base + b - 1) >> kMemBlockShift; ++k)
                gDirty[k] = 1;
        };
        if (from + n <= kPlaneBytes) {
            mark(from, from + n);
        } else {
            mark(from, kPlaneBytes);
            mark(0, from + n - kPlaneBytes);
        }
    }
    // The window's blocks that read those bytes.
    if (gPlanarSize) {
        const uint32_t first = from & ~3u, last = (from + n + 3) & ~3u;
        for (uint32_t w = 0; w < gPlanarSize; w += kPlaneBytes) {
            const uint32_t lo = first, hi = std::min(last, kPlaneBytes + first);
            for (uint32_t a = lo; a < hi; a += 1u << kMemBlockShift)
                gDirty[(gPlanarBase + w + (a & (kPlaneBytes - 1))) >> kMemBlockShift] = 1;
            gDirty[(gPlanarBase + w + ((hi - 1) & (kPlaneBytes - 1))) >> kMemBlockShift] = 1;
        }
    }
    if (!viewMade) viewStored(from, n);
}

void loadLatches(uint32_t off) {
    for (int p = 0; p < 4; ++p) gLatch[p] = *planeByte(p, off);
}

void clearPlanes() {
    if (!machineSpec().egaBios) return;
    if (gPlane2From < gPlane2To) std::memset(&gPlane2[gPlane2From], 0, gPlane2To - gPlane2From);
    gPlane2From = kPlaneBytes;
    gPlane2To = 0;
    forgetRomFonts();
    gPlacesZero = 0xFF;
    clearOthers();
    // The even bytes of planes 0 and 1 below 32K; a block the last clear
    // left zero with no store since holds them already.
    const uint32_t base = textWindow();
    for (uint32_t b = base >> kMemBlockShift; b < (base + kPlaneBytes / 2) >> kMemBlockShift; ++b) {
        if (gDirty[b] == kDirtyZeros) continue;
        std::memset(&gMemory[b << kMemBlockShift], 0, 1u << kMemBlockShift);
        gDirty[b] = kDirtyZeros;
    }
    gPlanesWritten = true;
    gBootFontOf = nullptr;
    gFontsChanged = true;
    // The window reads zeros whatever its mapping.
    if (gPlanarSize) {
        for (uint32_t b = gPlanarBase >> kMemBlockShift; b < (gPlanarBase + gPlanarSize) >> kMemBlockShift;
             ++b) {
            if (gDirty[b] == kDirtyZeros) continue;
            std::memset(&gMemory[b << kMemBlockShift], 0, 1u << kMemBlockShift);
            gDirty[b] = kDirtyZeros;
        }
        gPlanarViewStale = false;
    }
}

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
