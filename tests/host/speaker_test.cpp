// The speaker on this machine: the square wave, the WAV file of a run, the
// bell's rate limit, the setting, and the sound server (a private PulseAudio
// server on a null sink, and no server at all).
#include "host/speaker.h"

#include "pc/pc.h"
#include "tests/support/tones.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct TempDir {
    TempDir() {
        char t[] = "/tmp/ke-speaker-XXXXXX";
        path = mkdtemp(t) ? t : "";
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string path;
};

// Timer channel 2 and the speaker port as a program drives them.
void tone(uint16_t divisor) {
    pc::out(0x43, 0xB6);
    pc::out(0x42, uint8_t(divisor & 0xFF));
    pc::out(0x42, uint8_t(divisor >> 8));
    pc::out(0x61, uint8_t(pc::in(0x61) | 0x03));
}
void quiet() { pc::out(0x61, 0x00); }

// Samples as text: '+' high, '-' low, '.' silence.
std::string shape(const std::vector<int16_t>& s) {
    std::string t;
    for (int16_t v : s) t += v > 0 ? '+' : v < 0 ? '-' : '.';
    return t;
}

TEST(SpeakerWave, SquareWaveWhereTheSpeakerIsOnSilenceElsewhere) {
    struct Change {
        double at;
        bool on;
        double hz;
    };
    struct Case {
        const char* what;
        std::vector<Change> changes;
        int64_t end;
        const char* samples;  // at 8000 samples a second
    };
    const Case cases[] = {
        {"1000 Hz from sample 4 to 20: high first, 4 and 4",
         {{4, true, 1000}, {20, false, 0}},
         24,
         "....++++----++++----...."},
        {"a change between samples takes effect at the next one",
         {{3.5, true, 2000}, {11.5, false, 0}},
         14,
         "....++--++--.."},
        {"a new frequency restarts the wave", {{0, true, 2000}, {6, true, 1000}}, 14, "++--++++++----"},
        {"a tone above half the sample rate is not heard", {{0, true, 5000}, {6, false, 0}}, 8, "........"},
        {"on and off at one instant sound nothing", {{2, true, 1000}, {2, false, 0}}, 6, "......"},
    };
    for (const Case& c : cases) {
        host::SpeakerWave w(8000);
        std::vector<int16_t> out;
        for (const Change& ch : c.changes) w.change(ch.at, ch.on, ch.hz, &out);
        w.render(c.end, &out);
        EXPECT_EQ(shape(out), c.samples) << c.what;
    }
    // A change that comes late (the stream is already past it) starts at the
    // next sample; skipping ahead renders nothing.
    host::SpeakerWave w(8000);
    std::vector<int16_t> out;
    w.render(6, &out);
    w.change(1, true, 2000, &out);
    w.render(10, &out);
    w.skipTo(20);
    w.change(20, false, 0, &out);
    w.render(22, &out);
    EXPECT_EQ(shape(out), "......++--..");
    EXPECT_EQ(w.position(), 22);
}

TEST(BellLimiter, OneBellForATuneAnotherAfterHalfASecondOfQuiet) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, bool>> changes;  // hundredths, on
        std::string rings;                             // one letter per change: R rings
    };
    const Case cases[] = {
        {"a single beep", {{0, true}, {10, false}}, "R."},
        {
            "four notes of a tune, back to back and with short rests",
            {{5, true}, {9, true}, {13, false}, {20, true}, {24, false}},
            "R....",
        },
        {
            "a beep half a second after the last one ended rings again",
            {{0, true}, {10, false}, {60, true}, {70, false}, {100, true}},
            "R.R..",
        },
        {
            "a tone that goes on rings once",
            {{0, true}, {500, true}, {900, true}},
            "R..",
        },
    };
    for (const Case& c : cases) {
        host::BellLimiter b;
        std::string got;
        for (const auto& [at, on] : c.changes) got += b.change(at, on) ? 'R' : '.';
        EXPECT_EQ(got, c.rings) << c.what;
    }
}

