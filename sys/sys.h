// System services: traps, guarded allocation and tags, delay timers, speaker
// tones, date and time.
#pragma once

#include "sys/alloc.h"
#include "sys/beep.h"
#include "sys/timer.h"
#include "sys/tm.h"
#include "sys/trap.h"
