#include "host/speaker.h"

#include "host/term.h"
#include "vantrel/vantrel.h"

#include <dlfcn.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

namespace host {

namespace {

// The smallest whole number not below x, for sample positions and counts
// (0 up to far below 2^63). std::ceil is the one function the host would
// need the maths library for, whose loading costs every start.
int64_t ceilToInt(double x) {
    const int64_t i = int64_t(x);  // toward zero
    return double(i) < x ? i + 1 : i;
}

// The sound library is opened when the first sound is to be played, not
// linked: libpulse-simple and the thirty libraries it needs would cost every
// start of a program of the host (a headless run, each test) milliseconds in
// the dynamic loader. Without the library the program is silent, as with no
// sound server.
struct PulseSimple {
    decltype(&pa_simple_new) open = nullptr;
    decltype(&pa_simple_write) write = nullptr;
    decltype(&pa_simple_get_latency) latency = nullptr;
    decltype(&pa_simple_drain) drain = nullptr;
    decltype(&pa_simple_free) close = nullptr;
    bool ok = false;
};

const PulseSimple& pulseSimple() {
    static const PulseSimple api = [] {
        PulseSimple a;
        void* lib = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) return a;
        a.open = reinterpret_cast<decltype(&pa_simple_new)>(dlsym(lib, "pa_simple_new"));
        a.write = reinterpret_cast<decltype(&pa_simple_write)>(dlsym(lib, "pa_simple_write"));
        a.latency = reinterpret_cast<decltype(&pa_simple_get_latency)>(dlsym(lib, "pa_simple_get_latency"));
        a.drain = reinterpret_cast<decltype(&pa_simple_drain)>(dlsym(lib, "pa_simple_drain"));
        a.close = reinterpret_cast<decltype(&pa_simple_free)>(dlsym(lib, "pa_simple_free"));
        a.ok = a.open && a.write && a.latency && a.drain && a.close;
        return a;
    }();
    return api;
}

using Steady = std::chrono::steady_clock;

bool endsWithWav(const std::string& v) {
    if (v.size() < 4) return false;
    std::string tail = v.substr(v.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".wav";
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void putLe(std::string* b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b->push_back(char((v >> (8 * i)) & 0xFF));
}

std::string wavHeader(uint32_t dataBytes) {
    std::string h = "RIFF";
    putLe(&h, 36 + dataBytes, 4);
    h += "WAVEfmt ";
    putLe(&h, 16, 4);  // format chunk size
    putLe(&h, 1, 2);   // PCM
    putLe(&h, 1, 2);   // mono
    putLe(&h, kWavRate, 4);
    putLe(&h, kWavRate * (kWavBits / 8), 4);  // bytes per second
    putLe(&h, kWavBits / 8, 2);               // bytes per sample frame
    putLe(&h, kWavBits, 2);
    h += "data";
    putLe(&h, dataBytes, 4);
    return h;
}

// ------------------------------------------------------------------ audio
// The sound server's stream: 48000 Hz mono, rendered in 5 ms chunks by a
// thread of its own that keeps pace with the monotonic clock. A speaker change
// is stamped with the instant it happened and lands at that place in the
// stream, so tones keep their lengths to the sample; the server holds about
// 30 ms ahead of the device (20 ms ran dry now and then on a loaded machine).
constexpr int kAudioRate = 48000;
constexpr int kChunk = kAudioRate / 200;                    // 5 ms
constexpr int kServerBufferSamples = kAudioRate * 3 / 100;  // 30 ms
// When the stream has fallen this far behind the clock (the thread was
// starved, the server stalled), it skips ahead rather than play everything
// late from then on. A server that takes its data in bursts (PipeWire's
// 1024-sample quantum, 21 ms) holds a write up for less.
constexpr int64_t kBehindNs = 50'000'000;
// How long the start waits for the sound server to answer.
constexpr auto kConnectWait = std::chrono::seconds(2);

struct Change {
    double at;  // samples since the stream's start
    bool on;
    double hz;
};

bool serverCandidate() {
    // Only a server that is there is asked: the library would otherwise try
    // to start a sound server of its own.
    const char* named = std::getenv("PULSE_SERVER");
    if (named && *named) return true;
    auto isSocket = [](const std::string& p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    };
    const char* rt = std::getenv("XDG_RUNTIME_DIR");
    if (rt && *rt && isSocket(std::string(rt) + "/pulse/native")) return true;
    if (isSocket("/run/user/" + std::to_string(getuid()) + "/pulse/native")) return true;
    return isSocket("/run/pulse/native") || isSocket("/var/run/pulse/native");
}

class Audio {
public:
    // Connects to the sound server; false (and no thread) when none answers.
    bool open() {
        if (!serverCandidate()) return false;
        std::future<bool> result = connected_.get_future();
        // The thread, and the library's own thread it starts, take no
        // signals: they stay with the program's thread and its handlers.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        thread_ = std::thread([this] {
            run();
            std::lock_guard<std::mutex> lock(mu_);
            done_ = true;
            cv_.notify_all();
        });
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        // A server that takes the connection but never answers (stopped,
        // hung) is no server: the program does not wait for it.
        if (result.wait_for(kConnectWait) != std::future_status::ready) {
            std::lock_guard<std::mutex> lock(mu_);
            stop_ = true;  // should it answer after all, the stream ends at once
            thread_.detach();
            detached_ = true;
            return false;
        }
        if (result.get()) return true;
        thread_.join();
        return false;
    }

    // From the model's thread, as the speaker changes.
    void change(bool on, double hz) {
        const double at = std::chrono::duration<double>(Steady::now() - base_).count() * kAudioRate;
        std::lock_guard<std::mutex> lock(mu_);
        if (!done_) queue_.push_back(Change{at, on, hz});  // a server gone takes nothing more
    }

    // Ends the stream once what was rendered has played. A server that
    // stops answering does not hold the program's end: after a second the
    // thread is left to the process's exit.
    void close() {
        if (!thread_.joinable()) return;
        std::unique_lock<std::mutex> lock(mu_);
        stop_ = true;
        cv_.notify_all();
        const bool done = cv_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; });
        lock.unlock();
        if (done) {
            thread_.join();
        } else {
            thread_.detach();
            detached_ = true;
        }
    }
    bool detached() const { return detached_; }

    double latencyMs() const { return latencyMs_.load(); }

