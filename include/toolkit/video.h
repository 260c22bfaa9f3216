// The video adapter layer: BIOS gate, adapter detection, cursor/page/rows/fill,
// mode switch and cursor shapes.
#pragma once

#include "toolkit/detect.h"
#include "toolkit/vidbios.h"
#include "toolkit/vidmode.h"
#include "toolkit/vidscreen.h"

// Program-start state of every word of the video layer (gate, detection,
// working page and class, saved states, shapes), for tests.
void VidResetState();
