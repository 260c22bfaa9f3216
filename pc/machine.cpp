// The machine itself: memory with its absent and read-only regions, the
// interrupt vector table and the handlers behind it, the interrupt flag,
// profiles, boot, hooks and the logs.
#include "pc/model.h"
#include "pc/pc.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>

namespace pc {

namespace detail {
std::array<uint8_t, kMemBytes> gMemory;
std::array<bool, (kMemBytes >> kMemBlockShift)> gReadable;
std::array<bool, (kMemBytes >> kMemBlockShift)> gWritable;
}  // namespace detail

namespace {

constexpr uint32_t kMemSize = 0x100000;
constexpr uint32_t kBlock = 0x400;  // presence is kept per 1 KiB
constexpr uint32_t kBlocks = kMemSize / kBlock;

static_assert(kMemSize == detail::kMemBytes && kBlock == (1u << detail::kMemBlockShift));

// The memory array (detail::gMemory, static zero-initialised storage, so it
// exists before any constructor runs) lives for the whole process; boot
// refills it.
inline std::array<uint8_t, kMemSize>& memArray() { return detail::gMemory; }
using detail::gReadable;
using detail::gWritable;

void mapRange(uint32_t from, uint32_t size, bool writable) {
    for (uint32_t b = from / kBlock; b < (from + size) / kBlock && b < kBlocks; ++b) {
        gReadable[b] = true;
        gWritable[b] = writable;
    }
}

const detail::MachineSpec kSpecs[] = {
    // profile               model egaBios egaMono sw  chH   vga    mda    cga    pgc jr     at     mono
    {Profile::Vga,           0xFC, true,  false, 0x09, 14, true,  false, false, 0, false, true,  false},
    {Profile::EgaColour,     0xFC, true,  false, 0x09, 14, false, false, false, 0, false, true,  false},
    {Profile::EgaColour6,    0xFC, true,  false, 0x06, 8,  false, false, false, 0, false, true,  false},
    {Profile::EgaMono,       0xFC, true,  true,  0x0B, 14, false, false, false, 0, false, true,  true},
    {Profile::CgaOnly,       0xFF, false, false, 0,    8,  false, false, true,  0, false, false, false},
    {Profile::MdaOnly,       0xFF, false, false, 0,    14, false, true,  false, 0, false, false, true},
    {Profile::CgaMda,        0xFF, false, false, 0,    8,  false, true,  true,  0, false, false, false},
    {Profile::PgcEmulating,  0xFF, false, false, 0,    8,  false, false, false, 1, false, false, false},
    {Profile::PgcBeside,     0xFF, false, false, 0,    8,  false, false, true,  2, false, false, false},
    {Profile::PcJr,          0xFD, false, false, 0,    8,  false, false, true,  0, true,  false, false},
    {Profile::Convertible,   0xF9, false, false, 0,    8,  false, true,  true,  0, false, false, false},
    {Profile::NoEgaBios,     0xFC, false, false, 0,    8,  false, false, true,  0, false, true,  false},
};

}  // namespace

// The default machine until the first boot.
constinit const detail::MachineSpec* detail::gMachine = &kSpecs[0];

namespace {

const char* const kNames[] = {"vga", "ega", "ega6", "egamono", "cga", "mda",
                              "cgamda", "pgc", "pgcbeside", "pcjr", "convertible", "noega"};

// ------------------------------------------------------------ handlers
std::map<uint32_t, std::shared_ptr<Handler>>& handlers() {
    static auto* h = new std::map<uint32_t, std::shared_ptr<Handler>>();
    return *h;
}

// The handler entered last: runs of calls to one service (a screen writer
// issues two int 10h calls per cell) skip the map lookup. The pointer is the
// map's own (the map entry keeps the handler alive); the cache is emptied
// whenever the handler map changes. A handler made from a plain function is
// called through that function directly.
using PlainFn = void (*)(Regs&);
struct LastHandler {
    bool valid;
    uint32_t lin;
    Handler* h;
    PlainFn fn;  // the function inside *h, or null
};
constinit LastHandler gLast = {false, 0, nullptr, nullptr};

void forgetLastHandler() { gLast = LastHandler{false, 0, nullptr, nullptr}; }

// A handler runs by plain pointer (no reference count traffic per call), so
// one displaced while handlers are running (a handler replacing itself, a
// boot from inside a handler) is kept here until the outermost call returns.
int gDepth = 0;
constinit std::vector<std::shared_ptr<Handler>>* gRetired = nullptr;
void retire(std::shared_ptr<Handler>& h) {
    if (gDepth > 0 && h) {
        if (!gRetired) gRetired = new std::vector<std::shared_ptr<Handler>>();
        gRetired->push_back(h);
    }
    h.reset();
}
[[gnu::noinline]] void clearRetired() { gRetired->clear(); }
inline void releaseRetired() {
    if (gRetired && !gRetired->empty()) clearRetired();
}

bool gIf = true;
bool gLogging = false;
std::vector<CallRecord> gCallLog;
std::vector<PortRecord> gPortLog;
std::vector<MemRecord> gMemLog;

TerminateHook gTerminate;
FatalHook gFatal;
IdleHook gIdle;

// Finds the handler installed at linear address `lin` and makes it the
// cached one; false when nothing is installed there.
[[gnu::noinline]] bool lookupSlow(uint32_t lin) {
    auto it = handlers().find(lin);
    if (it == handlers().end()) return false;
    Handler* h = it->second.get();
    PlainFn* fn = h->target<PlainFn>();
    gLast = LastHandler{true, lin, h, fn ? *fn : nullptr};
    return true;
}
inline bool lookup(uint32_t lin) {
    if (gLast.valid && gLast.lin == lin) return true;
    return lookupSlow(lin);
}

// Enters the handler at `at` as an interrupt would: the flags pushed are the
// caller's, the handler starts with IF and TF clear.
inline bool run(Regs& r) {
    Handler* h = gLast.h;
    const PlainFn fn = gLast.fn;
    const uint16_t pushed = r.flags;
    const bool ifBefore = gIf;
    const uint16_t entry = uint16_t(pushed & ~(kIF | 0x0100));
    r.flags = entry;
    gIf = false;
    ++gDepth;
    try {
        if (fn)
            fn(r);
        else
            (*h)(r);
        if (--gDepth == 0) releaseRetired();
    } catch (...) {
        if (--gDepth == 0) releaseRetired();
        // A hook that leaves by an exception (a test's terminate or fatal
        // hook) does not leave the machine with interrupts disabled.
        gIf = ifBefore;
        throw;
    }
    const uint16_t changed = uint16_t(r.flags ^ entry);
    r.flags = uint16_t(((pushed & ~changed) | (r.flags & changed)) | 0x0002);
    // The interrupt-enable state after the return is the one in the returned
    // flags. A caller whose pushed IF disagreed with the real state (a model
    // user passing flags by hand) gets the real state back unless the handler
    // set IF itself.
    if (changed & kIF) {
        gIf = (r.flags & kIF) != 0;
    } else {
        gIf = ifBefore;
        r.flags = uint16_t(ifBefore ? (r.flags | kIF) : (r.flags & ~kIF));
    }
    return true;
}

// The same with the call recorded in the log, before (registers in) and
// after (registers out) the handler runs.
[[gnu::noinline]] bool enterLogged(uint8_t intNo, bool farCall, Addr at, Regs& r) {
    const size_t logIndex = gCallLog.size();
    gCallLog.push_back(CallRecord{intNo, r, r, farCall, at});
    if (!lookup(linear(at))) return false;  // an IRET stub: nothing changes
    run(r);
    // A handler may have cleared the log (or turned logging off) meanwhile.
    if (gLogging && logIndex < gCallLog.size()) gCallLog[logIndex].out = r;
    return true;
}

inline bool enter(uint8_t intNo, bool farCall, Addr at, Regs& r) {
    if (gLogging) return enterLogged(intNo, farCall, at, r);
    // An IRET stub (or whatever sits there): nothing changes.
    if (!lookup(linear(at))) return false;
    return run(r);
}

}  // namespace

// ------------------------------------------------------------ detail
namespace detail {

void romWrite(uint32_t lin, uint8_t v) { memArray()[lin & 0xFFFFF] = v; }

uint8_t* raw() { return memArray().data(); }

}  // namespace detail

// ------------------------------------------------------------ memory
uint8_t peek(uint32_t lin) {
    uint8_t v = detail::rd(lin);
    if (gLogging) gMemLog.push_back(MemRecord{false, lin & 0xFFFFF, v});
    return v;
}

void poke(uint32_t lin, uint8_t v) {
    if (gLogging) gMemLog.push_back(MemRecord{true, lin & 0xFFFFF, v});
    detail::wr(lin, v);
}

uint16_t peekw(uint32_t lin) { return uint16_t(peek(lin) | (peek((lin + 1) & 0xFFFFF) << 8)); }

void pokew(uint32_t lin, uint16_t v) {
    poke(lin, uint8_t(v));
    poke((lin + 1) & 0xFFFFF, uint8_t(v >> 8));
}

const uint8_t* memory() { return memArray().data(); }

// ------------------------------------------------------------ interrupts
void installHandler(Addr at, Handler h) {
    std::shared_ptr<Handler>& slot = handlers()[linear(at)];
    retire(slot);
    slot = std::make_shared<Handler>(std::move(h));
    forgetLastHandler();
}

void removeHandler(Addr at) {
    auto it = handlers().find(linear(at));
    if (it != handlers().end()) {
        retire(it->second);
        handlers().erase(it);
    }
    forgetLastHandler();
}

Addr getVector(uint8_t n) {
    return Addr{detail::rdw(uint32_t(n) * 4 + 2), detail::rdw(uint32_t(n) * 4)};
}

void setVector(uint8_t n, Addr at) {
    detail::wrw(uint32_t(n) * 4, at.off);
    detail::wrw(uint32_t(n) * 4 + 2, at.seg);
}

bool softInt(uint8_t n, Regs& r) {
    // The vector table is the first 1 KiB of RAM: one presence check for the
    // four bytes of the vector (absent memory would read FFFF:FFFF).
    Addr at{0xFFFF, 0xFFFF};
    if (gReadable[0]) {
        const uint8_t* v = detail::gMemory.data() + uint32_t(n) * 4;
        at.off = uint16_t(v[0] | (v[1] << 8));
        at.seg = uint16_t(v[2] | (v[3] << 8));
    }
    return enter(n, false, at, r);
}

bool callFar(Addr at, Regs& r) { return enter(0, true, at, r); }

bool interruptsEnabled() { return gIf; }
void setInterruptsEnabled(bool on) { gIf = on; }

// ------------------------------------------------------------ profiles
bool profileFromName(const std::string& name, Profile* out) {
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
        if (name == kNames[i]) {
            if (out) *out = kSpecs[i].profile;
            return true;
        }
    }
    return false;
}

