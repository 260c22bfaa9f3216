// Model of the IBM PC that the toolkit's gates talk to: 1 MiB of real-mode
// memory, the interrupt vector table, the register file and interrupt flag,
// I/O ports, and the BIOS and DOS services installed as handlers at boot.
//
// Everything the system reads or writes on the "machine" lives here, where the
// machine keeps it (vector table, BIOS data area, video memory), so a tool or a
// test that looks at 0040:xxxx sees the truth.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pc {

// ---------------------------------------------------------------- registers
// FLAGS bits.
constexpr uint16_t kCF = 0x0001;
constexpr uint16_t kZF = 0x0040;
constexpr uint16_t kIF = 0x0200;
constexpr uint16_t kDF = 0x0400;

// The register file as a software interrupt sees it.
struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t si = 0, di = 0, bp = 0, sp = 0xFFFE;
    uint16_t ds = 0, es = 0;
    uint16_t flags = 0x0202;  // IF set, bit 1 always reads 1
};

inline uint8_t hi(uint16_t w) { return uint8_t(w >> 8); }
inline uint8_t lo(uint16_t w) { return uint8_t(w); }
inline void setHi(uint16_t& w, uint8_t v) { w = uint16_t((w & 0x00FF) | (v << 8)); }
inline void setLo(uint16_t& w, uint8_t v) { w = uint16_t((w & 0xFF00) | v); }
inline uint16_t word(uint8_t h, uint8_t l) { return uint16_t((h << 8) | l); }
// Sets or clears CF in a handler's flags: a service that reports through the
// carry flag ("RETF 2" style) calls this before returning.
inline void setCarry(Regs& r, bool on) { r.flags = uint16_t(on ? (r.flags | kCF) : (r.flags & ~kCF)); }

// The data segment the program itself runs with; gates that must restore DS
// restore this value.
constexpr uint16_t kProgramDs = 0x1000;

// ------------------------------------------------------------------ memory
// A segment:offset address; linear = seg * 16 + off, wrapping at 1 MiB.
struct Addr {
    uint16_t seg = 0, off = 0;
};
inline uint32_t linear(uint16_t seg, uint16_t off) { return ((uint32_t(seg) << 4) + off) & 0xFFFFF; }
inline uint32_t linear(Addr a) { return linear(a.seg, a.off); }

// Byte and word access to model memory. Absent memory (no RAM or adapter
// there on the booted machine) reads FFh and ignores writes. Words are little
// endian; a word access at FFFFFh wraps to 00000h for its high byte.
uint8_t peek(uint32_t lin);
void poke(uint32_t lin, uint8_t v);
uint16_t peekw(uint32_t lin);
void pokew(uint32_t lin, uint16_t v);
inline uint8_t peek(uint16_t seg, uint16_t off) { return peek(linear(seg, off)); }
inline void poke(uint16_t seg, uint16_t off, uint8_t v) { poke(linear(seg, off), v); }
inline uint16_t peekw(uint16_t seg, uint16_t off) { return peekw(linear(seg, off)); }
inline void pokew(uint16_t seg, uint16_t off, uint16_t v) { pokew(linear(seg, off), v); }

// Raw view of the 1 MiB for fast readers (the terminal host, screen dumps).
// Reading through it ignores the absent-memory rule; writers must use poke.
const uint8_t* memory();

// Which 1 KiB blocks of the 1 MiB a store has reached since the last boot:
// one byte per block (block = linear >> 10), nonzero once written. A boot
// puts back only those blocks, so a check that memory is as boot left it
// need compare only them (fuzz targets, after every input).
const uint8_t* writtenBlocks();

// ---------------------------------------------------------------- interrupts
// A handler receives the registers as an INT instruction leaves them: the
// caller's FLAGS with IF and TF cleared. What it leaves in `r` is what the
// caller sees after the return (a handler that returns "with IRET" restores the
// caller's flags; one that returns "with RETF 2" keeps its own: the model lets
// the handler decide by writing r.flags). `r.sp` may be changed to model a
// handler that leaves words on the stack.
//
// The rule the model applies on return: every flag bit the handler changed in
// r.flags keeps the handler's value ("RETF 2"); every bit it left alone comes
// back as the caller pushed it ("IRET"). IF and TF, cleared on entry, thus
// return as the caller had them unless the handler set them. During the
// handler interruptsEnabled() is false until the handler enables them.
using Handler = std::function<void(Regs& r)>;

