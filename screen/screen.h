// The screen writer: attribute and cursor state, output handler, positioned print.
#pragma once

#include "screen/scrattr.h"
#include "screen/scrout.h"
#include "screen/scrprint.h"
