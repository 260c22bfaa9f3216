// The vantrel command: installs the resident tool for a program and runs it.
//
//   vantrel record FILE -- PROGRAM [ARGS...]
//   vantrel play FILE [--update] [--show] [--timeout SECONDS] [--speaker WHERE] -- PROGRAM [ARGS...]
//   vantrel check FILE
//
// The program gets its own arguments unchanged. The tool itself is installed
// by the program's PC host, which reads the PC_TOOL setting this command puts
// in the environment; the tool writes its report to a file that this command
// prints when the program has ended. A play run is silent unless --speaker
// says where the speaker goes (audio, bell, or FILE.wav, as PC_SPEAKER).
// Exit status: 0 pass (or recorded,
// updated), 1 fail, 2 unusable script or command line.
#include "vantrel/vantrel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPass = 0, kFail = 1, kUsage = 2;

int usage(const char* msg = nullptr) {
    if (msg) std::fprintf(stderr, "vantrel: %s\n", msg);
    std::fprintf(stderr,
                 "usage: vantrel record FILE -- PROGRAM [ARGS...]\n"
                 "       vantrel play FILE [--update] [--show] [--timeout SECONDS] [--speaker WHERE]\n"
                 "                    -- PROGRAM [ARGS...]\n"
                 "       (WHERE: audio, bell, off or FILE.wav; a play run is silent by default)\n"
                 "       vantrel check FILE\n");
    return kUsage;
}

int64_t monoNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string endText(int wstatus) {
    if (WIFEXITED(wstatus)) return "exit status " + std::to_string(WEXITSTATUS(wstatus));
    if (WIFSIGNALED(wstatus)) return std::string("killed by signal ") + strsignal(WTERMSIG(wstatus));
    return "ended";
}

struct Run {
    bool timedOut = false;
    std::string lastProgress;  // last line the tool wrote ("step N", ...)
    int wstatus = 0;
};

// Starts the program with the tool's settings and waits for it, ending it
// when no key is taken within `timeoutSec` (0: no limit).
bool runProgram(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                const std::vector<std::string>& unset, int progressWrite, int progressRead, int timeoutSec, Run* run,
                std::string* err) {
    struct sigaction ign{}, oldInt{}, oldQuit{};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    // The program owns the terminal's interrupt keys while it runs.
    sigaction(SIGINT, &ign, &oldInt);
    sigaction(SIGQUIT, &ign, &oldQuit);
    pid_t pid = fork();
    if (pid < 0) {
        *err = std::string("cannot start the program: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        if (progressRead >= 0) close(progressRead);
        for (const auto& n : unset) unsetenv(n.c_str());
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::fprintf(stderr, "vantrel: cannot run %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    if (progressWrite >= 0) close(progressWrite);

    int64_t deadline = timeoutSec > 0 ? monoNs() + int64_t(timeoutSec) * 1'000'000'000 : 0;
    std::string partial;
    bool open = progressRead >= 0;
    while (open) {
        int waitMs = -1;
        if (deadline) {
            int64_t left = deadline - monoNs();
            if (left <= 0) {
                run->timedOut = true;
                break;
            }
            waitMs = int(left / 1'000'000) + 1;
        }
        pollfd p{progressRead, POLLIN, 0};
        int n = poll(&p, 1, waitMs);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) continue;
        char buf[256];
        ssize_t got = read(progressRead, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        partial.append(buf, size_t(got));
        size_t nl;
        while ((nl = partial.find('\n')) != std::string::npos) {
            run->lastProgress = partial.substr(0, nl);
            partial.erase(0, nl + 1);
            if (timeoutSec > 0) deadline = monoNs() + int64_t(timeoutSec) * 1'000'000'000;
        }
    }
    if (run->timedOut) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid, &run->wstatus, WNOHANG) == pid) goto reaped;
            usleep(20'000);
        }
        kill(pid, SIGKILL);
    }
    while (waitpid(pid, &run->wstatus, 0) < 0 && errno == EINTR) {
    }
reaped:
    if (progressRead >= 0) close(progressRead);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return true;
}

std::string tempReport() {
    // The path travels in the comma-separated tool setting, so it may hold no comma.
    const char* dir = std::getenv("TMPDIR");
    bool usable = dir && *dir && !std::strchr(dir, ',');
    std::string templ = std::string(usable ? dir : "/tmp") + "/vantrel-report-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    int fd = mkstemp(buf.data());
    if (fd < 0) return "";
    close(fd);
    return buf.data();
}

