// Formatted print to the parallel printer through the BIOS printer service
// (int 17h function 00h), reached with ConInterrupt.
#pragma once

#include <cstdint>

// Size of PrnPrintf's formatting buffer, terminator included: a longer text is
// cut at PrnBufferSize - 1 characters.
constexpr int PrnBufferSize = 150;

// Formats like printf into a 150-byte buffer and sends it to printer 0: a tab
// through PrnTab, a backspace through PrnBackspace, a newline as CR LF, every
// other byte as it stands. Printer status is not examined.
void PrnPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints the low byte of ch on printer 0..2 and returns the status byte the
// service leaves in AH (bit 0 time-out, 3 I/O error, 4 selected, 5 out of
// paper, 6 acknowledge, 7 not busy); -1 and nothing sent for another printer.
int16_t PrnPutChar(int16_t printer, int16_t ch);
// Each byte to printer 0, a newline as CR LF.
void PrnPutString(const char* text);
void PrnBackspace();
void PrnTab();

// The printer routines keep no state between calls; for tests.
void PrnResetState();
