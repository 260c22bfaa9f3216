// Random bytes as the file name and report path of the tool's settings: the
// record the command hands down reads back with the same names, whatever
// bytes they hold; and random bytes as a record are refused or read, never
// misread past their end.
#include "fuzz/fuzz_input.h"
#include "vantrel/vantrel.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace {

bool readBack(const std::string& record, vantrel::ToolOptions* out, std::string* err) {
    int fd = memfd_create("settings", 0);
    fuzzin::check(fd >= 0 && write(fd, record.data(), record.size()) == ssize_t(record.size()));
    return vantrel::parseToolSetting("fd:" + std::to_string(fd), "", out, err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    vantrel::ToolOptions o, back;
    std::string err;
    readBack(bytes, &back, &err);

    // A path holds no NUL; the first one splits the input into two names.
    size_t nul = bytes.find('\0');
    o.mode = vantrel::ToolOptions::Play;
    o.script = bytes.substr(0, nul);
    o.report = nul == std::string::npos ? "" : bytes.substr(nul + 1);
    if (o.report.find('\0') != std::string::npos) o.report.resize(o.report.find('\0'));
    if (o.script.empty()) return 0;
    o.actualFd = 5;
    fuzzin::check(readBack(vantrel::settingsRecord(o), &back, &err));
    fuzzin::check(back.script == o.script && back.report == o.report && !back.show && !back.captureAll &&
                  back.actualFd == 5);
    fuzzin::check(vantrel::parseToolSetting("play:" + o.script, "", &back, &err) && back.script == o.script);
    return 0;
}
