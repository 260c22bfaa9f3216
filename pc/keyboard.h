// The keys of a PC keyboard with a US layout and the code pairs the BIOS
// keyboard service (int 16h function 00h) returns for them: scan code in the
// high byte, character code in the low byte, 0 for "this combination yields
// nothing". One constant table row per scan code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// Modifier bits, in the order of xterm's modifier parameter minus one.
constexpr unsigned kKeyShift = 1;
constexpr unsigned kKeyAlt = 2;
constexpr unsigned kKeyCtrl = 4;

struct KeyDef {
    uint8_t scan;
    const char* name;  // "F1", "Up", "A", "1", "Space", ...
    uint16_t normal, shift, ctrl, alt;
};

// Keys whose press puts no code pair of their own into the buffer: the
// BIOS's keyboard interrupt acts on them. Ctrl+Break leaves 0000h in the
// buffer, so that is its code; the others have codes no key's pair uses
// (scan byte FFh is the keyboard's overrun code). A script or the host types
// them as the keys of the 84-key keyboard: Ctrl+Scroll Lock, Shift+PrtSc,
// Ctrl+Num Lock, SysReq (with Alt, as the enhanced keyboard's Alt+PrtSc
// sends it) and Ctrl+Alt+Del.
constexpr uint16_t kKeyCtrlBreak = 0x0000;
constexpr uint16_t kKeyPrintScreen = 0xFF01;
constexpr uint16_t kKeyPause = 0xFF02;
constexpr uint16_t kKeySysReq = 0xFF03;
constexpr uint16_t kKeyCtrlAltDel = 0xFF04;

struct SpecialKey {
    uint16_t code;
    const char* name;  // "Ctrl+Break", "PrtSc", "Pause", "SysReq", "Ctrl+Alt+Del"
};
const SpecialKey* specialKeys();
size_t specialKeyCount();
// The special key with `code`, nullptr for any other code.
const SpecialKey* specialKey(uint16_t code);

// The whole table, in scan-code order.
const KeyDef* keyTable();
size_t keyTableSize();
const KeyDef* keyByScan(uint8_t scan);

// The code pair of a key with modifiers, as the BIOS ranks them: Alt first,
// then Ctrl, then Shift. 0 when the combination yields no code.
uint16_t keyCode(uint8_t scan, unsigned mods);

// The code pair for a byte a terminal sends for a plain key press: printable
// ASCII by the key that produces it (with or without Shift), CR as Enter, TAB
// as Tab, ESC as Esc, DEL and BS as Backspace, other control bytes as their
// Ctrl+key, bytes 80h..FFh as a character without a scan code (as Alt+keypad
// entry gives). Returns false for nothing.
bool codeForChar(uint8_t ch, uint16_t* code);

// The scan code of the key that produces printable ASCII `ch` (either case),
// 0 if none. Used to turn ESC+letter into Alt+letter.
uint8_t scanForChar(uint8_t ch);

// Key names: "F1", "Shift+F1", "Ctrl+Left", "Alt+X", "Enter", "Esc",
// "Backspace", "Tab", "Space", "Up", "Down", "Left", "Right", "Home", "End",
// "PgUp", "PgDn", "Ins", "Del"; the special keys above by their names; a
// printable character stands for itself ("a", "A", "!"); any pair can be
// written as 0xHHHH. Parsing ignores the case of names and modifiers
// ("ctrl+c" is Ctrl+C, but a single letter is that letter).
bool keyFromName(const std::string& name, uint16_t* code);
// The preferred name of a code pair; "0xHHHH" when no name fits.
std::string keyName(uint16_t code);

}  // namespace pc
