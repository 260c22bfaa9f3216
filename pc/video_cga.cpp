// The BIOS video service in the graphics modes laid out as the colour
// adapter's: 04h/05h (320x200, 2 bits a pixel) and 06h (640x200, 1 bit) on
// the colour adapter, the EGA, the VGA and the PCjr, and the PCjr's own 08h
// (160x200, 4 bits), 09h (320x200, 4 bits) and 0Ah (640x200, 2 bits in a pair
// of bytes). All of them keep their picture at B800:0000 in banks of 8K:
// scan line y lies in bank y mod banks (two banks, or four in the PCjr's 32K
// modes), at (y / banks) times the bytes of a line.
//
// As the IBM BIOS does it, every function works with 16-bit offsets in that
// segment and checks no coordinate: a character or a pixel beyond the screen
// lands where the address arithmetic puts it (memory that answers there
// takes it, on the colour adapter its 16K again from BC00:0000), and a read
// there answers what the memory holds.
//
// The graphics font lookup is here too, for every graphics mode.
#include "pc/model.h"

#include <cstring>

namespace pc::detail {

namespace {

constexpr uint32_t kSeg = 0xB8000;
constexpr uint16_t kBank = 0x2000;
constexpr uint16_t kColumnsAt = 0x4A;
constexpr uint16_t kCharHeightAt = 0x85;

// How a mode lays out its pixels.
enum class Pixels : uint8_t {
    Two,   // 2 bits a pixel, four pixels a byte, the leftmost in bits 7-6
    One,   // 1 bit a pixel, the leftmost in bit 7
    Four,  // 4 bits a pixel, two a byte, the leftmost in bits 7-4
    Pair,  // 2 bits a pixel in a pair of bytes: bit 0 of 8 pixels, then bit 1
};
struct Layout {
    Pixels pixels;
    uint8_t width;  // bytes of one line of a character (8 pixels)
    uint8_t banks;
    uint16_t line;  // bytes of a scan line
};
Layout layoutOf(uint8_t mode) {
    switch (mode) {
        case 0x06: return {Pixels::One, 1, 2, 80};
        case 0x08: return {Pixels::Four, 4, 2, 80};
        case 0x09: return {Pixels::Four, 4, 4, 160};
        case 0x0A: return {Pixels::Pair, 2, 4, 160};
        default: return {Pixels::Two, 2, 2, 80};
    }
}

// The offset of line j (0-7) of a character from its first byte, and of the
// first byte of scan line y.
uint16_t lineOffset(const Layout& l, uint32_t j) {
    return uint16_t((j % l.banks) * kBank + (j / l.banks) * l.line);
}

uint16_t screenColumns() { return rdw(kBda + kColumnsAt); }

// The first byte of the character cell at row, col: the BIOS takes row times
// the columns in 0040:004A, times the character's lines in one bank, plus
// the column, in bytes of a character line.
uint16_t cellOffset(const Layout& l, uint8_t row, uint8_t col) {
    return uint16_t((uint32_t(row) * screenColumns() * (8u / l.banks) + col) * l.width);
}

// A glyph row as the bytes of one character line in `colour`.
void encodeRow(const Layout& l, uint8_t g, uint8_t colour, uint8_t out[4]) {
    switch (l.pixels) {
        case Pixels::One: out[0] = g; return;
        case Pixels::Two: {
            // Four glyph bits as four 2-bit pixels of 1 (01h each), times
            // the colour.
            static constexpr uint8_t kSpread[16] = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15,
                                                    0x40, 0x41, 0x44, 0x45, 0x50, 0x51, 0x54, 0x55};
            const uint8_t c = colour & 3;
            out[0] = uint8_t(kSpread[g >> 4] * c);
            out[1] = uint8_t(kSpread[g & 0x0F] * c);
            return;
        }
        case Pixels::Four: {
            static constexpr uint8_t kPairs[4] = {0x00, 0x01, 0x10, 0x11};
            const uint8_t c = colour & 0x0F;
            for (int b = 0; b < 4; ++b) out[b] = uint8_t(kPairs[(g >> (6 - 2 * b)) & 3] * c);
            return;
        }
        case Pixels::Pair:
            out[0] = (colour & 1) ? g : 0;
            out[1] = (colour & 2) ? g : 0;
            return;
    }
}

// One line of a character read back as glyph bits: a pixel that is not 0
// is a set bit.
uint8_t decodeRow(const Layout& l, const uint8_t* b) {
    uint8_t g = 0;
    for (int p = 0; p < 8; ++p) {
        bool on = false;
        switch (l.pixels) {
            case Pixels::One: on = (b[0] >> (7 - p)) & 1; break;
            case Pixels::Two: on = (b[p / 4] >> (6 - 2 * (p % 4))) & 3; break;
            case Pixels::Four: on = (b[p / 2] >> ((p % 2) ? 0 : 4)) & 0x0F; break;
            case Pixels::Pair: on = ((b[0] | b[1]) >> (7 - p)) & 1; break;
        }
        if (on) g = uint8_t(g | (0x80 >> p));
    }
    return g;
}

// Memory the run functions may store into straight: RAM that takes plain
// stores, or (on the machines without an EGA-class adapter) memory that
// answers at more than one address, whose other addresses copyToAliases
// then makes. Anything else (absent, ROM, an adapter's planes) takes the
// bytes one by one through wr.
bool straight(uint32_t blk) {
    return gReadable[blk] && (gWritable[blk] || (gAliased[blk] && !machineSpec().egaBios));
}
void stored(uint32_t lin, uint32_t n) {
    const uint32_t blk = lin >> kMemBlockShift;
    gDirty[blk] = 1;
    if (gAliased[blk]) copyToAliases(lin, n, 1);
}

// n bytes from offset `off` of the segment on (wrapping at 64K), byte i
// the pattern's byte i mod w (w 1, 2 or 4), stored or (x) XORed into what
// is there, a 1 KiB block at a time.
void storeRun(uint16_t off, const uint8_t* pat, uint32_t w, uint32_t n, bool x) {
    constexpr uint32_t kBlockBytes = 1u << kMemBlockShift;
    uint32_t p = 0;
    while (p < n) {
        const uint32_t lin = kSeg + uint16_t(off + p);
        const uint32_t segRoom = 0x10000u - uint16_t(off + p);
        const uint32_t k = std::min({n - p, segRoom, kBlockBytes - (lin & (kBlockBytes - 1))});
        // Eight bytes of the pattern from this byte's place in it on.
        uint8_t eight[8];
        const uint32_t phase = p & (w - 1);
        for (uint32_t i = 0; i < 8; i += w)
            for (uint32_t b = 0; b < w; ++b) eight[i + b] = pat[(phase + b) & (w - 1)];
        if (straight(lin >> kMemBlockShift)) {
            uint8_t* m = gMemory.data() + lin;
            if (x) {
                xorPattern8(m, k, eight);
            } else {
                // The pattern, then copies of what is stored so far, doubling
                // (a multiple of eight bytes keeps its phase).
                const uint32_t first = std::min(k, 8u);
                std::memcpy(m, eight, first);
                for (uint32_t done = first; done < k;) {
                    const uint32_t c = std::min(done, k - done);
                    std::memcpy(m + done, m, c);
                    done += c;
                }
            }
            stored(lin, k);
        } else if (!gWritable[lin >> kMemBlockShift] && !gAliased[lin >> kMemBlockShift]) {
            // Nothing takes a store here (no memory, or ROM): a store and an
            // XOR alike leave it as it is.
        } else {
            for (uint32_t i = 0; i < k; ++i) {
                const uint8_t v = eight[i & 7];
                wr(lin + i, x ? uint8_t(rd(lin + i) ^ v) : v);
            }
        }
        p += k;
    }
}

// n bytes from `from` to `to` (offsets of the segment), as a byte-by-byte
// copy upwards leaves them when the two do not overlap (the scroll's lines
// never do).
void moveRun(uint16_t to, uint16_t from, uint32_t n) {
    const uint32_t src = kSeg + from, dst = kSeg + to;
    const bool plain = uint32_t(from) + n <= 0x10000 && uint32_t(to) + n <= 0x10000 && n > 0 &&
                       (src >> kMemBlockShift) == ((src + n - 1) >> kMemBlockShift) &&
                       (dst >> kMemBlockShift) == ((dst + n - 1) >> kMemBlockShift) &&
                       gReadable[src >> kMemBlockShift] && straight(dst >> kMemBlockShift);
    if (plain) {
        std::memmove(gMemory.data() + dst, gMemory.data() + src, n);
        stored(dst, n);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) wr(kSeg + uint16_t(to + i), rd(kSeg + uint16_t(from + i)));
}

}  // namespace

