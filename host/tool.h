// The host's side of the resident test tool (vantrel/): installing it from
// the settings, the screen dump at exit, and its finish at every way out.
#pragma once

#include "host/host.h"

#include "pc/pc.h"

#include <cstdint>
#include <functional>
#include <string>

namespace host {

// Reads the tool's settings (PC_TOOL, PC_KEYS). False with a message for a
// bad value. *scripted is set when the keys come from a script, so no
// terminal is needed.
bool toolConfigure(const Settings& s, bool* scripted, std::string* err);

// Installs the tool in the booted model. `terminalKeys` (may be empty) types
// from the terminal once a key script has run out, and is the keyboard when
// no script supplies keys. False with a message for a bad script.
bool toolInstall(const pc::KeySource& terminalKeys, std::string* err);

// A key of the terminal now, without waiting (false: none). A shown play
// stops on Esc or Ctrl+C read through it.
void toolTerminalPoll(std::function<bool(uint16_t*)> poll);

// Whether the tool plays a script back, so the terminal is no keyboard.
bool toolPlays();
// Whether keys are read from the terminal: not while the tool plays a script
// back (except step by step, where a key of the terminal advances).
bool toolReadsTerminal();

// Whether standard output goes through the model's console (the screen).
bool toolConsoleOutput(bool stdoutIsTty);

// Writes the screen of the active page to the PC_DUMP file, if one is set.
void toolDump(const Settings& s);

// Lets the tool write its recording or report; returns the exit status the
// process should end with.
int toolFinish(int status);

}  // namespace host