// Installs `h` as the code at far address `at`. Any vector that points there
// reaches it. Replacing the code at an address replaces the handler.
void installHandler(Addr at, Handler h);
void removeHandler(Addr at);

// The services boot installs (each at its own F000h address, vector n ->
// F000:E000 + 10h*n; the timer interrupt 08h at F000:FEA5 and the keyboard
// interrupt 09h at F000:E987; exceptions, the other hardware interrupts, 1Bh,
// 1Ch, 28h, 29h and 2Fh -> a do-nothing IRET at F000:FF53; 1Dh names a ROM
// table; every other vector, 0FEh and 0FFh among them, is 0000:0000):
//   10h video, text modes: 00h 01h 02h 03h 05h 06h 07h 08h 09h 0Ah 0Eh 0Fh;
//       13h on the AT-class BIOS; on an EGA-class BIOS also 10h (00h-03h),
//       11h (00h/10h user, 01h/11h 8x14, 02h/12h 8x8, 03h, 23h, 30h), 12h (BL
//       10h, 20h); on the VGA also 10h 07h-09h, 10h, 12h, 13h, 15h, 17h, 1Ah,
//       1Bh, 11h 04h/14h 8x16, 12h BL 30h-36h, 1Ah and 1Bh. Functions the
//       machine's BIOS lacks leave the registers alone. Requests the BIOS
//       cannot honour are ignored: a mode the adapter cannot show, a page the
//       mode lacks (05h), a page above 7 (02h, 03h, 08h, 09h, 0Ah, 13h).
//       In the EGA's and VGA's graphics modes 0Dh-13h 06h-0Ah, 0Eh and 13h
//       draw and read glyphs in the planes, 0Ch/0Dh write and read pixels,
//       0Bh sets the compatible palette (pc/video_planar.cpp).
//   11h equipment word, 12h memory size (640; the PCjr 112K), 13h disk (no
//   drives), 14h serial (time-out), 15h (CF, AH 86h), 16h keyboard
//   00h/01h/02h/05h and 10h-12h, 17h printer 00h-02h, 18h/19h fatal (no ROM BASIC, no reboot),
//   1Ah 00h/01h tick count (02h/04h real-time clock on model byte FCh).
//   20h terminate; 21h DOS: 00h, 01h, 02h, 06h, 07h, 08h, 09h, 0Ah, 25h,
//   2Ah, 2Ch, 30h (3.30), 35h, 3Fh and 40h (handles 0-2: the console), 4Ch;
//   any other function returns CF set and AX = 1 (invalid function). Ctrl-C
//   (the character 03h) at 01h, 08h, 0Ah or a console read (3Fh) is not
//   handed out: DOS echoes ^C and a new line and issues int 23h, whose own
//   handler ends the program as 4Ch with status 0; a program's handler that
//   returns (IRET, or RETF with CF clear) has the function start again with
//   the registers it returned, RETF with CF set (SP two lower) ends the
//   program. 06h and 07h hand 03h out as any character. Console
//   output goes through the BIOS teletype of the active page (BEL beeps, BS,
//   CR and LF as the teletype does them, TAB as blanks to the next multiple
//   of 8). A caller's buffer at DS:DX (09h, 0Ah, 3Fh, 40h) stays within DS:
//   the byte after DS:FFFFh is DS:0000h.

// Vector table access (0000:4n).
Addr getVector(uint8_t n);
void setVector(uint8_t n, Addr at);

// Executes INT n: reads the vector at this moment, pushes flags, clears IF,
// enters the handler at that far address. A vector that names no installed
// handler behaves as an IRET stub: the registers come back unchanged.
// Returns true when a handler ran.
bool softInt(uint8_t n, Regs& r);

// Far call to an address as an interrupt would enter it (flags pushed, then
// the far return address), used by the vector-call gate. Same result rule as
// softInt.
bool callFar(Addr at, Regs& r);

// The processor's interrupt-enable flag (CLI/STI/PUSHF).
namespace detail {
extern bool gIf;  // the processor's interrupt flag
}
inline bool interruptsEnabled() { return detail::gIf; }
inline void setInterruptsEnabled(bool on) { detail::gIf = on; }

