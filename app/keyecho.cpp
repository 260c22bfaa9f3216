// keyecho: the sample foreground program that runs under the resident
// record/playback test tool. It announces every key wait to the tool (pre-key
// hook, interrupt FEh) and every key read (post-key hook, interrupt FFh) and
// performs its breakpoint action when the tool answers the post-key hook with
// AX = 1. Between the hooks it echoes keys, counts on F1, redraws on Enter and
// ends on F10.
//
// One source, two builds: the hooked build (default) always raises the hooks
// and prints a notice on the printer at a breakpoint; the test-mode build
// (KEYECHO_TEST_MODE defined) raises them only when started with the argument
// test_mode, and its breakpoint action does nothing.

#include "toolkit/hooks.h"
#include "toolkit/con.h"
#include "toolkit/scrprint.h"
#include "toolkit/timer.h"
#include "toolkit/vidbios.h"
#include "toolkit/vidscreen.h"
#ifndef KEYECHO_TEST_MODE
#include "toolkit/prn.h"
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// 17 blanks, the program's description and its file name: 56 characters.
const char kTitle[] = "                 SAMPLE FOREGROUND PROGRAM \"keyecho.exe\"";

constexpr uint16_t kCharEnter = 13;  // character code of Enter (and Ctrl+M)
constexpr uint16_t kScanF1 = 0x3B;
constexpr uint16_t kScanF10 = 0x44;

#ifdef KEYECHO_TEST_MODE
const char kTestModeArg[] = "test_mode";

// Letters a-z of both texts taken as A-Z, compared byte by byte up to the end
// of the argument.
int16_t sameIgnoringCase(const char* arg, const char* word) {
    for (size_t i = 0;; ++i) {
        unsigned char a = static_cast<unsigned char>(arg[i]);
        unsigned char w = static_cast<unsigned char>(word[i]);
        if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
        if (w >= 'a' && w <= 'z') w = static_cast<unsigned char>(w - 32);
        if (a != w) return 0;
        if (a == 0) return 1;
    }
}
#endif

}  // namespace

// Waits for one key through the BIOS keyboard service (int 16h, AH = 00h).
// Returns 1 with the character code in *code for a character key, 0 with the
// scan code for an extended key (character code 0).
int16_t KbGetKey(uint16_t* code) {
    // BX, CX and DX mean nothing to function 00h; they are zero only so that
    // the gate does not read indeterminate values.
    uint16_t ax = 0x0000, bx = 0, cx = 0, dx = 0, flags = 0;
    VidBiosCall(0x16, &ax, &bx, &cx, &dx, &flags);
    *code = static_cast<uint16_t>(ax >> 8);
    if ((ax & 0xFF) == 0) return 0;
    *code = static_cast<uint16_t>(ax & 0xFF);
    return 1;
}

void do_breakpoint() {
#ifndef KEYECHO_TEST_MODE
    PrnPrintf("doing breakpoint\n");
#endif
}

int main(int argc, char** argv, char** envp) {
    (void)envp;
#ifdef KEYECHO_TEST_MODE
    // Decided once: a redraw does not look at the arguments again.
    const int16_t hooks = (argc > 1 && argv[1] != nullptr && sameIgnoringCase(argv[1], kTestModeArg)) ? 1 : 0;
#else
    (void)argc;
    (void)argv;
#endif
    // The input block is never filled: the tool must not depend on it. Zero
    // is what it holds.
    SyVectorRegs hookIn{};
    SyVectorRegs hookOut{};

    for (;;) {
        // Screen set-up: clear, title, reverse bar on row 3, cursor shape.
        ConClearScreen();
        ScrPrintAt(1, 1, kTitle);
        ConSetCursor(3, 0);
        VidFill(0, 7, 0x20, 80);
        ConSetCursorShape(0, 12, 13);

        for (;;) {
#ifdef KEYECHO_TEST_MODE
            if (hooks == 1) SyVectorCall(SyHookPreKey, &hookIn, &hookOut);
#else
            SyVectorCall(SyHookPreKey, &hookIn, &hookOut);
#endif
            uint16_t code = 0;
            const uint8_t kind = static_cast<uint8_t>(KbGetKey(&code));
#ifdef KEYECHO_TEST_MODE
            if (hooks == 1) {
                SyVectorCall(SyHookPostKey, &hookIn, &hookOut);
                if (hookOut.ax == SyHookBreakpoint) do_breakpoint();
            }
#else
            SyVectorCall(SyHookPostKey, &hookIn, &hookOut);
            if (hookOut.ax == SyHookBreakpoint) do_breakpoint();
#endif
            if (kind == 1 && code == kCharEnter) break;  // redraw
            if (kind == 0 && code == kScanF10) exit(0);
            if (kind == 0 && code == kScanF1) {
                for (int16_t i = 1; i <= 100; ++i) {
#ifdef KEYECHO_TEST_MODE
                    printf("count = %d\n", i);
#else
                    printf("count = %d\n", i + 1);
#endif
                    SyDelay(7);
                }
                continue;
            }
            printf("%c", code);
        }
    }
}
