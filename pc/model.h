// Internals shared by the parts of the PC model. The model's own BIOS and DOS
// code uses these accessors, which bypass the call/port/memory logs that
// record what the program does.
#pragma once

#include "pc/pc.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pc::detail {

// ------------------------------------------------------------ the machine
struct MachineSpec {
    Profile profile;
    uint8_t model;       // byte at FFFF:000E
    bool egaBios;        // int 10h AH=11h/12h answer; 0040:0084..0088 kept
    bool egaMono;        // the EGA-class adapter drives a monochrome display
    uint8_t switches;    // EGA switch settings (12h/10h CL, 0040:0088)
    uint8_t charHeight;  // scan lines per text row after a mode set
    bool vga;            // CRTC index port readable, 1Ah display combination
    bool mda;            // a 6845 at 3B4h with 4K at B000h
    bool cga;            // a 6845 at 3D4h with 16K at B800h
    int pgc;             // 0 none, 1 emulating the colour adapter, 2 beside it
    bool pcjrModes;      // modes 8..0Ah
    bool atTimerPort;    // port 61h bit 5 reads timer channel 2's output
    bool startMono;      // equipment bits 30h and mode 7 at power-on
};
// The booted machine's description (inline: the video service asks it on
// nearly every call).
extern const MachineSpec* gMachine;
inline const MachineSpec& machineSpec() { return *gMachine; }

// The 1 MiB and which 1 KiB blocks of it answer reads and take writes. Kept
// here so the accessors below inline into the services: every BIOS call reads
// the data area several times.
constexpr uint32_t kMemBytes = 0x100000;
constexpr uint32_t kMemBlockShift = 10;
// A fixed array whose element access always inlines. std::array's does not
// in a build with the undefined-behaviour sanitizer (the fuzz targets'):
// every byte the model read or wrote was a call with its own bounds check,
// which a masked index inline makes provably unneeded.
template <typename T, size_t N>
struct ModelArray {
    T v[N];
    [[gnu::always_inline]] T& operator[](size_t i) { return v[i]; }
    [[gnu::always_inline]] const T& operator[](size_t i) const { return v[i]; }
    [[gnu::always_inline]] T* data() { return v; }
    [[gnu::always_inline]] const T* data() const { return v; }
    T* begin() { return v; }
    T* end() { return v + N; }
    const T* begin() const { return v; }
    const T* end() const { return v + N; }
    static constexpr size_t size() { return N; }
    void fill(const T& x) { std::fill(v, v + N, x); }
};
extern ModelArray<uint8_t, kMemBytes> gMemory;
// One flag per block (a byte each: one load to test).
extern ModelArray<bool, (kMemBytes >> kMemBlockShift)> gReadable;
extern ModelArray<bool, (kMemBytes >> kMemBlockShift)> gWritable;
// Blocks of adapter memory that answers at more than one address (the
// colour adapter's 16K also at BC000h, the monochrome adapter's 4K every 4K
// up to B7FFFh). They are not in gWritable, so the plain store paths leave
// them to wr, which makes the store at every address of that memory
// (storeAliased): each address reads what the adapter holds, through peek
// and memory() alike.
extern ModelArray<bool, (kMemBytes >> kMemBlockShift)> gAliased;
void storeAliased(uint32_t lin, uint8_t v);
extern bool gHasAliases;  // the booted machine has such memory
// n bytes stored straight into gMemory at lin (within one block of gAliased)
// copied to the other addresses of that memory, their blocks given `mark`.
void copyToAliases(uint32_t lin, uint32_t n, uint8_t mark);
// The other addresses of the memory at lin (in a block of gAliased) into
// out (room for 15); returns how many there are.
uint32_t aliasesOf(uint32_t lin, uint32_t* out);

// Blocks written since the last boot: a boot puts back only these from the
// machine's power-on image. Every store into gMemory marks its block (1). A
// mode set's clear of a whole block marks it with what it wrote instead
// (kDirtyBlanks, kDirtyZeros), and the next store turns that back into 1, so
// a mode set finds video memory that is still clear without reading it. A
// store at one address of aliased memory marks the blocks of all of them.
extern ModelArray<uint8_t, (kMemBytes >> kMemBlockShift)> gDirty;
constexpr uint8_t kDirtyBlanks = 2;  // blanks in 07h, as the text mode clear leaves them
constexpr uint8_t kDirtyZeros = 3;   // zeros, as the graphics mode clear leaves them
[[gnu::always_inline]] inline void markDirty(uint32_t lin) { gDirty[(lin & 0xFFFFF) >> kMemBlockShift] = 1; }

