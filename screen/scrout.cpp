// The output handler in use: every run of cells the writer produces goes to
// it. The default is ScrBiosOutput (scrbios.cpp).
#include "toolkit/scrout.h"

#include "scrpriv.h"

namespace {

ScrOutputFn g_output = ScrBiosOutput;

}  // namespace

void ScrOutResetState() { g_output = ScrBiosOutput; }

ScrOutputFn ScrOutputHandler() { return g_output; }

void ScrSetOutput(ScrOutputFn fn) { g_output = fn ? fn : ScrBiosOutput; }
