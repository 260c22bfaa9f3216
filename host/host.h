// The Linux host of the PC model: run-time start-up, settings, standard
// output, printer file and every way out of the process.
//
// Settings are environment variables of the PC, read once at start-up, never
// by the program itself:
//   PC_PROFILE  machine profile: vga (default), ega, ega6, egamono, cga, mda,
//               cgamda, pgc, pgcbeside, pcjr, convertible, noega; then
//               options of its BIOS after commas: rows-in-cx (int 10h 0Fh
//               also returns a row count other than 25 in CX, as some EGA
//               BIOSes do; the IBM BIOS leaves CX)
//   PC_PRINTER  file that printer 0 (LPT1) writes to, appended; default
//               lpt1.txt in the working directory
//   PC_KEYS     key script (the test tool's script format) typed instead of
//               the keyboard; its "break" lines make the post-key hook ask
//               for a breakpoint; the terminal types on once it runs out
//   PC_DUMP     file that receives the screen at exit (golden-grid text)
//   PC_CLOCK    real (default) | virtual[:YYYY-MM-DDTHH:MM:SS.hh[,step]]
//               (a virtual clock advances `step` hundredths, default 1, on
//               every read)
//   PC_TOOL     the resident test tool: record:FILE, play:FILE, keys:FILE
//               (FILE taken whole), or fd:N, the settings record the
//               vantrel command hands down (see vantrel/); not together
//               with PC_KEYS
//   PC_TTY      terminal device (default /dev/tty), or "none" to run without
//               a terminal (needs PC_KEYS or PC_TOOL to supply keys); a
//               device named here that is no usable terminal is a bad value.
//               Without PC_TTY, a process with no terminal runs on a key
//               script alone.
//   PC_HOST_KEY the host key, pressed twice in a row on the terminal, ends
//               the program at once with status 130: Ctrl+] (default),
//               Ctrl+A..Ctrl+Z, Ctrl+\, Ctrl+^, Ctrl+_; set and empty for
//               none. The PC never sees it.
// Names and words of the values compare without regard to case (VGA, None).
//   PC_SPEAKER  audio | bell | off | FILE.wav (see host/speaker.h); default
//               audio where a sound server answers, else bell
// A bad value ends the process with a message on standard error and status 2
// before the program runs.
#pragma once

#include "host/hostkey.h"
#include "host/speaker.h"
#include "pc/pc.h"

#include <cstdint>
#include <string>

namespace host {

struct Settings {
    pc::Profile profile = pc::Profile::Vga;
    pc::BootOptions bootOptions;  // PC_PROFILE's options
    std::string printer = "lpt1.txt";
    std::string keys;
    std::string dump;
    bool virtualClock = false;
    pc::DateTime clockStart{2000, 1, 1, 0, 0, 0, 0};
    int clockStep = 1;
    std::string tool;
    std::string tty = "/dev/tty";
    bool ttyNamed = false;              // PC_TTY was set: a device that cannot be used is a bad value
    uint8_t hostKey = kDefaultHostKey;  // byte of the host key, 0 for none
    SpeakerSetting speaker;
};

// Reads the PC_* settings through `get` (getenv by default). Returns false
// with a message naming the setting when a value is bad.
using EnvGet = const char* (*)(const char*);
bool parseSettings(Settings* s, std::string* err, EnvGet get = nullptr);

// Exit status for a bad setting.
constexpr int kBadSettingStatus = 2;
// Exit status when there is neither a terminal nor a key script.
constexpr int kNoTerminalStatus = 3;
// Exit status after a fatal condition of the model itself.
constexpr int kFatalStatus = 3;
// Exit status of a program that ended well but whose standard output lost
// bytes (a full disk, a closed pipe); the failure is reported on standard
// error once, at the end.
constexpr int kOutputFailedStatus = 4;

// Printer status bytes of the printer file: written, and failed to write.
constexpr uint8_t kPrinterOk = 0x90;      // selected, not busy
constexpr uint8_t kPrinterFailed = 0x08;  // I/O error

// Makes printer 0 append to `path` (opened at the first byte). A file that
// cannot be written shows as kPrinterFailed in the status and loses the byte;
// the program goes on.
void usePrinterFile(const std::string& path);

// The start-up: reads the settings, boots the model, installs the tool,
// opens the terminal, routes standard output, installs the exit paths. Runs
// before main; ends the process on a bad setting.
void hostStart();

// Every way out of the process passes here once: screen dump, terminal
// restored, tool finish. `status` is the exit status about to be returned;
// the result is the one to end with (the tool's verdict in a play run).
int hostFinish(int status);

// Program-start state, for tests.
void HostResetState();

}  // namespace host
