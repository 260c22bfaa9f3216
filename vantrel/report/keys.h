// The key names a script may use, from the keyboard table the model types
// with (printed by "vantrel keys" and kept in the README).
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// The reference text: one line per key of the table with the code pair
// int 16h function 00h returns for it alone and with Shift, Ctrl and Alt,
// then the rules for the other ways of writing a key.
std::string keyReference();

// A key as a script writes it, for "after key ...": a printable character
// that types exactly this code in quotes, else the key's name.
std::string keyLabel(uint16_t code);

}  // namespace vantrel
