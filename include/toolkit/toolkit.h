// The whole toolkit: the video adapter layer, the screen writer, string
// formatting and the system services.
#pragma once

#include "toolkit/screen.h"
#include "toolkit/strfmt.h"
#include "toolkit/num.h"
#include "toolkit/prim.h"
#include "toolkit/sys.h"
#include "toolkit/video.h"

// Program-start state of every module of the toolkit: the video layer's
// words, the screen writer's fields, table and handler, the formatter's pad
// character and converters, the parse status, the recorded DOS error, the
// trap stack and hooks, the heap's bookkeeping, the beep probe and tune, the
// time zone, status and hundredths. For tests, which start each case here.
void ToolkitResetState();
