// Calls into every public header of the installed toolkit and checks what
// comes back; exits with 1 and a line on standard error at the first miss.
#include "toolkit/alloc.h"
#include "toolkit/beep.h"
#include "toolkit/con.h"
#include "toolkit/detect.h"
#include "toolkit/hooks.h"
#include "toolkit/num.h"
#include "toolkit/prim.h"
#include "toolkit/prn.h"
#include "toolkit/scrattr.h"
#include "toolkit/scrout.h"
#include "toolkit/scrprint.h"
#include "toolkit/screen.h"
#include "toolkit/strfmt.h"
#include "toolkit/strfront.h"
#include "toolkit/sys.h"
#include "toolkit/timer.h"
#include "toolkit/tm.h"
#include "toolkit/toolkit.h"
#include "toolkit/trap.h"
#include "toolkit/vidbios.h"
#include "toolkit/video.h"
#include "toolkit/vidmode.h"
#include "toolkit/vidscreen.h"

#include <cstdio>
#include <cstring>

namespace {

int gFailures = 0;

void expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "every_header: %s\n", what);
        ++gFailures;
    }
}

}  // namespace

int main() {
    ToolkitResetState();

    char buf[40];
    StrFmt(buf, "%d|%ld|%s", 7, int32_t(100000), "x");
    expect(std::strcmp(buf, "7|100000|x") == 0, "StrFmt");
    expect(std::strcmp(StrFromInt(buf, -12, 10), "-12") == 0, "StrFromInt");
    expect(StrIndex('b', "abc") == 1, "StrIndex");

    void* block = SyAlloc(16);
    std::memset(block, 1, 16);
    SyFree(block);
    SyTimer* timer = SyTimerNew(10);
    expect(SyTimerLeft(timer) > 0, "SyTimerLeft");
    SyTimerFree(timer);
    expect(TmNow() > 0, "TmNow");
    SyBeep(440, 1);
    expect(SyLastError() == 0, "SyLastError");

    int16_t mode = 0, columns = 0, page = 0;
    VidGetMode(&mode, &columns, &page);
    expect(mode == 3 && columns == 80 && page == 0, "VidGetMode (the default machine, mode 3)");
    expect(VidDetect() != 0, "VidDetect");
    int16_t row = 0, column = 0, start = 0, end = 0;
    VidGetShape(&row, &column, &start, &end);
    VidIntsOff();
    VidIntsOn();

    ConClearScreen();
    ScrSetOutput(ScrBiosOutput);
    ScrSelectAttr(1);
    ScrPrintAt(1, 0, "count = %d", 5);
    ScrDefineAttr(2, 7, 1, 7, ScrBright);  // bright white on blue: 1Fh
    ScrPaintField(1, 0, 9, 2);
    ConSetCursor(1, 0);
    int16_t ch = 0, fg = 0, bg = 0;
    ConReadCell(&ch, &fg, &bg);
    expect(ch == 'c' && fg == 15 && bg == 1, "ScrPrintAt and ScrPaintField, read back by ConReadCell");

    PrnPutString("every header\r\n");

    SyVectorRegs regs{};
    SyVectorCall(SyHookPostKey, &regs, &regs);
    expect(regs.ax == 0, "SyVectorCall on an empty vector");
    return gFailures == 0 ? 0 : 1;
}