TEST(SpeakerSetting, ValuesAndTheWavFilesFolder) {
    TempDir d;
    ASSERT_FALSE(d.path.empty());
    ASSERT_EQ(mkdir((d.path + "/tune.wav").c_str(), 0700), 0);
    std::ofstream(d.path + "/file") << "x";
    struct Case {
        std::string value;
        bool ok;
        host::SpeakerMode mode;
        const char* says;  // in the message when refused
    };
    const Case cases[] = {
        {"audio", true, host::SpeakerMode::Audio, ""},
        {"bell", true, host::SpeakerMode::Bell, ""},
        {"off", true, host::SpeakerMode::Off, ""},
        {d.path + "/run.wav", true, host::SpeakerMode::Wav, ""},
        {d.path + "/RUN.WAV", true, host::SpeakerMode::Wav, ""},
        {"Bell", true, host::SpeakerMode::Bell, ""},
        {"audi0", false, {}, "expected audio, bell, off, or a file name ending in .wav"},
        {"tune.mp3", false, {}, "expected audio"},
        {d.path + "/tune.wav", false, {}, "is a folder"},
        {d.path + "/none/run.wav", false, {}, "does not exist"},
        {d.path + "/file/run.wav", false, {}, "is not a folder"},
    };
    for (const Case& c : cases) {
        host::SpeakerSetting s;
        std::string err;
        EXPECT_EQ(host::parseSpeaker(c.value, &s, &err), c.ok) << c.value << ": " << err;
        if (c.ok) {
            EXPECT_EQ(s.mode, c.mode) << c.value;
            if (c.mode == host::SpeakerMode::Wav) {
                EXPECT_EQ(s.wavPath, c.value);
            }
        } else {
            EXPECT_NE(err.find("PC_SPEAKER"), std::string::npos) << err;
            EXPECT_NE(err.find(c.value), std::string::npos) << err;
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
        }
    }
}

class SpeakerModel : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock first: boot starts the time base at 0 on it.
        pc::useVirtualClock(pc::DateTime{2000, 1, 1, 0, 0, 0, 0}, 0);
        pc::boot(pc::Profile::Vga);
    }
    void TearDown() override {
        host::speakerReset();
        pc::useRealClock();
    }
};

// The file holds the run from boot: silence, the tone for as long as it
// sounded, silence where it was off, up to the end.
TEST_F(SpeakerModel, WavFileOfTheTimeline) {
    TempDir d;
    pc::advanceClock(10);
    tone(1193);  // 1000.15 Hz
    pc::advanceClock(20);
    quiet();
    pc::advanceClock(15);
    tone(2712);  // 439.96 Hz
    pc::advanceClock(5);
    quiet();
    pc::advanceClock(10);
    const std::string path = d.path + "/run.wav";
    std::string err;
    ASSERT_TRUE(host::writeSpeakerWav(path, pc::speakerTimeline(), double(pc::modelNanos()) / 1e7, &err))
        << err;

    const tones::Wav w = tones::parseWav(readFile(path));
    ASSERT_TRUE(w.ok) << w.why;
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, host::kWavBits);
    EXPECT_EQ(w.rate, host::kWavRate);
    EXPECT_NEAR(double(w.samples.size()) / w.rate, 0.60, 1.0 / w.rate);
    const auto ns = tones::notes(w.samples, w.rate);
    ASSERT_EQ(ns.size(), 2u) << tones::describe(ns);
    EXPECT_NEAR(ns[0].start, 0.10, 1.0 / w.rate);
    EXPECT_NEAR(ns[0].seconds, 0.20, 1.0 / w.rate);
    EXPECT_NEAR(ns[0].hz, 1000.15, 1.0);
    EXPECT_NEAR(ns[1].start, 0.45, 1.0 / w.rate);
    EXPECT_NEAR(ns[1].seconds, 0.05, 1.0 / w.rate);
    EXPECT_NEAR(ns[1].hz, 439.96, 1.0);
    EXPECT_EQ(tones::strays(w.samples, ns, w.rate), 0u);

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "the mode of a new file, after the umask";
}

TEST_F(SpeakerModel, WavFileThatCannotBeWrittenIsReportedAndLeavesNothing) {
    TempDir d;
    std::string err;
    EXPECT_FALSE(host::writeSpeakerWav(d.path + "/gone/run.wav", pc::speakerTimeline(), 10, &err));
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_EQ(readFile(d.path + "/gone/run.wav"), "");
    // An existing file stays as it was when the new one cannot take its place.
    const std::string keep = d.path + "/keep.wav";
    ASSERT_EQ(mkdir(keep.c_str(), 0700), 0);
    EXPECT_FALSE(host::writeSpeakerWav(keep, pc::speakerTimeline(), 10, &err));
    struct stat st {};
    ASSERT_EQ(stat(keep.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + d.path + "' | grep -v keep.wav)\"").c_str()), 0)
        << "no temporary file left behind";
}

