// One reset of the whole toolkit to its program-start state.
#include "toolkit/toolkit.h"

void ToolkitResetState() {
    VidResetState();
    ScrResetState();
    StrFmtResetState();
    StrNumResetState();
    StrPrimResetState();
    SyResetState();  // traps, allocation, beep
    TmResetState();
}
