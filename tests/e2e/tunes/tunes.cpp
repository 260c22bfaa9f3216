// A program of the PC host that sounds known tunes through the toolkit, for
// the speaker's end-to-end tests. Each argument is one part, in order:
//   beep   SyBeep(1000, 20)
//   play   SyPlay of 440, rest, 880, rest, 660 with durations 10, 5, 20
//          (used cyclically: 440 for 10, rest 5, 880 for 20, rest 10, 660 for 5)
//   bell   a BEL printed by the screen writer (the bell tune)
//   rest   SyBeep(0, 30): 30 hundredths of silence
// then it ends with status 0.
#include "toolkit/beep.h"
#include "toolkit/scrprint.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    static const int16_t kFreqs[] = {440, 0, 880, 0, 660, -1};
    static const int16_t kDurs[] = {10, 5, 20, -1};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "beep") == 0)
            SyBeep(1000, 20);
        else if (std::strcmp(argv[i], "play") == 0)
            SyPlay(kFreqs, kDurs);
        else if (std::strcmp(argv[i], "bell") == 0)
            ScrPrintAt(0, 0, "\a");
        else if (std::strcmp(argv[i], "rest") == 0)
            SyBeep(0, 30);
    }
    std::exit(0);
}