bool cgaLayoutMode(uint8_t mode) { return (mode >= 0x04 && mode <= 0x06) || (mode >= 0x08 && mode <= 0x0A); }

int graphicsGlyph(uint8_t ch, bool cgaLayout, uint8_t rows[32]) {
    const MachineSpec& s = machineSpec();
    int height = 8;
    uint32_t at;
    if (cgaLayout) {
        // 00h-7Fh from the system BIOS's table (on the EGA and VGA the font
        // vector 43h names), 80h-FFh from the table vector 1Fh names (none
        // at power-on on the colour adapter: the vector is 0000:0000).
        if (ch >= 0x80)
            at = linear(getVector(0x1F)) + (ch - 0x80u) * 8;
        else
            at = (s.egaBios ? linear(getVector(0x43)) : linear(0xF000, kSysFont8x8Off)) + ch * 8u;
    } else {
        // The EGA's and VGA's own graphics modes: all 256 from vector 43h,
        // in the character height of 0040:0085.
        height = rdw(kBda + kCharHeightAt);
        if (height < 1) height = 1;
        if (height > 32) height = 32;
        at = linear(getVector(0x43)) + uint32_t(ch) * uint32_t(height);
    }
    rdBlock(at, rows, uint32_t(height));
    return height;
}

void cgaWriteChars(uint8_t mode, uint8_t ch, uint8_t colour, uint32_t count, uint16_t cursor) {
    if (count == 0) return;
    const Layout l = layoutOf(mode);
    uint8_t glyph[32];
    graphicsGlyph(ch, true, glyph);
    // The 640x200 two-colour mode draws the glyph's bits as they are; bit 7
    // of the colour still XORs.
    const bool x = (colour & 0x80) != 0;
    uint8_t bytes[8][4];
    for (int j = 0; j < 8; ++j) encodeRow(l, glyph[j], colour, bytes[j]);
    uint16_t off = cellOffset(l, hi(cursor), lo(cursor));
    // Each character is `width` bytes on from the last, so the character
    // 64K bytes on stores where this one did: only the last 64K/width of a
    // long run leave anything; XORed, two such cancel out.
    const uint32_t period = 0x10000u / l.width;
    uint32_t n = count;
    if (count > period) {
        const uint32_t q = count / period, r = count % period;
        if (!x) {
            off = uint16_t(off + (count - period) * l.width);
            n = period;
        } else if (q % 2 == 0) {
            n = r;
        } else {
            off = uint16_t(off + r * l.width);
            n = period - r;
        }
    }
    if (n == 0) return;
    uint16_t lines[8];
    for (int j = 0; j < 8; ++j) lines[j] = lineOffset(l, uint32_t(j));
    // A line of all the characters at a time. Where two characters' lines
    // meet (a run past the row's end), the one stored later in character
    // order is the one on a lower line: so the lines go from the deepest
    // offset to the first, and the later store lands last. That holds for a
    // stretch of characters that does not reach round onto its own lines,
    // in the segment or in memory that answers again further on (the colour
    // adapter's 16K from BC00:0000, the PCjr's page in its 16K modes): the
    // run goes in such stretches.
    const MachineSpec& s = machineSpec();
    const bool repeats = !s.egaBios && !(s.profile == Profile::PcJr && (jrPages() & 0xC0) == 0xC0);
    const uint32_t memory = repeats ? 0x4000u : 0x10000u;
    // The lines from the deepest offset (the last bank's last line) on.
    static constexpr int kTwoBanks[8] = {7, 5, 3, 1, 6, 4, 2, 0};
    static constexpr int kFourBanks[8] = {7, 3, 6, 2, 5, 1, 4, 0};
    const int* order = l.banks == 4 ? kFourBanks : kTwoBanks;
    const uint32_t stretch = (memory - lines[order[0]]) / l.width;
    for (uint32_t done = 0; done < n;) {
        const uint32_t k = std::min(stretch, n - done);
        const uint16_t at = uint16_t(off + done * l.width);
        for (int i = 0; i < 8; ++i) {
            const int j = order[i];
            storeRun(uint16_t(at + lines[j]), bytes[j], l.width, k * l.width, x);
        }
        done += k;
    }
}