// Sets an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST_F(SpeakerModel, NoSoundServerIsSilenceWithoutAWordOrTheBellWhenNothingWasAsked) {
    TempDir d;
    ScopedEnv server("PULSE_SERVER", "unix:" + d.path + "/no-server");
    ScopedEnv runtime("XDG_RUNTIME_DIR", d.path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::speakerStart(host::SpeakerSetting{host::SpeakerMode::Audio, ""}, false),
              host::SpeakerMode::Off);
    tone(1193);
    quiet();
    host::speakerFinish();
    EXPECT_EQ(host::speakerStart(host::SpeakerSetting{}, false), host::SpeakerMode::Bell);
    host::speakerFinish();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The timeline is kept only for a WAV file: a run that sounds, bells or is
// silent keeps nothing however long it beeps.
TEST_F(SpeakerModel, TimelineKeptOnlyForAWavFile) {
    TempDir d;
    ScopedEnv server("PULSE_SERVER", "unix:" + d.path + "/no-server");
    ScopedEnv runtime("XDG_RUNTIME_DIR", d.path);
    for (host::SpeakerMode m : {host::SpeakerMode::Auto, host::SpeakerMode::Off}) {
        host::speakerStart(host::SpeakerSetting{m, ""}, false);
        for (int i = 0; i < 1000; ++i) {
            tone(1193);
            pc::advanceClock(1);
            quiet();
            pc::advanceClock(1);
        }
        EXPECT_TRUE(pc::speakerTimeline().empty());
        host::speakerFinish();
    }
    host::speakerStart(host::SpeakerSetting{host::SpeakerMode::Wav, d.path + "/run.wav"}, false);
    tone(1193);
    pc::advanceClock(1);
    quiet();
    EXPECT_EQ(pc::speakerTimeline().size(), 2u);
    host::speakerFinish();
}

// A sound server that takes the connection and never answers (stopped,
// hung) is as no server: the start goes on without it, and says nothing.
TEST_F(SpeakerModel, SoundServerThatNeverAnswersIsNoServer) {
    TempDir d;
    const std::string path = d.path + "/silent";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    ScopedEnv server("PULSE_SERVER", "unix:" + path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::speakerStart(host::SpeakerSetting{}, false), host::SpeakerMode::Bell);
    tone(1193);
    quiet();
    host::speakerFinish();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    close(fd);
}