// The BIOS data area. 0040:0000..03FF is the second 1 KiB block of memory,
// so a word there needs one presence check (the block is RAM on every
// machine; it reads FFh only before the first boot).
constexpr uint32_t kBda = 0x400;
constexpr uint32_t kBdaBlock = kBda >> kMemBlockShift;

// The hardware cursor. A cursor move of the active page (int 10h 02h) sets
// the CRT controller's cursor address (R0Eh/R0Fh) from the data area: the
// position, the page offset, the columns and the controller's port. The
// quick 02h (video_quick.h) only notes that the registers are due; they are
// computed when something can tell: before any other store into the data
// area (which may change what they are computed from), before the
// controller's registers are read or written through the ports or
// crtcRegister, and by every BIOS function that programs them. What anyone
// sees is what the real BIOS left.
extern bool gCursorDue;
void programDueCursor();  // video.cpp: the registers from the data area now
inline void settleCursor() {
    if (gCursorDue) [[unlikely]]
        programDueCursor();
}

// Memory without logging. Absent memory reads FFh; writes to absent memory
// and to ROM are ignored. (Always inline: a sanitized build would otherwise
// call them for every byte.)
uint8_t readUnmapped(uint32_t lin);  // chargen.cpp: the planes' window, else FFh
[[gnu::always_inline]] inline uint8_t rd(uint32_t lin) {
    lin &= 0xFFFFF;
    return gReadable[lin >> kMemBlockShift] ? gMemory[lin] : readUnmapped(lin);
}
[[gnu::always_inline]] inline void wr(uint32_t lin, uint8_t v) {
    lin &= 0xFFFFF;
    if (gWritable[lin >> kMemBlockShift]) {
        if ((lin >> kMemBlockShift) == kBdaBlock) settleCursor();
        gMemory[lin] = v;
        gDirty[lin >> kMemBlockShift] = 1;
    } else if (gAliased[lin >> kMemBlockShift]) [[unlikely]] {
        storeAliased(lin, v);
    }
}
[[gnu::always_inline]] inline uint16_t rdw(uint32_t lin) { return uint16_t(rd(lin) | (rd(lin + 1) << 8)); }
// n bytes at d XORed with an eight-byte pattern, byte i with pattern[i % 8],
// eight at a time.
inline void xorPattern8(uint8_t* d, uint32_t n, const uint8_t pattern[8]) {
    uint64_t bits;
    std::memcpy(&bits, pattern, 8);
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, d + i, 8);
        w ^= bits;
        std::memcpy(d + i, &w, 8);
    }
    for (; i < n; ++i) d[i] = uint8_t(d[i] ^ pattern[i & 7]);
}
[[gnu::always_inline]] inline void wrw(uint32_t lin, uint16_t v) {
    wr(lin, uint8_t(v));
    wr(lin + 1, uint8_t(v >> 8));
}
// n bytes from lin on into out, as n reads of rd would give them (absent
// memory FFh, wrapping at 1 MiB), a 1 KiB block at a time.
void rdBlock(uint32_t lin, uint8_t* out, uint32_t n);
// Writes ROM contents (boot only).
void romWrite(uint32_t lin, uint8_t v);
uint8_t* raw();

[[gnu::always_inline]] inline uint8_t bda(uint16_t off) { return rd(kBda + off); }
[[gnu::always_inline]] inline uint16_t bdaw(uint16_t off) {
    if (off >= 0x3FF) return rdw(kBda + off);
    if (!gReadable[kBdaBlock]) return 0xFFFF;
    return uint16_t(gMemory[kBda + off] | (gMemory[kBda + off + 1] << 8));
}
[[gnu::always_inline]] inline void setBda(uint16_t off, uint8_t v) { wr(kBda + off, v); }
[[gnu::always_inline]] inline void setBdaw(uint16_t off, uint16_t v) {
    if (off >= 0x3FF) return wrw(kBda + off, v);
    if (!gWritable[kBdaBlock]) return;
    settleCursor();
    gDirty[kBdaBlock] = 1;
    gMemory[kBda + off] = uint8_t(v);
    gMemory[kBda + off + 1] = uint8_t(v >> 8);
}