int check(const std::string& file) {
    vantrel::Script s;
    std::string err;
    if (!vantrel::loadScript(file, &s, &err)) {
        std::fprintf(stderr, "vantrel: %s\n", err.c_str());
        return kUsage;
    }
    int screens = s.hasFinal ? 1 : 0;
    for (const auto& st : s.steps) screens += st.hasScreen ? 1 : 0;
    std::printf("%s: %zu step%s, %d screen%s\n", file.c_str(), s.steps.size(), s.steps.size() == 1 ? "" : "s",
                screens, screens == 1 ? "" : "s");
    return kPass;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() < 2) return usage();
    const std::string mode = a[0];
    if (mode == "check") return a.size() == 2 ? check(a[1]) : usage("check takes only the script file");
    if (mode != "record" && mode != "play") return usage(("unknown command \"" + mode + "\"").c_str());
    std::string file;

    bool update = false, show = false;
    std::string speaker = "off";  // tests must not beep
    int timeoutSec = 10;
    std::vector<std::string> program;
    for (size_t i = 1; i < a.size(); ++i) {
        if (a[i] == "--") {
            program.assign(a.begin() + long(i) + 1, a.end());
            break;
        }
        if (mode == "play" && a[i] == "--update") {
            update = true;
        } else if (mode == "play" && a[i] == "--show") {
            show = true;
        } else if (mode == "play" && a[i] == "--timeout") {
            if (i + 1 >= a.size()) return usage("--timeout takes 1..86400 seconds");
            char* end = nullptr;
            long v = std::strtol(a[i + 1].c_str(), &end, 10);
            if (!end || *end || v < 1 || v > 86400) return usage("--timeout takes 1..86400 seconds");
            timeoutSec = int(v);
            ++i;
        } else if (mode == "play" && a[i] == "--speaker") {
            if (i + 1 >= a.size() || a[i + 1].empty())
                return usage("--speaker takes audio, bell, off or a file name ending in .wav");
            speaker = a[++i];
        } else if (a[i].rfind("--", 0) == 0) {
            return usage(("unknown option \"" + a[i] + "\"").c_str());
        } else if (file.empty()) {
            file = a[i];
        } else {
            program.assign(a.begin() + long(i), a.end());
            break;
        }
    }
    if (file.empty()) return usage("no script file");
    if (program.empty()) return usage("no program to run (put it after --)");

    vantrel::Script s;
    if (mode == "play") {
        std::string err;
        if (!vantrel::loadScript(file, &s, &err)) {
            std::fprintf(stderr, "vantrel: %s\n", err.c_str());
            return kUsage;
        }
    }

    std::string report = tempReport();
    if (report.empty()) {
        std::fprintf(stderr, "vantrel: cannot create a report file: %s\n", std::strerror(errno));
        return kFail;
    }
    int fds[2] = {-1, -1};
    if (mode == "play") {
        if (pipe(fds) != 0) {
            std::fprintf(stderr, "vantrel: cannot make a pipe: %s\n", std::strerror(errno));
            return kFail;
        }
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    }

    std::string tool = mode + ":" + file;
    if (update) tool += ",update";
    if (show) tool += ",show";
    tool += ",report=" + report;
    if (fds[1] >= 0) tool += ",progress=" + std::to_string(fds[1]);
    std::vector<std::pair<std::string, std::string>> env = {{"PC_TOOL", tool}};
    if (mode == "play") {
        env.push_back({"PC_SPEAKER", speaker});
        if (show) {
            env.push_back({"PC_CLOCK", "real"});
        } else {
            // Headless: no terminal, and a clock that runs as fast as the program reads it.
            const char* clk = std::getenv("PC_CLOCK");
            if (!clk || std::strncmp(clk, "virtual", 7) != 0) env.push_back({"PC_CLOCK", "virtual"});
            env.push_back({"PC_TTY", "none"});
        }
    }

    Run run;
    std::string err;
    bool started = runProgram(program, env, {"PC_KEYS"}, fds[1], fds[0], mode == "play" ? timeoutSec : 0, &run, &err);
    std::string text = readAll(report);
    unlink(report.c_str());
    if (!started) {
        std::fprintf(stderr, "vantrel: %s\n", err.c_str());
        return kFail;
    }

    if (run.timedOut) {
        std::string step = run.lastProgress.rfind("step ", 0) == 0 ? run.lastProgress : "step 0";
        long n = std::strtol(step.c_str() + 5, nullptr, 10);
        if (n > 0 && size_t(n) >= s.steps.size())
            std::printf("FAIL %s: step %ld was the script's last key; the program neither ended nor waited "
                        "for another key within %d s; it was ended (%s)\n",
                        file.c_str(), n, timeoutSec, endText(run.wstatus).c_str());
        else
            std::printf("FAIL %s: step %ld: the program read no key within %d s; it was ended (%s)\n",
                        file.c_str(), n + 1, timeoutSec, endText(run.wstatus).c_str());
        return kFail;
    }
    if (WIFEXITED(run.wstatus) && WEXITSTATUS(run.wstatus) == vantrel::kBadScriptStatus && text.empty())
        return kUsage;  // the program's host refused the settings and said why
    if (text.empty()) {
        std::printf("FAIL %s: the program ended (%s) before the tool could report%s\n", file.c_str(),
                    endText(run.wstatus).c_str(),
                    WIFEXITED(run.wstatus) && WEXITSTATUS(run.wstatus) == 127
                        ? ""
                        : "; is it a program of the PC host (reads PC_TOOL)?");
        return kFail;
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    std::string first = text.substr(0, text.find(' '));
    return first == "PASS" || first == "UPDATED" || first == "RECORDED" ? kPass : kFail;
}