// A PulseAudio server of the test's own whose one sink writes what it plays
// into a pipe, in real time, and a recording of that pipe.
class PrivateServer {
public:
    explicit PrivateServer(const std::string& dir) {
        socket_ = dir + "/native";
        pipe_ = dir + "/sink";
        pid_ = fork();
        if (pid_ == 0) {
            setenv("HOME", dir.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            std::freopen("/dev/null", "w", stderr);
            const std::string sink = "module-pipe-sink sink_name=spk file=" + pipe_ +
                                     " format=s16le rate=48000 channels=1 use_system_clock_for_timing=yes";
            const std::string sock = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                   "--use-pid-file=no", "--disable-shm=yes", "-L", sink.c_str(), "-L", sock.c_str(), nullptr);
            _exit(127);
        }
        for (int i = 0; i < 200 && !up(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ~PrivateServer() {
        stop();
        stopRecording();
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGCONT);
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    // Stops the server process: it keeps its connections and answers none.
    void hang() {
        if (pid_ > 0) kill(pid_, SIGSTOP);
    }
    bool up() const {
        struct stat st {};
        return stat(socket_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }
    std::string address() const { return "unix:" + socket_; }
    // Records what the sink plays (48000 Hz mono) until stopRecording.
    bool record() {
        fd_ = open(pipe_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd_ < 0) return false;
        thread_ = std::thread([this] {
            char buf[4096];
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                const ssize_t n = read(fd_, buf, sizeof buf);
                if (n > 0) bytes_.append(buf, size_t(n));
            }
        });
        return true;
    }
    std::vector<int> stopRecording() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        std::vector<int> s;
        for (size_t i = 0; i + 1 < bytes_.size(); i += 2)
            s.push_back(int(int16_t(uint8_t(bytes_[i]) | (uint8_t(bytes_[i + 1]) << 8))));
        return s;
    }

private:
    std::string socket_, pipe_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::string bytes_;
};

bool havePulseaudio() { return std::system("command -v pulseaudio >/dev/null 2>&1") == 0; }

// What the sink played while the speaker sounded 1000 Hz for 0.3 s and,
// 0.2 s later, 440 Hz for 0.15 s; and the latency the host measured.
struct Heard {
    std::vector<tones::Note> notes;
    double latency = -1;
};
Heard playTwoTones() {
    Heard h;
    TempDir d;
    PrivateServer server(d.path);
    if (!server.up()) {
        ADD_FAILURE() << "the private sound server did not start";
        return h;
    }
    ScopedEnv address("PULSE_SERVER", server.address());
    if (!server.record()) {
        ADD_FAILURE() << "cannot record the sink";
        return h;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pc::boot(pc::Profile::Vga);
    pc::useRealClock();
    EXPECT_EQ(host::speakerStart(host::SpeakerSetting{host::SpeakerMode::Audio, ""}, false),
              host::SpeakerMode::Audio);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tone(1193);  // 1000.15 Hz
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    quiet();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tone(2712);  // 439.96 Hz
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    quiet();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    h.latency = host::speakerLatencyMs();
    host::speakerFinish();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    h.notes = tones::notes(server.stopRecording(), 48000, 100);
    return h;
}

TEST(SoundServer, PlaysTheSpeakerAtItsFrequencyForAsLongAsItIsOn) {
    if (!havePulseaudio()) GTEST_SKIP() << "pulseaudio is not installed";
    // A machine under heavy load (the whole suite at once under a sanitizer,
    // builds beside it) can starve the stream's thread so that the server
    // runs dry in the middle of a tone; such a run is played again, up to
    // three times in all. A fault of the host's own shows in every run.
    Heard h;
    for (int attempt = 0; attempt < 3; ++attempt) {
        h = playTwoTones();
        const auto& n = h.notes;
        if (n.size() == 2 && std::abs(n[0].seconds - 0.30) < 0.02 && std::abs(n[1].seconds - 0.15) < 0.02 &&
            std::abs(n[1].start - n[0].start - 0.50) < 0.02)
            break;
        std::printf("the stream was interrupted:\n%s", tones::describe(h.notes).c_str());
    }
    const auto& ns = h.notes;
    ASSERT_EQ(ns.size(), 2u) << tones::describe(ns);
    // The sleeps above are the tones' lengths; load may stretch them a little.
    EXPECT_NEAR(ns[0].seconds, 0.30, 0.02) << tones::describe(ns);
    EXPECT_NEAR(ns[0].hz, 1000.15, 10.0);
    EXPECT_NEAR(ns[1].start - ns[0].start, 0.50, 0.02) << tones::describe(ns);
    EXPECT_NEAR(ns[1].seconds, 0.15, 0.02) << tones::describe(ns);
    EXPECT_NEAR(ns[1].hz, 439.96, 4.4);
    RecordProperty("latency_ms", std::to_string(h.latency));
    std::printf("sound latency (server buffer + chunk wait): %.1f ms\n", h.latency);
}

// A sound server that goes away while the program runs, or stops answering,
// takes the sound with it, and nothing else: no message, and the end of the
// run is not held up.
TEST(SoundServer, ServerGoneOrHungMidRunIsSilence) {
    if (!havePulseaudio()) GTEST_SKIP() << "pulseaudio is not installed";
    for (const bool hang : {false, true}) {
        SCOPED_TRACE(hang ? "server hung" : "server gone");
        TempDir d;
        PrivateServer server(d.path);
        ASSERT_TRUE(server.up()) << "the private sound server did not start";
        ScopedEnv address("PULSE_SERVER", server.address());
        pc::boot(pc::Profile::Vga);
        pc::useRealClock();
        testing::internal::CaptureStderr();
        ASSERT_EQ(host::speakerStart(host::SpeakerSetting{}, false), host::SpeakerMode::Audio);
        tone(1193);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (hang)
            server.hang();
        else
            server.stop();
        for (int i = 0; i < 200; ++i) {
            tone(uint16_t(1193 + i));
            quiet();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        host::speakerFinish();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

}  // namespace
