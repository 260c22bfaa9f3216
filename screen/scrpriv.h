// Shared between the screen writer's own source files; not part of its
// interface.
#pragma once

#include <cstdint>

#include "toolkit/scrout.h"

// The installed output handler (never null).
ScrOutputFn ScrOutputHandler();

// Program-start state of each part of the writer.
void ScrAttrResetState();
void ScrOutResetState();
void ScrPrintResetState();
