// The host key: a key pressed twice in a row on the terminal that the PC never
// sees and that ends the program at once (PC_HOST_KEY, default Ctrl+]).
//
// A control key reaches the host as one byte (Ctrl+] is 1Dh). The filter sits
// between the terminal and the key decoder: a first press is held back until
// the next byte shows whether it was the pair; a lone press, or one followed
// by another key, goes on to the PC unchanged.
#pragma once

#include "host/keys.h"

#include <cstdint>
#include <string>

namespace host {

// The key when PC_HOST_KEY is not set: Ctrl+] (1Dh), which no PC program
// of this kind needs and which terminals pass through untouched.
constexpr uint8_t kDefaultHostKey = 0x1D;

// How long the second press may take after the first, in milliseconds.
constexpr int kHostKeyPairMs = 1000;

// Exit status of a program ended with the host key: the status of an
// interrupt from the keyboard (128 + SIGINT), as a shell shows it.
constexpr int kHostKeyStatus = 130;

// Reads a PC_HOST_KEY value: "Ctrl+X" for a letter X, or Ctrl+\ ] ^ _ (also
// written ^X; case does not matter). Ctrl+[ is Esc, the start of every
// terminal key sequence, so it cannot be the host key. Returns false for
// anything else.
bool parseHostKey(const std::string& value, uint8_t* byte);

// The name of a host key byte as the README and the notices write it
// ("Ctrl+]").
std::string hostKeyName(uint8_t byte);

// The host key pressed once, then a letter (within the same second): a PC
// key that no terminal sends. The filter hands out kHostKeyCode plus the
// key's code pair instead of a byte; the key decoder passes it on as that
// key. B: Ctrl+Break; P: Shift+PrtSc (print screen); H: Pause (hold); S:
// SysReq.
constexpr int kHostKeyCode = kKeyCodeFromSource;
// The PC key of the letter after the host key; false for a letter that
// names none (the press and the letter are then keys for the PC).
bool hostKeyLetter(int byte, uint16_t* code);

// The byte source of the key decoder with the host key taken out.
class HostKeyFilter {
public:
    // `key` 0 switches the host key off: every byte passes.
    HostKeyFilter(ByteSource src, uint8_t key) : src_(std::move(src)), key_(key) {}
    int operator()(int timeoutMs);
    // True once the pair has been pressed; no byte passes after that.
    bool hit() const { return hit_; }

private:
    ByteSource src_;
    uint8_t key_;
    int held_ = -1;  // the byte read after a lone first press
    bool hit_ = false;
};

}  // namespace host