const char* profileName(Profile p) {
    for (size_t i = 0; i < sizeof kSpecs / sizeof kSpecs[0]; ++i)
        if (kSpecs[i].profile == p) return kNames[i];
    return "?";
}

Profile profile() { return detail::gMachine->profile; }

namespace {

// Where the model's ROM code sits. Each BIOS or DOS service has its own
// address in F000h; vectors that a BIOS points at a do-nothing IRET get kIret.
constexpr uint16_t kRomSeg = 0xF000;
constexpr uint16_t kIret = 0xFF53;
constexpr uint16_t kAltPrtSc = 0xE0F0;
inline Addr serviceAddr(uint8_t n) { return Addr{kRomSeg, uint16_t(0xE000 + n * 0x10)}; }

// ROM tables (contents are not modelled; the addresses are what programs see).
constexpr uint16_t kVideoParams = 0xF0A4;
constexpr uint16_t kFont8x8 = 0x2000;
constexpr uint16_t kFont8x8Hi = 0x2400;
constexpr uint16_t kSaveTable = 0x4000;

void installBios() {
    const detail::MachineSpec& s = *detail::gMachine;
    // Exceptions and hardware interrupts end in an IRET.
    installHandler(Addr{kRomSeg, kIret}, [](Regs&) {});
    for (int n = 0; n <= 0x0F; ++n) setVector(uint8_t(n), Addr{kRomSeg, kIret});
    // Print screen: the screen dump itself is not modelled.
    installHandler(serviceAddr(0x05), [](Regs&) {});
    installHandler(Addr{kRomSeg, kAltPrtSc}, [](Regs&) {});
    setVector(0x05, serviceAddr(0x05));

    auto service = [](uint8_t n, Handler h) {
        installHandler(serviceAddr(n), std::move(h));
        setVector(n, serviceAddr(n));
    };
    service(0x10, detail::videoService);
    service(0x11, detail::equipmentService);
    service(0x12, detail::memorySizeService);
    service(0x13, detail::diskService);
    service(0x14, detail::serialService);
    service(0x15, detail::systemService);
    service(0x16, detail::keyboardService);
    service(0x17, detail::printerService);
    service(0x18, detail::romBasicService);
    service(0x19, detail::bootstrapService);
    service(0x1A, detail::timeOfDayService);
    setVector(0x1B, Addr{kRomSeg, kIret});
    setVector(0x1C, Addr{kRomSeg, kIret});
    setVector(0x1D, Addr{kRomSeg, kVideoParams});  // data, not code
    if (s.egaBios) {
        // An EGA-class BIOS points the graphics-font vectors at its ROM fonts.
        setVector(0x1F, Addr{kRomSeg, kFont8x8Hi});
        setVector(0x43, Addr{kRomSeg, kFont8x8});
    }

    // DOS.
    service(0x20, detail::terminateService);
    service(0x21, detail::dosService);
    setVector(0x28, Addr{kRomSeg, kIret});
    setVector(0x29, Addr{kRomSeg, kIret});
    setVector(0x2F, Addr{kRomSeg, kIret});
}

void fillRom() {
    const detail::MachineSpec& s = *detail::gMachine;
    const uint32_t rom = uint32_t(kRomSeg) << 4;
    // Each service address holds an IRET byte, so a dump shows code there.
    for (int n = 0; n < 0x30; ++n) detail::romWrite(rom + 0xE000 + n * 0x10, 0xCF);
    detail::romWrite(rom + kIret, 0xCF);
    detail::romWrite(rom + kAltPrtSc, 0xCF);
    // Reset vector: JMP F000:E05B, then the BIOS date and the model byte.
    const uint8_t reset[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};
    for (int i = 0; i < 5; ++i) detail::romWrite(0xFFFF0 + i, reset[i]);
    const char* date = "01/10/90";
    for (int i = 0; i < 8; ++i) detail::romWrite(0xFFFF5 + i, uint8_t(date[i]));
    detail::romWrite(0xFFFFE, s.model);
    if (s.egaBios) {
        // The save-pointer table: first entry the video parameter table.
        const uint32_t t = rom + kSaveTable;
        detail::romWrite(t + 0, uint8_t(kVideoParams));
        detail::romWrite(t + 1, uint8_t(kVideoParams >> 8));
        detail::romWrite(t + 2, uint8_t(kRomSeg));
        detail::romWrite(t + 3, uint8_t(kRomSeg >> 8));
    }
}

void fillBda() {
    const detail::MachineSpec& s = *detail::gMachine;
    using detail::setBda;
    using detail::setBdaw;
    setBdaw(0x00, 0x03F8);  // COM1
    setBdaw(0x08, 0x0378);  // LPT1
    // Equipment: diskette drive present (bit 0), video bits 4-5, one printer
    // (bits 14-15), one serial port (bits 9-11).
    uint16_t equip = 0x4201 | (s.startMono ? 0x30 : 0x20);
    // The PC and XT BIOS copy the planar memory switches into bits 2-3: 11b,
    // a full bank, on every such machine with 640K.
    if (s.model == 0xFF) equip |= 0x0C;
    setBdaw(0x10, equip);
    setBdaw(0x13, 640);  // conventional memory in KiB
    // Keyboard buffer 0040:001E..003D, empty (head = tail).
    setBdaw(0x1A, 0x001E);
    setBdaw(0x1C, 0x001E);
    setBdaw(0x80, 0x001E);
    setBdaw(0x82, 0x003E);
    for (int i = 0; i < 3; ++i) setBda(uint16_t(0x78 + i), 0x14);  // printer time-outs
    setBdaw(0x72, 0x0000);  // reset flag: cold start
    if (s.egaBios) {
        // 0087: bits 5-6 memory (11 = 256K), bit 1 monochrome display, bit 0
        // clear: the BIOS emulates CGA cursor shapes on taller cells.
        setBda(0x87, uint8_t(0x60 | (s.egaMono ? 0x02 : 0x00)));
        setBda(0x88, s.switches);
        setBdaw(0xA8, kSaveTable);
        setBdaw(0xAA, kRomSeg);
    }
}

}  // namespace