// Ports without logging.
uint8_t portIn(uint16_t port);
void portOut(uint16_t port, uint8_t v);
void resetPorts();
// A CRT controller: the index last written and its registers (plain latches:
// the BIOS sets the cursor address and start address here).
struct Crtc {
    uint8_t index = 0;
    uint8_t regs[32] = {};
    bool status = false;  // the status port's retrace toggle
    // The bits the high bytes of the start and cursor addresses (R0Ch,
    // R0Eh) keep: six on the 6845 of the colour and monochrome adapters,
    // whose address counter has 14 bits; eight on the EGA and VGA (and in
    // the PGC's emulation, which keeps whole bytes).
    uint8_t addressHigh = 0xFF;
};
extern Crtc gMono, gColour;
// A value as the controller's register keeps it.
[[gnu::always_inline]] inline uint8_t crtcKept(const Crtc& c, uint8_t index, uint8_t v) {
    return index == 0x0C || index == 0x0E ? uint8_t(v & c.addressHigh) : v;
}
inline void crtcSet(bool mono, uint8_t index, uint8_t v) {
    Crtc& c = mono ? gMono : gColour;
    c.regs[index & 0x1F] = crtcKept(c, uint8_t(index & 0x1F), v);
}

// Time: model nanoseconds since boot; lets time pass for a device that takes
// it (a tone): advances a virtual clock, sleeps on the real one.
int64_t nowNs();
void passTime(int64_t ns);
void resetTimeBase();
// Called on every port 61h read: moves a virtual clock to the next timer edge.
void stepForPortRead();
bool timer2Output();
int64_t nextTimerEdge();  // next change of the timer output, -1 for none

// The video ROMs. The system BIOS keeps the 8x8 glyphs of 00h-7Fh at
// F000:FA6E and the 6845 parameter table (vector 1Dh) at F000:F0A4. An EGA or
// VGA brings its own BIOS at C000h: fonts, the video parameter table (64
// bytes per mode), the save-pointer table 0040:00A8 names, and on the VGA
// the secondary save-pointer, display combination and static functionality
// tables.
constexpr uint16_t kSysFont8x8Off = 0xFA6E;
constexpr uint16_t kSys6845Off = 0xF0A4;
constexpr uint16_t kVideoRomSeg = 0xC000;
constexpr uint16_t kRomSaveTableOff = 0x0100;
constexpr uint16_t kRomSecondarySaveOff = 0x0120;
constexpr uint16_t kRomDccOff = 0x0140;
constexpr uint16_t kRomStaticFuncOff = 0x0180;
constexpr uint16_t kRomParamsOff = 0x0400;
constexpr uint16_t kRomFont8x14Off = 0x1000;
constexpr uint16_t kRomFont8x8Off = 0x2000;
constexpr uint16_t kRomFont8x8HiOff = 0x2400;
constexpr uint16_t kRomFont8x16Off = 0x3000;
constexpr uint16_t kRomAlt9x14Off = 0x0200;
constexpr uint16_t kRomAlt9x16Off = 0x0210;
constexpr int kEgaParamEntries = 0x17;
constexpr int kVgaParamEntries = 0x1D;
void fillVideoRom();
// The entry of the video parameter table a mode set of `mode` uses with the
// given scan lines (200, 350, 400).
int paramIndex(uint8_t mode, int scanLines);

// The EGA/VGA's attribute controller and (VGA) DAC, as the BIOS last
// programmed them: palette registers 00h-0Fh, mode control 10h (bit 3:
// blink), overscan 11h, colour plane enable 12h, panning 13h, colour select
// 14h; 256 DAC registers of 6-bit red, green and blue.
struct AttrDac {
    uint8_t ac[0x15] = {};
    uint8_t dac[256][3] = {};
    bool screenOff = false;  // 12h BL=36h: refresh off (sequencer screen off)
    bool videoOff = false;   // 12h BL=32h: video memory and ports do not answer the processor
    // The graphics controller's registers 00h-08h as the mode set loaded
    // them. Register 06h bits 3-2 (memory map) choose the window the
    // adapter answers in: 00 A0000h 128K, 01 A0000h 64K, 10 B0000h 32K,
    // 11 B8000h 32K.
    uint8_t gc[9] = {};
    // The sequencer's registers 00h-04h (3C4h/3C5h): reset, clocking mode,
    // map mask (the planes a write reaches), character map select (the font
    // blocks attribute bit 3 chooses between) and memory mode (bit 2 set:
    // no odd/even addressing).
    uint8_t seq[5] = {};
};
extern AttrDac gAttrDac;
// The EGA's and VGA's memory decoding: the window their memory map opens
// (no other address from A0000h to BFFFFh answers); on the VGA also the I/O
// address of the CRT controller (3B4h or 3D4h).
void vgaDecode(uint32_t windowBase, uint32_t windowSize, bool monoIo);
bool vgaMonoIo();
// The window of the memory map in gAttrDac.gc[6], the I/O address kept
// (a program's write of graphics controller register 06h).
void decodeMemoryMap();

