// Random calls of the video layer, with random cursor positions stored
// straight into the BIOS data area, must never crash, and:
//  - a fill writes no cell past the last cell of the working page's screen
//    (in a text mode; a graphics mode's glyphs lie in every bank);
//    a fill of one cell is one BIOS 09h at the cursor with no queries, so
//    from a cursor off the screen it writes the one cell the BIOS computes
//    from that cursor (which may lie past the screen) and nothing else,
//  - a fill from a cursor on the screen leaves that cursor where it was,
//  - the working page stays 0..7 and the display class 0 or 1,
//  - conventional memory above the DOS data (0600h..9FFFFh; from 20000h on
//    the PCjr, whose video pages are RAM) stays untouched.
//
// Input layout: a profile byte, then records of one selector byte and the
// bytes the selected operation reads (past the end everything reads 0).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/pc_memory.h"
#include "pc/pc.h"
#include "toolkit/video.h"

namespace {

using fuzzin::check;
using fuzzin::Input;

struct Stop {};

uint16_t bdaw(uint16_t off) { return uint16_t(pc::memory()[0x400 + off] | (pc::memory()[0x401 + off] << 8)); }

void fill(Input& in) {
    const int16_t fg = in.sword(), bg = in.sword(), ch = in.sword();
    const uint16_t count = uint16_t(in.sword());
    const pc::VideoView v = pc::videoView();
    const uint8_t page = uint8_t(VidPage & 7);
    const uint16_t cursor = bdaw(uint16_t(0x50 + 2 * page));
    // The working page's screen in the model's memory.
    const uint32_t base = v.base - uint32_t(v.page) * bdaw(0x4C) + uint32_t(page) * bdaw(0x4C);
    const uint32_t end = base + uint32_t(v.rows * v.cols) * 2;
    // The memory past it, up to the end of the adapter's own (beyond that,
    // an adapter that answers at more than one address shows the screen
    // again).
    const uint32_t limit = v.window + v.windowSize;
    uint32_t tail = end + 0x8000 < 0xC0000 ? 0x8000 : (end < 0xC0000 ? 0xC0000 - end : 0);
    // In a graphics mode the BIOS draws glyphs of scan lines all over the
    // adapter's memory (each bank holds every other line of the screen):
    // there are no cells past the screen to keep.
    if (end >= limit || !v.text)
        tail = 0;
    else if (limit - end < tail)
        tail = limit - end;
    static uint8_t after[0x8000];
    std::memcpy(after, pc::memory() + end, tail);
    const bool onScreen = (cursor >> 8) < v.rows && (cursor & 0xFF) < v.cols;
    check(VidFill(fg, bg, ch, count) == 0);
    const uint8_t* now = pc::memory() + end;
    if (std::memcmp(after, now, tail) != 0) {
        // Something past the screen changed: at most the character and
        // attribute bytes of a single cell, by a one-cell fill from a cursor
        // off the screen.
        check(count == 1 && !onScreen);
        uint32_t first = 0;
        while (std::memcmp(after + first, now + first, 64 < tail - first ? 64 : tail - first) == 0)
            first += 64;
        while (after[first] == now[first]) ++first;
        first &= ~1u;
        const uint32_t rest = first + 2 < tail ? first + 2 : tail;
        check(std::memcmp(after + rest, now + rest, tail - rest) == 0);
    }
    if (onScreen && count != 0) check(bdaw(uint16_t(0x50 + 2 * page)) == cursor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        pc::setFatalHook([](const std::string&) { throw Stop{}; });
        pc::setTerminateHook([](int) { throw Stop{}; });
        return true;
    }();
    (void)once;
    Input in{data, size};
    pc::useVirtualClock(pc::DateTime{}, 1);
    static const pc::Profile kProfiles[] = {
        pc::Profile::Vga,       pc::Profile::EgaColour, pc::Profile::EgaColour6,  pc::Profile::EgaMono,
        pc::Profile::CgaOnly,   pc::Profile::MdaOnly,   pc::Profile::CgaMda,      pc::Profile::PgcEmulating,
        pc::Profile::PgcBeside, pc::Profile::PcJr,      pc::Profile::Convertible, pc::Profile::NoEgaBios};
    pc::boot(kProfiles[in.byte() % 12]);
    VidResetState();

    for (int step = 0; step < 128 && in.n > 0; ++step) {
        int16_t a = 0, b = 0, c = 0, d = 0;
        try {
            switch (in.byte() % 10) {
                case 0: {
                    const int16_t mode = int16_t(int8_t(in.byte()) % 20);
                    const int16_t rows = (in.byte() & 1) ? 43 : 25;
                    const int16_t got = VidSetMode(mode, in.byte() == 0xFF ? in.sword() : rows);
                    check(got == -1 || got == (mode == -1 ? got : mode));
                    break;
                }
                case 1:
                case 2: fill(in); break;
                case 3: VidSetCursor(in.sword(), in.sword()); break;
                case 4: VidSetPage(in.sword()); break;
                case 5:
                    a = in.sword();
                    b = in.sword();
                    c = in.sword();
                    VidSetShape(a, b, c, in.sword());
                    break;
                case 6: VidGetShape(&a, &b, &c, &d); break;
                case 7: VidSaveState(int16_t(in.byte() % 3), int16_t(in.byte() % 3)); break;
                case 8: {
                    // A cursor stored unclamped, as BIOS function 02h does.
                    const uint8_t page = in.byte() & 7;
                    pc::pokew(0x450 + 2 * page, uint16_t(in.sword()));
                    break;
                }
                case 9:
                    VidPages();
                    VidRows();
                    VidGetCursor(&a, &b);
                    break;
            }
        } catch (const Stop&) {
        }
        check(VidPage >= 0 && VidPage <= 7);
        check(VidColour == -1 || VidColour == 0 || VidColour == 1);
    }
    check(fuzzin::plainRamAsBooted());
    return 0;
}
