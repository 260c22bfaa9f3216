// The output handler in use: every run of cells the writer produces goes to
// it. The default is ScrBiosOutput (scrbios.cpp).
#include "toolkit/scrout.h"

#include "scrpriv.h"

namespace {

ScrOutputFn gOutput = ScrBiosOutput;

}  // namespace

void ScrOutResetState() { gOutput = ScrBiosOutput; }

ScrOutputFn ScrOutputHandler() { return gOutput; }

void ScrSetOutput(ScrOutputFn fn) { gOutput = fn ? fn : ScrBiosOutput; }