private:
    void run() {
        pa_sample_spec format{};
        format.format = PA_SAMPLE_S16NE;
        format.rate = kAudioRate;
        format.channels = 1;
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(kServerBufferSamples * 2);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(kChunk * 2);
        attr.fragsize = uint32_t(-1);
        int error = 0;
        const PulseSimple& pa = pulseSimple();
        pa_simple* s = pa.ok ? pa.open(nullptr, program_invocation_short_name, PA_STREAM_PLAYBACK, nullptr,
                                       "PC speaker", &format, nullptr, &attr, &error)
                             : nullptr;
        base_ = Steady::now();
        connected_.set_value(s != nullptr);
        if (s == nullptr) return;

        SpeakerWave wave(kAudioRate);
        std::vector<int16_t> buf;
        std::vector<Change> pending;
        bool stopping = false;
        int chunks = 0;
        while (!stopping) {
            const int64_t end = wave.position() + kChunk;
            const auto due = base_ + std::chrono::nanoseconds(end * 1'000'000'000 / kAudioRate);
            {
                std::unique_lock<std::mutex> lock(mu_);
                cv_.wait_until(lock, due, [this] { return stop_; });
                stopping = stop_;
                pending.insert(pending.end(), queue_.begin(), queue_.end());
                queue_.clear();
            }
            const int64_t upTo = stopping ? std::max<int64_t>(wave.position(), sampleNow()) : end;
            buf.clear();
            size_t used = 0;
            for (; used < pending.size() && pending[used].at < double(upTo); ++used)
                wave.change(pending[used].at, pending[used].on, pending[used].hz, &buf);
            pending.erase(pending.begin(), pending.begin() + long(used));
            wave.render(upTo, &buf);
            if (!buf.empty() && pa.write(s, buf.data(), buf.size() * sizeof(int16_t), &error) < 0) break;
            if ((++chunks & 31) == 0) {
                const pa_usec_t l = pa.latency(s, &error);
                const double lagMs = std::chrono::duration<double, std::milli>(Steady::now() - due).count();
                if (l != pa_usec_t(-1)) latencyMs_.store(double(l) / 1000.0 + std::max(0.0, lagMs));
            }
            const int64_t now = sampleNow();
            if ((now - wave.position()) * 1'000'000'000 / kAudioRate > kBehindNs) wave.skipTo(now);
        }
        pa.drain(s, &error);
        pa.close(s);
    }

    int64_t sampleNow() const {
        return int64_t(std::chrono::duration<double>(Steady::now() - base_).count() * kAudioRate);
    }

    std::thread thread_;
    std::promise<bool> connected_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Change> queue_;
    bool stop_ = false;
    bool done_ = false;
    bool detached_ = false;
    Steady::time_point base_{};
    std::atomic<double> latencyMs_{-1};
};

// Module state. The audio object is never destroyed by a static destructor
// (its thread is joined on the way out instead).
SpeakerSetting gSetting;
SpeakerMode gMode = SpeakerMode::Off;
Audio* gAudio = nullptr;
BellLimiter gBell;

// A thread left running (a server that stopped answering) still uses its
// object; it stays, reachable, for the rest of the process.
void keepOrDelete(Audio* a) {
    static auto* abandoned = new std::vector<Audio*>;
    if (a->detached())
        abandoned->push_back(a);
    else
        delete a;
}

void closeAudio() {
    if (!gAudio) return;
    gAudio->close();
    keepOrDelete(gAudio);
    gAudio = nullptr;
}

}  // namespace

