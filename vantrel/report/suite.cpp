// The suite runner: one child process per script, a bounded number at once.
#include "vantrel/report/suite.h"

#include "vantrel/vantrel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace vantrel {

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

double monoSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::string slurp(const std::string& path) {
    std::string s;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return s;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        s.append(buf, size_t(n));
    }
    ::close(fd);
    return s;
}

bool putAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t w = ::write(fd, s.data() + done, s.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += size_t(w);
    }
    return true;
}

// The failures travel one a line; a line of a failure is never split.
std::string joinLines(const std::vector<std::string>& v) {
    std::string s;
    for (auto l : v) {
        std::replace(l.begin(), l.end(), '\n', ' ');
        s += l + "\n";
    }
    return s;
}

std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> v;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find('\n', i);
        if (j == std::string::npos) j = s.size();
        v.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return v;
}

struct Running {
    size_t index;
    double started;
};

// INT, TERM or HUP to the suite: each running play is ended (each ends its
// program), then the suite ends by the same signal.
volatile sig_atomic_t gSuiteSignal = 0;
void onSuiteSignal(int sig) { gSuiteSignal = sig; }
constexpr int kSuiteSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// The user stopped a run: the scripts from `next` on are not played.
void leaveUnplayed(const std::vector<std::string>& files, size_t* next, std::vector<SuiteResult>* results,
                   std::vector<bool>* finished) {
    for (; *next < files.size(); ++*next) {
        SuiteResult& left = (*results)[*next];
        left.file = files[*next];
        left.status = 1;
        left.output = "FAIL " + shown(files[*next]) + ": not played: the run was stopped by the user\n";
        left.account.summary = left.output.substr(0, left.output.size() - 1);
        left.account.failures.push_back("not played: the run was stopped by the user");
        (*finished)[*next] = true;
    }
}

}  // namespace

bool expandScripts(const std::vector<std::string>& names, std::vector<std::string>* files, std::string* err) {
    for (const auto& n : names) {
        struct stat st {};
        if (::stat(n.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            // A file (or a name that is not there: playing it says so).
            files->push_back(n);
            continue;
        }
        DIR* d = ::opendir(n.c_str());
        if (!d) {
            *err = n + ": cannot read the folder: " + std::strerror(errno);
            return false;
        }
        std::vector<std::string> found;
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name.empty() || name[0] == '.' || !endsWith(name, ".vt") || endsWith(name, ".actual.vt"))
                continue;
            found.push_back(name);
        }
        ::closedir(d);
        std::sort(found.begin(), found.end());
        std::string dir = endsWith(n, "/") ? n : n + "/";
        for (const auto& f : found) files->push_back(dir + f);
    }
    if (files->empty()) {
        *err = "no scripts to play (a folder holds no *.vt file)";
        return false;
    }
    return true;
}

