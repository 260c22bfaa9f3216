// Delay timers in hundredths of a second on the DOS clock.
//
// A timer holds an absolute deadline (seconds since 1970 plus hundredths), so
// delays that span midnight or a change of date end normally.
#pragma once

#include <cstdint>

struct SyTimer {
    uint16_t tag;                // SyTagTimer while the timer lives
    int32_t deadlineSeconds;     // seconds since 1970, as TmNow counts
    int16_t deadlineHundredths;  // 0..99 for every deadline not before the start
};

// New timer expiring n hundredths from now; never null (may raise SyErrNoMem).
SyTimer* SyTimerNew(int32_t n);
// Re-arms the timer: deadline = now + n hundredths. Raises SyErrBadTag for a
// null pointer or a wrong tag before anything is changed.
void SyTimerStart(SyTimer* timer, int32_t n);
// Hundredths since the deadline, negative while it lies ahead. No tag check.
int32_t SyTimerElapsed(const SyTimer* timer);
// Hundredths until the deadline, never negative. No tag check.
int32_t SyTimerLeft(const SyTimer* timer);
// Destroys the timer: tag check, SyTagDead into the tag, then the block is released.
void SyTimerFree(SyTimer* timer);
// Busy-waits until the clock has reached a deadline n hundredths after the
// call; n <= 0 returns at once without making a timer.
void SyDelay(int16_t n);
