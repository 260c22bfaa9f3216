#include "host/hostkey.h"

#include "pc/keyboard.h"

#include <cctype>

namespace host {

bool parseHostKey(const std::string& value, uint8_t* byte) {
    std::string v;
    for (char c : value) v += char(std::tolower(static_cast<unsigned char>(c)));
    char k = 0;
    if (v.size() == 6 && v.compare(0, 5, "ctrl+") == 0)
        k = v[5];
    else if (v.size() == 2 && v[0] == '^')
        k = v[1];
    else
        return false;
    if (k >= 'a' && k <= 'z') {
        *byte = uint8_t(k - 'a' + 1);
        return true;
    }
    switch (k) {
        case '\\': *byte = 0x1C; return true;
        case ']': *byte = 0x1D; return true;
        case '^': *byte = 0x1E; return true;
        case '_': *byte = 0x1F; return true;
        default: return false;
    }
}

std::string hostKeyName(uint8_t byte) {
    if (byte >= 1 && byte <= 26) return std::string("Ctrl+") + char('A' + byte - 1);
    switch (byte) {
        case 0x1C: return "Ctrl+\\";
        case 0x1D: return "Ctrl+]";
        case 0x1E: return "Ctrl+^";
        case 0x1F: return "Ctrl+_";
        default: return std::string();
    }
}

bool hostKeyLetter(int byte, uint16_t* code) {
    static const struct {
        char letter;
        uint16_t code;
    } kLetters[] = {
        {'b', pc::kKeyCtrlBreak},
        {'p', pc::kKeyPrintScreen},
        {'h', pc::kKeyPause},
        {'s', pc::kKeySysReq},
    };
    if (byte < 0 || byte > 0x7F) return false;
    const char c = char(std::tolower(byte));
    for (const auto& l : kLetters)
        if (l.letter == c) {
            *code = l.code;
            return true;
        }
    return false;
}

int HostKeyFilter::operator()(int timeoutMs) {
    if (hit_) return -1;
    if (held_ >= 0) {
        const int b = held_;
        held_ = -1;
        return b;
    }
    const int b = src_(timeoutMs);
    if (key_ == 0 || b != key_) return b;
    const int next = src_(kHostKeyPairMs);
    if (next == key_) {
        hit_ = true;
        return -1;
    }
    uint16_t code = 0;
    if (hostKeyLetter(next, &code)) return kHostKeyCode + code;
    held_ = next;  // -1 when the pause ended it: the press was a key for the PC
    return b;
}

}  // namespace host