uint8_t cgaReadChar(uint8_t mode, uint16_t cursor) {
    const Layout l = layoutOf(mode);
    const uint16_t off = cellOffset(l, hi(cursor), lo(cursor));
    uint8_t shape[8];
    for (int j = 0; j < 8; ++j) {
        uint8_t b[4];
        const uint16_t at = uint16_t(off + lineOffset(l, uint32_t(j)));
        for (uint32_t i = 0; i < l.width; ++i) b[i] = rd(kSeg + uint16_t(at + i));
        shape[j] = decodeRow(l, b);
    }
    // The first character whose glyph is that shape: 00h-7Fh, then 80h-FFh.
    const MachineSpec& s = machineSpec();
    uint8_t low[128 * 8], high[128 * 8];
    rdBlock(s.egaBios ? linear(getVector(0x43)) : linear(0xF000, kSysFont8x8Off), low, sizeof low);
    rdBlock(linear(getVector(0x1F)), high, sizeof high);
    for (uint32_t c = 0; c < 256; ++c) {
        const uint8_t* g = c < 0x80 ? low + c * 8 : high + (c - 0x80) * 8;
        if (std::memcmp(g, shape, 8) == 0) return uint8_t(c);
    }
    return 0;
}

void cgaScroll(uint8_t mode, uint8_t lines, uint8_t fill, uint8_t top, uint8_t left, uint8_t bottom,
               uint8_t right, bool up) {
    const Layout l = layoutOf(mode);
    // As in the text modes: an inverted window is refused, the corners are
    // clipped to the screen (25 rows of eight scan lines, the columns of
    // 0040:004A).
    if (top > bottom || left > right) return;
    int cols = screenColumns();
    if (cols < 1) cols = 1;
    const int r0 = std::min<int>(top, 24), r1 = std::min<int>(bottom, 24);
    const int c0 = std::min<int>(left, cols - 1), c1 = std::min<int>(right, cols - 1);
    const int height = r1 - r0 + 1;
    int n = lines;
    if (n == 0 || n > height) n = height;
    const uint32_t bytes = uint32_t(c1 - c0 + 1) * l.width;
    const auto rowLine = [&l, c0](int row, int j) {
        return uint16_t(row * 8 / l.banks * l.line + c0 * l.width + lineOffset(l, uint32_t(j)));
    };
    const auto copy = [&](int from, int to) {
        for (int j = 0; j < 8; ++j) moveRun(rowLine(to, j), rowLine(from, j), bytes);
    };
    const auto blank = [&](int row) {
        for (int j = 0; j < 8; ++j) storeRun(rowLine(row, j), &fill, 1, bytes, false);
    };
    if (up) {
        for (int row = r0; row + n <= r1; ++row) copy(row + n, row);
        for (int row = r1 - n + 1; row <= r1; ++row) blank(row);
    } else {
        for (int row = r1; row - n >= r0; --row) copy(row - n, row);
        for (int row = r0; row < r0 + n; ++row) blank(row);
    }
}

