// Shell helpers for the tests that drive real programs: a command's standard
// output, and a word quoted for sh.
#pragma once

#include <cstdio>
#include <string>

namespace testshell {

// Runs `cmd` with sh and returns what it wrote on standard output.
inline std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// `s` as one word for sh, whatever bytes it holds.
inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace testshell
