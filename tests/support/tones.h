// Reading tones back out of sampled sound: a WAV file's samples, cut into
// notes (a steady square or near-square wave) and silences, each note with its
// start, length and frequency, so a test can compare a tune with what was
// played.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace tones {

struct Wav {
    bool ok = false;
    std::string why;  // when not ok
    int channels = 0, rate = 0, bits = 0, format = 0;
    std::vector<int> samples;  // signed, centred on 0
};

inline uint32_t le(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | uint8_t(b[at + size_t(i)]);
    return v;
}

// Parses a RIFF WAVE file of PCM samples (8-bit unsigned or 16-bit signed).
inline Wav parseWav(const std::string& b) {
    Wav w;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        w.why = "not a RIFF WAVE file";
        return w;
    }
    if (le(b, 4, 4) != b.size() - 8) {
        w.why = "RIFF size " + std::to_string(le(b, 4, 4)) + " for a file of " + std::to_string(b.size());
        return w;
    }
    bool haveFmt = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const size_t n = le(b, at + 4, 4);
        if (at + 8 + n > b.size()) {
            w.why = "chunk " + id + " runs past the end";
            return w;
        }
        if (id == "fmt " && n >= 16) {
            w.format = int(le(b, at + 8, 2));
            w.channels = int(le(b, at + 10, 2));
            w.rate = int(le(b, at + 12, 4));
            w.bits = int(le(b, at + 22, 2));
            haveFmt = true;
        } else if (id == "data" && haveFmt) {
            const int bytes = w.bits / 8;
            if (bytes != 1 && bytes != 2) {
                w.why = "sample size " + std::to_string(w.bits);
                return w;
            }
            for (size_t i = 0; i + size_t(bytes) <= n; i += size_t(bytes)) {
                if (bytes == 1)
                    w.samples.push_back(int(uint8_t(b[at + 8 + i])) - 128);
                else
                    w.samples.push_back(int(int16_t(le(b, at + 8 + i, 2))));
            }
            w.ok = true;
            return w;
        }
        at += 8 + n + (n & 1);
    }
    w.why = "no data chunk";
    return w;
}

// A note: samples [start, end) of one frequency.
struct Note {
    double start = 0, seconds = 0, hz = 0;
};

// Cuts samples into notes. A note is a run of half-periods (stretches of one
// sign) of about one length; samples of magnitude up to `quiet` are silence.
// The last half-period of a note, which the tone's end may cut short, counts
// for the length but not for the frequency. Runs of fewer than 3
// half-periods (a click) are no note; one right after a note, with no
// silence between, is where that note turned into the next and counts for
// the note before it.
inline std::vector<Note> notes(const std::vector<int>& s, int rate, int quiet = 0) {
    struct Run {
        size_t start, len;
        int sign;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < s.size();) {
        const int sign = s[i] > quiet ? 1 : s[i] < -quiet ? -1 : 0;
        size_t j = i;
        while (j < s.size() && (s[j] > quiet ? 1 : s[j] < -quiet ? -1 : 0) == sign) ++j;
        runs.push_back(Run{i, j - i, sign});
        i = j;
    }
    std::vector<Note> out;
    size_t i = 0;
    while (i < runs.size()) {
        if (runs[i].sign == 0) {
            ++i;
            continue;
        }
        // Half-periods within 5 % of the first one's length (or two samples
        // of rounding) belong to its note.
        const double first = double(runs[i].len);
        size_t j = i + 1;
        while (j < runs.size() && runs[j].sign != 0 &&
               std::abs(double(runs[j].len) - first) <= std::max(2.0, first / 20))
            ++j;
        // The tone's end: a shorter half-period right before silence or a
        // change of note.
        size_t last = j;
        if (j < runs.size() && runs[j].sign != 0 && double(runs[j].len) < first) last = j + 1;
        if (j - i < 3) {
            // No note starts here: a half-period where one note turns into
            // the next (the end of one and the start of the other in one
            // stretch) belongs to the note before it.
            const size_t end = runs[i].start + runs[i].len;
            if (!out.empty() && i > 0 && runs[i - 1].sign != 0 &&
                std::lround((out.back().start + out.back().seconds) * rate) == long(runs[i].start))
                out.back().seconds = double(end) / rate - out.back().start;
            ++i;
            continue;
        }
        {
            size_t len = 0;
            for (size_t k = i; k < j - 1; ++k) len += runs[k].len;
            Note n;
            n.start = double(runs[i].start) / rate;
            const size_t end = runs[last - 1].start + runs[last - 1].len;
            n.seconds = double(end - runs[i].start) / rate;
            n.hz = double(j - 1 - i) / 2 / (double(len) / rate);
            out.push_back(n);
        }
        i = last;
    }
    return out;
}

// Samples outside every note that are not silent.
inline size_t strays(const std::vector<int>& s, const std::vector<Note>& ns, int rate) {
    std::vector<bool> covered(s.size(), false);
    for (const Note& n : ns) {
        const size_t a = size_t(std::lround(n.start * rate)),
                     b = size_t(std::lround((n.start + n.seconds) * rate));
        for (size_t i = a; i < b && i < s.size(); ++i) covered[i] = true;
    }
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i) count += !covered[i] && s[i] != 0;
    return count;
}

inline std::string describe(const std::vector<Note>& ns) {
    std::ostringstream o;
    for (const Note& n : ns) o << "  at " << n.start << " s: " << n.hz << " Hz for " << n.seconds << " s\n";
    return o.str();
}

}  // namespace tones
