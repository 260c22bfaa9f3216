// The settings channel between the command and the tool: a record on an
// inherited descriptor, in which a file name may hold any byte a path may.
#include "vantrel/vantrel.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>

using namespace vantrel;
using namespace std::string_literals;

namespace {

// The record handed down as the command hands it, read back as the host
// reads it.
bool roundTrip(const ToolOptions& in, ToolOptions* out, std::string* err) {
    int fd = memfd_create("settings", 0);
    std::string rec = settingsRecord(in);
    if (write(fd, rec.data(), rec.size()) != ssize_t(rec.size())) return false;
    return parseToolSetting("fd:" + std::to_string(fd), "", out, err);  // closes fd
}

// Names as a fuzzer would make them: any byte but NUL, with the characters
// that once split a setting (",", "=", ":") and the option words often.
std::string generatedName(std::mt19937& rng) {
    static const char* const kPieces[] = {",",           "=",  ":", ",update", ",report=", ",show",
                                          ",progress=1", "\n", " ", "/",       "fd:3"};
    std::string s;
    int n = int(rng() % 12) + 1;
    for (int i = 0; i < n; ++i) {
        if (rng() % 2)
            s += kPieces[rng() % (sizeof kPieces / sizeof *kPieces)];
        else
            s.push_back(char(rng() % 255 + 1));
    }
    return s;
}

}  // namespace

TEST(SettingsChannel, GeneratedNamesComeBackByteForByte) {
    std::mt19937 rng(12);
    for (int i = 0; i < 2000; ++i) {
        ToolOptions in;
        in.mode = i % 3 == 0 ? ToolOptions::Record : ToolOptions::Play;
        in.script = generatedName(rng);
        in.report = i % 2 ? generatedName(rng) : "";
        in.show = i % 5 == 0;
        in.quiet = i % 7 == 0;
        in.ignoreAttributes = i % 3 == 1;
        in.progressFd = i % 4 == 0 ? int(rng() % 1000) : -1;
        in.actualFd = int(rng() % 1000);
        ToolOptions out;
        std::string err;
        ASSERT_TRUE(roundTrip(in, &out, &err)) << err << " for " << shown(in.script);
        EXPECT_EQ(out.mode, in.mode);
        EXPECT_EQ(out.script, in.script);
        EXPECT_EQ(out.report, in.report);
        EXPECT_EQ(out.show, in.show);
        EXPECT_EQ(out.quiet, in.quiet);
        EXPECT_EQ(out.ignoreAttributes, in.ignoreAttributes);
        EXPECT_FALSE(out.captureAll) << shown(in.script);
        EXPECT_EQ(out.progressFd, in.progressFd);
        EXPECT_EQ(out.actualFd, in.actualFd);
        // The plain form takes the whole rest as the file.
        ASSERT_TRUE(parseToolSetting("play:" + in.script, "", &out, &err)) << err;
        EXPECT_EQ(out.script, in.script);
        EXPECT_FALSE(out.show || out.captureAll || !out.report.empty() || out.progressFd >= 0);
    }
}

TEST(SettingsChannel, BadRecordsAreRefused) {
    const struct {
        std::string record;
        const char* error;
    } cases[] = {
        {""s, "PC_TOOL: the descriptor holds no settings record"},
        {"vantrel-settings 2\0mode\0play\0"s, "PC_TOOL: the descriptor holds no settings record"},
        {"vantrel-settings 1\0mode\0play\0script"s, "PC_TOOL: the settings record is cut short"},
        {"vantrel-settings 1\0mode\0play\0"s, "PC_TOOL: the settings record names no mode and script"},
        {"vantrel-settings 1\0mode\0replay\0script\0x\0"s, "PC_TOOL: bad setting \"mode\" = \"replay\""},
        {"vantrel-settings 1\0progress\0-1\0"s, "PC_TOOL: bad setting \"progress\" = \"-1\""},
        {"vantrel-settings 1\0\x1b[2J\0x\0"s, "PC_TOOL: bad setting \"\\x1B[2J\" = \"x\""},
    };
    for (const auto& c : cases) {
        int fd = memfd_create("settings", 0);
        ASSERT_EQ(write(fd, c.record.data(), c.record.size()), ssize_t(c.record.size()));
        ToolOptions o;
        std::string err;
        EXPECT_FALSE(parseToolSetting("fd:" + std::to_string(fd), "", &o, &err)) << shown(c.record);
        EXPECT_EQ(err, c.error) << shown(c.record);
    }
}
