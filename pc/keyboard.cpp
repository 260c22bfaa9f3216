#include "pc/keyboard.h"

#include <array>

#include "pc/pc.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace pc {

namespace {

// Code pairs as int 16h function 00h reports them on a US keyboard. Keys that
// only the enhanced service (function 10h) reports (F11, F12, Alt+Esc, Ctrl+Up
// and the like) are absent here, as the plain service discards them.
constexpr KeyDef kKeys[] = {
    {0x01, "Esc", 0x011B, 0x011B, 0x011B, 0},
    {0x02, "1", 0x0231, 0x0221, 0, 0x7800},
    {0x03, "2", 0x0332, 0x0340, 0x0300, 0x7900},
    {0x04, "3", 0x0433, 0x0423, 0, 0x7A00},
    {0x05, "4", 0x0534, 0x0524, 0, 0x7B00},
    {0x06, "5", 0x0635, 0x0625, 0, 0x7C00},
    {0x07, "6", 0x0736, 0x075E, 0x071E, 0x7D00},
    {0x08, "7", 0x0837, 0x0826, 0, 0x7E00},
    {0x09, "8", 0x0938, 0x092A, 0, 0x7F00},
    {0x0A, "9", 0x0A39, 0x0A28, 0, 0x8000},
    {0x0B, "0", 0x0B30, 0x0B29, 0, 0x8100},
    {0x0C, "-", 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {0x0D, "=", 0x0D3D, 0x0D2B, 0, 0x8300},
    {0x0E, "Backspace", 0x0E08, 0x0E08, 0x0E7F, 0},
    {0x0F, "Tab", 0x0F09, 0x0F00, 0, 0},
    {0x10, "Q", 0x1071, 0x1051, 0x1011, 0x1000},
    {0x11, "W", 0x1177, 0x1157, 0x1117, 0x1100},
    {0x12, "E", 0x1265, 0x1245, 0x1205, 0x1200},
    {0x13, "R", 0x1372, 0x1352, 0x1312, 0x1300},
    {0x14, "T", 0x1474, 0x1454, 0x1414, 0x1400},
    {0x15, "Y", 0x1579, 0x1559, 0x1519, 0x1500},
    {0x16, "U", 0x1675, 0x1655, 0x1615, 0x1600},
    {0x17, "I", 0x1769, 0x1749, 0x1709, 0x1700},
    {0x18, "O", 0x186F, 0x184F, 0x180F, 0x1800},
    {0x19, "P", 0x1970, 0x1950, 0x1910, 0x1900},
    {0x1A, "[", 0x1A5B, 0x1A7B, 0x1A1B, 0},
    {0x1B, "]", 0x1B5D, 0x1B7D, 0x1B1D, 0},
    {0x1C, "Enter", 0x1C0D, 0x1C0D, 0x1C0A, 0},
    {0x1E, "A", 0x1E61, 0x1E41, 0x1E01, 0x1E00},
    {0x1F, "S", 0x1F73, 0x1F53, 0x1F13, 0x1F00},
    {0x20, "D", 0x2064, 0x2044, 0x2004, 0x2000},
    {0x21, "F", 0x2166, 0x2146, 0x2106, 0x2100},
    {0x22, "G", 0x2267, 0x2247, 0x2207, 0x2200},
    {0x23, "H", 0x2368, 0x2348, 0x2308, 0x2300},
    {0x24, "J", 0x246A, 0x244A, 0x240A, 0x2400},
    {0x25, "K", 0x256B, 0x254B, 0x250B, 0x2500},
    {0x26, "L", 0x266C, 0x264C, 0x260C, 0x2600},
    {0x27, ";", 0x273B, 0x273A, 0, 0},
    {0x28, "'", 0x2827, 0x2822, 0, 0},
    {0x29, "`", 0x2960, 0x297E, 0, 0},
    {0x2B, "\\", 0x2B5C, 0x2B7C, 0x2B1C, 0},
    {0x2C, "Z", 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},
    {0x2D, "X", 0x2D78, 0x2D58, 0x2D18, 0x2D00},
    {0x2E, "C", 0x2E63, 0x2E43, 0x2E03, 0x2E00},
    {0x2F, "V", 0x2F76, 0x2F56, 0x2F16, 0x2F00},
    {0x30, "B", 0x3062, 0x3042, 0x3002, 0x3000},
    {0x31, "N", 0x316E, 0x314E, 0x310E, 0x3100},
    {0x32, "M", 0x326D, 0x324D, 0x320D, 0x3200},
    {0x33, ",", 0x332C, 0x333C, 0, 0},
    {0x34, ".", 0x342E, 0x343E, 0, 0},
    {0x35, "/", 0x352F, 0x353F, 0, 0},
    // PrtSc/*: with Shift it prints the screen (kKeyPrintScreen), with Ctrl
    // it gives 7200h.
    {0x37, "Keypad*", 0x372A, 0x372A, 0x7200, 0},
    {0x39, "Space", 0x3920, 0x3920, 0x3920, 0x3920},
    {0x3B, "F1", 0x3B00, 0x5400, 0x5E00, 0x6800},
    {0x3C, "F2", 0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D, "F3", 0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3E, "F4", 0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F, "F5", 0x3F00, 0x5800, 0x6200, 0x6C00},
    {0x40, "F6", 0x4000, 0x5900, 0x6300, 0x6D00},
    {0x41, "F7", 0x4100, 0x5A00, 0x6400, 0x6E00},
    {0x42, "F8", 0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x43, "F9", 0x4300, 0x5C00, 0x6600, 0x7000},
    {0x44, "F10", 0x4400, 0x5D00, 0x6700, 0x7100},
    // The cursor keys are the keypad keys: with Shift (as with Num Lock)
    // they give their digits.
    {0x47, "Home", 0x4700, 0x4737, 0x7700, 0},
    {0x48, "Up", 0x4800, 0x4838, 0, 0},
    {0x49, "PgUp", 0x4900, 0x4939, 0x8400, 0},
    {0x4A, "Keypad-", 0x4A2D, 0x4A2D, 0, 0},
    {0x4B, "Left", 0x4B00, 0x4B34, 0x7300, 0},
    {0x4C, "Keypad5", 0, 0x4C35, 0, 0},
    {0x4D, "Right", 0x4D00, 0x4D36, 0x7400, 0},
    {0x4E, "Keypad+", 0x4E2B, 0x4E2B, 0, 0},
    {0x4F, "End", 0x4F00, 0x4F31, 0x7500, 0},
    {0x50, "Down", 0x5000, 0x5032, 0, 0},
    {0x51, "PgDn", 0x5100, 0x5133, 0x7600, 0},
    {0x52, "Ins", 0x5200, 0x5230, 0, 0},
    {0x53, "Del", 0x5300, 0x532E, 0, 0},
};
constexpr size_t kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

constexpr SpecialKey kSpecial[] = {
    {kKeyCtrlBreak, "Ctrl+Break"}, {kKeyPrintScreen, "PrtSc"},       {kKeyPause, "Pause"},
    {kKeySysReq, "SysReq"},        {kKeyCtrlAltDel, "Ctrl+Alt+Del"},
};

bool iequals(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

// A key whose name is a single printable character names the character of
// its unshifted code; letters are named in upper case in the table.
bool isCharKey(const KeyDef& k) { return k.name[1] == '\0'; }

}  // namespace

const SpecialKey* specialKeys() { return kSpecial; }
size_t specialKeyCount() { return sizeof kSpecial / sizeof kSpecial[0]; }
const SpecialKey* specialKey(uint16_t code) {
    for (const SpecialKey& k : kSpecial)
        if (k.code == code) return &k;
    return nullptr;
}

const KeyDef* keyTable() { return kKeys; }
size_t keyTableSize() { return kKeyCount; }

const KeyDef* keyByScan(uint8_t scan) {
    // Every key interrupt asks: an index by scan code, made once (the first
    // entry of a scan code in the table answers, as a search would find it).
    static const auto index = [] {
        std::array<const KeyDef*, 256> byScan{};
        for (const KeyDef& k : kKeys)
            if (!byScan[k.scan]) byScan[k.scan] = &k;
        return byScan;
    }();
    return index[scan];
}

uint16_t keyCode(uint8_t scan, unsigned mods) {
    const KeyDef* k = keyByScan(scan);
    if (!k) return 0;
    if (mods & kKeyAlt) return k->alt;
    if (mods & kKeyCtrl) return k->ctrl;
    if (mods & kKeyShift) return k->shift;
    return k->normal;
}

bool codeForChar(uint8_t ch, uint16_t* code) {
    switch (ch) {
        case 0x0D: *code = 0x1C0D; return true;
        case 0x09: *code = 0x0F09; return true;
        case 0x1B: *code = 0x011B; return true;
        case 0x7F:
        case 0x08: *code = 0x0E08; return true;
        case 0x00: *code = 0x0300; return true;  // Ctrl+2 (Ctrl+Space on terminals)
        default: break;
    }
    if (ch >= 0x80) {
        *code = ch;
        return true;
    }
    for (const KeyDef& k : kKeys) {
        if (k.scan == 0x37 || k.scan == 0x4A || k.scan == 0x4E || k.scan == 0x4C) continue;
        if (ch >= 0x20 && (lo(k.normal) == ch || lo(k.shift) == ch) && (k.normal || k.shift)) {
            *code = lo(k.normal) == ch ? k.normal : k.shift;
            return true;
        }
        if (ch < 0x20 && k.ctrl && lo(k.ctrl) == ch && k.scan != 0x1C && k.scan != 0x0E) {
            *code = k.ctrl;
            return true;
        }
    }
    return false;
}

uint8_t scanForChar(uint8_t ch) {
    if (ch < 0x20 || ch >= 0x7F) return 0;
    if (ch == ' ') return 0x39;
    for (const KeyDef& k : kKeys) {
        if (k.scan == 0x37 || k.scan == 0x4A || k.scan == 0x4E) continue;
        if (lo(k.normal) == ch || lo(k.shift) == ch) return k.scan;
    }
    return 0;
}

bool keyFromName(const std::string& name, uint16_t* code) {
    if (name.empty()) return false;
    // A single printable character stands for itself.
    if (name.size() == 1) {
        uint8_t c = uint8_t(name[0]);
        if (c < 0x20 || c >= 0x7F) return false;
        return codeForChar(c, code);
    }
    if (name.size() == 6 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        unsigned v = 0;
        for (size_t i = 2; i < 6; ++i) {
            int c = std::tolower((unsigned char)name[i]);
            if (!std::isxdigit(c)) return false;
            v = v * 16 + unsigned(std::isdigit(c) ? c - '0' : c - 'a' + 10);
        }
        *code = uint16_t(v);
        return v != 0;
    }
    for (const SpecialKey& k : kSpecial)
        if (iequals(name, k.name)) {
            *code = k.code;
            return true;
        }
    unsigned mods = 0;
    std::string rest = name;
    for (;;) {
        size_t plus = rest.find('+');
        // "Keypad+" ends in a plus sign that is part of the name.
        if (plus == std::string::npos || plus + 1 == rest.size()) break;
        std::string mod = rest.substr(0, plus);
        if (iequals(mod, "Shift"))
            mods |= kKeyShift;
        else if (iequals(mod, "Ctrl"))
            mods |= kKeyCtrl;
        else if (iequals(mod, "Alt"))
            mods |= kKeyAlt;
        else
            return false;
        rest = rest.substr(plus + 1);
    }
    for (const KeyDef& k : kKeys) {
        if (!iequals(rest, k.name)) continue;
        // A bare character name with modifiers: "Ctrl+C", "Alt+1", "Shift+A".
        uint16_t c = keyCode(k.scan, mods);
        if (!c) return false;
        *code = c;
        return true;
    }
    return false;
}

std::string keyName(uint16_t code) {
    if (const SpecialKey* s = specialKey(code)) return s->name;
    // Prefer the plain form, then Shift, Ctrl, Alt.
    for (const KeyDef& k : kKeys) {
        if (k.scan == 0x37 || k.scan == 0x4A || k.scan == 0x4E) continue;
        if (isCharKey(k) && code == k.normal) return std::string(1, char(lo(code)));
        if (isCharKey(k) && code == k.shift) return std::string(1, char(lo(code)));
    }
    for (const KeyDef& k : kKeys) {
        if (code == k.normal && !isCharKey(k)) return k.name;
    }
    static const struct {
        unsigned mod;
        const char* prefix;
    } kMods[] = {{kKeyShift, "Shift+"}, {kKeyCtrl, "Ctrl+"}, {kKeyAlt, "Alt+"}};
    for (const auto& m : kMods) {
        for (const KeyDef& k : kKeys) {
            if (keyCode(k.scan, m.mod) != code) continue;
            // Shift+Up and the like give digits: name those by their digit.
            if (m.mod == kKeyShift && lo(code) >= 0x20 && lo(code) < 0x7F) continue;
            return std::string(m.prefix) + k.name;
        }
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", code);
    return buf;
}

}  // namespace pc
