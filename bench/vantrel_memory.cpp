// Vantrel's memory. Goals: a step without a screen takes at most 64 bytes in a
// parsed script, and a 1,000,000-step play (the script read, every key typed
// into a program that raises the hooks, the run recorded and compared) peaks
// at most at 256 MiB of resident memory. The play runs in a child process of
// its own so that its peak is its alone.
#include "pc/pc.h"
#include "vantrel/vantrel.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Keys only, as a long generated session: letters, Enter, an F-key, with
// times; every 1000th step prints.
std::string keysScript(size_t steps) {
    static const char* const kKeys[] = {"a", "b", "Enter", "F2", "\"x\"", "Up"};
    std::string t = "vantrel script 1\nhooks yes\noutput console\n";
    t.reserve(steps * 24);
    for (size_t i = 0; i < steps; ++i) {
        t += "key ";
        t += kKeys[i % 6];
        t += " @" + std::to_string(i * 3) + "\n";
        if (i % 1000 == 999) t += "printer any\n";
    }
    return t + "final\nexit waiting\n";
}

size_t heapInUse() { return mallinfo2().uordblks; }

void BM_BytesPerStepWithoutScreen(benchmark::State& state) {
    const size_t steps = size_t(state.range(0));
    const std::string text = keysScript(steps);
    double perStep = 0;
    for (auto _ : state) {
        size_t before = heapInUse();
        auto* s = new vantrel::Script();
        std::string err;
        if (!vantrel::parseScript(text, s, &err)) state.SkipWithError(err.c_str());
        s->steps.shrink_to_fit();
        perStep = double(heapInUse() - before) / double(steps);
        delete s;
    }
    state.counters["bytes_per_step"] = perStep;
    state.counters["goal_bytes_per_step"] = 64;
    state.counters["sizeof_step"] = double(sizeof(vantrel::Step));
}
BENCHMARK(BM_BytesPerStepWithoutScreen)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A program that raises the hooks around each key read, as the sample does,
// until the script's keys run out.
void standIn() {
    for (;;) {
        pc::Regs h;
        pc::callFar(pc::getVector(0xFE), h);
        pc::Regs r;
        r.ax = 0x0000;
        pc::softInt(0x16, r);
        pc::Regs p;
        pc::callFar(pc::getVector(0xFF), p);
    }
}

struct Ended {};

// The play in a child: its peak resident memory in KiB, or -1.
long playPeakKiB(size_t steps, int* status) {
    char path[] = "/tmp/vt_bench_XXXXXX";
    int fd = mkstemp(path);
    std::string text = keysScript(steps);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) return -1;
    close(fd);
    text.clear();
    text.shrink_to_fit();
    int link[2];
    if (pipe(link) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(link[0]);
        pc::boot(pc::Profile::Vga);
        pc::useVirtualClock(pc::DateTime{2000, 1, 1, 0, 0, 0, 0}, 1);
        pc::setTerminateHook([](int) { throw Ended{}; });
        pc::setFatalHook([](const std::string&) { throw Ended{}; });
        vantrel::ToolOptions o;
        o.mode = vantrel::ToolOptions::Play;
        o.script = path;
        o.report = std::string(path) + ".report";
        std::string err;
        int result = 9;
        if (vantrel::installTool(o, &err)) {
            try {
                standIn();
            } catch (const Ended&) {
            }
            result = vantrel::finishTool(0);
        }
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        long peak = ru.ru_maxrss;
        ssize_t w = write(link[1], &peak, sizeof peak);
        (void)w;
        std::remove(o.report.c_str());
        _exit(result);
    }
    close(link[1]);
    long peak = -1;
    if (read(link[0], &peak, sizeof peak) != ssize_t(sizeof peak)) peak = -1;
    close(link[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    *status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    unlink(path);
    return peak;
}

void BM_MillionStepPlayPeakMemory(benchmark::State& state) {
    const size_t steps = size_t(state.range(0));
    long peak = -1;
    int status = -1;
    for (auto _ : state) peak = playPeakKiB(steps, &status);
    if (peak < 0 || status != 0)
        state.SkipWithError(("the play failed, status " + std::to_string(status)).c_str());
    state.counters["steps"] = double(steps);
    state.counters["peak_rss_mib"] = double(peak) / 1024.0;
    state.counters["goal_peak_rss_mib"] = 256;
}
BENCHMARK(BM_MillionStepPlayPeakMemory)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
