// Runs a program as a child process with PC settings in its environment,
// standard output to a pipe, a pseudo-terminal or a closed pipe, and a time
// limit; no controlling terminal, so the program cannot reach the tester's.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

// Pipe: read by the test; Console: a pseudo-terminal; ClosedPipe: a pipe whose
// reader has gone; File: the file named in Options::outFile.
enum class Stdout { Pipe, Console, ClosedPipe, File };

struct Child {
    int status = -1;  // exit status, or 128 + signal
    bool timedOut = false;
    std::string out, err;
};

Child runChild(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, Stdout how = Stdout::Pipe, double seconds = 30);

struct Options {
    Stdout how = Stdout::Pipe;
    double seconds = 30;
    std::string outFile;  // for Stdout::File (e.g. /dev/full)
    int signal = 0;       // sent once this many seconds after the start
    double signalAfter = 0;
    int ignored = 0;  // a signal the program starts with ignored (as under nohup)
};
Child runChild(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, const Options& opts);

// A fresh directory under /tmp, removed by the destructor.
struct TempDir {
    TempDir();
    ~TempDir();
    std::string path;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string readFile(const std::string& path, bool* exists = nullptr);
void writeFile(const std::string& path, const std::string& text);

}  // namespace e2e
