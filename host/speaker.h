// The PC speaker on this machine: the model's speaker (timer channel 2 behind
// port 61h bits 0 and 1) sounded through the sound server, as terminal bells,
// or written to a WAV file.
//
// The PC_SPEAKER setting chooses:
//   audio      a square wave at the programmed frequency while the gate and
//              speaker bits are on, played through PulseAudio or PipeWire
//              (libpulse); with no sound server the speaker is silent
//   bell       the terminal's bell, once for each burst of tones (a tune is
//              one bell; the next rings after half a second of quiet)
//   off        nothing
//   FILE.wav   the whole run's speaker output into FILE.wav (mono, 16-bit
//              PCM, 44100 Hz, silence where the speaker was off), written
//              when the program ends (also by a signal the host acts on)
// Without the setting: audio where a sound server answers, else bell.
#pragma once

#include "pc/pc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class SpeakerMode { Auto, Audio, Bell, Off, Wav };

struct SpeakerSetting {
    SpeakerMode mode = SpeakerMode::Auto;
    std::string wavPath;  // for SpeakerMode::Wav
};

// Parses a PC_SPEAKER value (not empty). False with a message naming the
// setting when the value is bad or the WAV file's folder cannot be written.
bool parseSpeaker(const std::string& value, SpeakerSetting* out, std::string* err);

// The WAV file's format.
constexpr int kWavRate = 44100;
constexpr int kWavBits = 16;
// Peak sample value of the square wave (a quarter of full scale).
constexpr int16_t kSpeakerAmplitude = 8192;

// Square-wave synthesis of the speaker at `rate` samples a second. Times are
// in samples (fractional) from the start of the stream. The wave is high for
// the first half of each period from the instant the tone starts, as the
// timer's output in mode 3; tones above half the sample rate, which no
// speaker cone follows, are rendered as silence.
class SpeakerWave {
public:
    explicit SpeakerWave(int rate, int16_t amplitude = kSpeakerAmplitude) : rate_(rate), amp_(amplitude) {}
    // The speaker changes to `on` at `hz` at time `at`; samples before `at`
    // are rendered first with the state before. A time before the samples
    // already rendered counts as the next sample.
    void change(double at, bool on, double hz, std::vector<int16_t>* out);
    // Appends the samples up to, not including, sample `end`.
    void render(int64_t end, std::vector<int16_t>* out);
    // Moves on to sample `at` without rendering (the stream skipped ahead).
    void skipTo(int64_t at);
    int64_t position() const { return pos_; }

private:
    int rate_;
    int16_t amp_;
    int64_t pos_ = 0;
    bool on_ = false;
    double hz_ = 0, start_ = 0;
};

// Writes the speaker timeline from boot to `endHundredths` as a WAV file at
// `path`, whole or not at all (a file beside it, renamed). A run longer than a
// WAV file holds (about 13 hours) is cut there. False with a message.
bool writeSpeakerWav(const std::string& path, const std::vector<pc::SpeakerEvent>& timeline,
                     double endHundredths, std::string* err);

// The bell's rate limit: a tone that starts after at least kBellQuiet
// hundredths of silence (or the first one) rings the bell; the tones of a
// tune, and a tone that goes on, ring none.
constexpr double kBellQuiet = 50;
class BellLimiter {
public:
    // A change of the speaker at `at` hundredths; true when the bell rings.
    bool change(double at, bool on);

private:
    bool on_ = false;
    bool sounded_ = false;
    double offAt_ = 0;
};

// Connects the booted model's speaker as `s` says. `terminal` tells whether a
// terminal is open for the bell. Returns the mode in use (Auto resolved).
SpeakerMode speakerStart(const SpeakerSetting& s, bool terminal);
// The end of the run: stops the sound, writes the WAV file. A file that
// cannot be written is reported on standard error; the run's status stands.
void speakerFinish();
// Program-start state, for tests (stops the sound, writes nothing).
void speakerReset();

// The sound's latency while playing through the sound server, in
// milliseconds: what the server holds ahead of the device plus the time a
// change waits for its chunk; -1 before the first measurement or without a
// server. Measured every 160 ms.
double speakerLatencyMs();

}  // namespace host
