#include "host/tool.h"

#include "host/term.h"

#include "vantrel/vantrel.h"

#include <sys/stat.h>

#include <cstdio>

namespace host {

namespace {

vantrel::ToolOptions gOptions;
bool gInstalled = false;
// The setting that named the tool's script, for its messages ("" when the
// test tool's command handed the settings down).
std::string gSettingName;
std::function<bool(uint16_t*)> gPoll;

}  // namespace

bool toolConfigure(const Settings& s, bool* scripted, std::string* err) {
    gOptions = vantrel::ToolOptions{};
    gInstalled = false;
    if (!vantrel::parseToolSetting(s.tool, s.keys, &gOptions, err)) return false;
    gSettingName = !s.keys.empty() ? "PC_KEYS" : s.tool.rfind("fd:", 0) == 0 ? "" : "PC_TOOL";
    struct stat st {};
    if ((gOptions.mode == vantrel::ToolOptions::Keys || gOptions.mode == vantrel::ToolOptions::Play) &&
        ::stat(gOptions.script.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *err = std::string(s.keys.empty() ? "PC_TOOL" : "PC_KEYS") + ": \"" + gOptions.script +
               "\" is a directory, not a key script";
        return false;
    }
    *scripted = gOptions.mode == vantrel::ToolOptions::Keys || gOptions.mode == vantrel::ToolOptions::Play;
    return true;
}

bool toolInstall(const pc::KeySource& terminalKeys, std::string* err) {
    const bool scripted =
        gOptions.mode == vantrel::ToolOptions::Keys || gOptions.mode == vantrel::ToolOptions::Play;
    // Keys: the terminal types on after the script; Play step by step: a key
    // of the terminal advances.
    if (gOptions.mode != vantrel::ToolOptions::Record) gOptions.fallback = terminalKeys;
    gOptions.terminalPoll = gPoll;
    gOptions.showLine = [](const std::string& text) { termSetToolLine(text); };
    if (gOptions.mode != vantrel::ToolOptions::Off) {
        if (!vantrel::installTool(gOptions, err)) {
            // A script named by the user: the message names its setting.
            if (!gSettingName.empty()) *err = gSettingName + ": " + *err;
            return false;
        }
        gInstalled = true;
    }
    if (!scripted && terminalKeys) pc::setKeySource(terminalKeys);
    return true;
}

void toolTerminalPoll(std::function<bool(uint16_t*)> poll) { gPoll = std::move(poll); }

bool toolPlays() { return gOptions.mode == vantrel::ToolOptions::Play; }
bool toolReadsTerminal() { return gOptions.mode != vantrel::ToolOptions::Play || gOptions.stepByStep; }

bool toolConsoleOutput(bool stdoutIsTty) {
    return gInstalled ? vantrel::toolConsoleOutput(stdoutIsTty) : stdoutIsTty;
}

void toolDump(const Settings& s) {
    if (s.dump.empty()) return;
    const vantrel::Screen screen = vantrel::captureScreen();
    std::string text = vantrel::formatScreen(screen);
    // A program that loaded its own font (EGA/VGA): the glyphs it shows.
    if (screen.font) text += vantrel::formatFont(*screen.font);
    // A graphics mode the model draws: its picture.
    text += vantrel::formatPicture(screen);
    // Whole or not at all: a dump cut short by a full disk or a kill would
    // read as a different screen.
    std::string err;
    if (!vantrel::writeFileWhole(s.dump, text, &err)) {
        std::fprintf(stderr, "%s: cannot write the screen dump (PC_DUMP): %s\n",
                     program_invocation_short_name, err.c_str());
    }
}

int toolFinish(int status) { return gInstalled ? vantrel::finishTool(status) : status; }

}  // namespace host
