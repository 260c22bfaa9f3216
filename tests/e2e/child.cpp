#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace e2e {

Child runChild(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, Stdout how, double seconds) {
    Options o;
    o.how = how;
    o.seconds = seconds;
    return runChild(program, args, env, o);
}

Child runChild(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, const Options& opts) {
    const Stdout how = opts.how;
    Child res;
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    int master = -1;
    std::string slaveName;
    if (pipe(errPipe) != 0) return res;
    if (how == Stdout::Console) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return res;
        slaveName = ptsname(master);
    } else if (how != Stdout::File && pipe(outPipe) != 0) {
        return res;
    }
    if (how == Stdout::ClosedPipe) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int out = -1;
        if (how == Stdout::Console)
            out = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        else if (how == Stdout::File)
            out = open(opts.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        else
            out = outPipe[1];
        dup2(out, 1);
        dup2(errPipe[1], 2);
        int nul = open("/dev/null", O_RDONLY);
        dup2(nul, 0);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        signal(SIGPIPE, SIG_DFL);
        if (opts.ignored) signal(opts.ignored, SIG_IGN);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(errPipe[1]);
    if (outPipe[1] >= 0) close(outPipe[1]);
    int outFd = how == Stdout::Console ? master : outPipe[0];
    const auto start = std::chrono::steady_clock::now();
    auto end = start + std::chrono::duration<double>(opts.seconds);
    bool signalled = opts.signal == 0;
    bool outOpen = outFd >= 0, errOpen = true;
    int st = 0;
    bool reaped = false;
    while (!reaped) {
        pollfd p[2];
        int n = 0;
        if (outOpen) p[n++] = {outFd, POLLIN, 0};
        if (errOpen) p[n++] = {errPipe[0], POLLIN, 0};
        poll(p, nfds_t(n), 20);
        char buf[4096];
        for (int i = 0; i < n; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(p[i].fd, buf, sizeof buf);
            bool isOut = p[i].fd == outFd && outOpen;
            if (got <= 0) {
                (isOut ? outOpen : errOpen) = false;
            } else {
                (isOut ? res.out : res.err).append(buf, size_t(got));
            }
        }
        if (waitpid(pid, &st, WNOHANG) == pid) reaped = true;
        if (!reaped && !signalled &&
            std::chrono::steady_clock::now() >= start + std::chrono::duration<double>(opts.signalAfter)) {
            kill(pid, opts.signal);
            signalled = true;
        }
        if (!reaped && std::chrono::steady_clock::now() > end) {
            res.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            reaped = true;
        }
    }
    // What is still in the pipes after the exit.
    for (int fd : {outFd, errPipe[0]}) {
        if (fd < 0) continue;
        fcntl(fd, F_SETFL, O_NONBLOCK);
        char buf[4096];
        ssize_t got;
        while ((got = read(fd, buf, sizeof buf)) > 0)
            (fd == outFd ? res.out : res.err).append(buf, size_t(got));
        close(fd);
    }
    res.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return res;
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/ke-e2e-XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
}

TempDir::~TempDir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
}

std::string readFile(const std::string& path, bool* exists) {
    std::ifstream f(path, std::ios::binary);
    if (exists) *exists = bool(f);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

}  // namespace e2e
