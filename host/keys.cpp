#include "host/keys.h"

#include "pc/keyboard.h"
#include "vantrel/text.h"
#include "vantrel/vantrel.h"

#include <curses.h>
#include <term.h>

#include <cstring>

namespace host {

namespace {

// Scan codes of the keys the escape sequences name.
constexpr uint8_t kScanEsc = 0x01, kScanTab = 0x0F;
constexpr uint8_t kScanF1 = 0x3B;
constexpr uint8_t kScanHome = 0x47, kScanUp = 0x48, kScanPgUp = 0x49, kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D, kScanEnd = 0x4F, kScanDown = 0x50, kScanPgDn = 0x51;
constexpr uint8_t kScanIns = 0x52, kScanDel = 0x53;

// A sequence longer than this is no key any terminal sends; it is read to its
// end and dropped.
constexpr size_t kMaxSeq = 32;

int next(KeyReader& r, int timeoutMs) {
    if (r.pending >= 0) {
        int b = r.pending;
        r.pending = -1;
        return b;
    }
    return r.src ? r.src(timeoutMs) : -1;
}

// The scan code of F1..F10 (n = 1..10), 0 beyond.
uint8_t fkey(int n) { return (n >= 1 && n <= 10) ? uint8_t(kScanF1 + n - 1) : 0; }

// xterm's modifier parameter m: m - 1 holds Shift (1), Alt (2), Ctrl (4) and
// Meta (8, taken as Alt).
unsigned modsFromParam(int m) {
    if (m < 2) return 0;
    unsigned bits = unsigned(m - 1);
    unsigned mods = bits & (pc::kKeyShift | pc::kKeyAlt | pc::kKeyCtrl);
    if (bits & 8) mods |= pc::kKeyAlt;
    return mods;
}

bool keyOf(uint8_t scan, unsigned mods, uint16_t* code) {
    if (!scan) return false;
    uint16_t c = pc::keyCode(scan, mods);
    if (!c) return false;
    *code = c;
    return true;
}

// Parameters of a CSI/SS3 sequence: numbers separated by ';', empty ones 0.
// False for private markers (<, =, >, ?) and other bytes that no key uses.
bool parseParams(const std::string& p, std::vector<int>* out) {
    out->clear();
    if (p.empty()) return true;
    int v = 0;
    for (char c : p) {
        if (c >= '0' && c <= '9') {
            if (v < 100000) v = v * 10 + (c - '0');
        } else if (c == ';') {
            out->push_back(v);
            v = 0;
        } else {
            return false;
        }
    }
    out->push_back(v);
    return true;
}

// The key of a cursor-style final byte (CSI or SS3): arrows, Home, End,
// F1..F4 as xterm sends them.
uint8_t scanOfFinal(char f) {
    switch (f) {
        case 'A': return kScanUp;
        case 'B': return kScanDown;
        case 'C': return kScanRight;
        case 'D': return kScanLeft;
        case 'H': return kScanHome;
        case 'F': return kScanEnd;
        case 'P': return fkey(1);
        case 'Q': return fkey(2);
        case 'R': return fkey(3);
        case 'S': return fkey(4);
        default: return 0;
    }
}

// CSI n ~ : the VT220-style editing and function keys as xterm, tmux and the
// Linux console number them. The Linux console sends Shift+F3..Shift+F10 as
// 25, 26, 28, 29, 31..34; 23 and 24 are F11 and F12, which the PC's plain
// keyboard service does not report.
bool tildeKey(int n, unsigned mods, uint16_t* code) {
    uint8_t scan = 0;
    switch (n) {
        case 1:
        case 7: scan = kScanHome; break;
        case 2: scan = kScanIns; break;
        case 3: scan = kScanDel; break;
        case 4:
        case 8: scan = kScanEnd; break;
        case 5: scan = kScanPgUp; break;
        case 6: scan = kScanPgDn; break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: scan = fkey(n - 10); break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: scan = fkey(n - 11); break;
        case 25:
        case 26:
            scan = fkey(n - 22);
            mods |= pc::kKeyShift;
            break;
        case 28:
        case 29:
            scan = fkey(n - 23);
            mods |= pc::kKeyShift;
            break;
        case 31:
        case 32:
        case 33:
        case 34:
            scan = fkey(n - 24);
            mods |= pc::kKeyShift;
            break;
        default: return false;
    }
    return keyOf(scan, mods, code);
}

bool csiKey(const std::string& params, char final, uint16_t* code) {
    std::vector<int> p;
    if (!parseParams(params, &p)) return false;
    unsigned mods = p.size() >= 2 ? modsFromParam(p[1]) : 0;
    // Ctrl+Alt+Delete (xterm: CSI 3;7~), which the PC's table gives no pair.
    if (final == '~' && p.size() >= 2 && p[0] == 3 &&
        (mods & (pc::kKeyCtrl | pc::kKeyAlt)) == (pc::kKeyCtrl | pc::kKeyAlt)) {
        *code = pc::kKeyCtrlAltDel;
        return true;
    }
    if (final == '~') return !p.empty() && tildeKey(p[0], mods, code);
    if (final == 'Z') return keyOf(kScanTab, pc::kKeyShift, code);  // back tab
    // CSI 1;m X; a lone parameter other than 1 names no key.
    if (!p.empty() && p[0] != 1 && p.size() >= 2) return false;
    return keyOf(scanOfFinal(final), mods, code);
}

// SS3 X: cursor keys and F1..F4 in application mode, and the keypad in
// application keypad mode (the code pairs of the keypad keys with Num Lock).
bool ss3Key(const std::string& params, char final, uint16_t* code) {
    std::vector<int> p;
    if (!parseParams(params, &p)) return false;
    unsigned mods = p.empty() ? 0 : modsFromParam(p.back());
    switch (final) {
        case 'M': *code = 0x1C0D; return true;
        case 'j': *code = 0x372A; return true;
        case 'k': *code = 0x4E2B; return true;
        case 'm': *code = 0x4A2D; return true;
        case 'n': *code = 0x532E; return true;
        case 'o': *code = 0x352F; return true;
        case 'X': return pc::codeForChar('=', code);
        case 'l': return pc::codeForChar(',', code);
        default: break;
    }
    if (final >= 'p' && final <= 'y') {
        static const uint8_t kPad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
        int d = final - 'p';
        *code = uint16_t((kPad[d] << 8) | ('0' + d));
        return true;
    }
    return keyOf(scanOfFinal(final), mods, code);
}

// Alt with the key that types byte `b` (ESC b from a terminal's meta key).
bool altKey(int b, uint16_t* code) {
    if (b == 0x1B) return keyOf(kScanEsc, pc::kKeyAlt, code);
    if (b == 0x7F || b == 0x08) return keyOf(0x0E, pc::kKeyAlt, code);
    if (b == 0x09) return keyOf(kScanTab, pc::kKeyAlt, code);
    if (b == 0x0D) return keyOf(0x1C, pc::kKeyAlt, code);
    if (b >= 0x01 && b <= 0x1A) b = 'a' + b - 1;  // Ctrl+Alt+letter: Alt ranks first
    if (b < 0x20 || b > 0x7E) return false;
    return keyOf(pc::scanForChar(uint8_t(b)), pc::kKeyAlt, code);
}

// Reads CSI or SS3 parameter and intermediate bytes up to the final byte.
// False for a broken sequence (time-out, a control byte, too long); an ESC
// that cuts it short is given back for the next key.
bool readTail(KeyReader& r, std::string* params, char* final) {
    for (;;) {
        int b = next(r, kEscDelayMs);
        if (b < 0) return false;
        if (b == 0x1B || b >= kKeyCodeFromSource) {
            r.pending = b;
            return false;
        }
        if (b >= 0x40 && b <= 0x7E) {
            *final = char(b);
            return params->size() <= kMaxSeq;
        }
        if (b < 0x20 || b > 0x7E) return false;
        if (params->size() <= kMaxSeq) params->push_back(char(b));
    }
}

bool inTable(const KeyReader& r, const std::string& seq, uint16_t* code) {
    for (const KeySeq& k : r.table)
        if (k.bytes == seq) {
            *code = k.code;
            return true;
        }
    return false;
}

// The rest of an escape sequence after ESC (and an optional second ESC that
// adds Alt).
Decoded escape(KeyReader& r, uint16_t* code) {
    int b = next(r, kEscDelayMs);
    if (b < 0 || b >= kKeyCodeFromSource) {
        if (b >= 0) r.pending = b;  // a key of its own follows the Esc
        *code = 0x011B;
        return Decoded::Key;
    }
    bool alt = false;
    if (b == 0x1B) {
        int c = next(r, kEscDelayMs);
        if (c < 0) return altKey(0x1B, code) ? Decoded::Key : Decoded::Dropped;
        if (c != '[' && c != 'O') {
            r.pending = c;
            return altKey(0x1B, code) ? Decoded::Key : Decoded::Dropped;
        }
        alt = true;
        b = c;
    }
    if (b != '[' && b != 'O') {
        if (b >= 0x80) return Decoded::Dropped;
        return altKey(b, code) ? Decoded::Key : Decoded::Dropped;
    }
    std::string params;
    char final = 0;
    if (b == '[') {
        int c = next(r, kEscDelayMs);
        if (c < 0) return altKey('[', code) ? Decoded::Key : Decoded::Dropped;
        if (c == '[') {
            // Linux console: ESC [ [ A .. ESC [ [ E are F1..F5.
            int f = next(r, kEscDelayMs);
            if (f == 0x1B) r.pending = f;
            if (f < 'A' || f > 'E') return Decoded::Dropped;
            return keyOf(fkey(f - 'A' + 1), alt ? pc::kKeyAlt : 0, code) ? Decoded::Key : Decoded::Dropped;
        }
        r.pending = c;
    } else {
        int c = next(r, kEscDelayMs);
        if (c < 0) return altKey('O', code) ? Decoded::Key : Decoded::Dropped;
        r.pending = c;
    }
    if (!readTail(r, &params, &final)) return Decoded::Dropped;
    std::string seq = std::string("\x1b") + char(b) + params + final;
    uint16_t c = 0;
    bool ok = inTable(r, seq, &c) || (b == '[' ? csiKey(params, final, &c) : ss3Key(params, final, &c));
    if (!ok) return Decoded::Dropped;
    if (alt) {
        // ESC before a whole sequence: the same key with Alt.
        if (!keyOf(uint8_t(c >> 8), pc::kKeyAlt, &c)) return Decoded::Dropped;
    }
    *code = c;
    return Decoded::Key;
}

// A UTF-8 character from its lead byte: the CP437 byte with that glyph, as a
// character without a scan code (as Alt+keypad entry gives on a PC).
Decoded utf8(KeyReader& r, int lead, uint16_t* code) {
    if (lead >= 0xF8) return Decoded::Dropped;
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    std::string seq(1, char(lead));
    for (int i = 0; i < more; ++i) {
        int b = next(r, kEscDelayMs);
        if (b < 0x80 || b > 0xBF) {
            if (b >= 0) r.pending = b;
            return Decoded::Dropped;
        }
        seq.push_back(char(b));
    }
    size_t at = 0;
    char32_t u = 0;
    uint8_t ch = 0;
    if (!vantrel::detail::nextUtf8(seq, &at, &u) || !vantrel::byteOfGlyph(u, &ch) || ch < 0x80)
        return Decoded::Dropped;
    *code = ch;
    return Decoded::Key;
}

struct CapKey {
    const char* cap;
    uint8_t scan;
    unsigned mods;
};

}  // namespace

Decoded decodeKey(KeyReader& r, int firstTimeoutMs, uint16_t* code) {
    int b = next(r, firstTimeoutMs);
    if (b < 0) return Decoded::Nothing;
    if (b >= kKeyCodeFromSource) {
        *code = uint16_t(b - kKeyCodeFromSource);
        return Decoded::Key;
    }
    if (b == 0x1B) return escape(r, code);
    if (b >= 0xC0) return utf8(r, b, code);
    if (b >= 0x80) return Decoded::Dropped;  // a stray continuation byte
    return pc::codeForChar(uint8_t(b), code) ? Decoded::Key : Decoded::Dropped;
}

std::vector<KeySeq> terminfoKeys() {
    static const CapKey kCaps[] = {
        {"kcuu1", kScanUp, 0},
        {"kcud1", kScanDown, 0},
        {"kcub1", kScanLeft, 0},
        {"kcuf1", kScanRight, 0},
        {"khome", kScanHome, 0},
        {"kend", kScanEnd, 0},
        {"kpp", kScanPgUp, 0},
        {"knp", kScanPgDn, 0},
        {"kich1", kScanIns, 0},
        {"kdch1", kScanDel, 0},
        {"kcbt", kScanTab, pc::kKeyShift},
        {"kf1", 0x3B, 0},
        {"kf2", 0x3C, 0},
        {"kf3", 0x3D, 0},
        {"kf4", 0x3E, 0},
        {"kf5", 0x3F, 0},
        {"kf6", 0x40, 0},
        {"kf7", 0x41, 0},
        {"kf8", 0x42, 0},
        {"kf9", 0x43, 0},
        {"kf10", 0x44, 0},
    };
    // Extended capabilities of modified cursor keys: suffix 2 Shift, 3 Alt,
    // 5 Ctrl (xterm's modifier parameter).
    static const struct {
        const char* base;
        uint8_t scan;
    } kExt[] = {
        {"kUP", kScanUp},    {"kDN", kScanDown}, {"kLFT", kScanLeft}, {"kRIT", kScanRight},
        {"kHOM", kScanHome}, {"kEND", kScanEnd}, {"kPRV", kScanPgUp}, {"kNXT", kScanPgDn},
        {"kIC", kScanIns},   {"kDC", kScanDel},
    };
    std::vector<KeySeq> out;
    auto add = [&](const char* cap, uint8_t scan, unsigned mods) {
        char* s = tigetstr(const_cast<char*>(cap));
        if (s == nullptr || s == reinterpret_cast<char*>(-1) || s[0] != 0x1B) return;
        uint16_t code = pc::keyCode(scan, mods);
        if (code) out.push_back({s, code});
    };
    for (const CapKey& k : kCaps) add(k.cap, k.scan, k.mods);
    for (const auto& e : kExt)
        for (int m = 2; m <= 8; ++m)
            add((std::string(e.base) + std::to_string(m)).c_str(), e.scan, modsFromParam(m));
    // Shifted keys have standard names without a suffix (kLFT is key_sleft).
    for (const auto& e : kExt) add(e.base, e.scan, pc::kKeyShift);
    return out;
}

}  // namespace host