// Hardware interrupts. The timer (int 08h, IRQ 0) ticks 18.2 times a second
// of model time (65536 / 1193182 s): its BIOS handler counts the tick at
// 0040:006C (ticks since midnight, set from the clock at boot and whenever the
// clock is set; at 1800B0h it restarts at 0 and sets the midnight flag at
// 0040:0070) and calls int 1Ch. A key from pushKey enters as its scan codes at
// port 60h, each with an int 09h (IRQ 1) whose BIOS handler keeps the shift
// states at 0040:0017/0018 and puts the code pair into the buffer. Both are
// taken when due at the next interrupt boundary, which in the model is the
// next gate call (softInt, callFar, in, out), if IF is set then; the keyboard
// service and the key wait take them whatever IF (the BIOS enables
// interrupts there). The model's hardware interrupts go through the vector
// table, so a program or tool that hooks 08h, 09h or 1Ch sees each one; they
// are not in the call log. On a virtual clock the ticks fall where the
// clock's time passes (advanceClock, auto steps, timed devices), so a test
// drives them exactly; on the real clock a thread of the model raises them.
// A clock moved on by more than about an hour at once moves the count at
// once, without an int 08h for each tick.
//
// Takes the interrupts due now whatever IF: for a host that waits outside
// any gate call (inside a key source) and lets the machine's interrupts run.
void serviceInterrupts();

// ------------------------------------------------------------------- ports
uint8_t in(uint16_t port);
void out(uint16_t port, uint8_t v);

// --------------------------------------------------------------- profiles
enum class Profile {
    Vga,           // IBM VGA on a colour display (default), switches 9
    EgaColour,     // EGA on an enhanced colour display, switch settings 9
    EgaColour6,    // EGA on a colour display with switch settings 6
    EgaMono,       // EGA on a monochrome display
    CgaOnly,       // colour adapter only, no EGA BIOS
    MdaOnly,       // monochrome adapter only
    CgaMda,        // colour and monochrome adapters, no EGA BIOS
    PgcEmulating,  // professional graphics controller emulating the colour adapter
    PgcBeside,     // PGC beside a real colour adapter
    PcJr,          // model byte FDh
    Convertible,   // model byte F9h
    NoEgaBios,     // colour adapter whose BIOS lacks function 12h (registers unchanged)
};

// Parses and names profiles for settings ("vga", "ega", "ega6", "egamono",
// "cga", "mda", "cgamda", "pgc", "pgcbeside", "pcjr", "convertible", "noega").
bool profileFromName(const std::string& name, Profile* out);
const char* profileName(Profile p);

// Boots the machine: clears memory, fills the vector table and the BIOS data
// area for the profile, installs BIOS and DOS handlers at F000h, sets the
// initial video mode (3 on colour machines, 7 on monochrome ones), clears the
// devices and the call log. Everything in the model returns to power-on state.
// Device wiring returns to power-on too: the key buffer is empty and the key
// source, printer sinks and idle hook are removed; logging is off. What lives
// outside the machine stays: the clock setting (real or virtual, with its
// instant, as a battery-backed clock keeps the time over a reset) and the
// terminate and fatal hooks. The model's time base (speaker timeline, timer)
// restarts at 0.
//
// What each profile carries (model byte; adapters; memory that answers):
//   vga        FCh  IBM VGA on a colour display, switches 9, 256K; its BIOS
//                   ROM at C000h (24K); memory and CRTC follow the mode
//                   (B800h 32K and 3D4h, B000h 32K and 3B4h for mode 7, A000h
//                   64K for graphics), every CRTC register readable;
//                   400-line text (8x16 cells), 12h BL=30h for 200/350 lines
//   ega        FCh  EGA on an enhanced colour display: ROM at C000h (16K),
//                   memory following the mode as on the VGA (B800h 32K for
//                   modes 0-6, A000h 64K for 0Dh-10h), CRTC 3D4h with
//                   write-only index and timing registers, 350-line text
//                   (8x14 cells)
//   ega6       FCh  EGA on a 200-line colour display: switches 6, 8x8 cells
//   egamono    FCh  EGA on a monochrome display: CRTC 3B4h, B000h 32K for
//                   mode 7, A000h 64K for 0Fh, switches 0Bh; no colour adapter
//   cga        FFh  colour adapter: CRTC 3D4h, B800h 16K, again at BC00h
//   mda        FFh  monochrome adapter: CRTC 3B4h, B000h 4K, again every 4K up
//                   to B7FFFh; mode 7
//   cgamda     FFh  both; starts on the colour one (equipment bits 20h)
//   pgc        FFh  PGC emulating the colour adapter: B800h 16K (again at
//                   BC00h), C600h 1K; port 3D4h reads the byte at C600:03D4,
//                   3D5h a register file
//   pgcbeside  FFh  real colour adapter at 3D4h plus the PGC memory at C600h
//   pcjr       FDh  colour, no EGA BIOS, modes 8..0Ah as well; video memory
//                   is RAM: the page register at 3DFh (int 10h 05h AL =
//                   80h-83h) names the 16K page shown and the one B800h
//                   (again BC00h) reaches, both 7 (1C000h) at power-on;
//                   in modes 09h and 0Ah 32K pairs of pages; the base
//                   machine's 128K of RAM (0-1FFFFh, nothing above), of
//                   which int 12h and 0040:0013 report 112K (the top 16K
//                   is the display's)
//   convertible F9h colour and monochrome ports and memory, starts colour
//   noega      FCh  AT-class with a colour adapter whose BIOS lacks 10h/12h
// The memory of A0000h-BFFFFh is the adapters' as their address decoding
// answers: the colour adapter ignores address bit 14, so its 16K at B8000h
// is also BC000h-BFFFFh (a byte stored at BC00:0000 reads back at
// B800:0000 and shows on the screen); the monochrome adapter decodes
// B0000h-B7FFFh and repeats its 4K through it. The EGA and VGA answer in
// the window their graphics controller's memory map opens (register 06h
// bits 3-2 as the mode's parameter table sets it: 00 A0000h 128K, 01
// A0000h 64K, 10 B0000h 32K, 11 B8000h 32K). Every other address of the
// range reads FFh. The 6845 of the colour and monochrome adapters has a
// 14-bit address counter: its start and cursor addresses keep 14 bits (the
// high registers six), and the display runs on from the end of the memory
// to its start (videoView, shownCell).
// On the machines with model byte FCh port 61h bit 5 reads the output of
// timer channel 2; on the others (PC/XT-class) port 61h is the 8255 output
// latch and reads back what was written, and the timer output shows in
// bit 5 of port 62h instead.
//
// Options: a BIOS extension that is not the IBM behaviour. With rowsInCx,
// int 10h function 0Fh also returns the screen's row count in CX when it is
// not 25 (as some EGA BIOSes do), for programs that ask for rows that way.
struct BootOptions {
    bool rowsInCx = false;
};
void boot(Profile p = Profile::Vga, const BootOptions& options = {});
Profile profile();

