// The key name reference, generated from the model's one keyboard table.
#include "vantrel/report/keys.h"

#include "pc/keyboard.h"
#include "pc/pc.h"

#include <cstdio>

namespace vantrel {

namespace {

std::string pair(uint16_t code) {
    if (code == 0) return "-";
    char b[8];
    std::snprintf(b, sizeof b, "%04X", code);
    return b;
}

std::string padded(std::string s, size_t width) {
    while (s.size() < width) s.push_back(' ');
    return s;
}

// What each key without a pair of its own does.
const char* specialKeyText(uint16_t code) {
    switch (code) {
        case pc::kKeyCtrlBreak: return "Ctrl+Scroll Lock: buffer emptied, int 1Bh, then 0000h as the key";
        case pc::kKeyPrintScreen: return "Shift+PrtSc: int 05h prints the screen on printer 0";
        case pc::kKeyPause: return "Ctrl+Num Lock: the machine holds until the next key (not stored)";
        case pc::kKeySysReq: return "SysReq, typed with Alt (AT profiles): int 15h 85h on press and release";
        case pc::kKeyCtrlAltDel: return "0040:0072h = 1234h, then the machine restarts: the run ends";
        default: return "";
    }
}

}  // namespace

std::string keyLabel(uint16_t code) {
    uint8_t ch = pc::lo(code);
    uint16_t typed = 0;
    if (ch >= 0x20 && ch < 0x7F && pc::codeForChar(ch, &typed) && typed == code) {
        std::string quoted(3, '"');
        quoted[1] = char(ch);
        return quoted;
    }
    return pc::keyName(code);
}

std::string keyReference() {
    std::string out =
        "Key names of a script's \"key\" lines, with the code pair (scan code, character;\n"
        "hex) that int 16h function 00h returns for the key alone and with each modifier\n"
        "(\"-\": that combination gives no code and cannot be typed).\n"
        "\n";
    out += padded("name", 12) + padded("alone", 8) + padded("Shift+", 8) + padded("Ctrl+", 8) + "Alt+\n";
    for (size_t i = 0; i < pc::keyTableSize(); ++i) {
        const pc::KeyDef& k = pc::keyTable()[i];
        out += padded(k.name, 12) + padded(pair(k.normal), 8) + padded(pair(k.shift), 8) +
               padded(pair(k.ctrl), 8) + pair(k.alt);
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += "\n";
    }
    out +=
        "\n"
        "Keys without a code pair of their own, which the BIOS acts on (0xHHHH names\n"
        "them too):\n";
    for (size_t i = 0; i < pc::specialKeyCount(); ++i) {
        const pc::SpecialKey& k = pc::specialKeys()[i];
        char code[8];
        std::snprintf(code, sizeof code, "%04X", k.code);
        out += padded(k.name, 14) + code + "  " + specialKeyText(k.code) + "\n";
    }
    out +=
        "\n"
        "Modifiers go before the name, joined with '+', in any order and any case:\n"
        "Shift+F1, Ctrl+Left, Alt+X, alt+shift+x (the BIOS ranks Alt over Ctrl over Shift).\n"
        "A name of one printable character is that character as typed: a (1E61), A (1E41),\n"
        "! (0221), so the letters of the table stand for their key alone in lower case;\n"
        "with a modifier the case of a letter does not matter (Ctrl+c is Ctrl+C).\n"
        "0xHHHH is any code pair (0x3B00 is F1), also one the table has no name for.\n"
        "key \"text\" types each byte of the text as the key that types it, one step a byte\n"
        "(escapes \\\" \\\\ \\n \\r \\t \\xHH; a character 80h..FFh as its code page 437 glyph, "
        "\"\xc3\xa9\").\n";
    return out;
}

}  // namespace vantrel
