// The BIOS printer service (interrupt 17h) and the printers behind it.
#include "pc/model.h"
#include "pc/pc.h"

namespace pc {

namespace {

struct Printer {
    PrinterSink sink;
    uint8_t status = 0x01;
    std::vector<uint8_t> buffer;
};
Printer gPrinters[3];

}  // namespace

void setPrinter(int printer, PrinterSink sink) {
    if (printer < 0 || printer > 2) return;
    gPrinters[printer].sink = std::move(sink);
    gPrinters[printer].status = gPrinters[printer].sink ? 0x90 : 0x01;
}

std::vector<uint8_t>& printerBuffer(int printer) {
    static std::vector<uint8_t> none;
    if (printer < 0 || printer > 2) {
        none.clear();
        return none;
    }
    return gPrinters[printer].buffer;
}

void usePrinterBuffer(int printer) {
    if (printer < 0 || printer > 2) return;
    setPrinter(printer, [printer](uint8_t b) {
        gPrinters[printer].buffer.push_back(b);
        return uint8_t(0x90);
    });
}

namespace detail {

void resetPrinters() {
    for (auto& p : gPrinters) p = Printer{};
}

// int 17h: AH 00h print AL, 01h initialise, 02h status; DX the printer. A
// printer that is not there (DX above 2, or no device) times out.
void printerService(Regs& r) {
    uint16_t n = r.dx;
    if (n > 2 || !gPrinters[n].sink) {
        if (hi(r.ax) <= 0x02) setHi(r.ax, 0x01);
        return;
    }
    Printer& p = gPrinters[n];
    switch (hi(r.ax)) {
        case 0x00:
            p.status = p.sink(lo(r.ax));
            setHi(r.ax, p.status);
            break;
        case 0x01:
        case 0x02: setHi(r.ax, p.status); break;
        default: break;
    }
}

}  // namespace detail

}  // namespace pc