// ------------------------------------------------------------ video views
// What the terminal host draws: the active display page as the BIOS data area
// and the adapter registers describe it.
struct VideoView {
    uint32_t base = 0;  // linear address of the active page's first cell (0040:004E)
    // What the CRT controller shows: the cells from its start address on
    // (R0Ch/R0Dh, a cell index), in the adapter's memory at `window` as the
    // processor sees it. The display address wraps within `windowSize`
    // bytes: 16K on the colour adapter and 4K on the monochrome one, whose
    // 14-bit start address runs on from the end of their memory to its
    // start; the 32K window of the EGA's and VGA's text modes (the model
    // keeps only that window of their planes). shownCell() gives the
    // address of each cell; `start` is the first one's offset.
    uint32_t window = 0xB8000, windowSize = 0x8000, start = 0;
    int rows = 25, cols = 80;
    bool mono = false;  // monochrome display (MDA, or EGA on a mono display)
    bool text = true;   // text mode; graphics modes keep only their mode state
    uint8_t mode = 3, page = 0;
    int cursorRow = 0, cursorCol = 0;  // the active page's cursor (0040:0050+)
    // Where the CRT controller draws the cursor: the cell of the screen its
    // cursor address (R0Eh/R0Fh) names, counted from the start address as
    // the controller's address counter runs (14 bits on the 6845 of the
    // colour and monochrome adapters, 16 on the EGA and VGA); -1, -1 when
    // that address falls on no cell of the screen.
    int shownCursorRow = 0, shownCursorCol = 0;
    uint8_t cursorStart = 6, cursorEnd = 7;  // 0040:0061 / 0040:0060 (CH / CL of 01h)
    // The shape the CRT controller draws (R0Ah/R0Bh, lines of the cell): on
    // an EGA or VGA the BIOS's rescaling of the type above to the cell.
    uint8_t crtcCursorStart = 6, crtcCursorEnd = 7;
    bool cursorHidden = false;  // cursor-off bit, or a start line below the cell
    int charHeight = 8;         // scan lines per character row
    // What the attribute controller makes of attribute bit 7: blink (true)
    // or a bright background (false, after 10h/03h BL=0).
    bool blink = true;
    bool screenOff = false;  // VGA refresh switched off (12h BL=36h)
    // The colour each attribute colour 0-15 shows (8 bits a gun): the CGA's
    // fixed colours, the EGA's palette registers, the VGA's palette and DAC.
    uint8_t colours[16][3] = {};
};
VideoView videoView();
// The picture of a graphics mode laid out as the colour adapter's (04h-06h;
// the PCjr's 08h-0Ah), as the display shows it: width x height pixels, row
// by row, each the colour-adapter colour 0-15 (IRGB) it shows in. The
// colour adapter's and the PCjr's colours follow the colour select image
// (0040:0066: background or foreground, palette, intensity); on the EGA and
// VGA a pixel shows its palette register's colour (rgbRGB as a 200-line
// display takes it: bit 4 the intensity). False in any other mode.
bool graphicsPicture(std::vector<uint8_t>* pixels, int* width, int* height);
// The linear address of the character byte of the i-th cell the adapter
// shows (its attribute byte is the next address).
inline uint32_t shownCell(const VideoView& v, uint32_t i) {
    return v.window + ((v.start + 2 * i) & (v.windowSize - 1));
}