std::vector<SuiteResult> runSuite(const std::vector<std::string>& files, int jobs, const ScriptRun& run,
                                  const std::function<void(const SuiteResult&)>& done) {
    std::vector<SuiteResult> results(files.size());
    std::vector<bool> finished(files.size(), false);
    if (jobs < 1) jobs = 1;
    char templ[] = "/tmp/vantrel-suite-XXXXXX";
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantrel-suite-XXXXXX";
    std::vector<char> dirBuf(base.begin(), base.end());
    dirBuf.push_back(0);
    const char* dir = ::mkdtemp(dirBuf.data());
    if (!dir) dir = ::mkdtemp(templ);
    std::string work = dir ? dir : "";
    auto pathOf = [&](size_t i, const char* what) { return work + "/" + std::to_string(i) + "." + what; };

    std::map<pid_t, Running> running;
    size_t next = 0, reported = 0;
    bool stopped = false;  // the user stopped a run: no more are started
    std::fflush(stdout);
    std::fflush(stderr);
    struct sigaction sa {
    }, old[3];
    sa.sa_handler = onSuiteSignal;
    sigemptyset(&sa.sa_mask);
    gSuiteSignal = 0;
    for (int k = 0; k < 3; ++k) sigaction(kSuiteSignals[k], &sa, &old[k]);
    auto restoreSignals = [&] {
        for (int k = 0; k < 3; ++k) sigaction(kSuiteSignals[k], &old[k], nullptr);
    };
    while (reported < files.size()) {
        if (gSuiteSignal) {
            int sig = gSuiteSignal;
            for (const auto& [pid, run] : running) ::kill(pid, SIGTERM);
            for (const auto& [pid, run] : running) {
                int ws = 0;
                while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
                }
                for (const char* w : {"out", "fail", "actual"}) ::unlink(pathOf(run.index, w).c_str());
            }
            if (!work.empty()) ::rmdir(work.c_str());
            restoreSignals();
            std::signal(sig, SIG_DFL);
            std::raise(sig);
            ::_exit(128 + sig);
        }
        while (next < files.size() && int(running.size()) < jobs && !gSuiteSignal && !stopped) {
            size_t i = next++;
            results[i].file = files[i];
            if (work.empty()) {
                results[i].status = 1;
                results[i].output =
                    "vantrel: cannot make a folder for the results: " + std::string(std::strerror(errno)) +
                    "\n";
                finished[i] = true;
                continue;
            }
            pid_t pid = ::fork();
            if (pid < 0) {
                results[i].status = 1;
                results[i].output =
                    "vantrel: cannot start a run: " + std::string(std::strerror(errno)) + "\n";
                finished[i] = true;
                continue;
            }
            if (pid == 0) {
                restoreSignals();
                int out = ::open(pathOf(i, "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (out >= 0) {
                    ::dup2(out, 1);
                    ::dup2(out, 2);
                }
                ScriptAccount acc;
                int status = run(files[i], &acc);
                std::fflush(stdout);
                std::fflush(stderr);
                int f = ::open(pathOf(i, "fail").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (f >= 0) {
                    // The result line first, then the failures.
                    std::vector<std::string> all{acc.summary};
                    all.insert(all.end(), acc.failures.begin(), acc.failures.end());
                    putAll(f, joinLines(all));
                    ::close(f);
                }
                if (!acc.actual.empty()) {
                    int a =
                        ::open(pathOf(i, "actual").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                    if (a >= 0) {
                        putAll(a, acc.actual);
                        ::close(a);
                    }
                }
                ::_exit(status & 0xFF);
            }
            running[pid] = Running{i, monoSeconds()};
        }
        // Report what has ended, in order.
        while (reported < files.size() && finished[reported]) {
            if (done) done(results[reported]);
            ++reported;
        }
        if (running.empty()) continue;
        int ws = 0;
        pid_t pid = ::waitpid(-1, &ws, 0);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        auto it = running.find(pid);
        if (it == running.end()) continue;  // a child of the play itself, already gone
        size_t i = it->second.index;
        SuiteResult& r = results[i];
        r.seconds = monoSeconds() - it->second.started;
        running.erase(it);
        r.output = slurp(pathOf(i, "out"));
        r.account.failures = splitLines(slurp(pathOf(i, "fail")));
        if (!r.account.failures.empty()) {
            r.account.summary = r.account.failures.front();
            r.account.failures.erase(r.account.failures.begin());
        }
        r.account.actual = slurp(pathOf(i, "actual"));
        for (const char* w : {"out", "fail", "actual"}) ::unlink(pathOf(i, w).c_str());
        if (WIFEXITED(ws)) {
            r.status = WEXITSTATUS(ws);
            if (r.status == kStoppedRunStatus) {
                r.status = 1;
                stopped = true;
                leaveUnplayed(files, &next, &results, &finished);
            }
        } else {
            r.status = 1;
            std::string why =
                WIFSIGNALED(ws) ? std::string("killed by signal ") + strsignal(WTERMSIG(ws)) : "ended";
            r.output += "FAIL " + r.file + ": the run was " + why + "\n";
            r.account.failures.push_back("the run was " + why);
        }
        finished[i] = true;
    }
    // Whatever is left (a waitpid failure): count as failed.
    for (; reported < files.size(); ++reported) {
        if (!finished[reported]) {
            results[reported].status = 1;
            results[reported].output += "FAIL " + files[reported] + ": the run was lost\n";
        }
        if (done) done(results[reported]);
    }
    if (!work.empty()) ::rmdir(work.c_str());
    restoreSignals();
    return results;
}

std::string suiteSummary(const std::vector<SuiteResult>& results) {
    size_t passed = 0;
    for (const auto& r : results) passed += r.status == 0;
    return std::to_string(passed) + " passed, " + std::to_string(results.size() - passed) + " failed";
}

int suiteStatus(const std::vector<SuiteResult>& results) {
    int worst = 0;
    for (const auto& r : results) {
        int s = r.status == 0 ? 0 : r.status == 2 ? 2 : 1;
        // A failure outranks an unusable script: 1 says "something failed".
        if (s == 1 || (s == 2 && worst == 0)) worst = s;
    }
    return worst;
}

}  // namespace vantrel