void boot(Profile p) {
    detail::gMachine = &kSpecs[0];
    for (const auto& s : kSpecs)
        if (s.profile == p) detail::gMachine = &s;
    const detail::MachineSpec& s = *detail::gMachine;

    // Memory map for the machine.
    gReadable.fill(false);
    gWritable.fill(false);
    auto& m = memArray();
    m.fill(0xFF);
    for (uint32_t i = 0; i < 0xA0000; ++i) m[i] = 0;  // 640K RAM, cleared
    mapRange(0x00000, 0xA0000, true);
    if (s.egaBios) {
        mapRange(0xA0000, 0x10000, true);
        if (s.egaMono)
            mapRange(0xB0000, 0x8000, true);
        else
            mapRange(0xB8000, 0x8000, true);
    }
    if (s.mda) mapRange(0xB0000, 0x1000, true);
    if (s.cga || s.pgc == 1) mapRange(0xB8000, 0x4000, true);
    if (s.pgc) mapRange(0xC6000, 0x400, true);
    for (uint32_t i = 0xF0000; i < kMemSize; ++i) m[i] = 0;
    mapRange(0xF0000, 0x10000, false);  // ROM: reads, ignores writes
    // Video memory starts as blanks in light grey on black.
    for (uint32_t lin = 0xB0000; lin < 0xC0000; lin += 2)
        if (gWritable[lin / kBlock]) {
            m[lin] = 0x20;
            m[lin + 1] = 0x07;
        }
    for (uint32_t lin = 0xA0000; lin < 0xB0000; ++lin)
        if (gWritable[lin / kBlock]) m[lin] = 0;
    for (uint32_t lin = 0xC6000; lin < 0xC6400; ++lin)
        if (gWritable[lin / kBlock]) m[lin] = 0;

    for (auto& [lin, h] : handlers()) retire(h);
    handlers().clear();
    forgetLastHandler();
    gIf = true;
    gLogging = false;
    clearLogs();
    gIdle = nullptr;
    detail::resetTimeBase();
    detail::resetPorts();
    detail::resetDevices();
    fillRom();
    fillBda();
    installBios();
    detail::bootVideo();
}

