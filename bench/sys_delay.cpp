// SyDelay on the host's real clock: how late a delay ends and how much
// processor time its busy wait costs.
//
// Each run makes 100 delays of 7 hundredths. A delay's deadline is the start
// of the clock hundredth 7 after the one its timer was set in; lateness is
// the wall time from that instant to the return of SyDelay, in hundredths.
// Goals: worst lateness at most 1 hundredth, processor time at most 10% of
// the wall time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>

#include "toolkit/toolkit.h"
#include "pc/pc.h"
#include "toolkit/prim.h"
#include "toolkit/sys.h"

namespace {

int64_t Nanos(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

constexpr int64_t kHundredth = 10000000;  // ns

// Sleeps (costing no processor time) until just after the next clock
// hundredth begins, so that the delay's timer is set in the hundredth the
// caller's own reading names.
void SleepToNextHundredth() {
    int64_t next = (Nanos(CLOCK_REALTIME) / kHundredth + 1) * kHundredth + 200000;
    timespec ts{time_t(next / 1000000000), long(next % 1000000000)};
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

void BM_Delay7(benchmark::State& state) {
    pc::boot();
    pc::useRealClock();
    ToolkitResetState();
    double sumLate = 0, worstLate = 0;
    int64_t wall = 0, cpu = 0;
    int delays = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            SleepToNextHundredth();
            int64_t before = Nanos(CLOCK_REALTIME);
            int64_t deadline = (before / kHundredth + 7) * kHundredth;
            int64_t wall0 = Nanos(CLOCK_MONOTONIC), cpu0 = Nanos(CLOCK_PROCESS_CPUTIME_ID);
            SyDelay(7);
            int64_t after = Nanos(CLOCK_REALTIME);
            wall += Nanos(CLOCK_MONOTONIC) - wall0;
            cpu += Nanos(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
            double late = double(after - deadline) / kHundredth;
            sumLate += late;
            worstLate = std::max(worstLate, late);
            ++delays;
        }
    }
    state.counters["mean_late_hundredths"] = sumLate / delays;
    state.counters["worst_late_hundredths"] = worstLate;
    state.counters["cpu_share_percent"] = 100.0 * double(cpu) / double(wall);
    state.counters["delays"] = delays;
}
BENCHMARK(BM_Delay7)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
