// The PC settings: one form (environment variables), defaults, and a clear
// refusal of bad values.
#include "host/host.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::map<std::string, std::string> gEnv;
const char* fakeEnv(const char* name) {
    auto it = gEnv.find(name);
    return it == gEnv.end() ? nullptr : it->second.c_str();
}

bool parse(std::map<std::string, std::string> env, host::Settings* s, std::string* err) {
    gEnv = std::move(env);
    return host::parseSettings(s, err, fakeEnv);
}

TEST(Settings, DefaultsWithNothingSet) {
    host::Settings s;
    std::string err;
    ASSERT_TRUE(parse({}, &s, &err)) << err;
    EXPECT_EQ(s.profile, pc::Profile::Vga);
    EXPECT_EQ(s.printer, "lpt1.txt");
    EXPECT_TRUE(s.keys.empty());
    EXPECT_TRUE(s.dump.empty());
    EXPECT_FALSE(s.virtualClock);
    EXPECT_EQ(s.tty, "/dev/tty");
    EXPECT_FALSE(s.ttyNamed);
}

TEST(Settings, GoodValues) {
    host::Settings s;
    std::string err;
    ASSERT_TRUE(parse({{"PC_PROFILE", "mda"},
                       {"PC_PRINTER", "/tmp/p.txt"},
                       {"PC_KEYS", "k.vt"},
                       {"PC_DUMP", "d.txt"},
                       {"PC_CLOCK", "virtual:2024-02-29T23:59:58.50,3"},
                       {"PC_TTY", "none"},
                       {"PC_TOOL", "play:x.vt"}},
                      &s, &err))
        << err;
    EXPECT_EQ(s.profile, pc::Profile::MdaOnly);
    EXPECT_EQ(s.printer, "/tmp/p.txt");
    EXPECT_EQ(s.keys, "k.vt");
    EXPECT_EQ(s.dump, "d.txt");
    EXPECT_EQ(s.tool, "play:x.vt");
    EXPECT_EQ(s.tty, "none");
    EXPECT_TRUE(s.ttyNamed);
    ASSERT_TRUE(s.virtualClock);
    EXPECT_EQ(s.clockStart.year, 2024);
    EXPECT_EQ(s.clockStart.month, 2);
    EXPECT_EQ(s.clockStart.day, 29);
    EXPECT_EQ(s.clockStart.hour, 23);
    EXPECT_EQ(s.clockStart.minute, 59);
    EXPECT_EQ(s.clockStart.second, 58);
    EXPECT_EQ(s.clockStart.hundredths, 50);
    EXPECT_EQ(s.clockStep, 3);

    EXPECT_FALSE(s.bootOptions.rowsInCx);
    ASSERT_TRUE(parse({{"PC_PROFILE", "ega,rows-in-cx"}}, &s, &err)) << err;
    EXPECT_EQ(s.profile, pc::Profile::EgaColour);
    EXPECT_TRUE(s.bootOptions.rowsInCx);

    ASSERT_TRUE(parse({{"PC_CLOCK", "virtual"}}, &s, &err)) << err;
    EXPECT_TRUE(s.virtualClock);
    EXPECT_EQ(s.clockStep, 1);
    ASSERT_TRUE(parse({{"PC_CLOCK", "virtual:1999-12-31T00:00:00"}}, &s, &err)) << err;
    EXPECT_EQ(s.clockStart.year, 1999);
    ASSERT_TRUE(parse({{"PC_CLOCK", "virtual:,10"}}, &s, &err)) << err;
    EXPECT_EQ(s.clockStep, 10);
    ASSERT_TRUE(parse({{"PC_CLOCK", "real"}}, &s, &err)) << err;
    EXPECT_FALSE(s.virtualClock);
}

TEST(Settings, ValuesCompareWithoutRegardToCase) {
    host::Settings s;
    std::string err;
    ASSERT_TRUE(parse({{"PC_PROFILE", "VGA"},
                       {"PC_CLOCK", "Virtual:2024-02-29t23:59:58.50,3"},
                       {"PC_TTY", "None"},
                       {"PC_TOOL", "PLAY:Dir/My.VT,Update"}},
                      &s, &err))
        << err;
    EXPECT_EQ(s.profile, pc::Profile::Vga);
    EXPECT_TRUE(s.virtualClock);
    EXPECT_EQ(s.clockStart.day, 29);
    EXPECT_EQ(s.tty, "none");
    // The mode is a word; the rest is a file name, taken whole with its case.
    EXPECT_EQ(s.tool, "play:Dir/My.VT,Update");
    ASSERT_TRUE(parse({{"PC_TOOL", "FD:5"}}, &s, &err)) << err;
    EXPECT_EQ(s.tool, "fd:5");
    ASSERT_TRUE(parse({{"PC_PROFILE", "EgaMono"}, {"PC_CLOCK", "REAL"}}, &s, &err)) << err;
    EXPECT_EQ(s.profile, pc::Profile::EgaMono);
    EXPECT_FALSE(s.virtualClock);
}