// The EGA's and VGA's planes and character generator (chargen.cpp).
// A font block's offset in plane 2 (blocks 0-7 on the VGA, 0-3 on the EGA).
uint32_t fontBlockOffset(uint8_t block);
// Glyph `index` of a block (its 32-byte slot, counted on from the block's
// start and wrapping within the plane) from `height` rows (at most 32).
void storeGlyph(uint8_t block, uint32_t index, const uint8_t* rows, uint32_t height);
// After a run of storeGlyph: the window that answers from the planes reads
// what was stored.
void fontLoaded();
void loadFontBlock(uint8_t block, const uint8_t* glyphs, uint32_t first, uint32_t count, uint32_t height);
// The adapter's ROM font of `height` lines (8, 14, 16 on the VGA) into a block.
void loadRomFont(uint8_t block, uint32_t height);
// Power-on: planes clear (or as this machine's last boot left them, when
// nothing stored into them since), no window on them.
void resetPlanes();
// The boot's mode set has loaded its ROM font of `height` lines into block 0.
void bootFontLoaded(uint32_t height);
// What characterGeneratorChanged tells: a text mode set has just loaded its
// ROM font; the character map select was written (a block other than 0 may
// show).
void fontsAsModeSetLeft();
void noteFontSelect();
// The window the memory map opens, mapped by vgaDecode: on the planes when
// the graphics controller's setting is alphanumeric with the map at A0000h.
void decodePlanes(uint32_t windowBase, uint32_t windowSize);
void planesReadMapChanged();  // graphics controller 04h or 05h written
// A store into that window (from the aliased-store path); false when `lin`
// is not in it. A read of it (rd, rdBlock: its blocks are not plainly
// readable) loads the latches.
bool storePlanes(uint32_t lin, uint8_t v);
const uint8_t* fontPlane();  // plane 2, 64K
// The window's bytes in the 1 MiB (the raw view memory() gives) are made
// when looked at after a change of what the window reads.
extern bool gPlanarViewStale;
void settlePlanarView();
// The video BIOS's own way to the planes in the graphics modes: byte `off`
// (0..FFFFh) of plane 0-3; after storing into [from, from + n) (wrapping at
// 64K) of the planes `planes` (a bit each), planesStored notes the stores and
// makes the window read them. loadLatches: the latches from offset `off`, as
// a read there loads them. clearPlanes: all four planes zero (a graphics mode
// set's clear), the window reading it.
uint8_t* planeAt(int plane, uint32_t off);
// The planes `planes` take v[p] in their n bytes from `from` on (wrapping
// at 64K), or XOR them with it; noted as planesStored notes them, or (note
// false) left for the caller to note. True when the window's copy of them
// is made.
bool runPlanes(uint32_t from, uint32_t n, const uint8_t v[4], uint8_t planes, bool xorIt, bool note = true);
// A character's glyph drawn as writeChars16 draws it, directly, where that
// is plain: `lines` runs of n bytes, `pitch` apart from `from` on, that
// neither wrap at 64K nor cross 32K (the storage of planes 0 and 1 splits
// there); line l takes rows[l] in the planes of colour's bits 0-3 and 0 in
// the others, or with colour bit 7 XORs rows[l] into the planes of its bits.
// Done from the last line up; not noted. False (nothing done) where the runs
// do not lie so; *viewMade as runPlanes tells it.
bool glyphRuns(uint32_t from, uint32_t pitch, uint32_t lines, uint32_t n, const uint8_t* rows, uint8_t colour,
               bool* viewMade);
// All four planes' n bytes from `from` copied to `to` (16-bit offsets; runs
// that do not overlap), not noted; true when the window's copy of them is
// made (as runPlanes).
bool copyPlanes(uint32_t from, uint32_t to, uint32_t n);
// (viewMade: the window's copy of them is made already.)
void planesStored(uint32_t from, uint32_t n, uint8_t planes, bool viewMade = false);
void loadLatches(uint32_t off);
void clearPlanes();

