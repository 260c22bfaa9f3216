// I/O ports: timer channel 2 and the speaker (43h, 42h, 61h, 62h), the CRT
// controllers (3B4h/3B5h, 3D4h/3D5h) and their status ports, the EGA/VGA
// attribute controller (3C0h/3C1h), sequencer (3C4h/3C5h), graphics
// controller (3CEh/3CFh) and the
// VGA's DAC (3C6h-3C9h). Ports that no
// device of the machine decodes read FFh and ignore writes.
#include "pc/model.h"
#include "pc/pc.h"

#include <cstring>
#include <utility>

namespace pc {

namespace detail {

Crtc gMono, gColour;

namespace {

// The timer's input clock, in Hz.
constexpr int64_t kPitHz = 1193182;

struct Timer2 {
    uint8_t mode = 3;       // counter mode 0..5
    uint8_t access = 3;     // 1 low byte, 2 high byte, 3 low then high
    bool highNext = false;  // the next byte of a low/high access is the high one
    uint16_t pending = 0;   // low byte waiting for its high byte
    uint32_t divisor = 65536;
    bool loaded = false;  // a count has been written since the control word
    int64_t t0 = 0;       // model time the count started (load or gate rise)
    bool latched = false;
    uint16_t latch = 0;
    bool readHighNext = false;
};

Timer2 gT2;
uint8_t gPort61 = 0;  // the speaker control latch
std::vector<SpeakerEvent> gTimeline;
bool gKeepTimeline = true;
bool gSpeakerOn = false;
double gSpeakerHz = 0;
SpeakerHook gSpeakerHook;

bool gate() { return (gPort61 & 0x01) != 0; }

// The VGA answers at one address only: 3B4h in a monochrome mode, 3D4h
// otherwise (its I/O address select follows the mode); with its video
// turned off (12h BL=32h) at neither.
bool monoPresent() {
    const MachineSpec& s = machineSpec();
    if (s.vga) return !gAttrDac.videoOff && vgaMonoIo();
    return s.mda || (s.egaBios && s.egaMono);
}
bool colourPresent() {
    const MachineSpec& s = machineSpec();
    if (s.vga) return !gAttrDac.videoOff && !vgaMonoIo();
    return s.cga || (s.egaBios && !s.egaMono) || s.pgc == 1;
}

// Which data registers read back. The VGA's all do. The EGA's and the
// 6845's timing, cell and cursor shape registers (R00h-R0Bh) are write-only
// and read as FFh here; the start address (R0Ch/R0Dh), the cursor address
// (R0Eh/R0Fh) and the light pen (R10h/R11h) read back. The PGC's emulation
// keeps a register file that reads back.
bool crtcReadable(bool mono, uint8_t index) {
    const MachineSpec& s = machineSpec();
    if (s.vga || (!mono && s.pgc == 1)) return true;
    return index >= 0x0C && index <= 0x11;
}

int64_t ticksSince(int64_t t0, int64_t now) {
    if (now <= t0) return 0;
    return int64_t((__int128)(now - t0) * kPitHz / 1000000000);
}

int64_t tickTime(int64_t t0, int64_t tick) {
    return t0 + int64_t(((__int128)tick * 1000000000 + kPitHz - 1) / kPitHz);
}

bool counting() { return gT2.loaded && gate(); }

bool outputAt(int64_t now) {
    if (!counting()) return true;  // output high while stopped
    const int64_t n = gT2.divisor;
    const int64_t e = ticksSince(gT2.t0, now);
    switch (gT2.mode) {
        case 3: return (e % n) < (n + 1) / 2;
        case 2: return (e % n) != n - 1;
        case 0:
        case 4: return e >= n;
        default: return true;
    }
}

// The next instant the output changes, or -1 when it stays as it is.
int64_t nextEdge(int64_t now) {
    if (!counting()) return -1;
    const int64_t n = gT2.divisor;
    const int64_t e = ticksSince(gT2.t0, now);
    const int64_t pos = e % n, base = e - pos;
    int64_t next;
    switch (gT2.mode) {
        case 3: next = pos < (n + 1) / 2 ? base + (n + 1) / 2 : base + n; break;
        case 2: next = pos < n - 1 ? base + n - 1 : base + n; break;
        case 0:
        case 4:
            if (e >= n) return -1;
            next = n;
            break;
        default: return -1;
    }
    int64_t t = tickTime(gT2.t0, next);
    return t > now ? t : now + 1;
}

void noteSpeaker() {
    bool on = (gPort61 & 0x03) == 0x03 && gT2.loaded;
    double hz = on ? double(kPitHz) / double(gT2.divisor) : 0.0;
    if (on == gSpeakerOn && hz == gSpeakerHz) return;
    gSpeakerOn = on;
    gSpeakerHz = hz;
    // Changes at one instant (a new control word, then its divisor) make one
    // entry; one that comes back to the state before it makes none.
    const double at = double(nowNs()) / 1e7;
    if (gSpeakerHook) gSpeakerHook(SpeakerEvent{at, on, hz});
    if (!gKeepTimeline) return;
    if (!gTimeline.empty() && gTimeline.back().at == at) {
        gTimeline.pop_back();
        if (!gTimeline.empty() && gTimeline.back().on == on && gTimeline.back().hz == hz) return;
        if (gTimeline.empty() && !on) return;
    }
    gTimeline.push_back(SpeakerEvent{at, on, hz});
}

uint16_t liveCount() {
    if (!counting()) return uint16_t(gT2.divisor);
    const int64_t n = gT2.divisor;
    const int64_t pos = ticksSince(gT2.t0, nowNs()) % n;
    return uint16_t(n - pos);
}

void timerControl(uint8_t v) {
    if ((v >> 6) != 2) return;  // channels 0 and 1 are the system's own
    uint8_t access = (v >> 4) & 3;
    if (access == 0) {
        gT2.latched = true;
        gT2.latch = liveCount();
        gT2.readHighNext = false;
        return;
    }
    uint8_t mode = (v >> 1) & 7;
    if (mode >= 6) mode = uint8_t(mode - 4);
    gT2.mode = mode;
    gT2.access = access;
    gT2.highNext = false;
    gT2.readHighNext = false;
    gT2.latched = false;
    gT2.loaded = false;  // waits for a new count, output high
    noteSpeaker();
}

void timerLoad(uint16_t count) {
    gT2.divisor = count == 0 ? 65536u : count;
    gT2.loaded = true;
    gT2.t0 = nowNs();
    noteSpeaker();
}

void timerWrite(uint8_t v) {
    switch (gT2.access) {
        case 1: timerLoad(v); break;
        case 2: timerLoad(uint16_t(v << 8)); break;
        default:
            if (!gT2.highNext) {
                gT2.pending = v;
                gT2.highNext = true;
            } else {
                gT2.highNext = false;
                timerLoad(uint16_t(gT2.pending | (v << 8)));
            }
            break;
    }
}

uint8_t timerRead() {
    uint16_t c = gT2.latched ? gT2.latch : liveCount();
    uint8_t v;
    if (gT2.access == 1) {
        v = lo(c);
        gT2.latched = false;
    } else if (gT2.access == 2) {
        v = hi(c);
        gT2.latched = false;
    } else if (!gT2.readHighNext) {
        v = lo(c);
        gT2.readHighNext = true;
    } else {
        v = hi(c);
        gT2.readHighNext = false;
        gT2.latched = false;
    }
    return v;
}

void speakerWrite(uint8_t v) {
    bool rising = !gate() && (v & 0x01);
    gPort61 = v;
    if (rising) gT2.t0 = nowNs();  // mode 3 restarts its count on a gate rise
    noteSpeaker();
}

// The EGA/VGA attribute controller at 3C0h takes an index and then its data
// by turns (a read of the input status port 3BAh/3DAh sets the turn back to
// the index); the VGA reads the index back at 3C0h and the data at 3C1h. The
// VGA's DAC: 3C8h the register to write, 3C7h the one to read, 3C9h red,
// green and blue in turn, each step moving on to the next register after
// blue; 3C7h reads the DAC's state (3: reading, 0: writing), 3C6h the pixel
// mask. The registers themselves are the ones the BIOS programs (gAttrDac).
struct AttrDacPorts {
    bool acData = false;  // the next 3C0h write is data
    uint8_t acIndex = 0;
    uint8_t writeIndex = 0, writeStep = 0, readIndex = 0, readStep = 0;
    uint8_t latch[3] = {};
    bool reading = false;
    uint8_t pelMask = 0xFF;
    uint8_t gcIndex = 0;   // the graphics controller's index (3CEh)
    uint8_t seqIndex = 0;  // the sequencer's index (3C4h)
};
AttrDacPorts gAcDac;

bool acPresent() { return machineSpec().egaBios && !gAttrDac.videoOff; }
bool dacPresent() { return machineSpec().vga && !gAttrDac.videoOff; }

uint8_t acDacIn(uint16_t port) {
    AttrDacPorts& p = gAcDac;
    if (!dacPresent()) return 0xFF;  // the EGA's attribute and graphics controllers are write-only
    switch (port) {
        case 0x3C4: return p.seqIndex;
        case 0x3C5: return p.seqIndex < 5 ? gAttrDac.seq[p.seqIndex] : 0xFF;
        case 0x3CE: return p.gcIndex;
        case 0x3CF: return (p.gcIndex & 0x0F) < 9 ? gAttrDac.gc[p.gcIndex & 0x0F] : 0xFF;
        case 0x3C0: return p.acIndex;
        case 0x3C1: return (p.acIndex & 0x1F) < 0x15 ? gAttrDac.ac[p.acIndex & 0x1F] : 0xFF;
        case 0x3C6: return p.pelMask;
        case 0x3C7: return p.reading ? 0x03 : 0x00;
        case 0x3C8: return p.writeIndex;
        case 0x3C9: {
            const uint8_t v = gAttrDac.dac[p.readIndex][p.readStep];
            if (++p.readStep == 3) {
                p.readStep = 0;
                ++p.readIndex;
            }
            return v;
        }
        default: return 0xFF;
    }
}

void acDacOut(uint16_t port, uint8_t v) {
    AttrDacPorts& p = gAcDac;
    if (port == 0x3CE || port == 0x3CF) {
        if (!acPresent()) return;
        if (port == 0x3CE) {
            p.gcIndex = uint8_t(v & 0x0F);
        } else if (p.gcIndex < 9) {
            gAttrDac.gc[p.gcIndex] = v;
            // The memory map (register 06h bits 3-2) moves the window the
            // adapter answers in at once; read map select and odd/even
            // (04h, 05h) change what that window reads.
            if (p.gcIndex == 6) decodeMemoryMap();
            if (p.gcIndex == 4 || p.gcIndex == 5) planesReadMapChanged();
        }
        return;
    }
    if (port == 0x3C4 || port == 0x3C5) {
        if (!acPresent()) return;
        if (port == 0x3C4)
            p.seqIndex = uint8_t(v & 0x07);
        else if (p.seqIndex < 5)
            // The EGA's character map select has two bits a map, the VGA's three.
            gAttrDac.seq[p.seqIndex] = p.seqIndex == 3 ? uint8_t(v & (machineSpec().vga ? 0x3F : 0x0F)) : v;
        if (port == 0x3C5 && p.seqIndex == 3) noteFontSelect();
        // Memory mode (odd/even, chain 4) changes what the planes' window reads.
        if (port == 0x3C5 && p.seqIndex == 4) planesReadMapChanged();
        return;
    }
    if (port == 0x3C0) {
        if (!acPresent()) return;
        if (!p.acData) {
            p.acIndex = uint8_t(v & 0x3F);
        } else {
            const uint8_t i = uint8_t(p.acIndex & 0x1F);
            if (i < 0x10)
                gAttrDac.ac[i] = uint8_t(v & 0x3F);
            else if (i < 0x15)
                gAttrDac.ac[i] = v;
        }
        p.acData = !p.acData;
        return;
    }
    if (!dacPresent()) return;
    switch (port) {
        case 0x3C6: p.pelMask = v; break;
        case 0x3C7:
            p.readIndex = v;
            p.readStep = 0;
            p.reading = true;
            break;
        case 0x3C8:
            p.writeIndex = v;
            p.writeStep = 0;
            p.reading = false;
            break;
        case 0x3C9:
            p.latch[p.writeStep] = uint8_t(v & 0x3F);
            if (++p.writeStep == 3) {
                for (int k = 0; k < 3; ++k) gAttrDac.dac[p.writeIndex][k] = p.latch[k];
                p.writeStep = 0;
                ++p.writeIndex;
            }
            break;
        default: break;
    }
}

// The PGC's emulation keeps the index in its shared memory at C600:03D4.
constexpr uint32_t kPgcIndex = 0xC6000 + 0x03D4;

uint8_t crtcIndexRead(bool mono) {
    if (!mono && machineSpec().pgc == 1) return rd(kPgcIndex);
    if (machineSpec().vga) return (mono ? gMono : gColour).index;
    return 0xFF;  // the 6845's and the EGA's index register is write-only
}

uint8_t& crtcIndexRef(bool mono) { return mono ? gMono.index : gColour.index; }

uint8_t crtcCurrentIndex(bool mono) {
    if (!mono && machineSpec().pgc == 1) return uint8_t(rd(kPgcIndex) & 0x1F);
    return uint8_t(crtcIndexRef(mono) & 0x1F);
}

}  // namespace

bool timer2Output() { return outputAt(nowNs()); }

void stepForPortRead();

uint8_t portIn(uint16_t port) {
    switch (port) {
        case 0x60: return keyboardData();
        case 0x42: return timerRead();
        case 0x61: {
            stepForPortRead();
            if (machineSpec().atTimerPort) return uint8_t((gPort61 & 0x0F) | (timer2Output() ? 0x20 : 0));
            return gPort61;
        }
        case 0x62:
            if (machineSpec().atTimerPort) return 0xFF;
            stepForPortRead();
            return timer2Output() ? 0x20 : 0x00;
        case 0x3B4:
        case 0x3D4: {
            bool mono = port == 0x3B4;
            if (mono ? !monoPresent() : !colourPresent()) return 0xFF;
            return crtcIndexRead(mono);
        }
        case 0x3B5:
        case 0x3D5: {
            bool mono = port == 0x3B5;
            if (mono ? !monoPresent() : !colourPresent()) return 0xFF;
            const uint8_t index = crtcCurrentIndex(mono);
            if (!crtcReadable(mono, index)) return 0xFF;
            settleCursor();
            return (mono ? gMono : gColour).regs[index];
        }
        case 0x3BA:
        case 0x3DA: {
            bool mono = port == 0x3BA;
            if (mono ? !monoPresent() : !colourPresent()) return 0xFF;
            // Retrace and display-enable bits alternate on each read, so a
            // loop waiting for either edge ends.
            Crtc& c = mono ? gMono : gColour;
            c.status = !c.status;
            gAcDac.acData = false;
            return c.status ? 0x09 : 0x00;
        }
        case 0x3C0:
        case 0x3C1:
        case 0x3C6:
        case 0x3C7:
        case 0x3C8:
        case 0x3C9:
        case 0x3C4:
        case 0x3C5:
        case 0x3CE:
        case 0x3CF: return acDacIn(port);
        default: return 0xFF;
    }
}

void portOut(uint16_t port, uint8_t v) {
    switch (port) {
        case 0x43: timerControl(v); break;
        case 0x42: timerWrite(v); break;
        case 0x61: speakerWrite(v); break;
        case 0x3B4:
        case 0x3D4: {
            bool mono = port == 0x3B4;
            if (mono ? !monoPresent() : !colourPresent()) break;
            if (!mono && machineSpec().pgc == 1)
                wr(kPgcIndex, v);
            else
                crtcIndexRef(mono) = v;
            break;
        }
        case 0x3B5:
        case 0x3D5: {
            bool mono = port == 0x3B5;
            if (mono ? !monoPresent() : !colourPresent()) break;
            // A cursor move still due comes first: this write is the later one.
            settleCursor();
            crtcSet(mono, crtcCurrentIndex(mono), v);
            break;
        }
        case 0x3C0:
        case 0x3C6:
        case 0x3C7:
        case 0x3C8:
        case 0x3C9:
        case 0x3C4:
        case 0x3C5:
        case 0x3CE:
        case 0x3CF: acDacOut(port, v); break;
        case 0x3DF: jrSetPages(v); break;  // the PCjr's page register (write-only)
        default: break;
    }
}

void resetPorts() {
    gT2 = Timer2{};
    gPort61 = 0;
    gTimeline.clear();
    gKeepTimeline = true;
    gSpeakerOn = false;
    gSpeakerHz = 0;
    gSpeakerHook = nullptr;
    gMono = Crtc{};
    gColour = Crtc{};
    const MachineSpec& s = machineSpec();
    if (!s.egaBios) {
        gMono.addressHigh = 0x3F;
        if (s.pgc != 1) gColour.addressHigh = 0x3F;
    }
    gCursorDue = false;
    gAcDac = AttrDacPorts{};
}

// Virtual time moves on for a program that polls the speaker port: to the
// next edge of the timer output while it runs, else by a microsecond when the
// clock steps by itself.
int64_t nextTimerEdge() { return nextEdge(nowNs()); }

}  // namespace detail

uint8_t in(uint16_t port) {
    detail::pollIrqs();
    uint8_t v = detail::portIn(port);
    detail::logPort(false, port, v);
    return v;
}

void out(uint16_t port, uint8_t v) {
    detail::pollIrqs();
    detail::logPort(true, port, v);
    detail::portOut(port, v);
}

const std::vector<SpeakerEvent>& speakerTimeline() { return detail::gTimeline; }
void keepSpeakerTimeline(bool keep) {
    detail::gKeepTimeline = keep;
    if (!keep) std::vector<SpeakerEvent>().swap(detail::gTimeline);
}
void setSpeakerHook(SpeakerHook h) { detail::gSpeakerHook = std::move(h); }

uint8_t crtcRegister(bool mono, uint8_t index) {
    bool present = mono ? detail::monoPresent() : detail::colourPresent();
    if (!present) return 0xFF;
    detail::settleCursor();
    return (mono ? detail::gMono : detail::gColour).regs[index & 0x1F];
}

uint32_t timer2Divisor() { return detail::gT2.divisor; }
bool timer2Gate() { return (detail::gPort61 & 0x01) != 0; }
bool speakerConnected() { return (detail::gPort61 & 0x02) != 0; }

}  // namespace pc
