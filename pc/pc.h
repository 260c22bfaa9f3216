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

// ---------------------------------------------------------------- interrupts
// A handler receives the registers as an INT instruction leaves them: the
// caller's FLAGS with IF and TF cleared. What it leaves in `r` is what the
// caller sees after the return (a handler that returns "with IRET" restores the
// caller's flags; one that returns "with RETF 2" keeps its own: the model lets
// the handler decide by writing r.flags). `r.sp` may be changed to model a
// handler that leaves words on the stack.
using Handler = std::function<void(Regs& r)>;

// Installs `h` as the code at far address `at`. Any vector that points there
// reaches it. Replacing the code at an address replaces the handler.
void installHandler(Addr at, Handler h);
void removeHandler(Addr at);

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
bool interruptsEnabled();
void setInterruptsEnabled(bool on);

// ------------------------------------------------------------------- ports
uint8_t in(uint16_t port);
void out(uint16_t port, uint8_t v);

// --------------------------------------------------------------- profiles
enum class Profile {
    Vga,            // colour VGA-class PC with an EGA-class BIOS (default), switches 9
    EgaColour,      // EGA on an enhanced colour display, switch settings 9
    EgaColour6,     // EGA on a colour display with switch settings 6
    EgaMono,        // EGA on a monochrome display
    CgaOnly,        // colour adapter only, no EGA BIOS
    MdaOnly,        // monochrome adapter only
    CgaMda,         // colour and monochrome adapters, no EGA BIOS
    PgcEmulating,   // professional graphics controller emulating the colour adapter
    PgcBeside,      // PGC beside a real colour adapter
    PcJr,           // model byte FDh
    Convertible,    // model byte F9h
    NoEgaBios,      // colour adapter whose BIOS lacks function 12h (registers unchanged)
};

// Parses and names profiles for settings ("vga", "ega", "ega6", "egamono",
// "cga", "mda", "cgamda", "pgc", "pgcbeside", "pcjr", "convertible", "noega").
bool profileFromName(const std::string& name, Profile* out);
const char* profileName(Profile p);

// Boots the machine: clears memory, fills the vector table and the BIOS data
// area for the profile, installs BIOS and DOS handlers at F000h, sets the
// initial video mode (3 on colour machines, 7 on monochrome ones), clears the
// devices and the call log. Everything in the model returns to power-on state.
void boot(Profile p = Profile::Vga);
Profile profile();

// ------------------------------------------------------------------- clock
// The DOS clock. Real: the host's local time with hundredths. Virtual: a
// settable instant that advances only when told, or by `autoStep` hundredths on
// every read.
struct DateTime {
    int year = 1980, month = 1, day = 1;  // 1980..2099
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};
void useRealClock();
void useVirtualClock(const DateTime& start, int autoStepHundredths = 0);
bool clockIsVirtual();
void advanceClock(int64_t hundredths);
DateTime clockNow();  // does not advance a virtual clock

// ---------------------------------------------------------------- keyboard
// The BIOS keyboard buffer: pairs of scan code (high) and character (low).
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
    double at;        // hundredths of a second since boot on the model's time base
    bool on;          // speaker connected and gate open
    double hz;        // 1193182 / divisor while on
};
const std::vector<SpeakerEvent>& speakerTimeline();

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
    uint8_t intNo;
    Regs in, out;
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
