// The keyboard as the PC has it: keys from the host enter as scan codes at
// port 60h, each with an int 09h whose BIOS handler keeps the shift states
// (0040:0017/0018) and puts the code pair into the buffer in the data area;
// and the BIOS keyboard service (interrupt 16h) that reads the buffer.
#include "pc/keyboard.h"
#include "pc/model.h"
#include "pc/pc.h"

#include <cstdlib>
#include <deque>

namespace pc {

namespace {

// The BIOS keyboard buffer lives in the data area (0040:001E..003D, head at
// 001A, tail at 001C, 15 keys).
uint16_t bufStart() { return detail::bdaw(0x80); }
uint16_t bufEnd() { return detail::bdaw(0x82); }

uint16_t nextSlot(uint16_t p) {
    p = uint16_t(p + 2);
    return p >= bufEnd() ? bufStart() : p;
}

bool bufEmpty() { return detail::bdaw(0x1A) == detail::bdaw(0x1C); }
bool bufFull() { return nextSlot(detail::bdaw(0x1C)) == detail::bdaw(0x1A); }

bool bufPut(uint16_t key) {
    uint16_t tail = detail::bdaw(0x1C);
    uint16_t next = nextSlot(tail);
    if (next == detail::bdaw(0x1A)) return false;
    detail::setBdaw(tail, key);
    detail::setBdaw(0x1C, next);
    return true;
}

uint16_t bufPeek() { return detail::bdaw(detail::bdaw(0x1A)); }

// The keyboard itself. Keys from the host wait here until the buffer has
// room for them (the host's waiting keys are never dropped: they stay
// waiting while the buffer is full), then go out as the scan codes a typist
// makes: modifier presses, the key's press and release, modifier releases.
// A code pair that no key makes (a character typed as Alt + keypad digits, a
// key the plain service does not know) goes out as one code with the pair
// itself, which the BIOS handler stores as it is.
struct Scan {
    uint8_t code;
    bool direct;  // the BIOS stores `pair` instead of translating `code`
    uint16_t pair;
};
std::deque<uint16_t> gPendingKeys;
std::deque<Scan> gScans;
KeySource gKeySource;
uint8_t gPort60 = 0;
const Scan* gCurrent = nullptr;  // the code being delivered

constexpr uint8_t kLeftShift = 0x2A, kRightShift = 0x36, kCtrl = 0x1D, kAlt = 0x38;
constexpr uint8_t kCaps = 0x3A, kNum = 0x45, kScroll = 0x46, kIns = 0x52, kDel = 0x53, kPrtSc = 0x37;
constexpr uint8_t kSysReq = 0x54;
constexpr uint8_t kRelease = 0x80;

bool isLetterKey(const KeyDef& k) { return lo(k.normal) >= 'a' && lo(k.normal) <= 'z'; }

// The key and modifiers that give `pair` with the shift states of now.
bool physicalKey(uint16_t pair, uint8_t* scan, unsigned* mods) {
    if (pair == 0) return false;
    const bool caps = (detail::bda(0x17) & 0x40) != 0;
    const KeyDef* t = keyTable();
    for (size_t i = 0; i < keyTableSize(); ++i) {
        const KeyDef& k = t[i];
        unsigned m;
        if (pair == k.normal)
            m = 0;
        else if (pair == k.shift)
            m = kKeyShift;
        else if (pair == k.ctrl)
            m = kKeyCtrl;
        else if (pair == k.alt)
            m = kKeyAlt;
        else
            continue;
        // Caps Lock turns Shift round for the letters.
        if (caps && isLetterKey(k) && m <= kKeyShift) m ^= kKeyShift;
        *scan = k.scan;
        *mods = m;
        return true;
    }
    return false;
}

// The keys that yield no pair of their own, as the 84-key keyboard types
// them: the modifiers' presses, the key's press and release, the modifiers'
// releases. False for any other code.
bool typeSpecialKey(uint16_t code) {
    struct Seq {
        uint16_t code;
        uint8_t mods[2];  // presses before the key (0: none)
        uint8_t scan;
    };
    static const Seq kSeqs[] = {
        {kKeyCtrlBreak, {kCtrl, 0}, kScroll},  {kKeyPrintScreen, {kLeftShift, 0}, kPrtSc},
        {kKeyPause, {kCtrl, 0}, kNum},         {kKeySysReq, {kAlt, 0}, kSysReq},
        {kKeyCtrlAltDel, {kCtrl, kAlt}, kDel},
    };
    for (const Seq& q : kSeqs) {
        if (q.code != code) continue;
        for (uint8_t m : q.mods)
            if (m) gScans.push_back(Scan{m, false, 0});
        gScans.push_back(Scan{q.scan, false, 0});
        gScans.push_back(Scan{uint8_t(q.scan | kRelease), false, 0});
        for (int i = 1; i >= 0; --i)
            if (q.mods[i]) gScans.push_back(Scan{uint8_t(q.mods[i] | kRelease), false, 0});
        return true;
    }
    return false;
}

void typeKey(uint16_t pair) {
    uint8_t scan = 0;
    unsigned mods = 0;
    if (typeSpecialKey(pair)) return;
    if (!physicalKey(pair, &scan, &mods)) {
        gScans.push_back(Scan{hi(pair), true, pair});
        return;
    }
    if (mods & kKeyShift) gScans.push_back(Scan{kLeftShift, false, 0});
    if (mods & kKeyCtrl) gScans.push_back(Scan{kCtrl, false, 0});
    if (mods & kKeyAlt) gScans.push_back(Scan{kAlt, false, 0});
    gScans.push_back(Scan{scan, false, 0});
    gScans.push_back(Scan{uint8_t(scan | kRelease), false, 0});
    if (mods & kKeyAlt) gScans.push_back(Scan{uint8_t(kAlt | kRelease), false, 0});
    if (mods & kKeyCtrl) gScans.push_back(Scan{uint8_t(kCtrl | kRelease), false, 0});
    if (mods & kKeyShift) gScans.push_back(Scan{uint8_t(kLeftShift | kRelease), false, 0});
}

// The code pair of a key press with the shift states in `flags` (0017h).
uint16_t translate(uint8_t scan, uint8_t flags) {
    unsigned mods = 0;
    if (flags & 0x03) mods |= kKeyShift;
    if (flags & 0x04) mods |= kKeyCtrl;
    if (flags & 0x08) mods |= kKeyAlt;
    const KeyDef* k = keyByScan(scan);
    if (k && (flags & 0x40) && isLetterKey(*k) && !(mods & (kKeyCtrl | kKeyAlt))) mods ^= kKeyShift;
    return keyCode(scan, mods);
}

// The plain functions (00h, 01h) report the keys of the 84-key keyboard: a
// key only the enhanced keyboard has (scan code above 84h, or the character
// F0h that marks an enhanced-only combination) is taken and dropped, and the
// grey keys' character E0h reads as 00h. The enhanced functions (10h, 11h)
// report every key, the marker F0h as 00h.
bool plainKey(uint16_t* k) {
    if (hi(*k) > 0x84 || (lo(*k) == 0xF0 && hi(*k) != 0)) return false;
    if (lo(*k) == 0xE0 && hi(*k) != 0) *k = word(hi(*k), 0);
    return true;
}
// A buffer whose head never meets its tail (pointers a program wrote) may
// hold no key of the 84-key keyboard at all: after a segment's worth of keys
// dropped in one call the model calls fatal(), never hangs.
void noteDropped(uint32_t& dropped) {
    if (++dropped > 0x8000) fatal("keyboard service: the buffer's head never meets its tail");
}
uint16_t enhancedKey(uint16_t k) { return lo(k) == 0xF0 && hi(k) != 0 ? word(hi(k), 0) : k; }

uint16_t bufTake() {
    uint16_t head = detail::bdaw(0x1A);
    uint16_t key = detail::bdaw(head);
    detail::setBdaw(0x1A, nextSlot(head));
    // Keys waiting for room go out at the next interrupt boundary.
    if (!gPendingKeys.empty()) detail::raiseIrq();
    return key;
}

}  // namespace

void pushKey(uint16_t scanAndChar) {
    gPendingKeys.push_back(scanAndChar);
    detail::raiseIrq();
}

bool keyAvailable() { return !bufEmpty() || detail::keysToSend(); }

void setKeySource(KeySource src) { gKeySource = std::move(src); }

namespace detail {

void resetKeyboard() {
    gPendingKeys.clear();
    gScans.clear();
    gKeySource = nullptr;
    gPort60 = 0;
    gCurrent = nullptr;
}

bool keysToSend() { return !gPendingKeys.empty() || !gScans.empty(); }

uint8_t keyboardData() { return gPort60; }

// The keyboard sends its next scan code, with its int 09h; a key from the
// host waits while the buffer is full unless `evenIfFull` (the pause, whose
// ending key the BIOS does not store). False when there is none to send.
bool sendScan(bool evenIfFull) {
    if (gScans.empty()) {
        if (gPendingKeys.empty() || (bufFull() && !evenIfFull)) return false;
        typeKey(gPendingKeys.front());
        gPendingKeys.pop_front();
    }
    const Scan s = gScans.front();
    gScans.pop_front();
    gPort60 = s.code;
    const Scan* const outer = gCurrent;  // the code whose interrupt a pause holds in
    gCurrent = &s;
    try {
        hardwareInt(0x09);
    } catch (...) {
        gCurrent = outer;
        throw;
    }
    gCurrent = outer;
    return true;
}

void deliverKeys() {
    while (sendScan(false)) {
    }
}

// About 1/12 s at 896 Hz through timer channel 2 and the speaker gate; port
// 61h gets back the value it had.
void keyboardBeep() {
    const uint8_t saved = portIn(0x61);
    portOut(0x43, 0xB6);
    portOut(0x42, 0x33);
    portOut(0x42, 0x05);
    portOut(0x61, uint8_t(saved | 0x03));
    passTime(83'000'000);
    portOut(0x61, saved);
}

// Ctrl+Break (Ctrl with Scroll Lock's press): the BIOS empties the buffer,
// sets bit 7 of 0040:0071h (it stores 80h, the byte's one flag), issues int
// 1Bh, then stores 0000h as the key.
void ctrlBreak(const Regs& r) {
    setBdaw(0x1A, bufStart());
    setBdaw(0x1C, bufStart());
    setBda(0x71, 0x80);
    Regs q = r;
    biosInt(0x1B, q);
    if (!bufPut(kKeyCtrlBreak)) keyboardBeep();
}

// Ctrl+Alt+Del: the BIOS stores 1234h at 0040:0072h (the warm boot's mark:
// the power-on self test skips the memory test) and jumps to its reset
// code. The program the model runs cannot go on across a restart: as for
// int 19h, the model ends through the fatal hook (the host: its message
// and exit status 3; a vantrel play: the run fails, naming it).
[[noreturn]] void ctrlAltDel() {
    setBdaw(0x72, 0x1234);
    fatal("Ctrl+Alt+Del: the machine restarts (warm boot, 0040:0072h = 1234h)");
    std::abort();  // a fatal hook that returns
}

// Ctrl+Num Lock (Pause): the BIOS sets the hold bit (0018h bit 3), ends the
// interrupt at the controller and loops in it until the bit is clear, with
// interrupts enabled: the timer's ticks count, the keyboard's codes come as
// interrupts of their own, and the first key press that is no shift or
// lock key clears the bit (and is not stored). The program does not run
// meanwhile. The model loops the same way: each code the keyboard sends
// goes through int 09h nested in this one, the ticks that fall due are
// taken, the host gets its turns, and the key source is asked for the key
// that ends the pause (with none: the fatal hook, as a key wait's).
void holdWhilePaused() {
    int emptyAnswers = 0;
    while (bda(0x18) & 0x08) {
        if (sendScan(true)) continue;
        idle();
        deliverTicks();
        if (sendScan(true)) continue;
        if (!(bda(0x18) & 0x08)) break;
        if (!gKeySource || !gKeySource())
            fatal("keyboard paused (Ctrl+Num Lock) with no key to end the pause");
        deliverTicks();
        if (!keysToSend() && ++emptyAnswers >= 1000) fatal("keyboard paused: the key source returned no key");
    }
}

// int 09h, the BIOS's keyboard interrupt: reads the scan code at port 60h.
// Shift, Ctrl and Alt presses and releases set and clear their bits in 0017h
// (and the left-hand keys' in 0018h); Caps, Num and Scroll Lock toggle
// theirs in 0017h on each press (0018h holds them while down); Ins toggles
// 0017h bit 7 and is a key too. With Ctrl held a lock key's press toggles
// nothing: it is a key of the Ctrl state (Scroll Lock: Ctrl+Break; Caps
// Lock: no code; Num Lock: the pause, holdWhilePaused). Shift+PrtSc issues
// int 05h; Ctrl+Alt+Del restarts the machine; on an AT, SysReq calls int
// 15h 85h. While paused, a press of a key other than Shift, Ctrl, Alt, and a
// lock key without Ctrl, ends the pause and is dropped (Ctrl+Num Lock does
// nothing then). A key press puts its code pair into the buffer; with the
// buffer full the BIOS beeps and the key is lost.
void keyboardInterruptService(Regs& r) {
    uint8_t code = portIn(0x60);
    const bool direct = gCurrent && gCurrent->direct && gCurrent->code == code;
    if (machineSpec().model == 0xFC && !direct) {
        // The AT BIOS first offers the code to int 15h 4Fh, which may
        // replace it (AL) or have it ignored (CF clear).
        Regs q = r;
        q.ax = word(0x4F, code);
        q.flags |= kCF;
        biosInt(0x15, q);
        if (!(q.flags & kCF)) return;
        code = lo(q.ax);
    }
    const bool release = !direct && (code & kRelease) != 0;
    const uint8_t scan = uint8_t(code & ~kRelease);
    uint8_t f = bda(0x17), g = bda(0x18);
    if (!direct && scan == kSysReq && machineSpec().model == 0xFC) {
        // SysReq (the AT keyboard's key, Alt+PrtSc on the enhanced one),
        // looked at before the pause: 0018h bit 2 while down, int 15h 85h
        // with AL 00h on the press (not again while held) and 01h on the
        // release; no key is stored.
        if (!release && (g & 0x04)) return;
        setBda(0x18, uint8_t(release ? g & ~0x04 : g | 0x04));
        Regs q = r;
        q.ax = release ? 0x8501 : 0x8500;
        biosInt(0x15, q);
        return;
    }
    const bool lockKey = !direct && (scan == kCaps || scan == kNum || scan == kScroll);
    const bool shiftKey =
        !direct && (scan == kLeftShift || scan == kRightShift || scan == kCtrl || scan == kAlt);
    if (!release && (g & 0x08) && !shiftKey && !(lockKey && !(f & 0x04))) {
        if (direct || scan != kNum) setBda(0x18, uint8_t(g & ~0x08));
        return;
    }
    if (direct) {
        if (!bufPut(gCurrent->pair)) keyboardBeep();
        return;
    }
    auto hold = [&](uint8_t fBit, uint8_t gBit) {
        f = uint8_t(release ? (f & ~fBit) : (f | fBit));
        g = uint8_t(release ? (g & ~gBit) : (g | gBit));
    };
    auto lock = [&](uint8_t bit) {
        if (!release && !(g & bit)) f ^= bit;
        g = uint8_t(release ? (g & ~bit) : (g | bit));
    };
    switch (scan) {
        case kLeftShift: hold(0x02, 0); break;
        case kRightShift: hold(0x01, 0); break;
        case kCtrl: hold(0x04, 0x01); break;
        case kAlt: hold(0x08, 0x02); break;
        case kCaps:
        case kNum:
        case kScroll: {
            if (release || !(f & 0x04)) {
                lock(scan == kCaps ? 0x40 : scan == kNum ? 0x20 : 0x10);
                break;
            }
            if (scan == kScroll) {
                setBda(0x17, f);
                setBda(0x18, g);
                ctrlBreak(r);
                return;
            }
            if (scan == kNum) {
                setBda(0x17, f);
                setBda(0x18, uint8_t(g | 0x08));
                holdWhilePaused();
                return;
            }
            break;
        }
        default: {
            if (release) break;
            // PrtSc with Shift (and neither Alt nor Ctrl, which the BIOS
            // ranks first): int 05h prints the screen, no key is stored.
            if (scan == kPrtSc && (f & 0x03) && !(f & 0x0C)) {
                setBda(0x17, f);
                setBda(0x18, g);
                Regs q = r;
                biosInt(0x05, q);
                return;
            }
            if (scan == kDel && (f & 0x0C) == 0x0C) {
                setBda(0x17, f);
                setBda(0x18, g);
                ctrlAltDel();
            }
            if (scan == kIns && !(f & 0x0F)) f ^= 0x80;
            const uint16_t pair = translate(scan, f);
            if (pair && !bufPut(pair)) keyboardBeep();
            break;
        }
    }
    setBda(0x17, f);
    setBda(0x18, g);
}

// The BIOS keyboard routines run with interrupts enabled: what is due is
// taken, which reads the clock. On a virtual clock time moves only where the
// interrupt line is raised once a tick falls due, and a key typed raises it
// too: without it, and with no key waiting for room in the buffer (which a
// program may empty by setting its head to its tail), nothing is due and the
// clock need not be read. The real clock runs on by itself: it is read.
void takeWhatIsDue() {
    if (interruptLineRaised() || keysToSend() || !clockIsVirtual()) deliverIrqsEnabled();
}

// Waits for a key as function 00h does, with interrupts enabled: the host
// gets a chance to feed the keyboard, then the key source is asked; with no
// way to get a key the wait fails instead of hanging.
uint16_t waitKey() {
    int emptyAnswers = 0;
    takeWhatIsDue();
    while (bufEmpty()) {
        idle();
        takeWhatIsDue();
        if (!bufEmpty()) break;
        if (!gKeySource || !gKeySource()) fatal("keyboard wait with no key to read");
        takeWhatIsDue();
        if (bufEmpty() && ++emptyAnswers >= 1000) fatal("keyboard wait: the key source returned no key");
    }
    return bufTake();
}

// int 16h. The service runs with interrupts enabled, as the AT BIOS's does
// (STI on entry): keys and ticks due are taken first (by the wait itself for
// 00h and 10h, whose first step that is; after the host's turn for a poll).
void keyboardService(Regs& r) {
    const uint8_t fn = hi(r.ax);
    const bool poll = fn == 0x01 || fn == 0x11;
    if (poll) {
        // What was raised before the host's turn is taken before it; on the
        // real clock a tick that fell due unflagged is taken after it, by
        // the poll's one read of the clock.
        if (interruptLineRaised() || keysToSend()) deliverIrqsEnabled();
    } else if (fn != 0x00 && fn != 0x10) {
        takeWhatIsDue();
    }
    switch (fn) {
        case 0x00: {
            uint16_t k = waitKey();
            uint32_t dropped = 0;
            while (!plainKey(&k)) {
                noteDropped(dropped);
                k = waitKey();
            }
            r.ax = k;
            break;
        }
        case 0x10: r.ax = enhancedKey(waitKey()); break;
        case 0x01:
        case 0x11: {
            // A poll is the program waiting in its own way: the host gets its
            // chance to feed the keyboard, and to see keys of its own, also
            // while a key the program leaves unread is there.
            idle();
            takeWhatIsDue();  // and what fell due in the host's turn
            uint16_t k = 0;
            bool have = false;
            uint32_t dropped = 0;
            while (!bufEmpty()) {
                k = bufPeek();
                if (fn == 0x11) {
                    k = enhancedKey(k);
                } else if (!plainKey(&k)) {
                    noteDropped(dropped);
                    bufTake();
                    takeWhatIsDue();
                    continue;
                }
                have = true;
                break;
            }
            if (have) {
                r.flags &= uint16_t(~kZF);
                r.ax = k;
            } else {
                r.flags |= kZF;
            }
            break;
        }
        case 0x02: setLo(r.ax, bda(0x17)); break;
        case 0x12: {
            // AL the shift states; AH the keys held: left Ctrl and Alt (bits
            // 0-1) and Scroll, Num and Caps Lock (4-6) from 0018h, right Ctrl
            // and Alt (2-3) from 0096h, SysReq (7) from 0018h bit 2.
            const uint8_t held = bda(0x18);
            setLo(r.ax, bda(0x17));
            setHi(r.ax, uint8_t((held & 0x73) | (bda(0x96) & 0x0C) | ((held & 0x04) << 5)));
            break;
        }
        case 0x05:
            // Store a key in the buffer: AL 0 done, 1 buffer full.
            setLo(r.ax, bufPut(r.cx) ? 0 : 1);
            break;
        default: break;
    }
}

}  // namespace detail

}  // namespace pc