namespace {

// Where pixel (x, y) lies: its byte, the shift of its bits and their mask
// (the pair layout keeps bit 1 in the next byte).
struct PixelAt {
    uint16_t off;
    uint8_t shift, mask;
};
PixelAt pixelAt(const Layout& l, uint16_t x, uint8_t y) {
    const uint16_t row = uint16_t((y % l.banks) * kBank + (y / l.banks) * l.line);
    switch (l.pixels) {
        case Pixels::One: return {uint16_t(row + (x >> 3)), uint8_t(7 - (x & 7)), 1};
        case Pixels::Two: return {uint16_t(row + (x >> 2)), uint8_t(2 * (3 - (x & 3))), 3};
        case Pixels::Four: return {uint16_t(row + (x >> 1)), uint8_t((x & 1) ? 0 : 4), 0x0F};
        case Pixels::Pair: return {uint16_t(row + ((x >> 3) << 1)), uint8_t(7 - (x & 7)), 1};
    }
    return {row, 0, 0};
}

}  // namespace

void cgaWritePixel(uint8_t mode, uint16_t x, uint8_t y, uint8_t colour) {
    const Layout l = layoutOf(mode);
    const PixelAt p = pixelAt(l, x, y);
    const bool isXor = (colour & 0x80) != 0;
    const auto put = [isXor](uint16_t off, uint8_t mask, uint8_t shift, uint8_t c) {
        const uint32_t lin = kSeg + off;
        const uint8_t old = rd(lin);
        const uint8_t bits = uint8_t((c & mask) << shift);
        wr(lin, isXor ? uint8_t(old ^ bits) : uint8_t((old & ~(mask << shift)) | bits));
    };
    if (l.pixels == Pixels::Pair) {
        put(p.off, 1, p.shift, colour);
        put(uint16_t(p.off + 1), 1, p.shift, uint8_t(colour >> 1));
        return;
    }
    put(p.off, p.mask, p.shift, colour);
}

