// The speaker heard from outside: real programs of the PC host write their
// speaker output to a WAV file (PC_SPEAKER=FILE.wav) on a virtual clock, and
// the test reads the tunes back out of it: each tone's frequency, start and
// length, and silence everywhere else.
#include "child.h"

#include "pc/keyboard.h"
#include "tests/support/tones.h"
#include "vantrel/vantrel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using e2e::Stdout;

struct Expected {
    double start;    // seconds after the first tone's start
    double seconds;  // length
    double hz;
};

struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> keys;  // key names typed by the key script
    std::string profile;
    std::vector<Expected> tones;
};

class Speaker : public ::testing::Test {
protected:
    e2e::Child run(const Case& c, std::map<std::string, std::string> env = {}) {
        vantrel::Script script;
        script.keysOnly = true;
        for (const std::string& k : c.keys) {
            vantrel::Step step;
            if (!pc::keyFromName(k, &step.key)) ADD_FAILURE() << "no key named " << k;
            script.steps.push_back(step);
        }
        e2e::writeFile(dir_.file("keys.vt"), vantrel::formatScript(script));
        env.emplace("PC_KEYS", dir_.file("keys.vt"));
        env.emplace("PC_CLOCK", "virtual:2026-01-05T09:00:00.00,1");
        env.emplace("PC_TTY", "none");
        env.emplace("PC_PRINTER", dir_.file("lpt1.txt"));
        if (!c.profile.empty()) env.emplace("PC_PROFILE", c.profile);
        // Standard output on a terminal, so a BEL written to it reaches the
        // PC's console.
        e2e::Child r = e2e::runChild(c.program, c.args, env, Stdout::Console);
        EXPECT_FALSE(r.timedOut) << c.what;
        return r;
    }
    e2e::TempDir dir_;
};