// The character generator of an EGA or VGA: the shapes live in display
// plane 2, 32 bytes a character in each font block; a text mode set loads
// the ROM font of its cell height into block 0, int 10h 11h loads fonts into
// any block, and the sequencer's character map select register (11h 03h)
// names the block for attribute bit 3 clear and the one for bit 3 set.
// `rows` gets the 32 bytes of `code`'s glyph in the block `attr` selects
// (the first VideoView::charHeight rows are drawn). False on an adapter
// whose character generator is a ROM the processor cannot reach (the colour
// and monochrome adapters, the PCjr): their ROM glyphs are what they show.
bool characterGlyph(uint8_t code, uint8_t attr, uint8_t rows[32]);
// True when, since the last text mode set, a font was stored into plane 2
// (int 10h 11h, or a program's own stores through A0000h) or a block other
// than 0 was selected: the adapter may show glyphs of its own.
bool characterGeneratorChanged();

// A CRT controller register (mono: the controller at 3B4h/3B5h, else 3D4h/3D5h)
// as it was last programmed; FFh when no controller answers there.
uint8_t crtcRegister(bool mono, uint8_t index);

// Set by int 10h AH = 12h, BL = 20h (alternate print-screen routine selected).
bool alternatePrintScreen();

// ------------------------------------------------------------- model time
// The model's own time base: nanoseconds since boot. On a virtual clock it
// moves with the clock (advanceClock, auto steps, timed devices); on the real
// clock it is the host's monotonic time since boot.
int64_t modelNanos();
// How often the time base has been read since the process started (each
// delivery of the hardware interrupts due reads it once): a cost measure for
// tests and benchmarks.
uint64_t timeBaseReads();

// Timer channel 2 as last programmed: divisor (1..65536) and whether the gate
// (port 61h bit 0) and the speaker connection (bit 1) are on.
uint32_t timer2Divisor();
bool timer2Gate();
bool speakerConnected();

// ------------------------------------------------------------------- clock
// The DOS clock. Real: the host's local time with hundredths. Virtual: a
// settable instant that advances only when told, or by `autoStep` hundredths on
// every read.
struct DateTime {
    int year = 1980, month = 1, day = 1;  // 1980..2099
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};
// Days of `month` (1..12) in the Gregorian calendar the clock keeps; 0 for
// another month.
int daysInMonth(int year, int month);
void useRealClock();
//
// On a virtual clock, each DOS time read (int 21h 2Ch) returns the current
// instant and then advances it by `autoStep`; a date read (2Ah) does not
// advance it. A read of port 61h moves model time on to the next edge of the
// timer channel 2 output while the gate is on (and by 1 microsecond when the
// gate is off and autoStep is set), so a busy wait that counts timer cycles
// ends and takes 1/f model seconds per cycle.
// A program that keeps reading a virtual clock that never moves (autoStep 0,
// nothing advancing it) has no way out: after a million reads of the same
// instant the model calls fatal().
void useVirtualClock(const DateTime& start, int autoStepHundredths = 0);
bool clockIsVirtual();
void advanceClock(int64_t hundredths);
DateTime clockNow();  // does not advance a virtual clock
// What the real clock shows at a host instant (seconds since 1970 at
// Greenwich, 64-bit, and nanoseconds): the host's local time. Dates outside
// DOS's 1980-01-01..2099-12-31 show as the nearest of the two, with the
// instant's own time of day (a virtual clock run past 2099 likewise).
DateTime hostClockAt(int64_t unixSeconds, long nanoseconds);

