// Side-by-side timing of two pieces of equal work in one process.
//
// A figure such as "StrVFmt takes 0.48 of snprintf's time" is only honest when
// both sides run under the same conditions: same process, same caches, same
// clock speed, the same neighbours on the machine. So the two sides run in
// alternating batches (A B B A ...), each repetition sums its own batches into
// one ratio of A's time to B's, and the figure reported is the min / median /
// max of those per-repetition ratios. A noisy neighbour slows both sides of
// one repetition alike, and shows as a spread instead of a false ratio.
//
// Each pair registers as one Google Benchmark, "ratio/<name>", that runs once
// and reports in its label:
//   min 0.47 median 0.49 max 0.52 goal 0.50 a 153.2ns b 310.4ns
// (a and b: median time of one call of each side). bench/run.sh collects
// these labels into the README's table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kebench {

struct Ratio {
    double min = 0, median = 0, max = 0;
    double aNs = 0, bNs = 0;  // median time of one call of each side
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs `batch` calls of f and returns the elapsed nanoseconds.
template <class F>
double timeBatch(F& f, long batch) {
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < batch; ++i) f();
    const auto t1 = std::chrono::steady_clock::now();
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
}

// Calls per batch so that one batch of f takes about `target` nanoseconds.
template <class F>
long batchFor(F& f, double target) {
    long n = 1;
    for (;;) {
        const double t = timeBatch(f, n);
        if (t >= target / 4 || n > (1L << 30)) {
            const double per = t / double(n);
            return std::max(1L, long(target / std::max(per, 0.01)));
        }
        n *= 4;
    }
}

// A against B: `reps` repetitions of `rounds` rounds, each round one batch of
// each side, the order alternating from round to round.
template <class A, class B>
Ratio compare(A a, B b, int reps = 15, int rounds = 8, double batchNs = 200e3) {
    // Warm both sides up, then size the batches from the slower one, so that
    // both sides run the same number of calls per batch.
    const long na = batchFor(a, batchNs), nb = batchFor(b, batchNs);
    const long batch = std::min(na, nb);
    std::vector<double> ratios, aPer, bPer;
    for (int r = 0; r < reps; ++r) {
        double ta = 0, tb = 0;
        for (int k = 0; k < rounds; ++k) {
            if (k % 2 == 0) {
                ta += timeBatch(a, batch);
                tb += timeBatch(b, batch);
            } else {
                tb += timeBatch(b, batch);
                ta += timeBatch(a, batch);
            }
        }
        ratios.push_back(ta / tb);
        aPer.push_back(ta / double(batch * rounds));
        bPer.push_back(tb / double(batch * rounds));
    }
    Ratio out;
    out.min = *std::min_element(ratios.begin(), ratios.end());
    out.max = *std::max_element(ratios.begin(), ratios.end());
    out.median = median(ratios);
    out.aNs = median(aPer);
    out.bNs = median(bPer);
    return out;
}

// A time in ns, us or ms, whichever reads best.
inline std::string duration(double ns) {
    char text[32];
    if (ns >= 1e6) {
        std::snprintf(text, sizeof text, "%.2fms", ns / 1e6);
    } else if (ns >= 1e4) {
        std::snprintf(text, sizeof text, "%.1fus", ns / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.1fns", ns);
    }
    return text;
}

inline std::string label(const Ratio& r, double goal) {
    char text[160];
    std::snprintf(text, sizeof text, "min %.2f median %.2f max %.2f goal %.2f a %s b %s", r.min, r.median,
                  r.max, goal, duration(r.aNs).c_str(), duration(r.bNs).c_str());
    return text;
}

// Registers "ratio/<name>": A's time over B's, with the goal the median
// should meet. `check`, when given, runs first and must return true (the two
// sides' output compared), or the benchmark reports an error instead of a
// figure.
template <class A, class B>
void pair(const std::string& name, A a, B b, double goal, std::function<bool()> check = {}) {
    benchmark::RegisterBenchmark(("ratio/" + name).c_str(),
                                 [=](benchmark::State& st) {
                                     if (check && !check()) {
                                         st.SkipWithError("the two sides' output differs");
                                         for (auto _ : st) {
                                         }
                                         return;
                                     }
                                     Ratio r;
                                     for (auto _ : st) r = compare(a, b);
                                     st.counters["ratio_min"] = r.min;
                                     st.counters["ratio_median"] = r.median;
                                     st.counters["ratio_max"] = r.max;
                                     st.counters["goal"] = goal;
                                     st.SetLabel(label(r, goal));
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace kebench
