// Speaker tones on timer channel 2 and the bell tune.
//
// Tone lengths are counted in cycles of the timer's output, read back through
// bit 5 of port 61h, wherever the machine allows that (probed once, in the
// first SyBeep); otherwise they are timed with SyDelay.
#pragma once

#include <cstdint>

// Sounds `freq` Hz (0 = rest, below 21 = the lowest tone) for `dur`
// hundredths; returns with the speaker off.
void SyBeep(int16_t freq, int16_t dur);
// Plays the frequencies up to the -1 that ends them, each with the next value
// of the duration list (also ended by -1 and used cyclically). Either list
// null: nothing is played.
void SyPlay(const int16_t* freqs, const int16_t* durs);
// Plays the current bell tune (at start 330, 294, 262, 294 Hz, 4 hundredths each).
void SyBell();
// Makes the lists the bell tune; a null list selects the built-in one of its
// kind. The lists stay the caller's and must outlive their use as the tune.
void SySetBell(const int16_t* freqs, const int16_t* durs);

// Program-start state (probe not done, built-in bell tune), for tests.
void SyBeepResetState();
