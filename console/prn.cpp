// Printer output through the BIOS printer service, int 17h function 00h.
#include "toolkit/prn.h"

#include <cstdarg>
#include <cstdio>

#include "toolkit/con.h"

void PrnPrintf(const char* format, ...) {
    // vsnprintf never writes past the buffer and always terminates it, so a
    // longer text is cut at 149 characters.
    char buffer[PrnBufferSize];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;  // a conversion the library refused: nothing to print

    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(buffer); *p; ++p) {
        switch (*p) {
            case 9: PrnTab(); break;
            case 8: PrnBackspace(); break;
            case 10: PrnPutString("\n"); break;
            default: PrnPutChar(0, int16_t(*p)); break;
        }
    }
}

int16_t PrnPutChar(int16_t printer, int16_t ch) {
    if (printer < 0 || printer > 2) return -1;
    ConRegs b{};
    b.ah = 0x00;  // print character
    b.al = uint8_t(ch);
    b.dh = 0;
    b.dl = uint8_t(printer);
    ConInterrupt(0x17, &b, &b);
    return int16_t(b.ah);  // status byte
}

void PrnPutString(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == 10) {
            PrnPutChar(0, 13);
            PrnPutChar(0, 10);
        } else {
            PrnPutChar(0, int16_t(*p));
        }
    }
}

void PrnBackspace() { PrnPutChar(0, 8); }
void PrnTab() { PrnPutChar(0, 9); }

void PrnResetState() {}
