// The screen writer through its default output handler into the PC model.
// Random ScrPrintAt, ScrVPrintField, ScrPaintField and ScrRepeatChar calls
// with random texts (caret codes, control characters, format directives over
// random argument bytes), attribute, toggle, cursor, page and scroll calls,
// on every machine profile in its text modes, must never crash or overrun,
// and:
//  - every handler call comes from a writer call, with an operation 0-4, a
//    count of 0 or more and, but for recolouring, a text of which the count
//    characters (the first, for the repeat operations) can be read;
//  - a bounded field gets no more cells than its length over all the handler
//    calls it makes (a tab of ScrRepeatChar fills at most 8);
//  - each handler call writes the cells it promises on page 0, from its row
//    and column (8-bit) on, count & FFh of them: the characters, and the
//    attribute byte or the cells' own attributes; it leaves page 0's cursor
//    just after them;
//  - the handler is never null: after ScrSetOutput(nullptr) a print still
//    reaches the screen;
//  - nothing else in video memory changes but the screens the BIOS scrolls
//    (06h/07h, seen in the call log; in the inputs that run without the log,
//    as programs do, the active page's screen after any call that may
//    scroll), and conventional memory above the DOS data (0600h..9FFFFh,
//    from 20000h on the PCjr, whose video pages are in its first 128K)
//    stays the zeros boot left there.
//
// Input layout: a profile byte, a set-up byte (text mode, the rows-in-CX
// BIOS option, the call log on or off), then records of one selector byte and the bytes the selected
// operation reads (past the end everything reads 0).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCREEN_FUZZ_ASAN 1
#include <sanitizer/asan_interface.h>
#endif
#endif

#include "fuzz/fuzz_input.h"
#include "fuzz/pc_memory.h"
#include "pc/pc.h"
#include "toolkit/beep.h"
#include "toolkit/screen.h"
#include "toolkit/strfmt.h"

