// Random values for the PC settings through their reader: it either accepts
// them with values in their ranges or refuses them with a message naming a
// setting, and never reads past a value. A second part feeds the input as
// terminal bytes through the host key filter: every byte but the pair's comes
// out, in order.
#include "fuzz/fuzz_input.h"
#include "host/host.h"
#include "host/hostkey.h"

#include <cstring>
#include <map>
#include <string>

namespace {

std::map<std::string, std::vector<char>> gEnv;

const char* fakeEnv(const char* name) {
    auto it = gEnv.find(name);
    return it == gEnv.end() ? nullptr : it->second.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzin::Input in{data, size};
    static const char* const kNames[] = {"PC_PROFILE",  "PC_CLOCK", "PC_TTY",     "PC_TOOL",
                                         "PC_HOST_KEY", "PC_KEYS",  "PC_PRINTER", "PC_DUMP"};
    gEnv.clear();
    const uint8_t present = in.byte();
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
        const size_t len = in.byte() % 48;
        std::vector<char> v = in.text(len);
        if (present & (1u << i)) gEnv[kNames[i]] = std::move(v);
    }
    host::Settings s;
    std::string err;
    if (host::parseSettings(&s, &err, fakeEnv)) {
        fuzzin::check(s.hostKey == 0 || (s.hostKey >= 1 && s.hostKey <= 0x1F && s.hostKey != 0x1B));
        fuzzin::check(s.clockStep >= 1 && s.clockStep <= 360000);
        fuzzin::check(s.clockStart.month >= 1 && s.clockStart.month <= 12 && s.clockStart.day >= 1 &&
                      s.clockStart.day <= 31);
    } else {
        fuzzin::check(err.compare(0, 3, "PC_") == 0);
    }

    // The rest of the input as terminal bytes; 0xFE is a pause.
    std::string passed, expected;
    size_t at = 0;
    const uint8_t* rest = in.p;
    const size_t n = in.n;
    host::HostKeyFilter f(
        [&](int) -> int {
            if (at >= n) return -1;
            const uint8_t b = rest[at++];
            return b == 0xFE ? -1 : b;
        },
        0x1D);
    for (int idle = 0; idle < 2 && !f.hit();) {
        const int b = f(0);
        if (b < 0) {
            if (at >= n) ++idle;
            continue;
        }
        passed.push_back(char(b));
    }
    // What passed is the input up to where the filter stopped, pauses and the
    // pair taken out.
    size_t end = at;
    for (size_t i = 0; i < end; ++i)
        if (rest[i] != 0xFE) expected.push_back(char(rest[i]));
    if (f.hit()) {
        fuzzin::check(expected.size() >= 2 && expected.compare(expected.size() - 2, 2, "\x1d\x1d") == 0);
        expected.resize(expected.size() - 2);
    }
    fuzzin::check(passed == expected);
    return 0;
}