// The PCjr's CRT/processor page register (port 3DFh; machine.cpp): bits
// 0-2 the 16K page of RAM the display shows, 3-5 the one B8000h answers for,
// 6-7 the video address mode. jrSetPages moves the window to a new
// processor page; jrPages is the register as last written.
void jrSetPages(uint8_t v);
uint8_t jrPages();
// The PCjr's system-board RAM (the base machine): its display pages are 16K
// pages of it.
constexpr uint32_t kJrRamBytes = 0x20000;
void jrReset();  // power-on: both pages 7 (the top 16K of 128K)
// The PCjr's processor page is the page of RAM that holds the vector table
// and the data area: a store into video memory reaches them.
bool videoReachesLowRam();

// Options of the model's BIOS that are not the IBM default.
bool rowsInCx();

// ------------------------------------------------------ hardware interrupts
// Set when a hardware interrupt may be due: the timer's next tick deadline
// passed (virtual time moving on, or the real-time ticker thread), or the
// keyboard has a key to send. Every gate call (softInt, callFar, in, out)
// tests it with one load, so a due interrupt is taken at the next interrupt
// boundary, as a processor takes it after the current instruction.
extern std::atomic<bool> gIrqPending;
inline void raiseIrq() { gIrqPending.store(true, std::memory_order_relaxed); }
inline bool interruptLineRaised() { return gIrqPending.load(std::memory_order_relaxed); }
void deliverIrqs();  // takes what is due if IF is set
inline void pollIrqs() {
    if (gIrqPending.load(std::memory_order_relaxed)) [[unlikely]]
        deliverIrqs();
}
// A BIOS routine that waits with interrupts enabled (STI), as the keyboard
// service does: takes what is due whatever the caller's IF.
void deliverIrqsEnabled();
// Runs hardware interrupt n through the vector table as the processor
// enters it: the interrupted program's registers are untouched, the flags
// pushed have IF set. Not logged: the program did not make the call.
void hardwareInt(uint8_t n);
// INT n made by the model's own BIOS code (int 08h chaining to 1Ch): through
// the vector table, not logged.
void biosInt(uint8_t n, Regs& r);
// The timer (clock.cpp): delivers the ticks due (one int 08h each); sets the
// tick count from the clock's time of day (boot, clock set).
void deliverTicks();
void syncTicks();
void timerTickService(Regs& r);  // int 08h, the BIOS handler
void iretService(Regs& r);       // the BIOS's do-nothing IRET (F000:FF53)
// Whether int 08h now leads to the BIOS's timer service and int 1Ch to its
// IRET (or to no handler): nothing hooks the tick, so a tick only counts.
bool ticksOnlyCount();
// The keyboard (keyboard_service.cpp): sends the scan codes of waiting keys
// (one int 09h each) while the buffer has room.
void deliverKeys();
bool keysToSend();
uint8_t keyboardData();                  // port 60h: the scan code last sent
void keyboardInterruptService(Regs& r);  // int 09h, the BIOS handler
void keyboardBeep();                     // the BIOS's "buffer full" beep

// Services, installed by boot. video.cpp: int 10h.
// The video BIOS's start-up mode set. With memory already the machine's
// power-on image (a prepared boot) video memory holds what its clear would
// write, so the clear is left out.
void bootVideo(bool memoryIsImage);
void videoService(Regs& r);
// int 10h 0Eh at the active page; `colour` the foreground of a graphics
// mode (BL), 07h as DOS's console output gives it.
void teletype(uint8_t ch, uint8_t colour = 0x07);
// video_cga.cpp: the graphics modes laid out as the colour adapter's (04h,
// 05h, 06h; the PCjr's 08h, 09h, 0Ah), and the graphics font lookup.
bool cgaLayoutMode(uint8_t mode);
// Glyph `ch` as the video BIOS draws it in a graphics mode: into rows, the
// height (8 in the colour adapter's layout, else 0040:0085 up to 32) returned.
// The colour adapter's modes take 00h-7Fh from the system BIOS's table
// (F000:FA6E; on the EGA and VGA the font vector 43h names) and 80h-FFh from
// the table vector 1Fh names; the others all 256 from vector 43h's.
int graphicsGlyph(uint8_t ch, bool cgaLayout, uint8_t rows[32]);
// 09h/0Ah: `count` glyphs of ch from the cursor position `cursor` (row high,
// column low) on, in colour (bit 7: XOR). 08h: the character there whose
// glyph the pixels show (a pixel not 0 is set), 00h when none.
void cgaWriteChars(uint8_t mode, uint8_t ch, uint8_t colour, uint32_t count, uint16_t cursor);
uint8_t cgaReadChar(uint8_t mode, uint16_t cursor);
// 06h/07h: the window top, left..bottom, right (clipped to the screen) by
// `lines` lines of eight scan lines (0: all), new lines filled with the byte
// `fill`.
void cgaScroll(uint8_t mode, uint8_t lines, uint8_t fill, uint8_t top, uint8_t left, uint8_t bottom,
               uint8_t right, bool up);