uint8_t cgaReadPixel(uint8_t mode, uint16_t x, uint8_t y) {
    const Layout l = layoutOf(mode);
    const PixelAt p = pixelAt(l, x, y);
    const uint8_t v = uint8_t((rd(kSeg + p.off) >> p.shift) & p.mask);
    if (l.pixels != Pixels::Pair) return v;
    return uint8_t(v | (((rd(kSeg + uint16_t(p.off + 1)) >> p.shift) & 1) << 1));
}

void colourPalette(Regs& r) {
    const MachineSpec& s = machineSpec();
    constexpr uint16_t kPalette = 0x66;
    uint8_t pal = bda(kPalette);
    const bool background = hi(r.bx) == 0;
    // BH 0: background (border in text modes) colour from BL bits 0-4, the
    // intensity in bit 4; else the palette of the 320x200 modes from BL
    // bit 0. The colour select image in 0040:0066 keeps both.
    if (background)
        pal = uint8_t((pal & 0xE0) | (lo(r.bx) & 0x1F));
    else
        pal = uint8_t((pal & ~0x20) | ((lo(r.bx) & 1) ? 0x20 : 0));
    setBda(kPalette, pal);
    if (!s.egaBios) {
        // The colour select register, next to the mode select one.
        portOut(uint16_t(rdw(kBda + 0x63) + 5), pal);
        return;
    }
    // The EGA and VGA make the same colours with the attribute controller:
    // the border is the overscan register, the background palette register
    // 0, and the palettes registers 1-3 (green, red, brown or cyan,
    // magenta, white, with bit 4 the intensity). Text modes change only the
    // border.
    AttrDac& a = gAttrDac;
    const uint8_t mode = uint8_t(bda(0x49) & 0x7F);
    const bool text = mode <= 0x03 || mode == 0x07;
    if (background) {
        const uint8_t c = uint8_t(((lo(r.bx) << 1) & 0x10) | (lo(r.bx) & 0x07));
        a.ac[0x11] = c;
        if (text) return;
        a.ac[0] = c;
    } else if (text) {
        return;
    }
    uint8_t v = uint8_t((pal & 0x10) | 0x02 | ((pal & 0x20) ? 1 : 0));
    for (int i = 1; i <= 3; ++i, v = uint8_t(v + 2)) a.ac[i] = v;
}

}  // namespace pc::detail

