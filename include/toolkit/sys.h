// System services: traps, guarded allocation and tags, delay timers, speaker
// tones, date and time.
#pragma once

#include "toolkit/alloc.h"
#include "toolkit/beep.h"
#include "toolkit/timer.h"
#include "toolkit/tm.h"
#include "toolkit/trap.h"
