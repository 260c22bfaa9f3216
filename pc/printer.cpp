// The BIOS printer service (interrupt 17h) and the printers behind it, and
// the print screen (interrupt 05h) that prints through it.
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

namespace {

// A byte to printer 0 through int 17h's vector; AH the status.
uint8_t printByte(uint8_t c) {
    Regs q;
    q.ax = c;
    q.dx = 0;
    biosInt(0x17, q);
    return hi(q.ax);
}

void printCrLf() {
    printByte(0x0D);
    printByte(0x0A);
}

// The BIOS's print screen, for `rows` rows of the active page: 0050:0000h
// is 01h while it prints (an int 05h then returns at once), 00h when it is
// done, FFh when the printer reported an error (time-out, I/O error, out of
// paper: status bits 0, 3, 5), which ends it. It prints a CR LF, then each
// row's characters as int 10h 08h reads them (00h as a blank) with a CR LF
// after the row, and puts the cursor back where it was.
void printScreen(int rows) {
    constexpr uint32_t kStatus = 0x500;
    if (rd(kStatus) == 0x01) return;
    wr(kStatus, 0x01);
    Regs q;
    q.ax = 0x0F00;
    biosInt(0x10, q);
    const uint8_t cols = hi(q.ax), page = hi(q.bx);
    printCrLf();
    q.ax = 0x0300;
    q.bx = word(page, 0);
    biosInt(0x10, q);
    const uint16_t cursor = q.dx;
    uint8_t status = 0x00;
    for (int row = 0; row < rows && status == 0; ++row) {
        for (int col = 0; col < cols; ++col) {
            q.ax = 0x0200;
            q.bx = word(page, 0);
            q.dx = word(uint8_t(row), uint8_t(col));
            biosInt(0x10, q);
            q.ax = 0x0800;
            q.bx = word(page, 0);
            biosInt(0x10, q);
            const uint8_t c = lo(q.ax);
            if (printByte(c ? c : ' ') & 0x29) {
                status = 0xFF;
                break;
            }
        }
        if (status == 0) printCrLf();
    }
    q.ax = 0x0200;
    q.bx = word(page, 0);
    q.dx = cursor;
    biosInt(0x10, q);
    wr(kStatus, status);
}

}  // namespace

// int 05h, the system BIOS's print screen: 25 rows whatever the mode.
void printScreenService(Regs&) { printScreen(25); }

// The EGA's and VGA's alternate print screen (int 10h 12h BL=20h points int
// 05h at it): the rows the data area says (0040:0084h + 1).
void altPrintScreenService(Regs&) { printScreen(bda(0x84) + 1); }

}  // namespace detail

}  // namespace pc
