// Shared between the console's source files; not part of its interface.
#pragma once

#include <cstdint>

// The active display page, as the BIOS keeps it at 0040:0062.
uint8_t ConActivePage();