TEST_F(Speaker, WavFileHoldsEachTuneAsPlayed) {
    const Case cases[] = {
        {"SyBeep(1000, 20), tone counted by the timer's cycles",
         TUNES_BIN,
         {"beep"},
         {},
         "vga",
         {{0, 0.20, 1000}}},
        {"SyBeep(1000, 20) on a PC/XT-class machine, timed by SyDelay",
         TUNES_BIN,
         {"beep"},
         {},
         "cga",
         {{0, 0.20, 1000}}},
        {"SyPlay with rests",
         TUNES_BIN,
         {"play"},
         {},
         "vga",
         {{0, 0.10, 440}, {0.15, 0.20, 880}, {0.45, 0.05, 660}}},
        {"two beeps 30 hundredths apart",
         TUNES_BIN,
         {"beep", "rest", "beep"},
         {},
         "vga",
         {{0, 0.20, 1000}, {0.50, 0.20, 1000}}},
        {"a BEL printed by the screen writer: the bell tune, notes back to back",
         TUNES_BIN,
         {"bell"},
         {},
         "vga",
         {{0, 0.04, 330}, {0.04, 0.04, 294}, {0.08, 0.04, 262}, {0.12, 0.04, 294}}},
        {"a BEL typed into keyecho and echoed to the console: the BIOS beep",
         KEYECHO_BIN,
         {},
         {"Ctrl+G", "F10"},
         "vga",
         {{0, 0.10, 1193182.0 / 0x533}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string wav = dir_.file("run.wav");
        std::remove(wav.c_str());
        const e2e::Child r = run(c, {{"PC_SPEAKER", wav}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const tones::Wav w = tones::parseWav(e2e::readFile(wav));
        ASSERT_TRUE(w.ok) << w.why;
        EXPECT_EQ(w.format, 1);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.bits, 16);
        EXPECT_EQ(w.rate, 44100);
        const auto got = tones::notes(w.samples, w.rate);
        ASSERT_EQ(got.size(), c.tones.size()) << tones::describe(got);
        for (size_t i = 0; i < got.size(); ++i) {
            const Expected& e = c.tones[i];
            EXPECT_NEAR(got[i].hz, e.hz, e.hz / 100) << "tone " << i << "\n" << tones::describe(got);
            EXPECT_NEAR(got[i].seconds, e.seconds, 0.01) << "tone " << i << "\n" << tones::describe(got);
            EXPECT_NEAR(got[i].start - got[0].start, e.start, 0.01) << "tone " << i << "\n"
                                                                    << tones::describe(got);
        }
        // Silence before, between and after the tones; the file lasts to
        // the end of the run.
        EXPECT_EQ(tones::strays(w.samples, got, w.rate), 0u) << tones::describe(got);
        EXPECT_GE(double(w.samples.size() + 1) / w.rate, got.back().start + got.back().seconds);
    }
}

// On a virtual clock a run gives the same file byte for byte every time.
TEST_F(Speaker, SameRunSameWavFile) {
    const Case c{"", TUNES_BIN, {"play", "bell"}, {}, "vga", {}};
    std::string files[2];
    for (std::string& f : files) {
        const std::string wav = dir_.file("run.wav");
        std::remove(wav.c_str());
        EXPECT_EQ(run(c, {{"PC_SPEAKER", wav}}).status, 0);
        f = e2e::readFile(wav);
    }
    EXPECT_GT(files[0].size(), 44u);
    EXPECT_TRUE(files[0] == files[1]) << "two runs of one tune gave different files";
}

// Without a sound server the speaker is silent and says nothing, whether
// audio was asked for or left to the default (which then is the terminal's
// bell, and there is no terminal here).
TEST_F(Speaker, NoSoundServerNoError) {
    const Case c{"BEL", KEYECHO_BIN, {}, {"Ctrl+G", "F10"}, "", {}};
    for (const char* value : {"audio", ""}) {
        SCOPED_TRACE(value);
        std::map<std::string, std::string> env = {{"PULSE_SERVER", "unix:" + dir_.file("no-server")},
                                                  {"XDG_RUNTIME_DIR", dir_.path}};
        env["PC_SPEAKER"] = value;  // empty: as if not set
        const e2e::Child r = run(c, env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Speaker, BadValueIsRefusedBeforeTheProgramRuns) {
    const Case c{"", KEYECHO_BIN, {}, {"F10"}, "", {}};
    struct Bad {
        std::string value, says;
    };
    const Bad bad[] = {
        {"loud", "PC_SPEAKER: bad value \"loud\" (expected audio, bell, off, or a file name ending in .wav)"},
        {dir_.file("none/run.wav"), "PC_SPEAKER: cannot write \"" + dir_.file("none/run.wav") + "\": \"" +
                                        dir_.file("none") + "\" does not exist"},
    };
    for (const Bad& b : bad) {
        const e2e::Child r = run(c, {{"PC_SPEAKER", b.value}});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "the program did not run";
    }
}

// A play run of the test tool is silent: the speaker setting of the caller's
// environment does not reach the program. --speaker FILE.wav writes the
// run's speaker output.
TEST_F(Speaker, VantrelPlayIsSilentUnlessToldWhereTheSpeakerGoes) {
    const std::string script = dir_.file("bel.vt");
    e2e::writeFile(script, "vantrel script 1\noutput console\nkey Ctrl+G\nkey F10\n");
    const std::string fromEnv = dir_.file("env.wav"), asked = dir_.file("run.wav");
    e2e::Child r = e2e::runChild(VANTREL_BIN, {"play", script, "--", KEYECHO_BIN}, {{"PC_SPEAKER", fromEnv}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    bool exists = true;
    e2e::readFile(fromEnv, &exists);
    EXPECT_FALSE(exists) << "the play run wrote the speaker to the caller's PC_SPEAKER";

    r = e2e::runChild(VANTREL_BIN, {"play", script, "--speaker", asked, "--", KEYECHO_BIN},
                      {{"PC_SPEAKER", fromEnv}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const tones::Wav w = tones::parseWav(e2e::readFile(asked));
    ASSERT_TRUE(w.ok) << w.why;
    const auto got = tones::notes(w.samples, w.rate);
    ASSERT_EQ(got.size(), 1u) << tones::describe(got);
    EXPECT_NEAR(got[0].hz, 1193182.0 / 0x533, 9);
    EXPECT_NEAR(got[0].seconds, 0.10, 0.01);

    r = e2e::runChild(VANTREL_BIN, {"play", script, "--speaker", dir_.file("run.mp3"), "--", KEYECHO_BIN},
                      {});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("PC_SPEAKER: bad value"), std::string::npos) << r.err;
}

}  // namespace
