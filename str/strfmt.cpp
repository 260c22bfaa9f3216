// The StrFmt engine: directive parsing, the standard directive converter, the
// far values of argument lists and the argument packs of the C++ fronts.
#include "toolkit/strfmt.h"

#include <cstddef>

#include "toolkit/num.h"
#include "toolkit/prim.h"

uint8_t StrFmtPadChar = '0';

namespace {

StrFmtConverter converter = StrFmtConvert;
StrFmtFloatFn floatConverter = nullptr;

// Packs that exist right now, innermost first. A far value names a program
// text only through one of these, so a slot is never resolved after its pack
// (and the texts it points at) went away.
StrArgPack* innermostPack = nullptr;
// The pack whose bytes the call in progress walks (null for a plain list),
// and whether a call is in progress.
const StrArgPack* callPack = nullptr;
bool formatting = false;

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
inline const StrArgPack* resolvingPack() { return formatting ? callPack : innermostPack; }

// Copies at most n characters of a program text.
int16_t copyProgram(char* out, const char* text, int16_t n) {
    const int16_t k = int16_t(strnlen(text, size_t(n)));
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
    const StrArgPack* p = resolvingPack();
    if (p && far >= StrFarSlotBase && far - StrFarSlotBase < uint32_t(p->count)) {
        return copyProgram(out, p->texts[far - StrFarSlotBase], n);
    }
    return copyReal(out, uint16_t(far >> 16), uint16_t(far), n);
}

const char* StrFarText(uint32_t far, char* scratch, int16_t size) {
    if (far == StrFarNull) return kNullText;
    const StrArgPack* p = resolvingPack();
    if (p && far >= StrFarSlotBase && far - StrFarSlotBase < uint32_t(p->count)) {
        return p->texts[far - StrFarSlotBase];
    }
    if (size < 1) return "";
    copyReal(scratch, uint16_t(far >> 16), uint16_t(far), int16_t(size - 1));
    return scratch;
}

// ------------------------------------------------------------- converter

namespace {

// The fields and numbers the engine copies are mostly a few bytes long, where
// a byte loop beats the call into the block move; longer runs use StrMove.
inline void copyShort(char* dst, const char* src, int16_t n) {
    if (n > 16) {
        StrMove(dst, src, uint16_t(n));
        return;
    }
    for (int16_t i = 0; i < n; ++i) dst[i] = src[i];
}

// Puts a numeric text at out within size bytes: the sign character first when
// there is one and the text has no minus, then as much of the text as fits.
// Returns the length written.
inline int16_t putNumber(char* out, int16_t size, const char* text, int16_t len, char sign) {
    int16_t n = 0;
    if (sign != 0 && text[0] != '-' && size >= 2) {
        out[n++] = sign;
        --size;
    }
    const int16_t k = len < size - 1 ? len : int16_t(size - 1);
    copyShort(out + n, text, k);
    n = int16_t(n + k);
    out[n] = 0;
    return n;
}

// The standard conversion, returning the length of the text left at out (so
// the engine need not measure it again). size is at least 1.
int16_t convert(char* out, int16_t size, char ch, const char** fmtCursor, const uint8_t** argCursor,
                int16_t precision, char sign) {
    char letter = upper(ch);
    bool isLong = false;
    const uint8_t* arg = *argCursor;
    int16_t len = 0;

    if (letter == 'L') {
        isLong = true;
        ch = **fmtCursor;
        if (ch != 0) ++*fmtCursor;  // never step over the format's terminator
        letter = upper(ch);
    }

    switch (letter) {
        case 'D':
        case 'U':
        case 'X':
        case 'O': {
            // The number buffer, filled from its end.
            char number[40];
            char* const end = number + sizeof number;
            char* first;
            const int16_t radix = letter == 'X' ? 16 : letter == 'O' ? 8 : 10;
            if (letter == 'D') {
                const int32_t v = isLong ? int32_t(readLong(arg)) : int32_t(int16_t(readWord(arg)));
                first = StrULongDigits(end, v < 0 ? 0u - uint32_t(v) : uint32_t(v), 10);
                if (v < 0) *--first = '-';
            } else {
                first = StrULongDigits(end, isLong ? readLong(arg) : readWord(arg), radix);
            }
            len = putNumber(out, size, first, int16_t(end - first), sign);
            *argCursor = arg + (isLong ? 4 : 2);
            return len;
        }
        case 'C':
            if (size > 1) {
                out[0] = char(arg[0]);
                out[1] = 0;
                len = out[0] != 0;
            } else {
                out[0] = 0;
            }
            *argCursor = arg + 2;
            return len;
        case 'S': {
            int16_t n = precision < 0 ? size : precision;
            if (n > size - 1) n = int16_t(size - 1);
            len = StrFarCopy(out, readLong(arg), n);
            *argCursor = arg + 4;
            return len;
        }
        case 'E':
        case 'F':
        case 'G': {
            int16_t p = precision < 0 ? int16_t(6) : precision;
            if (p > size - 1) p = int16_t(size - 1);
            if (floatConverter) {
                // The float converter reads the double but leaves the cursor:
                // it gets a copy, so the 8 bytes are skipped here whatever it does.
                char number[40];
                const uint8_t* at = arg;
                number[0] = 0;
                floatConverter(number, &at, ch, p);
                number[39] = 0;
                len = putNumber(out, size, number, StrLen(number), sign);
            } else {
                len = putNumber(out, size, kNoFloat, int16_t(sizeof kNoFloat - 1), sign);
            }
            *argCursor = arg + 8;
            return len;
        }
        case 'P': {
            const char c = **fmtCursor;
            if (c != 0) {  // a format ending right after P leaves the pad character
                StrFmtPadChar = uint8_t(c);
                ++*fmtCursor;
            }
            out[0] = 0;
            return 0;
        }
        case '%':
            if (size > 1) {
                out[0] = '%';
                out[1] = 0;
                return 1;
            }
            out[0] = 0;
            return 0;
        default:
            // Copied with its percent sign as far as it fits; a NUL conversion
            // character (format ended inside the directive) leaves just "%".
            if (size > 1) {
                out[0] = '%';
                if (size > 2 && ch != 0) {
                    out[1] = ch;
                    out[2] = 0;
                    return 2;
                }
                out[1] = 0;
                return 1;
            }
            out[0] = 0;
            return 0;
    }
}

// StrJustify for a text whose length is known.
inline void justify(char* buf, int16_t len, int16_t width, int16_t justification, char pad) {
    const int16_t extra = int16_t(width - len);
    if (extra <= 0) return;
    if (justification == StrJustLeft) {
        StrFill(buf + len, uint8_t(pad), uint16_t(extra));
    } else if (justification == StrJustRight) {
        StrMove(buf + extra, buf, uint16_t(len));
        StrFill(buf, uint8_t(pad), uint16_t(extra));
    } else {
        const int16_t half = int16_t(extra / 2);
        StrMove(buf + half, buf, uint16_t(len));
        StrFill(buf, uint8_t(pad), uint16_t(half));
        StrFill(buf + half + len, uint8_t(pad), uint16_t(extra - half));
    }
    buf[width] = 0;
}

}  // namespace

void StrFmtConvert(char* out, int16_t size, char ch, const char** fmtCursor,
                   const uint8_t** argCursor, int16_t precision, char sign) {
    if (size < 1) return;  // no room even for the terminator
    convert(out, size, ch, fmtCursor, argCursor, precision, sign);
}

// ---------------------------------------------------------------- engine

char* StrVFmt(char* buf, int16_t size, const char* fmt, const uint8_t* args) {
    const StrFmtConverter hook = converter == StrFmtConvert ? nullptr : converter;
    if (buf == nullptr || size < 1) {
        converter = StrFmtConvert;
        return buf;
    }
    if (fmt == nullptr) fmt = "";

    // A list inside a pack (or no list at all) is bounded: the pack's storage
    // is zero past its last argument, and a directive close to the storage's
    // end reads from a copy followed by zeros. Any other list is read as the
    // caller laid it out.
    const StrArgPack* pack = packOf(args);
    const bool bounded = pack != nullptr || args == nullptr;
    const std::ptrdiff_t storage = pack ? (pack->data + sizeof pack->data) - args : 0;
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
        copyShort(out, fmt, n);
        out += n;
        left = int16_t(left - n);
        fmt += at + 1;
        if (left == 0) break;

        // Flags, each at most once and in this order.
        int16_t justification = StrJustRight;
        if (*fmt == '-') {
            justification = StrJustLeft;
            ++fmt;
        } else if (*fmt == '|') {
            justification = StrJustCentre;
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
        const int16_t room = int16_t(((width > 0 && width < left) ? width : left) + 1);

        // The argument cursor this directive reads through.
        uint8_t window[kWindow];
        const uint8_t* c;
        const bool windowed = bounded && storage - argOffset < kWindow;
        if (!bounded) {
            c = cursor;
        } else if (!windowed) {
            c = args + argOffset;
        } else {
            const std::ptrdiff_t have = storage - argOffset;
            StrFill(window, 0, kWindow);
            if (have > 0) StrMove(window, args + argOffset, uint16_t(have));
            c = window;
        }
        const uint8_t* const from = c;

        int16_t len;
        if (hook == nullptr) {
            len = convert(out, room, ch, &fmt, &c, precision, sign);
        } else {
            hook(out, room, ch, &fmt, &c, precision, sign);
            len = StrLen(out);
        }

        if (!bounded) {
            cursor = c;
        } else {
            argOffset += c - from;
        }

        int16_t w = width > 0 ? int16_t(width) : len;
        if (w > left) w = left;
        justify(out, len, w, justification, pad);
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