bool parseSpeaker(const std::string& v, SpeakerSetting* out, std::string* err) {
    SpeakerSetting s;
    // The words in any case, as the other settings take them.
    std::string word = v;
    for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (word == "audio") {
        s.mode = SpeakerMode::Audio;
    } else if (word == "bell") {
        s.mode = SpeakerMode::Bell;
    } else if (word == "off") {
        s.mode = SpeakerMode::Off;
    } else if (endsWithWav(v)) {
        s.mode = SpeakerMode::Wav;
        s.wavPath = v;
        const std::string dir = folderOf(v);
        struct stat st {};
        if (stat(v.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            *err = "PC_SPEAKER: \"" + v + "\" is a folder, not a WAV file";
            return false;
        }
        const char* why = stat(dir.c_str(), &st) != 0             ? "does not exist"
                          : !S_ISDIR(st.st_mode)                  ? "is not a folder"
                          : access(dir.c_str(), W_OK | X_OK) != 0 ? "is not writable"
                                                                  : nullptr;
        if (why) {
            *err = "PC_SPEAKER: cannot write \"" + v + "\": \"" + dir + "\" " + why;
            return false;
        }
    } else {
        *err =
            "PC_SPEAKER: bad value \"" + v + "\" (expected audio, bell, off, or a file name ending in .wav)";
        return false;
    }
    *out = s;
    return true;
}

void SpeakerWave::render(int64_t end, std::vector<int16_t>* out) {
    if (end <= pos_) return;
    const bool sounding = on_ && hz_ > 0 && hz_ * 2 <= rate_;
    if (!sounding) {
        out->insert(out->end(), size_t(end - pos_), int16_t(0));
        pos_ = end;
        return;
    }
    const double cyclesPerSample = hz_ / rate_;
    for (; pos_ < end; ++pos_) {
        const double phase = (double(pos_) - start_) * cyclesPerSample;
        out->push_back(phase - std::floor(phase) < 0.5 ? amp_ : int16_t(-amp_));
    }
}

void SpeakerWave::change(double at, bool on, double hz, std::vector<int16_t>* out) {
    render(ceilToInt(at), out);
    if (on && on_ && hz == hz_) return;  // the same tone goes on, its phase with it
    on_ = on;
    hz_ = on ? hz : 0;
    // A change that arrived late starts at the next sample.
    start_ = at < double(pos_) - 1 ? double(pos_) : at;
}

void SpeakerWave::skipTo(int64_t at) {
    if (at > pos_) pos_ = at;
}

bool writeSpeakerWav(const std::string& path, const std::vector<pc::SpeakerEvent>& timeline,
                     double endHundredths, std::string* err) {
    const double perHundredth = kWavRate / 100.0;
    // The RIFF sizes are 32-bit.
    const int64_t maxSamples = (int64_t(0xFFFFFFFFu) - 36) / (kWavBits / 8);
    int64_t total = ceilToInt(std::max(0.0, endHundredths) * perHundredth);
    const bool cut = total > maxSamples;
    if (cut) total = maxSamples;

    std::string tmpl = folderOf(path) + "/.speaker-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back(0);
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        *err = "PC_SPEAKER: cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        ::close(fd);
        unlink(name.data());
        *err = "PC_SPEAKER: cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    const std::string header = wavHeader(uint32_t(total * (kWavBits / 8)));
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();

    SpeakerWave wave(kWavRate);
    std::vector<int16_t> buf;
    auto flush = [&]() {
        if (ok && !buf.empty()) ok = std::fwrite(buf.data(), sizeof(int16_t), buf.size(), f) == buf.size();
        buf.clear();
    };
    constexpr int64_t kBlock = 1 << 16;
    size_t next = 0;
    while (ok && wave.position() < total) {
        const int64_t blockEnd = std::min(total, wave.position() + kBlock);
        for (; next < timeline.size() && timeline[next].at * perHundredth < double(blockEnd); ++next)
            wave.change(timeline[next].at * perHundredth, timeline[next].on, timeline[next].hz, &buf);
        wave.render(blockEnd, &buf);
        flush();
    }
    const int saved = errno;
    ok = ok && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    const int closeFailed = std::fclose(f);
    if (!ok || closeFailed != 0 || std::rename(name.data(), path.c_str()) != 0) {
        const int e = ok && closeFailed == 0 ? errno : saved;
        unlink(name.data());
        *err = "PC_SPEAKER: cannot write \"" + path + "\": " + std::strerror(e ? e : EIO);
        return false;
    }
    if (cut) {
        *err = "PC_SPEAKER: \"" + path + "\" holds the first " + std::to_string(total / kWavRate / 3600) +
               " hours of the run, as much as a WAV file holds";
        return false;
    }
    return true;
}

bool BellLimiter::change(double at, bool on) {
    bool ring = false;
    if (on && !on_) {
        ring = !sounded_ || at - offAt_ >= kBellQuiet;
        sounded_ = true;
    }
    if (!on && on_) offAt_ = at;
    on_ = on;
    return ring;
}

SpeakerMode speakerStart(const SpeakerSetting& s, bool terminal) {
    speakerReset();
    gSetting = s;
    gMode = s.mode;
    if (s.mode == SpeakerMode::Auto || s.mode == SpeakerMode::Audio) {
        auto* a = new Audio;
        if (a->open()) {
            gAudio = a;
            gMode = SpeakerMode::Audio;
        } else {
            keepOrDelete(a);
            // No sound server: the bell where nothing was asked for, else
            // silence, with no message either way.
            gMode = s.mode == SpeakerMode::Auto ? SpeakerMode::Bell : SpeakerMode::Off;
        }
    }
    // Only a WAV file is made from the model's timeline: without one it is
    // not kept, so a long run that sounds the speaker stays the same size.
    pc::keepSpeakerTimeline(gMode == SpeakerMode::Wav);
    switch (gMode) {
        case SpeakerMode::Audio:
            pc::setSpeakerHook([](const pc::SpeakerEvent& e) { gAudio->change(e.on, e.hz); });
            break;
        case SpeakerMode::Bell:
            if (terminal)
                pc::setSpeakerHook([](const pc::SpeakerEvent& e) {
                    if (gBell.change(e.at, e.on)) termBell();
                });
            break;
        default: break;  // a WAV file is made from the model's timeline at the end
    }
    return gMode;
}

void speakerFinish() {
    pc::setSpeakerHook(nullptr);
    closeAudio();
    if (gMode == SpeakerMode::Wav) {
        std::string err;
        if (!writeSpeakerWav(gSetting.wavPath, pc::speakerTimeline(), double(pc::modelNanos()) / 1e7, &err)) {
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, vantrel::shown(err).c_str());
            std::fflush(stderr);
        }
    }
    gMode = SpeakerMode::Off;
}

void speakerReset() {
    pc::setSpeakerHook(nullptr);
    closeAudio();
    gSetting = SpeakerSetting{};
    gMode = SpeakerMode::Off;
    gBell = BellLimiter{};
}

double speakerLatencyMs() { return gAudio ? gAudio->latencyMs() : -1; }

}  // namespace host
