// Delay timers on the DOS clock.
#include "toolkit/timer.h"

#include "toolkit/alloc.h"
#include "toolkit/tm.h"

namespace {

// 32-bit signed arithmetic as the machine does it: results wrap on 32 bits.
int32_t wrap(int64_t v) { return int32_t(v); }

}  // namespace

void SyTimerStart(SyTimer* timer, int32_t n) {
    SyCheckTag(timer, SyTagTimer);
    int32_t s = TmNow();
    int16_t h = TmHundredths();  // of that same reading
    int32_t total = wrap(int64_t(h) + n);
    timer->deadlineSeconds = wrap(int64_t(s) + total / 100);
    timer->deadlineHundredths = int16_t(total % 100);  // sign of total
}

SyTimer* SyTimerNew(int32_t n) {
    auto* timer = static_cast<SyTimer*>(SyAlloc(sizeof(SyTimer)));
    timer->tag = SyTagTimer;
    SyTimerStart(timer, n);
    return timer;
}

int32_t SyTimerElapsed(const SyTimer* timer) {
    int32_t s = TmNow();
    int64_t seconds = wrap(int64_t(s) - timer->deadlineSeconds);
    return wrap(seconds * 100 + (TmHundredths() - timer->deadlineHundredths));
}

int32_t SyTimerLeft(const SyTimer* timer) {
    int32_t r = wrap(-int64_t(SyTimerElapsed(timer)));
    return r >= 0 ? r : 0;
}

void SyTimerFree(SyTimer* timer) {
    SyCheckTag(timer, SyTagTimer);
    timer->tag = SyTagDead;
    SyFree(timer);
}

void SyDelay(int16_t n) {
    if (n <= 0) return;
    SyTimer* t = SyTimerNew(n);
    // Every poll reads the DOS date and time; nothing else happens between them.
    while (SyTimerLeft(t) != 0) {
    }
    SyTimerFree(t);
}