// 0Ch/0Dh: pixel (x, y), colour bit 7 XOR.
void cgaWritePixel(uint8_t mode, uint16_t x, uint8_t y, uint8_t colour);
uint8_t cgaReadPixel(uint8_t mode, uint16_t x, uint8_t y);
// 0Bh: the colour adapter's background/border colour (BH 0) and palette (BH
// 1), on the EGA and VGA through the attribute controller.
void colourPalette(Regs& r);
// video_planar.cpp: int 10h in the EGA's and VGA's graphics modes 0Dh-12h
// (planes) and the VGA's 13h (chain 4). `cursor` is a page's cursor (row
// high, column low); pixel coordinates are CX (column) and DX (row).
bool planarMode(uint8_t mode);  // on this machine, a mode those functions draw in
void planarWriteChars(uint8_t page, uint16_t cursor, uint8_t ch, uint8_t colour, uint32_t count);
uint16_t planarReadChar(uint8_t page, uint16_t cursor);
void planarScroll(uint8_t page, int r0, int r1, int c0, int c1, int lines, uint8_t colour, bool up);
void planarWritePixel(uint8_t page, uint16_t x, uint16_t y, uint8_t colour);
uint8_t planarReadPixel(uint8_t page, uint16_t x, uint16_t y);
// graphicsPicture in those modes: the page shown, each pixel as the nearest
// of the colour adapter's sixteen colours.
bool planarPicture(std::vector<uint8_t>* pixels, int* width, int* height);
// The DAC as the VGA's mode set of 13h loads it (256 colours; with
// grey-scale summing each as its luminance).
void loadDac256(bool greySumming);
// bios.cpp: ints 11h-15h, 18h, 19h, and the reset of every device.
void equipmentService(Regs& r);
void memorySizeService(Regs& r);
void diskService(Regs& r);
void serialService(Regs& r);
void systemService(Regs& r);
void romBasicService(Regs& r);
void bootstrapService(Regs& r);
void resetDevices();
// keyboard_service.cpp: int 16h and the buffer in the data area.
void keyboardService(Regs& r);
uint16_t waitKey();  // function 00h's wait: the next key, taken from the buffer
void resetKeyboard();
// printer.cpp: int 17h.
void printerService(Regs& r);
void printScreenService(Regs& r);     // int 05h
void altPrintScreenService(Regs& r);  // int 05h after int 10h 12h BL=20h
void resetPrinters();
// clock.cpp: int 1Ah, and the DOS clock reads.
void timeOfDayService(Regs& r);
DateTime timeRead();             // DOS time read: the instant, then a virtual clock's step
int weekday(const DateTime& t);  // 0 Sunday
// dos.cpp: int 21h and int 20h.
void dosService(Regs& r);
void resetDos();                   // the console's pending scan code and line
void fastConsoleService(Regs& r);  // int 29h
// Whether int 29h now leads to DOS's fast console output and int 10h to the
// BIOS's video service: a console character then ends in the teletype.
bool consoleIsBios();
void terminateService(Regs& r);
void ctrlCService(Regs& r);  // int 23h, DOS's default Ctrl-C handler
void breakService(Regs& r);  // int 1Bh as DOS hooks it: a Ctrl+Break is a Ctrl-C
bool altPrintScreenFlag();
void setAltPrintScreen(bool on);

// Hooks and logs kept by the machine.
void terminate(int status);
void idle();
bool logging();
void logPort(bool write, uint16_t port, uint8_t v);
// Vector 05h's handler addresses (normal and alternate print screen).
void selectAltPrintScreenVector();

}  // namespace pc::detail
