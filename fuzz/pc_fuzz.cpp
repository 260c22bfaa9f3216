// Random service calls, port accesses and memory writes must never crash the
// model, hang it, or let a BIOS service write where it has no business: after
// a run, conventional memory above the DOS data (0600h..9FFFFh; from 20000h
// on the PCjr, whose video pages are RAM) is still the zeros boot left there
// and the ROM is unchanged.
//
// Input layout: a profile byte, then records of one selector byte and the
// bytes the selected operation reads (past the end everything reads 0).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/pc_memory.h"
#include "pc/pc.h"

namespace {

using fuzzin::check;
using fuzzin::Input;

struct Stop {};

// A segment from A000h to F000h: all 64 KiB of it (a buffer's offset wraps
// within its segment) lie between the end of conventional memory and the
// 1 MiB wrap, so a service writing at seg:any never reaches the RAM below.
uint16_t highSegment(uint8_t b) { return uint16_t(0xA000 + (b % 0x51) * 0x100); }

// DOS functions that neither end the process nor wait for a key.
const uint8_t kDos[] = {0x02, 0x06, 0x09, 0x2A, 0x2C, 0x30, 0x35, 0x40, 0x62, 0xFF};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        pc::setFatalHook([](const std::string&) { throw Stop{}; });
        pc::setTerminateHook([](int) { throw Stop{}; });
        return true;
    }();
    (void)once;
    Input in{data, size};
    pc::useVirtualClock(pc::DateTime{2024, 2, 28, 23, 59, 58, 0}, 1);
    static const pc::Profile kProfiles[] = {
        pc::Profile::Vga,       pc::Profile::EgaColour, pc::Profile::EgaColour6,  pc::Profile::EgaMono,
        pc::Profile::CgaOnly,   pc::Profile::MdaOnly,   pc::Profile::CgaMda,      pc::Profile::PgcEmulating,
        pc::Profile::PgcBeside, pc::Profile::PcJr,      pc::Profile::Convertible, pc::Profile::NoEgaBios};
    const int profile = in.byte() % 12;
    pc::boot(kProfiles[profile]);
    // Every boot of a profile leaves the same ROM.
    static std::vector<uint8_t> roms[12];
    std::vector<uint8_t>& rom = roms[profile];
    if (rom.empty()) rom.assign(pc::memory() + 0xF0000, pc::memory() + 0x100000);

    // Model time the input asks for (clock advances), and the time it took.
    // A machine whose tick handler takes longer than a tick (08h or 1Ch
    // aimed at the keyboard interrupt with the buffer full: a beep of 83 ms
    // a tick) has more ticks due after each delivery than before, and every
    // later step would wait out the same cascade up to the hour after which
    // the count jumps: such an input ends once its time has run a minute past
    // what it asked for (a time its beeps and clock reads rarely reach).
    const int64_t startNs = pc::modelNanos();
    int64_t askedNs = 0;
    constexpr int64_t kRunawayNs = 60LL * 1'000'000'000;
    for (int step = 0; step < 256 && in.n > 0 && pc::modelNanos() - startNs <= askedNs + kRunawayNs; ++step) {
        pc::Regs r;
        uint8_t sel = in.byte();
        try {
            switch (sel % 8) {
                case 0:
                case 1:
                case 2:  // video, the service most calls go to
                    r.ax = in.word();
                    r.bx = in.word();
                    r.cx = in.word();
                    r.dx = in.word();
                    r.di = in.word();
                    r.bp = in.word();
                    // Buffers the caller names (10h/09h and 17h, 1Bh write
                    // there; 10h/02h and 12h, 11h and 13h read) outside
                    // conventional RAM.
                    r.es = highSegment(in.byte());
                    if (pc::hi(r.ax) == 0x0E && pc::lo(r.ax) == 7) r.ax = 0x0E41;  // keep tones rare
                    if (pc::hi(r.ax) == 0x13) r.cx &= 0x0FFF;  // a string's BEL beeps: keep it short
                    pc::softInt(0x10, r);
                    break;
                case 3: {
                    const uint8_t ints[] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x17, 0x1A, 0x05};
                    uint8_t n = ints[in.byte() % 8];
                    r.ax = in.word();
                    r.dx = in.word();
                    r.cx = in.word();
                    if (n == 0x17) pc::usePrinterBuffer(in.byte() % 3);
                    pc::softInt(n, r);
                    break;
                }
                case 4:
                    r.ax = uint16_t(kDos[in.byte() % sizeof kDos] << 8 | in.byte());
                    r.dx = in.word();
                    // Up to 255 bytes: past a row end and, from a low cursor, a scroll,
                    // at a cost that leaves time for many inputs a second.
                    r.cx = uint16_t(in.word() & 0x00FF);
                    r.bx = in.byte() % 4;
                    r.ds = highSegment(in.byte());  // text outside conventional RAM
                    if (pc::hi(r.ax) == 0x09) {
                        // 09h writes up to a "$", which absent memory and ROM never
                        // hold (a string of 64K characters per call). Its text, up
                        // to 255 bytes of the input and a "$", lies in the DOS data
                        // at 0050:0000, where the teletype that writes it never
                        // writes: text in video memory loses its "$" to the
                        // teletype or a scroll and runs on for 64K characters.
                        // Video memory as text stays reached through 40h.
                        const uint8_t len = in.byte();
                        r.ds = 0x0050;
                        r.dx = uint16_t(0xFF - len);
                        for (uint16_t i = 0; i < len; ++i) {
                            const uint8_t c = in.byte();
                            pc::poke(r.ds, uint16_t(r.dx + i), c == 7 ? 'A' : c);  // keep tones rare
                        }
                        pc::poke(r.ds, 0xFF, '$');
                    }
                    if (pc::hi(r.ax) == 0x06 && pc::lo(r.dx) == 0xFF) r.dx = 0x0041;
                    pc::softInt(0x21, r);
                    break;
                case 5: {
                    const uint16_t ports[] = {0x42,  0x43,  0x61,  0x62,  0x3B4, 0x3B5,
                                              0x3BA, 0x3D4, 0x3D5, 0x3DA, 0x60,  0x3D8};
                    uint16_t port = ports[in.byte() % 12];
                    if (in.byte() & 1)
                        pc::out(port, in.byte());
                    else
                        check(pc::in(port) <= 0xFF);
                    break;
                }
                case 6: {
                    if (in.byte() & 1) {
                        // A tool rewriting the video fields of the data area.
                        const uint8_t fields[] = {0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50,
                                                  0x51, 0x60, 0x61, 0x62, 0x63, 0x84, 0x85, 0x87};
                        pc::poke(0x40, fields[in.byte() % 16], in.byte());
                        break;
                    }
                    // Writes anywhere from A000h up (ROM included: ignored).
                    uint32_t lin = 0xA0000 + (uint32_t(in.word()) << 2) % 0x60000;
                    pc::poke(lin, in.byte());
                    break;
                }
                case 7:
                    switch (in.byte() % 4) {
                        case 0: {
                            const uint8_t cs = in.byte();
                            askedNs += int64_t(cs) * 10'000'000;
                            pc::advanceClock(cs);
                            pc::pushKey(in.word());
                            break;
                        }
                        case 1: {
                            // The keyboard service; a key read only with a key there.
                            const uint8_t fns[] = {0x00, 0x01, 0x02, 0x05, 0x10, 0x11, 0x12};
                            const uint8_t fn = fns[in.byte() % 7];
                            if ((fn == 0x00 || fn == 0x10) && !pc::keyAvailable()) break;
                            r.ax = uint16_t(fn << 8);
                            r.cx = in.word();
                            pc::softInt(0x16, r);
                            break;
                        }
                        case 2: {
                            // A program or tool re-pointing the timer, keyboard and
                            // user tick vectors, at BIOS code or nowhere.
                            const uint8_t vecs[] = {0x08, 0x09, 0x1C};
                            const pc::Addr to[] = {{0xF000, 0xFEA5}, {0xF000, 0xE987}, {0xF000, 0xFF53},
                                                   {0xF000, 0xE160}, {0xF000, 0xE100}, {0x1234, 0x5678}};
                            pc::setVector(vecs[in.byte() % 3], to[in.byte() % 6]);
                            break;
                        }
                        default: {
                            // Up to 5.11 s (about 93 ticks): past midnight from the
                            // start time, and little enough that a tick vector
                            // aimed at the video service (a mode set per tick)
                            // still leaves time for many inputs a second.
                            pc::setInterruptsEnabled((in.byte() & 1) != 0);
                            const uint16_t cs = in.word() & 0x01FF;
                            askedNs += int64_t(cs) * 10'000'000;
                            pc::advanceClock(cs);
                            pc::setInterruptsEnabled(true);
                            break;
                        }
                    }
                    break;
            }
        } catch (const Stop&) {
        }
        check(pc::interruptsEnabled());  // every return restores IF
    }
    check(fuzzin::plainRamAsBooted());
    check(fuzzin::sameSinceBoot(0xF0000, 0x100000, rom.data()));
    return 0;
}
