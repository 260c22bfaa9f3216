// The host's side of the resident test tool (vantrel/): installing it from
// the settings, the screen dump at exit, and its finish at every way out.
#pragma once

#include "host/host.h"

#include <string>

namespace host {

// Installs the tool that the settings ask for (PC_KEYS: a key script typed
// into the keyboard; PC_TOOL: the tool with its options). *scripted is set
// when the keys come from a script, so no terminal is needed. False with a
// message for a bad script or option.
bool toolInstall(const Settings& s, bool* scripted, std::string* err);

// Writes the screen of the active page to the PC_DUMP file, if one is set.
void toolDump(const Settings& s);

// Lets the tool write its recording or report; `status` is the exit status.
void toolFinish(int status);

}  // namespace host