// ---------------------------------------------------------------- keyboard
// The BIOS keyboard buffer: pairs of scan code (high) and character (low),
// kept where the BIOS keeps it (0040:001E..003D, head 001A, tail 001C, 15
// keys). A pushed key is typed at the next interrupt boundary (see the
// hardware interrupts above): its scan codes go through port 60h and int 09h.
// The codes of the keys without a pair of their own (pc/keyboard.h:
// Ctrl+Break 0000h, PrtSc, Pause, SysReq, Ctrl+Alt+Del) type those keys,
// which the BIOS's int 09h acts on as the IBM BIOS does.
// Keys pushed while the buffer is full wait in the keyboard's own queue and
// are typed as keys are taken, in order; none is dropped. keyAvailable() is
// true while a key waits in the buffer or in that queue.
void pushKey(uint16_t scanAndChar);
bool keyAvailable();
// Asked by int 16h function 00h when the buffer is empty: must push at least
// one key (blocking as long as it likes) or return false. With no source, or a
// source that returns false, the wait fails with a clear message: the model
// calls the fatal hook below, never hangs.
using KeySource = std::function<bool()>;
void setKeySource(KeySource src);

// ----------------------------------------------------------------- printer
// int 17h: each printer 0..2 has a sink that takes a byte and returns the
// status byte for AH (bit 0 time-out, 3 I/O error, 4 selected, 5 out of paper,
// 6 acknowledge, 7 not busy). A printer without a sink reports time-out.
using PrinterSink = std::function<uint8_t(uint8_t)>;
void setPrinter(int printer, PrinterSink sink);
// A sink that collects bytes in memory (status 90h: selected, not busy).
std::vector<uint8_t>& printerBuffer(int printer);
void usePrinterBuffer(int printer);

// ----------------------------------------------------------------- speaker
// Timeline of the speaker output: each entry is a change of the speaker's
// state at a virtual-clock instant (hundredths since boot, fractional) with
// the frequency the timer channel 2 produces (0 when the speaker is off).
struct SpeakerEvent {
    double at;  // hundredths of a second since boot on the model's time base
    bool on;    // speaker connected and gate open
    double hz;  // 1193182 / divisor while on
};
const std::vector<SpeakerEvent>& speakerTimeline();
// Whether the timeline is kept. Boot keeps it (from an empty one); a host
// that makes nothing of it turns keeping off, so that a long run of a
// program that sounds the speaker does not grow without end. Turning it off
// empties it; the hook below sees every change either way.
void keepSpeakerTimeline(bool keep);
// Called on each change of the speaker's state as it happens, with the state
// it changes to (the host sounds it). Several changes at one instant reach it
// one by one; the last of them holds. Boot removes the hook.
using SpeakerHook = std::function<void(const SpeakerEvent&)>;
void setSpeakerHook(SpeakerHook h);

// ------------------------------------------------------------- DOS / exit
// int 21h 4Ch: the process ends with AL as status. The model calls the
// terminate hook; the default hook is _exit(status) (standard output is not
// flushed). The host installs its own to restore the terminal first; tests may
// install one that throws.
using TerminateHook = std::function<void(int status)>;
void setTerminateHook(TerminateHook h);

// Fatal condition of the model itself (a key wait with no key source, say):
// prints the message to standard error and ends the process with status 3,
// unless a hook is installed.
using FatalHook = std::function<void(const std::string& message)>;
void setFatalHook(FatalHook h);
[[noreturn]] void fatal(const std::string& message);

// Called by the model when it has nothing to do but wait (a key wait, a clock
// read inside a busy-wait): the host redraws the screen there.
using IdleHook = std::function<void()>;
void setIdleHook(IdleHook h);

// --------------------------------------------------------------- call log
// For tests: every softInt/callFar, port access and memory access made while
// logging is on. Memory accesses are logged only for peek/poke calls outside
// the model's own BIOS code.
struct CallRecord {
    uint8_t intNo;  // INT n; 0 for a far call
    Regs in, out;
    bool farCall = false;  // made by callFar
    Addr at{};             // the handler address that was entered (or named)
};
struct PortRecord {
    bool write;
    uint16_t port;
    uint8_t value;
};
struct MemRecord {
    bool write;
    uint32_t lin;
    uint8_t value;
};
void setLogging(bool on);
std::vector<CallRecord>& callLog();
std::vector<PortRecord>& portLog();
std::vector<MemRecord>& memLog();
void clearLogs();

}  // namespace pc