// ------------------------------------------------------------ hooks
void setTerminateHook(TerminateHook h) { gTerminate = std::move(h); }
void setFatalHook(FatalHook h) { gFatal = std::move(h); }
void setIdleHook(IdleHook h) { gIdle = std::move(h); }

namespace detail {
void terminate(int status);
void idle();
void terminate(int status) {
    if (gTerminate) {
        gTerminate(status);
        return;
    }
    _exit(status & 0xFF);
}
void idle() {
    if (gIdle) gIdle();
}
}  // namespace detail

void fatal(const std::string& message) {
    if (gFatal) gFatal(message);
    std::fprintf(stderr, "pc: %s\n", message.c_str());
    std::fflush(stderr);
    _exit(3);
}

namespace detail {
namespace {
bool gAltPrtSc = false;
}
bool altPrintScreenFlag() { return gAltPrtSc; }
void setAltPrintScreen(bool on) { gAltPrtSc = on; }
void selectAltPrintScreenVector() { setVector(0x05, Addr{kRomSeg, kAltPrtSc}); }
}  // namespace detail

// ------------------------------------------------------------ logs
void setLogging(bool on) { gLogging = on; }
std::vector<CallRecord>& callLog() { return gCallLog; }
std::vector<PortRecord>& portLog() { return gPortLog; }
std::vector<MemRecord>& memLog() { return gMemLog; }

void clearLogs() {
    gCallLog.clear();
    gPortLog.clear();
    gMemLog.clear();
}

namespace detail {
bool logging() { return gLogging; }
void logPort(bool write, uint16_t port, uint8_t v) {
    if (gLogging) gPortLog.push_back(PortRecord{write, port, v});
}
}  // namespace detail

}  // namespace pc
