// The screen writer: attribute and cursor state, output handler, positioned print.
#pragma once

#include "toolkit/scrattr.h"
#include "toolkit/scrout.h"
#include "toolkit/scrprint.h"