namespace {

using fuzzin::check;
using fuzzin::Input;

struct Stop {};

uint8_t bda(uint16_t off) { return pc::memory()[0x400 + off]; }
uint16_t bdaw(uint16_t off) { return uint16_t(bda(off) | (bda(uint16_t(off + 1)) << 8)); }

// What the checks know of the run: the video segment the text mode uses
// (`seg`, its bytes in the model's memory), which of its 1 KiB blocks take
// writes, which are the same memory (an adapter that answers at more than
// one address: bit c of sameAs[b] when a store in block b shows in block c;
// aliased[b] when that is any block but b itself), and `shadow`, the segment
// as the writes seen so far leave it.
struct Run {
    uint32_t base = 0xB8000;
    const uint8_t* seg = nullptr;
    bool writable[64] = {};
    uint64_t sameAs[64] = {};
    bool aliased[64] = {};
    std::vector<uint8_t> shadow = std::vector<uint8_t>(0x10000);
    uint8_t* shadowAt = shadow.data();
    bool inCall = false;  // a writer call is in progress
    int32_t bound = -1;   // cells the call may give the handler; -1 no limit
    int32_t given = 0;    // cells given so far
};
Run gRun;

// The cell at offset `off` of the segment, both bytes.
const uint8_t* cellAt(uint16_t off) { return gRun.seg + off; }

// Both bytes of a cell (an even offset of the segment or the shadow) as one
// word: the character low, the attribute high.
uint16_t cellWord(const uint8_t* p) {
    uint16_t w;
    std::memcpy(&w, p, 2);
    return uint16_t(std::endian::native == std::endian::little ? w : (w >> 8 | w << 8));
}

// A cell of the shadow (an even offset: both bytes in one 1 KiB block), at
// `off` and wherever the same memory answers.
[[gnu::always_inline]] inline void shadowCell(uint16_t off, uint8_t ch, uint8_t at) {
    uint8_t* shadow = gRun.shadowAt;
    if (!gRun.aliased[off >> 10]) {
        shadow[off] = ch;
        shadow[off + 1] = at;
        return;
    }
    for (uint64_t m = gRun.sameAs[off >> 10]; m; m &= m - 1) {
        uint8_t* to = shadow + ((uint32_t(__builtin_ctzll(m)) << 10) | (off & 0x3FFu));
        to[0] = ch;
        to[1] = at;
    }
}

// The shadow of `n` bytes from `off` on (within the segment) taken from
// memory as it stands, with every other address of the same memory.
void shadowTake(uint16_t off, uint32_t n) {
    for (uint32_t at = off; at < uint32_t(off) + n;) {
        const uint32_t end = std::min<uint32_t>(uint32_t(off) + n, (at | 0x3FFu) + 1);
        for (uint64_t m = gRun.sameAs[at >> 10]; m; m &= m - 1) {
            const uint32_t to = (uint32_t(__builtin_ctzll(m)) << 10) | (at & 0x3FFu);
            std::memcpy(gRun.shadow.data() + to, cellAt(uint16_t(to)), end - at);
        }
        at = end;
    }
}

void checkingOutput(int16_t op, int16_t row, int16_t column, int16_t count, const char* text, int16_t attr) {
    check(gRun.inCall);
    check(op >= 0 && op <= 4);
    check(count >= 0);
    if (gRun.bound >= 0) {
        gRun.given += count;
        check(gRun.given <= gRun.bound);
    }
    const unsigned n = unsigned(count) & 0xFF;
    if (op != ScrOpRecolour && n > 0) {
        check(text != nullptr);
        // Read what the handler will: AddressSanitizer reports a text cut short.
        const unsigned len = op >= ScrOpTextChars ? n : 1;
#ifdef SCREEN_FUZZ_ASAN
        // All len bytes at once, as the byte-by-byte reads would find them.
        check(__asan_region_is_poisoned(const_cast<char*>(text), len) == nullptr);
#else
        volatile uint8_t sum = 0;
        for (unsigned i = 0; i < len; ++i) sum = uint8_t(sum + uint8_t(text[i]));
#endif
    }
    // The cells the call writes: per-cell operations step the 8-bit column,
    // the repeat operations (09h/0Ah with CX = n) run on through the row end.
    const uint8_t r = uint8_t(row), c = uint8_t(column);
    const int cols = bdaw(0x4A);
    const bool perCell = op == ScrOpRecolour || op >= ScrOpTextChars;
    const auto offsetOf = [&](unsigned i) {
        return uint16_t((r * cols + (perCell ? uint8_t(c + i) : c + int(i))) * 2);
    };
    uint16_t before[255];
    for (unsigned i = 0; i < n; ++i) before[i] = cellWord(cellAt(offsetOf(i)));
    ScrBiosOutput(op, row, column, count, text, attr);
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    // What the operation writes into a cell that takes writes: the
    // character (the text's i-th, or its first for the repeat operations)
    // unless it recolours, the attribute byte if it sets one; the rest of the
    // cell stays as it was.
    const bool textChars = op >= ScrOpTextChars;
    const bool newAttr = op == ScrOpRecolour || op == ScrOpRepeatCells || op == ScrOpTextCells;
    const uint16_t keep = uint16_t((op == ScrOpRecolour ? 0x00FF : 0) | (newAttr ? 0 : 0xFF00));
    const uint16_t attrBits = newAttr ? uint16_t(uint8_t(attr) << 8) : 0;
    for (unsigned i = 0; i < n; ++i) {
        const uint16_t off = offsetOf(i);
        uint16_t want = before[i];
        if (gRun.writable[off >> 10]) {
            const uint16_t ch = op == ScrOpRecolour ? 0 : t[textChars ? i : 0];
            want = uint16_t((want & keep) | attrBits | ch);
        }
        check(cellWord(cellAt(off)) == want);
        shadowCell(off, uint8_t(want), uint8_t(want >> 8));
    }
    check(bdaw(0x50) == uint16_t(r << 8 | uint8_t(c + n)));
}

// A writer call with at most `bound` cells for the handler (-1: no limit).
template <typename F>
void writerCall(int32_t bound, F&& call) {
    gRun.inCall = true;
    gRun.bound = bound;
    gRun.given = 0;
    call();
    gRun.inCall = false;
}

// A row or column: mostly on or near the screen, at times -1 (the cursor's)
// or any 16-bit value.
int16_t coord(Input& in) {
    const uint8_t b = in.byte();
    if (b >= 0xF0) return -1;
    if (b >= 0xE8) return in.sword();
    return int16_t(b % 0x60);
}

// A field length or count: mostly small, at times unbounded or any value.
int16_t length(Input& in) {
    const uint8_t b = in.byte();
    if (b >= 0xF0) return ScrUnbounded;
    if (b >= 0xE0) return in.sword();
    return int16_t(b % 0x60);
}

// An attribute argument: a table entry, -1, -2, or any value.
int16_t attrArg(Input& in) {
    const uint8_t b = in.byte();
    if (b < 0x80) return int16_t(b % 18);
    if (b < 0xC0) return ScrCharsOnly;
    if (b < 0xF0) return ScrKeepAttr;
    return in.sword();
}

// A text of up to 255 bytes; the top sixteen byte values stand for the
// characters the writer acts on, so that they come often.
std::string text(Input& in) {
    static const char kActive[16] = {'^', '^', 'B', 'H', 'R', 'U', 'r', '%', 'd', 's', 9, 10, 13, 8, 7, '%'};
    // One allocation of the text's own size: a read past its end leaves the
    // heap block at once.
    std::string t(in.byte(), '\0');
    for (char& ch : t) {
        const uint8_t b = in.byte();
        ch = b >= 0xF0 ? kActive[b & 15] : char(b);
    }
    return t;
}

// The segment's cells of the active page's screen, as a scroll may have
// left them: copied into the shadow.
void takeScrolledScreen() {
    const int rows = bda(0x84) + 1 > 25 ? bda(0x84) + 1 : 25;
    const int cols = bdaw(0x4A);
    const uint16_t page = uint16_t(bda(0x62) * bdaw(0x4C));
    // Cell offsets wrap within the segment: at most two pieces.
    const uint32_t bytes = uint32_t(rows * cols) * 2 < 0x10000 ? uint32_t(rows * cols) * 2 : 0x10000;
    const uint32_t first = bytes < 0x10000u - page ? bytes : 0x10000u - page;
    shadowTake(page, first);
    shadowTake(0, bytes - first);
}

void attributeOp(Input& in) {
    const int16_t index = int16_t(int8_t(in.byte()) % 18);
    switch (in.byte() % 10) {
        case 0: ScrSelectAttr(index); break;
        case 1: {
            const int16_t fg = in.sword(), bg = in.sword(), ul = in.sword();
            ScrDefineAttr(index, fg, bg, ul, in.sword());
            break;
        }
        case 2: ScrDefineAttrByte(index, in.sword()); break;
        case 3: ScrFlipToggles(in.sword()); break;
        case 4: ScrSetToggles(in.sword()); break;
        case 5: ScrClearToggles(in.sword()); break;
        case 6: ScrReplaceToggles(in.sword()); break;
        case 7: ScrSetAttrByte(in.sword()); break;
        case 8: {
            // A direct change through the table's pointer (the output options
            // among the flags), taking effect at the next apply.
            int16_t size = 0;
            auto* table = reinterpret_cast<uint8_t*>(ScrGetAttrTable(&size));
            check(size == ScrAttrTableBytes);
            table[in.byte() % ScrAttrTableBytes] = in.byte();
            ScrApplyAttr();
            break;
        }
        default: {
            std::vector<uint8_t> copy(ScrAttrTableBytes);
            ScrCopyAttrTable(copy.data(), in.sword());
            int16_t fg, bg, ul, fl;
            ScrQueryAttr(index, &fg, &bg, &ul, &fl);
            break;
        }
    }
    check(ScrCurrentAttr() >= 0 && ScrCurrentAttr() < ScrAttrCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        pc::setFatalHook([](const std::string&) { throw Stop{}; });
        pc::setTerminateHook([](int) { throw Stop{}; });
        // A bell tune of one tone of no length: a text of bells stays cheap
        // (and no tone waits on a timer readback the machine may lack).
        static const int16_t kFreqs[] = {880, -1}, kDurs[] = {0, -1};
        SySetBell(kFreqs, kDurs);
        return true;
    }();
    (void)once;
    Input in{data, size};
    static const pc::Profile kProfiles[] = {
        pc::Profile::Vga,       pc::Profile::EgaColour, pc::Profile::EgaColour6,  pc::Profile::EgaMono,
        pc::Profile::CgaOnly,   pc::Profile::MdaOnly,   pc::Profile::CgaMda,      pc::Profile::PgcEmulating,
        pc::Profile::PgcBeside, pc::Profile::PcJr,      pc::Profile::Convertible, pc::Profile::NoEgaBios};
    pc::useVirtualClock(pc::DateTime{}, 1);
    const pc::Profile profile = kProfiles[in.byte() % 12];
    const uint8_t setup = in.byte();
    pc::BootOptions options;
    options.rowsInCx = (setup & 0x08) != 0;
    pc::boot(profile, options);
    ScrResetState();
    StrFmtResetState();
    // A text mode the machine may or may not have (ignored if not), or the
    // one it starts in.
    static const uint8_t kModes[] = {0x00, 0x01, 0x02, 0x03, 0x07};
    if ((setup & 7) < 5) {
        pc::Regs r;
        r.ax = kModes[setup & 7];
        pc::softInt(0x10, r);
    }
    gRun.base = (bda(0x49) & 0x7F) == 0x07 ? 0xB0000 : 0xB8000;
    gRun.seg = pc::memory() + gRun.base;
    // Which blocks take writes and which are the same memory depend on the
    // machine and its mode alone: found once for each pair.
    struct Decoding {
        bool known = false;
        bool writable[64];
        uint64_t sameAs[64];
        bool aliased[64];
    };
    static Decoding decodings[12][8];
    Decoding& d = decodings[unsigned(profile)][bda(0x49) & 7];
    if (!d.known) {
        uint8_t first[64];
        for (int b = 0; b < 64; ++b) first[b] = pc::memory()[gRun.base + uint32_t(b) * 0x400];
        for (int b = 0; b < 64; ++b) {
            // A block takes writes if a byte written there reads back; the
            // blocks where it shows too are the same memory.
            const uint32_t lin = gRun.base + uint32_t(b) * 0x400;
            pc::poke(lin, uint8_t(first[b] ^ 0xFF));
            d.writable[b] = pc::memory()[lin] != first[b];
            d.sameAs[b] = uint64_t(1) << b;
            for (int c = 0; c < 64; ++c)
                if (c != b && pc::memory()[gRun.base + uint32_t(c) * 0x400] != first[c])
                    d.sameAs[b] |= uint64_t(1) << c;
            d.aliased[b] = d.sameAs[b] != uint64_t(1) << b;
            pc::poke(lin, first[b]);
        }
        d.known = true;
    }
    std::memcpy(gRun.writable, d.writable, sizeof gRun.writable);
    std::memcpy(gRun.sameAs, d.sameAs, sizeof gRun.sameAs);
    std::memcpy(gRun.aliased, d.aliased, sizeof gRun.aliased);
    std::memcpy(gRun.shadow.data(), pc::memory() + gRun.base, 0x10000);
    ScrSetOutput(checkingOutput);
    // Scrolls seen in the call log (with logging on every call takes the
    // general way into the BIOS), or, as programs run, unseen: then the
    // active page's screen is taken as it stands after each call that may
    // scroll, and the rest of video memory must be as the cells left it.
    const bool watchLog = (setup & 0x10) != 0;
    pc::setLogging(watchLog);

    // 8 bytes for each directive a 255-byte text can hold; one heap block for
    // the process (its end is where a read past the arguments stops).
    static std::vector<uint8_t> args(1024 + 8);
    for (int step = 0; step < 64 && in.n > 0; ++step) {
        pc::clearLogs();
        const uint8_t op = in.byte() % 12;
        try {
            switch (op) {
                case 0:
                case 1: {
                    const int16_t row = coord(in), col = coord(in);
                    const std::string t = text(in);
                    writerCall(-1, [&] { ScrPrintAt(row, col, t.c_str()); });
                    break;
                }
                case 2:
                case 3: {
                    const int16_t row = coord(in), col = coord(in), len = length(in), attr = attrArg(in);
                    const std::string t = text(in);
                    std::memset(args.data(), 0, args.size());
                    for (size_t i = 0, k = in.byte(); i < k; ++i) args[i] = in.byte();
                    writerCall(len == ScrUnbounded ? -1 : (len > 0 ? len : 0),
                               [&] { ScrVPrintField(row, col, len, attr, t.c_str(), args.data()); });
                    break;
                }
                case 4: {
                    const int16_t row = coord(in), col = coord(in), len = length(in), attr = attrArg(in);
                    writerCall(len > 0 ? len : 0, [&] { ScrPaintField(row, col, len, attr); });
                    break;
                }
                case 5: {
                    const int16_t row = coord(in), col = coord(in), attr = attrArg(in);
                    int16_t count = length(in);
                    const uint8_t b = in.byte();
                    const int16_t ch = b >= 0xF0 ? in.sword() : int16_t(b < 0x20 ? b : b % 0x10 + 0x2D);
                    if (ch == 7 && count > 16) count = int16_t(count % 17);  // a bell sounds count times
                    const int32_t bound = count > 0 ? count : 0;
                    writerCall(ch == 9 && bound < 8 ? 8 : bound,
                               [&] { ScrRepeatChar(row, col, count, attr, ch); });
                    break;
                }
                case 6: attributeOp(in); break;
                case 7: {
                    const int16_t row = coord(in);
                    ScrSetCursor(row, coord(in));
                    int16_t r = -1, c = -1;
                    ScrGetCursor(&r, &c);
                    check(r >= 0 && r <= 255 && c >= 0 && c <= 255);
                    break;
                }
                case 8: {
                    const uint8_t b = in.byte();
                    int16_t page = b < 0xF0 ? int16_t(b & 7) : in.sword();
                    // On the PCjr 05h with AL = 80h-83h sets its page register,
                    // which can put the vector table and the data area at
                    // B8000h: the screen's writes would rewrite the BIOS's
                    // state under the checks. A page number instead.
                    if (pc::profile() == pc::Profile::PcJr && (page & 0x80)) page = int16_t(page & 7);
                    ScrSelectPage(page);
                    break;
                }
                case 9: {
                    if (in.byte() & 1) {
                        ScrScrollUp(int16_t(int8_t(in.byte())));
                        break;
                    }
                    const int16_t top = coord(in), left = coord(in), h = length(in), w = length(in);
                    ScrScrollWindow(top, left, h, w, int16_t(int8_t(in.byte())));
                    break;
                }
                case 10: {
                    // A null handler restores the default one: a print reaches
                    // page 0 of the screen.
                    ScrSetOutput(nullptr);
                    const int cols = bdaw(0x4A) > 0 ? bdaw(0x4A) : 80;
                    const uint8_t row = uint8_t(in.byte() % 25), col = uint8_t(in.byte() % cols);
                    const char one[2] = {char('A' + in.byte() % 26), 0};
                    ScrPrintField(row, col, 1, ScrKeepAttr, one);
                    ScrSetOutput(checkingOutput);
                    const uint16_t off = uint16_t((row * cols + col) * 2);
                    if (gRun.writable[off >> 10]) {
                        check(cellAt(off)[0] == uint8_t(one[0]));
                        check(cellAt(off)[1] == uint8_t(ScrAttrByte()));
                    }
                    shadowCell(off, cellAt(off)[0], cellAt(off)[1]);
                    break;
                }
                default: {
                    // A program storing a cursor unclamped, as BIOS 02h does.
                    const uint8_t page = in.byte() & 7;
                    pc::pokew(0x450 + 2 * page, in.word());
                    break;
                }
            }
        } catch (const Stop&) {
            gRun.inCall = false;
        }
        if (!watchLog) {
            // The prints, ScrRepeatChar (a line feed) and the scrolls.
            if (op <= 3 || op == 5 || op == 9) takeScrolledScreen();
            continue;
        }
        for (const pc::CallRecord& c : pc::callLog())
            if (c.intNo == 0x10 && (pc::hi(c.in.ax) == 0x06 || pc::hi(c.in.ax) == 0x07)) {
                takeScrolledScreen();
                break;
            }
    }
    pc::setLogging(false);
    ScrSetOutput(nullptr);
    check(std::memcmp(gRun.shadow.data(), pc::memory() + gRun.base, 0x10000) == 0);
    check(fuzzin::plainRamAsBooted());
    return 0;
}