TEST(Settings, HostKey) {
    const struct {
        const char* value;  // nullptr: not set
        uint8_t byte;
    } cases[] = {
        {nullptr, 0x1D},  {"", 0},       {"Ctrl+]", 0x1D}, {"ctrl+]", 0x1D}, {"CTRL+A", 0x01},
        {"Ctrl+z", 0x1A}, {"^\\", 0x1C}, {"^^", 0x1E},     {"Ctrl+_", 0x1F}, {"^x", 0x18},
    };
    for (const auto& c : cases) {
        host::Settings s;
        std::string err;
        std::map<std::string, std::string> env;
        if (c.value) env["PC_HOST_KEY"] = c.value;
        ASSERT_TRUE(parse(env, &s, &err)) << (c.value ? c.value : "(unset)") << ": " << err;
        EXPECT_EQ(s.hostKey, c.byte) << (c.value ? c.value : "(unset)");
    }
    // Esc starts every key sequence; others are no single control byte.
    for (const char* bad : {"Ctrl+[", "^[", "F12", "Ctrl+1", "Ctrl+]]", "Alt+X", "x", " "}) {
        host::Settings s;
        std::string err;
        EXPECT_FALSE(parse({{"PC_HOST_KEY", bad}}, &s, &err)) << bad;
        EXPECT_NE(err.find("PC_HOST_KEY"), std::string::npos) << err;
    }
    for (uint8_t b : {uint8_t(0x01), uint8_t(0x1A), uint8_t(0x1C), uint8_t(0x1D), uint8_t(0x1F)}) {
        uint8_t back = 0;
        ASSERT_TRUE(host::parseHostKey(host::hostKeyName(b), &back)) << host::hostKeyName(b);
        EXPECT_EQ(back, b);
    }
}

TEST(Settings, KeyScriptThatIsADirectoryIsABadValue) {
    host::Settings s;
    std::string err;
    EXPECT_FALSE(parse({{"PC_KEYS", "/tmp"}}, &s, &err));
    EXPECT_NE(err.find("PC_KEYS"), std::string::npos) << err;
    EXPECT_NE(err.find("directory"), std::string::npos) << err;
}

TEST(Settings, BadValuesAreRefusedNamingTheSetting) {
    const std::pair<const char*, const char*> bad[] = {
        {"PC_PROFILE", "amiga"},
        {"PC_PROFILE", "vga,rows"},
        {"PC_PROFILE", "vga,"},
        {"PC_CLOCK", "fast"},
        {"PC_CLOCK", "virtual:2023-02-29T00:00:00"},  // no such day
        {"PC_CLOCK", "virtual:1979-01-01T00:00:00"},  // before the DOS epoch
        {"PC_CLOCK", "virtual:2024-01-01T24:00:00"},
        {"PC_CLOCK", "virtual:2024-01-01T00:00:00.5"},
        {"PC_CLOCK", "virtual:2024-01-01T00:00:00,0"},  // a clock that never moves
        {"PC_CLOCK", "virtual:2024-01-01T00:00:00,x"},
        {"PC_CLOCK", "virtualx"},
        {"PC_CLOCK", "virtual:2024-01-01T12:-0:00"},  // a sign is no digit
        {"PC_CLOCK", "virtual:2024-01-01T00:00:00.-1"},
        {"PC_CLOCK", "virtual:2024-01-01T00:00:00,-5"},
        {"PC_SPEAKER", "loud"},
        {"PC_SPEAKER", "tune.mp3"},
        {"PC_SPEAKER", "/no/such/folder/tune.wav"},
        {"PC_SPEAKER", "/"},
    };
    for (const auto& [name, value] : bad) {
        host::Settings s;
        std::string err;
        EXPECT_FALSE(parse({{name, value}}, &s, &err)) << name << "=" << value;
        EXPECT_NE(err.find(name), std::string::npos) << err;
        EXPECT_NE(err.find(value), std::string::npos) << err;
    }
}

}  // namespace
