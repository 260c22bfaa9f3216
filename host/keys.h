// Terminal key decoding: turns the bytes a terminal sends for a key press into
// the code pair (scan code high, character low) that the BIOS keyboard service
// returns for that key on a PC with a US layout (pc/keyboard.h).
//
// The decoder reads from an injectable byte source, so it runs the same on the
// real terminal and on a table of byte strings. Order of recognition: the
// terminal's own key capabilities (terminfo) first, then what they miss:
// CSI n ~ and CSI 1;m X and SS3 X with xterm modifiers, the Linux console's
// ESC [[A..ESC [[E for F1..F5, ESC + key as Alt, UTF-8 characters that code
// page 437 has. Unknown or broken sequences are dropped whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// Next byte of terminal input (0..255), waiting at most `timeoutMs`
// milliseconds (-1: as long as it takes); -1 when nothing came in that time or
// the input has ended. kKeyCodeFromSource plus a code pair (0..FFFFh) is that
// key itself (the host key filter's keys that no terminal sends).
constexpr int kKeyCodeFromSource = 0x10000;
using ByteSource = std::function<int(int timeoutMs)>;

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Esc key, in milliseconds.
constexpr int kEscDelayMs = 10;

// One terminal byte string and the code pair it stands for.
struct KeySeq {
    std::string bytes;
    uint16_t code;
};

// The sequences the terminal's terminfo entry declares for PC keys (cursor
// keys, Home/End/PgUp/PgDn/Ins/Del, F1..F10 and their modified forms where
// the entry names them). Needs a terminfo entry loaded (setupterm/newterm).
std::vector<KeySeq> terminfoKeys();

// Outcome of one decode step.
enum class Decoded {
    Key,      // *code holds a code pair
    Nothing,  // no byte arrived within the first timeout (or input ended)
    Dropped,  // a sequence came that stands for no PC key; it was consumed
};

// The decoder's input: the byte source, the terminfo sequences (may be empty;
// matched before the generic rules) and one byte read ahead, which a broken
// sequence gives back when the next key's ESC cut it short.
struct KeyReader {
    ByteSource src;
    std::vector<KeySeq> table;
    int pending = -1;
};

// Reads one key: waits `firstTimeoutMs` for its first byte, then at most
// kEscDelayMs for each further byte of a sequence.
Decoded decodeKey(KeyReader& r, int firstTimeoutMs, uint16_t* code);

}  // namespace host