namespace pc {

bool graphicsPicture(std::vector<uint8_t>* pixels, int* width, int* height) {
    using namespace detail;
    const uint8_t mode = uint8_t(bda(0x49) & 0x7F);
    if (!gReadable[kBdaBlock]) return false;
    if (planarMode(mode)) return planarPicture(pixels, width, height);
    if (!cgaLayoutMode(mode)) return false;
    const MachineSpec& s = machineSpec();
    const Layout l = layoutOf(mode);
    const int bits = l.pixels == Pixels::One ? 1 : l.pixels == Pixels::Four ? 4 : 2;
    const int w = l.line * 8 / (l.pixels == Pixels::Pair ? 2 : bits);
    // The memory the display scans: the PCjr's CRT page of its RAM (a pair
    // of pages in the 32K modes), else the adapter's at B8000h.
    uint32_t base = kSeg, size = 0x4000;
    if (s.profile == Profile::PcJr) {
        const uint8_t crt = uint8_t(jrPages() & 7);
        const bool wide = (jrPages() & 0xC0) == 0xC0;
        base = uint32_t(wide ? crt & 6 : crt) * 0x4000;
        size = wide ? 0x8000 : 0x4000;
    }
    // The colour each pixel value shows.
    uint8_t colours[16] = {};
    const uint8_t select = bda(0x66);
    for (int v = 0; v < (1 << bits); ++v) {
        if (bits == 4) {
            colours[v] = uint8_t(v);
        } else if (s.egaBios) {
            const uint8_t p = gAttrDac.ac[v];
            colours[v] = uint8_t(((p & 0x10) ? 8 : 0) | (p & 7));
        } else if (bits == 1) {
            colours[v] = v ? uint8_t(select & 0x0F) : 0;
        } else if (v == 0) {
            colours[v] = uint8_t(select & 0x0F);
        } else {
            static constexpr uint8_t kSets[3][3] = {{2, 4, 6}, {3, 5, 7}, {3, 4, 7}};
            const int set = mode == 0x05 ? 2 : (select & 0x20) ? 1 : 0;
            colours[v] = uint8_t(kSets[set][v - 1] | ((select & 0x10) ? 8 : 0));
        }
    }
    *width = w;
    *height = 200;
    pixels->assign(size_t(w) * 200, 0);
    const uint8_t* m = gMemory.data();
    for (uint32_t y = 0; y < 200; ++y) {
        const uint32_t row = (y % l.banks) * kBank + (y / l.banks) * l.line;
        for (int x = 0; x < w; ++x) {
            uint8_t v;
            if (l.pixels == Pixels::Pair) {
                const uint32_t at = row + uint32_t(x) / 8 * 2;
                const int b = 7 - x % 8;
                v = uint8_t(((m[base + (at & (size - 1))] >> b) & 1) |
                            (((m[base + ((at + 1) & (size - 1))] >> b) & 1) << 1));
            } else {
                const uint32_t off = row + uint32_t(x) * uint32_t(bits) / 8;
                const int perByte = 8 / bits;
                const int shift = (perByte - 1 - x % perByte) * bits;
                v = uint8_t((m[base + (off & (size - 1))] >> shift) & ((1 << bits) - 1));
            }
            (*pixels)[size_t(y) * size_t(w) + size_t(x)] = colours[v & 15];
        }
    }
    return true;
}

}  // namespace pc
