// A headless run of keyecho from start to exit (the PC model booted, the start
// screen drawn, one F10 from a key script, the exit through DOS) against
// /bin/true, both as processes started and waited for here, side by side
// (bench/ratio.h). Goal: at most twice the time of /bin/true.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ratio.h"

extern char** environ;

namespace {

// Starts argv[0] with the given environment, standard output on /dev/null,
// and waits for it; returns its exit status (-1 if it could not start).
int runProcess(const char* path, char* const* env) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>(path), nullptr};
    pid_t pid;
    const int err = posix_spawn(&pid, path, &fa, nullptr, argv, env);
    posix_spawn_file_actions_destroy(&fa);
    if (err != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Setup {
    std::string keys;
    std::string tty = "PC_TTY=none";
    std::string keyEnv;
    char* env[3];
    Setup() {
        char dir[] = "/tmp/bench_startup.XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        keys = std::string(dir) + "/keys.vt";
        std::FILE* f = std::fopen(keys.c_str(), "w");
        if (!f) std::abort();
        std::fputs("key F10\n", f);
        std::fclose(f);
        keyEnv = "PC_KEYS=" + keys;
        env[0] = tty.data();
        env[1] = keyEnv.data();
        env[2] = nullptr;
    }
};

}  // namespace

int main(int argc, char** argv) {
    static Setup s;
    static char* const noEnv[] = {nullptr};
    kebench::pair(
        "keyecho_headless/true",
        [] {
            if (runProcess(KEYECHO_BIN, s.env) != 0) std::abort();
        },
        [] {
            if (runProcess("/bin/true", noEnv) != 0) std::abort();
        },
        2.0, [] { return runProcess(KEYECHO_BIN, s.env) == 0; });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
