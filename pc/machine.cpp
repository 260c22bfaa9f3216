// The machine itself: memory with its absent and read-only regions, the
// interrupt vector table and the handlers behind it, the interrupt flag,
// profiles, boot, hooks and the logs.
#include "pc/model.h"
#include "pc/pc.h"
#include "pc/int_entry.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <map>
#include <memory>

namespace pc {

namespace detail {
ModelArray<bool, (kMemBytes >> kMemBlockShift)> gAliased;
ModelArray<uint8_t, kMemBytes> gMemory;
ModelArray<bool, (kMemBytes >> kMemBlockShift)> gReadable;
ModelArray<bool, (kMemBytes >> kMemBlockShift)> gWritable;
ModelArray<uint8_t, (kMemBytes >> kMemBlockShift)> gDirty;
}  // namespace detail

namespace {

constexpr uint32_t kMemSize = 0x100000;
constexpr uint32_t kBlock = 0x400;  // presence is kept per 1 KiB
constexpr uint32_t kBlocks = kMemSize / kBlock;

static_assert(kMemSize == detail::kMemBytes && kBlock == (1u << detail::kMemBlockShift));

// The memory array (detail::gMemory, static zero-initialised storage, so it
// exists before any constructor runs) lives for the whole process; boot
// refills it.
inline detail::ModelArray<uint8_t, kMemSize>& memArray() { return detail::gMemory; }
using detail::gReadable;
using detail::gWritable;

void mapRange(uint32_t from, uint32_t size, bool writable) {
    const uint32_t b0 = from / kBlock;
    uint32_t b1 = (from + size) / kBlock;
    if (b1 > kBlocks) b1 = kBlocks;
    if (b0 >= b1) return;
    std::memset(gReadable.data() + b0, true, b1 - b0);
    std::memset(gWritable.data() + b0, writable, b1 - b0);
}

// ------------------------------------------------------- adapter aliases
// The adapters do not decode every address line: the colour adapter's 16K at
// B8000h answers again at BC000h-BFFFFh (address bit 14 is ignored), the
// monochrome adapter's 4K at B0000h every 4K up to B7FFFh. The model keeps a
// copy of that memory at each address that reaches it and makes every store
// at all of them (the blocks are in detail::gAliased), so each reads what
// the adapter holds.
constexpr uint32_t kVideoArea = 0xB0000;
constexpr uint32_t kPageBytes = 0x1000;
constexpr int kVideoPages = 0x10000 / kPageBytes;  // B0000h-BFFFFh
// For each 4K page of the area, the other pages that are the same memory.
struct PageAliases {
    uint8_t count = 0;
    uint8_t page[kVideoPages - 1] = {};
};
PageAliases gAliases[kVideoPages];

// The memory behind each page of B0000h-BFFFFh on a machine (pages with the
// same number are one memory): its own, except where an adapter repeats its
// memory.
// `idx`: the machine's place in the table of machines below.
void setVideoAliases(const detail::MachineSpec& s, int idx) {
    static const detail::MachineSpec* done = nullptr;
    if (done == &s) return;
    done = &s;
    // Made once for each machine (the table of machines below).
    struct Made {
        bool made = false, any = false;
        PageAliases pages[kVideoPages];
    };
    static Made made[16];
    Made& m = made[idx & 15];
    if (!m.made) {
        int8_t memoryOf[kVideoPages];
        for (int i = 0; i < kVideoPages; ++i) memoryOf[i] = int8_t(i);
        if (s.mda)
            for (int i = 1; i < 8; ++i) memoryOf[i] = 0;
        if (s.cga || s.pgc == 1)
            for (int i = 12; i < 16; ++i) memoryOf[i] = int8_t(i - 4);
        for (int i = 0; i < kVideoPages; ++i) {
            PageAliases& a = m.pages[i];
            a.count = 0;
            for (int j = 0; j < kVideoPages; ++j)
                if (j != i && memoryOf[j] == memoryOf[i]) a.page[a.count++] = uint8_t(j);
            if (a.count > 0) m.any = true;
        }
        m.made = true;
    }
    std::memcpy(gAliases, m.pages, sizeof gAliases);
    detail::gHasAliases = m.any;
}

// The writable blocks of pages with aliases move from gWritable to gAliased.
void markAliasedBlocks() {
    constexpr uint32_t kPer = kPageBytes / kBlock;
    for (int i = 0; i < kVideoPages; ++i) {
        if (gAliases[i].count == 0) continue;
        const uint32_t b0 = (kVideoArea + uint32_t(i) * kPageBytes) / kBlock;
        for (uint32_t b = b0; b < b0 + kPer; ++b) {
            detail::gAliased[b] = gWritable[b];
            gWritable[b] = false;
        }
    }
}

const detail::MachineSpec kSpecs[] = {
    // profile               model egaBios egaMono sw  chH   vga    mda    cga    pgc jr     at     mono
    {Profile::Vga, 0xFC, true, false, 0x09, 16, true, false, false, 0, false, true, false},
    {Profile::EgaColour, 0xFC, true, false, 0x09, 14, false, false, false, 0, false, true, false},
    {Profile::EgaColour6, 0xFC, true, false, 0x06, 8, false, false, false, 0, false, true, false},
    {Profile::EgaMono, 0xFC, true, true, 0x0B, 14, false, false, false, 0, false, true, true},
    {Profile::CgaOnly, 0xFF, false, false, 0, 8, false, false, true, 0, false, false, false},
    {Profile::MdaOnly, 0xFF, false, false, 0, 14, false, true, false, 0, false, false, true},
    {Profile::CgaMda, 0xFF, false, false, 0, 8, false, true, true, 0, false, false, false},
    {Profile::PgcEmulating, 0xFF, false, false, 0, 8, false, false, false, 1, false, false, false},
    {Profile::PgcBeside, 0xFF, false, false, 0, 8, false, false, true, 2, false, false, false},
    {Profile::PcJr, 0xFD, false, false, 0, 8, false, false, true, 0, true, false, false},
    {Profile::Convertible, 0xF9, false, false, 0, 8, false, true, true, 0, false, false, false},
    {Profile::NoEgaBios, 0xFC, false, false, 0, 8, false, false, true, 0, false, true, false},
};

}  // namespace

// The default machine until the first boot.
constinit const detail::MachineSpec* detail::gMachine = &kSpecs[0];

namespace {

const char* const kNames[] = {"vga",    "ega", "ega6",      "egamono", "cga",         "mda",
                              "cgamda", "pgc", "pgcbeside", "pcjr",    "convertible", "noega"};

// ------------------------------------------------------------ handlers
std::map<uint32_t, std::shared_ptr<Handler>>& handlers() {
    static auto* h = new std::map<uint32_t, std::shared_ptr<Handler>>();
    return *h;
}

using detail::gLast;
using detail::gLogging;
using detail::kNoHandler;
using detail::kNoVector;
using detail::LastHandler;
using detail::PlainFn;

// Handler edits since the start; a boot reinstalls the BIOS handlers only
// when a handler was installed or removed since the last boot.
uint64_t gHandlerEdits = 0;
uint64_t gBootHandlerEdits = ~uint64_t(0);

void forgetLastHandler() {
    gLast = LastHandler{kNoVector, kNoHandler, nullptr, nullptr, false, false};
    detail::gOther = gLast;
}

// A handler made from a plain function runs through that function, and needs
// nothing of its Handler object once it has started. Any other runs by plain
// pointer (no reference count traffic per call), so one displaced while such
// handlers are running (a handler replacing itself, a boot from inside a
// handler) is kept here until the outermost of them returns.
int gDepth = 0;
constinit std::vector<std::shared_ptr<Handler>>* gRetired = nullptr;
bool gHaveRetired = false;  // gRetired holds handlers
void retire(std::shared_ptr<Handler>& h) {
    if (gDepth > 0 && h) {
        if (!gRetired) gRetired = new std::vector<std::shared_ptr<Handler>>();
        gRetired->push_back(h);
        gHaveRetired = true;
    }
    h.reset();
}
[[gnu::noinline]] void clearRetired() {
    gHaveRetired = false;
    gRetired->clear();
}
inline void releaseRetired() {
    if (gHaveRetired) [[unlikely]]
        clearRetired();
}

using detail::gIf;
std::vector<CallRecord> gCallLog;
std::vector<PortRecord> gPortLog;
std::vector<MemRecord> gMemLog;

TerminateHook gTerminate;
FatalHook gFatal;
IdleHook gIdle;

// Addresses looked up lately, 32 slots by address bits 4-8 (the BIOS's
// services sit 10h apart): a program alternating two services (10h and 11h,
// or a tick's 08h and 1Ch) finds each without a search. A slot answers only
// while no handler was installed or removed since it was filled.
struct FoundAt {
    uint32_t lin = kNoHandler;
    uint64_t edits = 0;
    bool found = false;
    LastHandler last{};
};
FoundAt gFoundAt[32];

// Finds the handler installed at linear address `lin` and makes it the
// cached one; false when nothing is installed there.
[[gnu::noinline]] bool lookupSlow(uint32_t lin) {
    FoundAt& e = gFoundAt[(lin >> 4) & 31];
    if (e.lin == lin && e.edits == gHandlerEdits) {
        if (e.found) gLast = e.last;
        return e.found;
    }
    e.lin = lin;
    e.edits = gHandlerEdits;
    e.found = false;
    auto it = handlers().find(lin);
    if (it == handlers().end()) return false;
    Handler* h = it->second.get();
    PlainFn* fn = h->target<PlainFn>();
    const PlainFn plain = fn ? *fn : nullptr;
    gLast = LastHandler{
        kNoVector, lin, h, plain, plain == detail::videoService, plain == detail::equipmentService};
    e.found = true;
    e.last = gLast;
    return true;
}
// By address (a far call, a hardware interrupt): the next software interrupt
// compares its vector afresh.
inline bool lookup(uint32_t lin) {
    gLast.vec = kNoVector;
    if (gLast.lin == lin) return true;
    return lookupSlow(lin);
}

inline bool run(Regs& r) { return detail::runQuickCall(r, detail::quick::in(r)) || detail::runCall(r); }

// The same with the call recorded in the log, before (registers in) and
// after (registers out) the handler runs.
// The record is made in its place in the log, the registers copied word by
// word (a whole-block copy is a checked call each in an instrumented build).
void copyRegs(Regs& to, const Regs& from) {
    to.ax = from.ax;
    to.bx = from.bx;
    to.cx = from.cx;
    to.dx = from.dx;
    to.si = from.si;
    to.di = from.di;
    to.bp = from.bp;
    to.sp = from.sp;
    to.ds = from.ds;
    to.es = from.es;
    to.flags = from.flags;
}
[[gnu::noinline]] bool enterLogged(uint8_t intNo, bool farCall, Addr at, Regs& r) {
    const size_t logIndex = gCallLog.size();
    CallRecord& rec = gCallLog.emplace_back();
    rec.intNo = intNo;
    copyRegs(rec.in, r);
    copyRegs(rec.out, r);
    rec.farCall = farCall;
    rec.at = at;
    if (!lookup(linear(at))) return false;  // an IRET stub: nothing changes
    // A software interrupt's handler was found through the vector's value: a
    // gate's next call through the same value finds it with one compare
    // (softIntInPlaceLogged).
    if (!farCall) gLast.vec = uint32_t(at.seg) << 16 | at.off;
    // A quick video call runs in place: it makes no call and leaves the log
    // and logging alone, so its record is where it was put.
    if (detail::runQuickCall(r, detail::quick::in(r))) {
        copyRegs(rec.out, r);
        return true;
    }
    detail::runCall(r);
    // A handler may have cleared the log (or turned logging off) meanwhile.
    if (gLogging && logIndex < gCallLog.size()) copyRegs(gCallLog.data()[logIndex].out, r);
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

constinit LastHandler gLast = {kNoVector, kNoHandler, nullptr, nullptr, false, false};
constinit LastHandler gOther = {kNoVector, kNoHandler, nullptr, nullptr, false, false};
bool gLogging = false;
constinit bool gLongWay = true;
constinit bool gLogInPlace = false;
void updateLongWay() {
    const bool booted = gReadable[0] && gWritable[kBdaBlock];
    gLongWay = gLogging || !booted;
    gLogInPlace = gLogging && booted;
}

void logInPlace(uint8_t n, uint32_t v, quick::In in, const Regs& rest, uint16_t pushed) {
    CallRecord& rec = gCallLog.emplace_back();
    rec.intNo = n;
    copyRegs(rec.in, rest);
    rec.in.ax = in.ax;
    rec.in.bx = in.bx;
    rec.in.cx = in.cx;
    rec.in.dx = in.dx;
    rec.in.flags = pushed;
    copyRegs(rec.out, rec.in);
    rec.out.flags = iretFlags(pushed);
    rec.at = Addr{uint16_t(v >> 16), uint16_t(v)};
}

// A handler that is not a plain function, kept alive while it runs (above).
[[gnu::noinline]] void runObject(Regs& r, Handler* h) {
    ++gDepth;
    try {
        (*h)(r);
    } catch (...) {
        if (--gDepth == 0) releaseRetired();
        throw;
    }
    if (--gDepth == 0) releaseRetired();
}

bool runCall(Regs& r) { return enterCached(r); }

void romWrite(uint32_t lin, uint8_t v) {
    memArray()[lin & 0xFFFFF] = v;
    markDirty(lin);
}

uint8_t* raw() { return memArray().data(); }

bool gHasAliases = false;

// ------------------------------------------------------------ PCjr video
// The PCjr has no video memory of its own: the video gate array shows a page
// of the first 128K of system RAM and answers at B8000h for another, as its
// CRT/processor page register (port 3DFh, write-only) names them: bits 0-2
// the CRT page, the one displayed; bits 3-5 the processor page, the one
// B8000h reaches; bits 6-7 the video address mode, per the machine's
// technical reference. In the 16K modes (address mode 00 for text, 01) a
// page is 16K, answering at B8000h and again at BC000h; in the 32K modes
// (11: modes 09h and 0Ah) the page's bit 0 is ignored and the pair of pages
// answers at B8000h-BFFFFh. The model keeps a copy of the processor page in
// the window and makes each store at every address of it (the processor
// page's blocks are aliased too), so RAM holds the truth and the window
// reads it.
uint8_t gJrPages = 0;
bool gJrVideo = false;  // the booted machine is a PCjr

bool jr32K(uint8_t pages) { return (pages & 0xC0) == 0xC0; }
uint32_t jrProcessorBase() {
    const uint32_t page = (gJrPages >> 3) & 7;
    return (jr32K(gJrPages) ? page & 6 : page) * 0x4000;
}
uint32_t jrPageBytes() { return jr32K(gJrPages) ? 0x8000 : 0x4000; }

void jrMapProcessorPage(bool on) {
    const uint32_t b0 = jrProcessorBase() / kBlock;
    for (uint32_t b = b0; b < b0 + jrPageBytes() / kBlock; ++b) {
        gWritable[b] = !on;
        gAliased[b] = on;
    }
}

// The addresses of the byte at offset `off` of the processor page: in RAM,
// in the window (twice in the 16K modes). Returns how many.
int jrAddresses(uint32_t off, uint32_t at[3]) {
    at[0] = jrProcessorBase() + off;
    at[1] = 0xB8000 + off;
    if (jr32K(gJrPages)) return 2;
    at[2] = 0xBC000 + off;
    return 3;
}
uint32_t jrOffset(uint32_t lin) {
    if (lin >= 0xB8000) return (lin - 0xB8000) & (jrPageBytes() - 1);
    return lin - jrProcessorBase();
}

void jrStore(uint32_t lin, uint8_t v) {
    uint32_t at[3];
    const int n = jrAddresses(jrOffset(lin), at);
    for (int k = 0; k < n; ++k) {
        memArray()[at[k]] = v;
        gDirty[at[k] >> kMemBlockShift] = 1;
    }
}

void jrCopy(uint32_t lin, uint32_t n, uint8_t mark) {
    uint32_t at[3];
    const int count = jrAddresses(jrOffset(lin), at);
    uint8_t* m = memArray().data();
    for (int k = 0; k < count; ++k) {
        if (at[k] == lin) continue;
        std::memmove(m + at[k], m + lin, n);
        gDirty[at[k] >> kMemBlockShift] = mark;
    }
}

void jrSetPages(uint8_t v) {
    if (!gJrVideo) return;
    const uint8_t old = gJrPages;
    // What the window reaches: the processor page and the page size.
    if (((old ^ v) & 0x38) == 0 && jr32K(old) == jr32K(v)) {
        gJrPages = v;
        return;
    }
    jrMapProcessorPage(false);
    gJrPages = v;
    jrMapProcessorPage(true);
    // The window reads the new page.
    uint8_t* m = memArray().data();
    const uint32_t base = jrProcessorBase();
    if (jr32K(v)) {
        std::memcpy(m + 0xB8000, m + base, 0x8000);
    } else {
        std::memcpy(m + 0xB8000, m + base, 0x4000);
        std::memcpy(m + 0xBC000, m + base, 0x4000);
    }
    for (uint32_t b = 0xB8000 / kBlock; b < 0xC0000 / kBlock; ++b) gDirty[b] = 1;
}

uint8_t jrPages() { return gJrPages; }

bool videoReachesLowRam() { return gJrVideo && jrProcessorBase() == 0; }

// Power-on: the video at the top 16K of a 128K machine, both pages 7.
void jrReset() {
    gJrVideo = gMachine->profile == Profile::PcJr;
    if (!gJrVideo) {
        gJrPages = 0;
        return;
    }
    gJrPages = 0x3F;
    jrMapProcessorPage(true);
}

void storeAliased(uint32_t lin, uint8_t v) {
    if (storePlanes(lin, v)) return;
    if (gJrVideo) [[unlikely]]
        return jrStore(lin, v);
    const uint32_t off = lin - kVideoArea;
    memArray()[lin] = v;
    gDirty[lin >> kMemBlockShift] = 1;
    if (off >= 0x10000) return;
    const PageAliases& a = gAliases[off / kPageBytes];
    for (int k = 0; k < a.count; ++k) {
        const uint32_t at = kVideoArea + uint32_t(a.page[k]) * kPageBytes + (off & (kPageBytes - 1));
        memArray()[at] = v;
        gDirty[at >> kMemBlockShift] = 1;
    }
}

void copyToAliases(uint32_t lin, uint32_t n, uint8_t mark) {
    if (gJrVideo) [[unlikely]]
        return jrCopy(lin, n, mark);
    const uint32_t off = lin - kVideoArea;
    if (off >= 0x10000 || n == 0) return;
    const PageAliases& a = gAliases[off / kPageBytes];
    uint8_t* m = memArray().data();
    if (n == 2) {
        // One cell (the BIOS's one-cell writes): its two bytes stored at each
        // address, without a block copy for each.
        const uint8_t ch = m[lin], at = m[lin + 1];
        for (int k = 0; k < a.count; ++k) {
            const uint32_t to = kVideoArea + uint32_t(a.page[k]) * kPageBytes + (off & (kPageBytes - 1));
            m[to] = ch;
            m[to + 1] = at;
            gDirty[to >> kMemBlockShift] = mark;
        }
        return;
    }
    for (int k = 0; k < a.count; ++k) {
        const uint32_t to = kVideoArea + uint32_t(a.page[k]) * kPageBytes + (off & (kPageBytes - 1));
        std::memcpy(m + to, m + lin, n);
        gDirty[to >> kMemBlockShift] = mark;
    }
}

uint32_t aliasesOf(uint32_t lin, uint32_t* out) {
    if (gJrVideo) [[unlikely]] {
        uint32_t at[3];
        const int n = jrAddresses(jrOffset(lin), at);
        uint32_t k = 0;
        for (int i = 0; i < n; ++i)
            if (at[i] != lin) out[k++] = at[i];
        return k;
    }
    const uint32_t off = lin - kVideoArea;
    if (off >= 0x10000) return 0;
    const PageAliases& a = gAliases[off / kPageBytes];
    for (int k = 0; k < a.count; ++k)
        out[k] = kVideoArea + uint32_t(a.page[k]) * kPageBytes + (off & (kPageBytes - 1));
    return a.count;
}

void rdBlock(uint32_t lin, uint8_t* out, uint32_t n) {
    while (n > 0) {
        lin &= 0xFFFFF;
        const uint32_t room = kBlock - (lin & (kBlock - 1));
        const uint32_t chunk = n < room ? n : room;
        if (gReadable[lin / kBlock])
            std::memcpy(out, memArray().data() + lin, chunk);
        else
            for (uint32_t i = 0; i < chunk; ++i) out[i] = readUnmapped(lin + i);
        out += chunk;
        lin += chunk;
        n -= chunk;
    }
}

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

const uint8_t* memory() {
    if (detail::gPlanarViewStale) detail::settlePlanarView();
    return memArray().data();
}

const uint8_t* writtenBlocks() { return detail::gDirty.data(); }

// ------------------------------------------------------------ interrupts
void installHandler(Addr at, Handler h) {
    std::shared_ptr<Handler>& slot = handlers()[linear(at)];
    retire(slot);
    slot = std::make_shared<Handler>(std::move(h));
    ++gHandlerEdits;
    forgetLastHandler();
}

void removeHandler(Addr at) {
    auto it = handlers().find(linear(at));
    if (it != handlers().end()) {
        retire(it->second);
        handlers().erase(it);
        ++gHandlerEdits;
    }
    forgetLastHandler();
}

Addr getVector(uint8_t n) { return Addr{detail::rdw(uint32_t(n) * 4 + 2), detail::rdw(uint32_t(n) * 4)}; }

void setVector(uint8_t n, Addr at) {
    detail::wrw(uint32_t(n) * 4, at.off);
    detail::wrw(uint32_t(n) * 4 + 2, at.seg);
}

namespace detail {

// INT n the whole way: hardware interrupts due first, then the vector as it
// is after them, the call logged when logging is on.
bool softIntLong(uint8_t n, Regs& r) {
    detail::pollIrqs();
    // The vector table is the first 1 KiB of RAM: one presence check for the
    // four bytes of the vector (absent memory would read FFFF:FFFF).
    const uint32_t v = gReadable[0] ? vectorAt(n) : 0xFFFFFFFFu;
    return enter(n, false, Addr{uint16_t(v >> 16), uint16_t(v)}, r);
}

bool enterVector(uint32_t v, Regs& r) {
    const uint32_t lin = linear(uint16_t(v >> 16), uint16_t(v));
    // The handler the last vector value led to stays at hand (takeOther).
    if (gLast.vec != kNoVector) gOther = gLast;
    // An IRET stub (or whatever sits there): nothing changes.
    if (gLast.lin != lin && !lookupSlow(lin)) return false;
    gLast.vec = v;
    return run(r);
}

}  // namespace detail

bool softInt(uint8_t n, Regs& r) { return detail::softIntInline(n, r); }

bool callFar(Addr at, Regs& r) {
    detail::pollIrqs();
    return enter(0, true, at, r);
}

// ------------------------------------------------------ hardware interrupts
namespace detail {

std::atomic<bool> gIrqPending{false};

namespace {
bool gDelivering = false;
}  // namespace

namespace {
// Where each vector led the last time a hardware interrupt or the BIOS's own
// INT took it: a tick runs 08h and 1Ch (and whatever a program hooked
// there) in turn, each a different handler than the call before, so the
// one-entry cache of the last handler never holds. The vector is read every
// time; an entry answers while the vector holds the same address and no
// handler was installed or removed since.
FoundAt gVectorLookups[256];  // the same record as a lookup by address

bool lookupVector(uint8_t n) {
    // The vector table is the first 1 KiB of RAM: one presence check for
    // the vector's four bytes, as softInt reads it.
    uint32_t v = 0xFFFFFFFFu;
    if (gReadable[0]) {
        const uint8_t* p = detail::gMemory.data() + uint32_t(n) * 4;
        v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    const uint32_t lin = linear(uint16_t(v >> 16), uint16_t(v));
    FoundAt& e = gVectorLookups[n];
    if (e.lin == lin && e.edits == gHandlerEdits) {
        if (e.found) gLast = e.last;
        return e.found;
    }
    e.found = lookup(lin);
    e.lin = lin;
    e.edits = gHandlerEdits;
    if (e.found) e.last = gLast;
    return e.found;
}
}  // namespace

void iretService(Regs&) {}

bool ticksOnlyCount() {
    if (!lookupVector(0x08) || gLast.fn != timerTickService) return false;
    return !lookupVector(0x1C) || gLast.fn == iretService;
}

bool consoleIsBios() {
    if (videoReachesLowRam()) return false;  // a character's cell may be a vector
    if (!lookupVector(0x29) || gLast.fn != fastConsoleService) return false;
    return lookupVector(0x10) && gLast.fn == videoService;
}

void hardwareInt(uint8_t n) {
    if (!lookupVector(n)) return;  // an IRET stub
    // The processor takes the interrupt with IF set: those are the flags
    // it pushes (and the state it returns to, as the IRET restores it).
    Regs r;
    r.flags = 0x0202;
    run(r);
}

void biosInt(uint8_t n, Regs& r) {
    if (lookupVector(n)) run(r);
}

void deliverIrqsEnabled() {
    // A handler that enables interrupts and makes a call is no new boundary
    // for the interrupt being delivered: no nesting.
    if (gDelivering) return;
    gDelivering = true;
    try {
        gIrqPending.store(false, std::memory_order_relaxed);
        deliverTicks();
        deliverKeys();
    } catch (...) {
        gDelivering = false;
        throw;
    }
    gDelivering = false;
}

void deliverIrqs() {
    if (gIf) deliverIrqsEnabled();
}

}  // namespace detail

namespace detail {
bool gIf = true;
}  // namespace detail
void serviceInterrupts() { detail::deliverIrqsEnabled(); }

// ------------------------------------------------------------ profiles
bool profileFromName(const std::string& name, Profile* out) {
    // A name in any case: VGA is vga.
    auto same = [](const std::string& a, const char* b) {
        size_t i = 0;
        for (; i < a.size() && b[i] != 0; ++i) {
            const char c = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
            if (c != b[i]) return false;
        }
        return i == a.size() && b[i] == 0;
    };
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
        if (same(name, kNames[i])) {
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
constexpr uint16_t kPrtSc = 0xFF54;
constexpr uint16_t kTimerInt = 0xFEA5;
constexpr uint16_t kKeyboardInt = 0xE987;
inline Addr serviceAddr(uint8_t n) { return Addr{kRomSeg, uint16_t(0xE000 + n * 0x10)}; }

// The BIOS and DOS services: vector number and handler.
struct Service {
    uint8_t n;
    void (*fn)(Regs&);
};
const Service kServices[] = {
    {0x10, detail::videoService},     {0x11, detail::equipmentService}, {0x12, detail::memorySizeService},
    {0x13, detail::diskService},      {0x14, detail::serialService},    {0x15, detail::systemService},
    {0x16, detail::keyboardService},  {0x17, detail::printerService},   {0x18, detail::romBasicService},
    {0x19, detail::bootstrapService}, {0x1A, detail::timeOfDayService}, {0x20, detail::terminateService},
    {0x21, detail::dosService},       {0x23, detail::ctrlCService},     {0x29, detail::fastConsoleService},
    {0x1B, detail::breakService},
};

// The handlers of the model's ROM code (the same on every machine).
void installBiosHandlers() {
    // Exceptions and hardware interrupts end in an IRET.
    installHandler(Addr{kRomSeg, kIret}, detail::iretService);
    // The timer (IRQ 0) and keyboard (IRQ 1) interrupts, at the addresses
    // of the IBM BIOS's handlers.
    installHandler(Addr{kRomSeg, kTimerInt}, detail::timerTickService);
    installHandler(Addr{kRomSeg, kKeyboardInt}, detail::keyboardInterruptService);
    // Print screen, at the IBM BIOS's address; the EGA/VGA BIOS's own.
    installHandler(Addr{kRomSeg, kPrtSc}, detail::printScreenService);
    installHandler(Addr{kRomSeg, kAltPrtSc}, detail::altPrintScreenService);
    for (const Service& sv : kServices) installHandler(serviceAddr(sv.n), sv.fn);
}

// The vectors a BIOS and DOS set at boot.
void setBiosVectors() {
    const detail::MachineSpec& s = *detail::gMachine;
    for (int n = 0; n <= 0x0F; ++n) setVector(uint8_t(n), Addr{kRomSeg, kIret});
    setVector(0x08, Addr{kRomSeg, kTimerInt});
    setVector(0x09, Addr{kRomSeg, kKeyboardInt});
    setVector(0x05, Addr{kRomSeg, kPrtSc});
    // DOS is there from the start: its vectors (20h-29h, and 1Bh, which the
    // BIOS points at an IRET and DOS takes over) are set with the BIOS's.
    for (const Service& sv : kServices) setVector(sv.n, serviceAddr(sv.n));
    setVector(0x1C, Addr{kRomSeg, kIret});
    setVector(0x1D, Addr{kRomSeg, detail::kSys6845Off});  // data, not code
    if (s.egaBios) {
        // An EGA-class BIOS points the graphics-font vectors at its ROM fonts.
        setVector(0x1F, Addr{detail::kVideoRomSeg, detail::kRomFont8x8HiOff});
        setVector(0x43, Addr{detail::kVideoRomSeg, detail::kRomFont8x8Off});
    }
    setVector(0x28, Addr{kRomSeg, kIret});
    setVector(0x2F, Addr{kRomSeg, kIret});
}

void fillRom() {
    const detail::MachineSpec& s = *detail::gMachine;
    const uint32_t rom = uint32_t(kRomSeg) << 4;
    // Each service address holds an IRET byte, so a dump shows code there.
    for (int n = 0; n < 0x30; ++n) detail::romWrite(rom + 0xE000 + n * 0x10, 0xCF);
    detail::romWrite(rom + kIret, 0xCF);
    detail::romWrite(rom + kAltPrtSc, 0xCF);
    detail::romWrite(rom + kPrtSc, 0xCF);
    detail::romWrite(rom + kTimerInt, 0xCF);
    detail::romWrite(rom + kKeyboardInt, 0xCF);
    // Reset vector: JMP F000:E05B, then the BIOS date and the model byte.
    const uint8_t reset[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};
    for (int i = 0; i < 5; ++i) detail::romWrite(0xFFFF0 + i, reset[i]);
    const char* date = "01/10/90";
    for (int i = 0; i < 8; ++i) detail::romWrite(0xFFFF5 + i, uint8_t(date[i]));
    detail::romWrite(0xFFFFE, s.model);
    detail::fillVideoRom();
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
    // Conventional memory in KiB. The PCjr's BIOS reports its RAM less the
    // 16K at its top that power-on gives the display (pages 7, 1C000h): 112K
    // of a 128K machine.
    setBdaw(0x13, s.profile == Profile::PcJr ? uint16_t((detail::kJrRamBytes - 0x4000) >> 10) : 640);
    // Keyboard buffer 0040:001E..003D, empty (head = tail).
    setBdaw(0x1A, 0x001E);
    setBdaw(0x1C, 0x001E);
    setBdaw(0x80, 0x001E);
    setBdaw(0x82, 0x003E);
    for (int i = 0; i < 3; ++i) setBda(uint16_t(0x78 + i), 0x14);  // printer time-outs
    setBdaw(0x72, 0x0000);                                         // reset flag: cold start
    if (s.egaBios) {
        // 0087: bits 5-6 memory (11 = 256K), bit 1 monochrome display, bit 0
        // clear: the BIOS emulates CGA cursor shapes on taller cells.
        setBda(0x87, uint8_t(0x60 | (s.egaMono ? 0x02 : 0x00)));
        setBda(0x88, s.switches);
        setBdaw(0xA8, detail::kRomSaveTableOff);
        setBdaw(0xAA, detail::kVideoRomSeg);
    }
    if (s.vga) {
        // 0089: VGA active (bit 0), 400 scan lines for text (bit 4), display
        // switching enabled (bit 6). 008A: the display combination table's
        // entry for a colour VGA alone (active 08h, alternate 00h).
        setBda(0x89, 0x51);
        setBda(0x8A, 0x0B);
    }
}

}  // namespace

namespace {
bool gRowsInCx = false;
bool gVgaMonoIo = false;
}  // namespace

namespace detail {
bool rowsInCx() { return gRowsInCx; }
bool vgaMonoIo() { return gVgaMonoIo; }

void vgaDecode(uint32_t windowBase, uint32_t windowSize, bool monoIo) {
    constexpr uint32_t first = 0xA0000 / kBlock, count = (0xC0000 - 0xA0000) / kBlock;
    std::memset(gReadable.data() + first, false, count);
    std::memset(gWritable.data() + first, false, count);
    std::memset(gAliased.data() + first, false, count);
    mapRange(windowBase, windowSize, true);
    gVgaMonoIo = monoIo;
    decodePlanes(windowBase, windowSize);
}
}  // namespace detail

namespace {

// Power-on images. The first boot of a profile builds its memory from
// nothing and keeps a copy of the result; a later boot puts back only the
// 1 KiB blocks written since the last boot (and, when the profile changes,
// the blocks in which the two profiles' images differ), so a boot costs
// microseconds however often a test or a fuzz target reboots.
constexpr int kProfiles = int(sizeof kSpecs / sizeof kSpecs[0]);
struct PowerOnImage {
    std::vector<uint8_t> memory;
    detail::ModelArray<bool, kBlocks> readable, writable, aliased;
    // Per block: kDirtyBlanks or kDirtyZeros when the image's block holds
    // what a mode set's clear of a whole block leaves (07h blanks, zeros),
    // else 0.
    detail::ModelArray<uint8_t, kBlocks> cleared;
};
PowerOnImage* gImages[kProfiles] = {};
int gImageOf = -1;  // the profile whose image memory was last reset to
// Blocks in which the images of two profiles differ, [from][to], on first use.
std::vector<uint16_t>* gImageDiff[kProfiles][kProfiles] = {};

// Whether memory is still as the process started (all zeros: nothing can be
// stored before the first boot maps memory).
bool gPristine = true;
// Boots so far in this process.
uint64_t gBoots = 0;

// Memory and map of a profile built from nothing. Absent memory reads FFh
// through the map whatever the array holds there, so the array only needs
// zeros (RAM, ROM before its contents, the EGA/VGA planes, the PGC's
// buffer) and the blanks of text memory: a process that boots once finds
// the zeros already there and touches only the pages the machine fills,
// each of which costs a page fault.
void buildMemory(const detail::MachineSpec& s) {
    gReadable.fill(false);
    gWritable.fill(false);
    detail::gAliased.fill(false);
    auto& m = memArray();
    if (!gPristine) m.fill(0);
    gPristine = false;
    // No block holds what a mode set's clear left there any more.
    detail::gDirty.fill(0);
    // The PCjr modelled is the base machine: 128K of RAM on its system board
    // (0-1FFFFh), nothing from 20000h on; every other machine has 640K.
    mapRange(0x00000, s.profile == Profile::PcJr ? detail::kJrRamBytes : 0xA0000, true);
    if (s.egaBios) {
        mapRange(0xA0000, 0x10000, true);
        if (s.egaMono)
            mapRange(0xB0000, 0x8000, true);
        else
            mapRange(0xB8000, 0x8000, true);
        // The adapter's BIOS ROM: 16K on the EGA, 24K on the VGA (C000:0000
        // up to the PGC's address).
        mapRange(0xC0000, s.vga ? 0x6000 : 0x4000, false);
    }
    // The monochrome adapter answers B0000h-B7FFFh, the colour adapter
    // B8000h-BFFFFh; the pages that repeat their memory are aliases of it.
    if (s.mda) mapRange(0xB0000, 0x8000, true);
    if (s.cga || s.pgc == 1) mapRange(0xB8000, 0x8000, true);
    if (s.pgc) mapRange(0xC6000, 0x400, true);
    mapRange(0xF0000, 0x10000, false);  // ROM: reads, ignores writes
    markAliasedBlocks();
    // Text memory starts as blanks in light grey on black.
    for (uint32_t blk = 0xB0000 / kBlock; blk < 0xC0000 / kBlock; ++blk) {
        if (!gWritable[blk] && !detail::gAliased[blk]) continue;
        uint8_t* cell = m.data() + blk * kBlock;
        for (uint32_t i = 0; i < kBlock; i += 2) {
            cell[i] = 0x20;
            cell[i + 1] = 0x07;
        }
    }
}

const std::vector<uint16_t>& imageDiff(int from, int to) {
    std::vector<uint16_t>*& d = gImageDiff[from][to];
    if (!d) {
        d = new std::vector<uint16_t>();
        const PowerOnImage& a = *gImages[from];
        const PowerOnImage& b = *gImages[to];
        for (uint32_t blk = 0; blk < kBlocks; ++blk) {
            if (std::memcmp(a.memory.data() + blk * kBlock, b.memory.data() + blk * kBlock, kBlock) != 0)
                d->push_back(uint16_t(blk));
        }
    }
    return *d;
}

// Puts memory back to the image of profile `to`.
void restoreImage(int to) {
    const PowerOnImage& im = *gImages[to];
    auto& dirty = detail::gDirty;
    if (gImageOf != to)
        for (uint16_t blk : imageDiff(gImageOf, to)) dirty[blk] = 1;
    // A mode set may have changed what the adapter decodes (the VGA's memory
    // map), so the map is put back on every boot.
    gReadable = im.readable;
    gWritable = im.writable;
    detail::gAliased = im.aliased;
    uint8_t* m = memArray().data();
    const uint8_t* src = im.memory.data();
    // Eight flags at a time: most blocks are clean.
    for (uint32_t blk = 0; blk < kBlocks; blk += 8) {
        uint64_t eight;
        std::memcpy(&eight, dirty.data() + blk, 8);
        if (eight == 0) continue;
        for (uint32_t k = blk; k < blk + 8; ++k)
            if (dirty[k]) {
                // A block a clear left as the image holds it (marked so, no
                // store since) is the image already.
                if (dirty[k] == 1 || dirty[k] != im.cleared[k])
                    std::memcpy(m + k * kBlock, src + k * kBlock, kBlock);
                dirty[k] = 1;  // holds the image now, not what a clear left
            }
    }
}

void captureImage(int idx) {
    if (!gImages[idx]) gImages[idx] = new PowerOnImage();
    PowerOnImage& im = *gImages[idx];
    im.memory.assign(memArray().begin(), memArray().end());
    im.readable = gReadable;
    im.writable = gWritable;
    im.aliased = detail::gAliased;
    static const auto blanks = [] {
        std::array<uint8_t, kBlock> b{};
        for (uint32_t i = 0; i < kBlock; i += 2) {
            b[i] = 0x20;
            b[i + 1] = 0x07;
        }
        return b;
    }();
    static const std::array<uint8_t, kBlock> zeros{};
    for (uint32_t blk = 0; blk < kBlocks; ++blk) {
        const uint8_t* b = im.memory.data() + blk * kBlock;
        im.cleared[blk] = std::memcmp(b, blanks.data(), kBlock) == 0  ? detail::kDirtyBlanks
                          : std::memcmp(b, zeros.data(), kBlock) == 0 ? detail::kDirtyZeros
                                                                      : 0;
    }
}

}  // namespace

void boot(Profile p, const BootOptions& options) {
    gRowsInCx = options.rowsInCx;
    gVgaMonoIo = false;
    int idx = 0;
    for (int i = 0; i < kProfiles; ++i)
        if (kSpecs[i].profile == p) idx = i;
    detail::gMachine = &kSpecs[idx];
    const detail::MachineSpec& s = *detail::gMachine;

    const bool prepared = gImages[idx] != nullptr && gImageOf >= 0;
    setVideoAliases(s, idx);
    if (prepared) {
        restoreImage(idx);
    } else {
        buildMemory(s);
    }

    if (gHandlerEdits != gBootHandlerEdits) {
        for (auto& [lin, h] : handlers()) retire(h);
        handlers().clear();
        installBiosHandlers();
        gBootHandlerEdits = gHandlerEdits;
    }
    forgetLastHandler();
    gIf = true;
    gLogging = false;
    detail::updateLongWay();
    clearLogs();
    gIdle = nullptr;
    detail::resetTimeBase();
    detail::resetPorts();
    detail::resetDevices();
    if (!prepared) {
        fillRom();
        fillBda();
        setBiosVectors();
    }
    detail::jrReset();
    // The mode set of the video BIOS's start-up: on a prepared image it
    // writes what the image already holds (its clear left out), and sets
    // the adapter's registers.
    detail::bootVideo(prepared);
    // The image is kept from the second boot on: a process that boots once
    // (a program's start-up) does not pay for the copy.
    if (!prepared && ++gBoots > 1) captureImage(idx);
#ifndef NDEBUG
    // Every store into memory must mark its block, or a boot would leave it
    // as the last run wrote it.
    if (prepared && std::memcmp(memArray().data(), gImages[idx]->memory.data(), kMemSize) != 0) {
        uint32_t at = 0;
        while (memArray()[at] == gImages[idx]->memory[at]) ++at;
        fatal("boot: memory at " + std::to_string(at) + " was written without marking its block");
    }
#endif
    gImageOf = gImages[idx] ? idx : -1;
    detail::gDirty.fill(0);
    // The BIOS sets the tick count from the real-time clock at power-on.
    detail::gIrqPending.store(false, std::memory_order_relaxed);
    detail::syncTicks();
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
void setLogging(bool on) {
    gLogging = on;
    detail::updateLongWay();
}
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
