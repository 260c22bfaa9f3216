// The StrFmt engine: directive parsing, the standard directive converter, the
// far values of argument lists and the argument packs of the C++ fronts.
#include "str/strfmt.h"

#include <cstddef>

#include "str/num.h"
#include "str/prim.h"

uint8_t StrFmtPadChar = '0';

namespace {

StrFmtConverter converter = StrFmtConvert;
StrFmtFloatFn floatConverter = nullptr;

// Packs that exist right now, innermost first. A far value names a program
// text only through one of these, so a slot is never resolved after its pack
// (and the texts it points at) went away.
StrArgPack* innermostPack = nullptr;
// The pack whose bytes the call in progress walks (null for a plain list).
const StrArgPack* callPack = nullptr;

// A directive reading near the end of a bounded list reads from a copy of the
// remaining bytes followed by zeros. The standard converter reads at most 8
// bytes per directive; the margin leaves room for a converter that reads more.
constexpr int kWindow = 64;

const char kNoFloat[] = "See StrFmtFlts()";
const char kNullText[] = "(null)";

inline uint16_t readWord(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t readLong(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool inPack(const StrArgPack* p, const uint8_t* args) {
    const auto a = reinterpret_cast<uintptr_t>(args);
    const auto lo = reinterpret_cast<uintptr_t>(p->data);
    return a >= lo && a <= lo + sizeof p->data;
}

const StrArgPack* packOf(const uint8_t* args) {
    if (args == nullptr) return nullptr;
    for (const StrArgPack* p = innermostPack; p; p = p->outer) {
        if (inPack(p, args)) return p;
    }
    return nullptr;
}

// Pack used to resolve slots: the call's, or outside a call the innermost.
inline const StrArgPack* resolvingPack(bool inCall) { return inCall ? callPack : innermostPack; }
bool formatting = false;

// Copies at most n characters of a program text.
int16_t copyProgram(char* out, const char* text, int16_t n) {
    int16_t k = 0;
    while (k < n && text[k]) ++k;
    StrMove(out, text, uint16_t(k));
    out[k] = 0;
    return k;
}

// Copies at most n characters of a real-mode text in chunks, stopping at its
// NUL. The offset wraps inside the segment, as a string instruction's does.
int16_t copyReal(char* out, uint16_t seg, uint16_t off, int16_t n) {
    int16_t k = 0;
    while (k < n) {
        const int16_t chunk = int16_t(n - k < 64 ? n - k : 64);
        StrMoveFromSeg(out + k, seg, uint16_t(off + k), uint16_t(chunk));
        for (int16_t i = 0; i < chunk; ++i) {
            if (out[k + i] == 0) {
                return int16_t(k + i);
            }
        }
        k = int16_t(k + chunk);
    }
    out[k] = 0;
    return k;
}

}  // namespace

int16_t StrFarCopy(char* out, uint32_t far, int16_t n) {
    if (n < 0) n = 0;
    if (far == StrFarNull) return copyProgram(out, kNullText, n);
    const StrArgPack* p = resolvingPack(formatting);
    if (p && far >= StrFarSlotBase && far - StrFarSlotBase < uint32_t(p->count)) {
        return copyProgram(out, p->texts[far - StrFarSlotBase], n);
    }
    return copyReal(out, uint16_t(far >> 16), uint16_t(far), n);
}

const char* StrFarText(uint32_t far, char* scratch, int16_t size) {
    if (far == StrFarNull) return kNullText;
    const StrArgPack* p = resolvingPack(formatting);
    if (p && far >= StrFarSlotBase && far - StrFarSlotBase < uint32_t(p->count)) {
        return p->texts[far - StrFarSlotBase];
    }
    if (size < 1) return "";
    copyReal(scratch, uint16_t(far >> 16), uint16_t(far), int16_t(size - 1));
    return scratch;
}

// ------------------------------------------------------------- converter

void StrFmtConvert(char* out, int16_t size, char ch, const char** fmtCursor,
                   const uint8_t** argCursor, int16_t precision, char sign) {
    char number[40];
    char letter = upper(ch);
    bool numeric = false;
    bool isLong = false;
    int consumed = 0;
    const uint8_t* arg = *argCursor;

    if (letter == 'L') {
        isLong = true;
        ch = **fmtCursor;
        if (ch != 0) ++*fmtCursor;  // never step over the format's terminator
        letter = upper(ch);
    }

    switch (letter) {
        case 'D':
            if (isLong) {
                StrFromLong(number, int32_t(readLong(arg)), 10);
            } else {
                StrFromInt(number, int16_t(readWord(arg)), 10);
            }
            StrCopyN(out, number, size);
            numeric = true;
            consumed = isLong ? 4 : 2;
            break;
        case 'U':
        case 'X':
        case 'O': {
            const int16_t radix = letter == 'U' ? 10 : letter == 'X' ? 16 : 8;
            if (isLong) {
                StrFromULong(number, readLong(arg), radix);
            } else {
                StrFromUInt(number, readWord(arg), radix);
            }
            StrCopyN(out, number, size);
            numeric = true;
            consumed = isLong ? 4 : 2;
            break;
        }
        case 'C':
            if (size > 1) {
                out[0] = char(arg[0]);
                out[1] = 0;
            } else {
                out[0] = 0;
            }
            consumed = 2;
            break;
        case 'S': {
            int16_t n = precision < 0 ? size : precision;
            if (n > size - 1) n = int16_t(size - 1);
            StrFarCopy(out, readLong(arg), n);
            consumed = 4;
            break;
        }
        case 'E':
        case 'F':
        case 'G': {
            int16_t p = precision < 0 ? int16_t(6) : precision;
            if (p > size - 1) p = int16_t(size - 1);
            if (floatConverter) {
                // The float converter reads the double but leaves the cursor:
                // it gets a copy, so the 8 bytes are skipped here whatever it does.
                const uint8_t* at = arg;
                number[0] = 0;
                floatConverter(number, &at, ch, p);
                number[39] = 0;
                StrCopyN(out, number, size);
            } else {
                StrCopyN(out, kNoFloat, size);
            }
            numeric = true;
            consumed = 8;
            break;
        }
        case 'P': {
            const char c = **fmtCursor;
            if (c != 0) {  // a format ending right after P leaves the pad character
                StrFmtPadChar = uint8_t(c);
                ++*fmtCursor;
            }
            out[0] = 0;
            break;
        }
        case '%':
            if (size > 1) {
                out[0] = '%';
                out[1] = 0;
            } else {
                out[0] = 0;
            }
            break;
        default:
            // Copied with its percent sign as far as it fits; a NUL conversion
            // character (format ended inside the directive) leaves just "%".
            if (size > 1) {
                out[0] = '%';
                out[1] = size > 2 ? ch : char(0);
                out[2 < size ? 2 : 1] = 0;
            } else {
                out[0] = 0;
            }
            break;
    }

    if (numeric && sign != 0 && out[0] != '-') StrInsertCharN(out, sign, size);
    *argCursor = arg + consumed;
}

// ---------------------------------------------------------------- engine

char* StrVFmt(char* buf, int16_t size, const char* fmt, const uint8_t* args) {
    const StrFmtConverter convert = converter;
    if (buf == nullptr || size < 1) {
        converter = StrFmtConvert;
        return buf;
    }
    if (fmt == nullptr) fmt = "";

    // A list inside a pack (or no list at all) is bounded: directives past its
    // end read zeros. Any other list is read as the caller laid it out.
    const StrArgPack* pack = packOf(args);
    const bool bounded = pack != nullptr || args == nullptr;
    const uint8_t* const listEnd = pack ? pack->data + pack->used : nullptr;
    std::ptrdiff_t argOffset = 0;  // bounded lists: bytes consumed so far
    const uint8_t* cursor = args;

    const StrArgPack* const outerCallPack = callPack;
    const bool outerFormatting = formatting;
    callPack = pack;
    formatting = true;

    char* out = buf;
    int16_t left = int16_t(size - 1);

    while (left > 0) {
        const int16_t at = StrIndex('%', fmt);
        if (at < 0) break;
        const int16_t n = at < left ? at : left;
        StrMove(out, fmt, uint16_t(n));
        out += n;
        left = int16_t(left - n);
        fmt += at + 1;
        if (left == 0) break;

        // Flags, each at most once and in this order.
        int16_t justify = StrJustRight;
        if (*fmt == '-') {
            justify = StrJustLeft;
            ++fmt;
        } else if (*fmt == '|') {
            justify = StrJustCentre;
            ++fmt;
        }
        char sign = 0;
        if (*fmt == ' ' || *fmt == '+') sign = *fmt++;
        char pad = ' ';
        if (*fmt == '0') {
            pad = char(StrFmtPadChar);
            ++fmt;
        }
        int32_t width = 0;
        if (*fmt >= '0' && *fmt <= '9') {
            width = uint16_t(StrParseInt(&fmt, 10, 0));
            if (width > left) width = left;
        }
        char ch = *fmt;
        if (ch != 0) ++fmt;
        int16_t precision = -1;
        if (ch == '.') {
            precision = StrParseInt(&fmt, 10, 1);
            ch = *fmt;
            if (ch != 0) ++fmt;
        }
        const int16_t limit = (width > 0 && width < left) ? int16_t(width) : left;

        if (!bounded) {
            convert(out, int16_t(limit + 1), ch, &fmt, &cursor, precision, sign);
        } else {
            const std::ptrdiff_t remaining = listEnd ? (listEnd - args) - argOffset : 0;
            if (remaining >= kWindow) {
                const uint8_t* c = args + argOffset;
                convert(out, int16_t(limit + 1), ch, &fmt, &c, precision, sign);
                argOffset = c - args;
            } else {
                uint8_t window[kWindow] = {};
                if (remaining > 0) StrMove(window, args + argOffset, uint16_t(remaining));
                const uint8_t* c = window;
                convert(out, int16_t(limit + 1), ch, &fmt, &c, precision, sign);
                argOffset += c - window;
            }
        }

        const int16_t len = StrLen(out);
        int16_t w = width > 0 ? int16_t(width) : len;
        if (w > left) w = left;
        StrJustify(out, w, justify, pad);
        out += w;
        left = int16_t(left - w);
    }

    int16_t rest = 0;
    while (rest < left && fmt[rest]) ++rest;
    StrMove(out, fmt, uint16_t(rest));
    out[rest] = 0;

    callPack = outerCallPack;
    formatting = outerFormatting;
    converter = StrFmtConvert;
    return buf;
}

char* StrVPrint(char* buf, const char* fmt, const uint8_t* args) { return StrVFmt(buf, 32000, fmt, args); }

void StrFmtHook(StrFmtConverter fn) { converter = fn ? fn : StrFmtConvert; }
void StrFmtSetFloat(StrFmtFloatFn fn) { floatConverter = fn; }

void StrFmtResetState() {
    StrFmtPadChar = '0';
    converter = StrFmtConvert;
    floatConverter = nullptr;
}

// ---------------------------------------------------------- argument packs

StrArgPack::StrArgPack() : used(0), count(0), outer(innermostPack), inner(nullptr) {
    StrFill(data, 0, sizeof data);
    if (outer) outer->inner = this;
    innermostPack = this;
}

StrArgPack::~StrArgPack() {
    if (inner) {
        inner->outer = outer;
    } else {
        innermostPack = outer;
    }
    if (outer) outer->inner = inner;
}

void StrArgPack::putWord(uint16_t v) {
    if (used + 2 > StrArgBytes) return;
    data[used] = uint8_t(v);
    data[used + 1] = uint8_t(v >> 8);
    used = int16_t(used + 2);
}

void StrArgPack::putLong(uint32_t v) {
    if (used + 4 > StrArgBytes) return;
    for (int i = 0; i < 4; ++i) data[used + i] = uint8_t(v >> (8 * i));
    used = int16_t(used + 4);
}

void StrArgPack::putDouble(double v) {
    if (used + 8 > StrArgBytes) return;
    // The list holds the double's bytes least significant first, which is the
    // host's own layout on a little-endian machine.
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) data[used + i] = uint8_t(bits >> (8 * i));
    used = int16_t(used + 8);
}

void StrArgPack::putFar(uint32_t far) { putLong(far); }

void StrArgPack::putText(const char* text) {
    if (text == nullptr) {
        putFar(StrFarNull);
        return;
    }
    if (count >= StrArgSlots || used + 4 > StrArgBytes) return;
    texts[count] = text;
    putFar(StrFarSlotBase + uint32_t(count));
    count = int16_t(count + 1);
}
