// Random script text: parse; an accepted script written out and parsed again
// must give the same text, and a refused one gets a message that holds no
// control character (nothing of a script may reach the terminal raw).
#include "vantrel/vantrel.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    vantrel::Script s;
    std::string err;
    if (!vantrel::parseScript(text, &s, &err)) {
        if (err.empty()) std::abort();
        for (unsigned char c : err)
            if (c < 0x20 || c == 0x7F) std::abort();
        return 0;
    }
    std::string once = vantrel::formatScript(s);
    vantrel::Script again;
    if (!vantrel::parseScript(once, &again, &err)) std::abort();
    if (vantrel::formatScript(again) != once) std::abort();
    return 0;
}
