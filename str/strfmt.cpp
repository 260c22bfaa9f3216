// The StrFmt engine: directive parsing, the standard directive converter, the
// far values of argument lists and the argument packs of the C++ fronts.
#include "toolkit/strfmt.h"

#include <cstddef>

#include "digits.h"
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

void StrFmtConvert(char* out, int16_t size, char ch, const char** fmtCursor, const uint8_t** argCursor,
                   int16_t precision, char sign) {
    if (size < 1) return;  // no room even for the terminator
    convert(out, size, ch, fmtCursor, argCursor, precision, sign);
}

// ---------------------------------------------------------------- engine
//
// One call walks the format in four steps per directive: copy the literal
// text before it, parse the directive, find the bytes its argument is read
// from, and write the field. The common directives (D U X O with or without
// L, C, and S of a program text) are written straight into their final place
// with the pad characters around them; every other directive, and every
// directive of a call with a hooked converter, goes through the converter and
// is justified afterwards.

namespace {

// The output of the call in progress: where the next character goes and how
// many may still be written before the terminator.
struct Sink {
    char* at;
    int16_t left;
};

// One parsed directive.
struct Directive {
    int16_t justification;
    char sign;
    char pad;
    int16_t width;      // 0 = none; never more than the room left
    int16_t precision;  // -1 = none
    char ch;            // conversion character as written (NUL at the format's end)
};

// Step 1: copies literal text up to the next "%" as far as there is room.
// Returns true with fmt just past the "%" when a directive follows and room is
// left for it; false when the format or the room has run out.
inline bool copyLiteral(Sink& o, const char*& fmt) {
    const char* f = fmt;
    char* at = o.at;
    char* const stop = at + o.left;
    while (at != stop) {
        const char c = *f;
        if (c == '%') {
            o.left = int16_t(stop - at);
            o.at = at;
            fmt = f + 1;
            return true;
        }
        if (c == 0) break;
        *at++ = c;
        ++f;
    }
    o.left = int16_t(stop - at);
    o.at = at;
    fmt = f;
    return false;
}

inline bool isDigit(char c) { return uint8_t(c - '0') < 10; }

// The formatter's own digit parses leave the parser's status as StrParseInt
// would. The status is written once, before anything outside the formatter
// can look at it (a converter, or the caller after the call): the last parse
// of the call is kept here until then.
struct PendingParse {
    const char* after = nullptr;  // null: nothing pending
    int16_t digits = 0;
};
PendingParse pendingParse;

inline void noteParse() {
    if (pendingParse.after != nullptr) {
        StrParseNote(pendingParse.digits, pendingParse.after);
        pendingParse.after = nullptr;
    }
}

// The decimal digits at fmt, the way StrParseInt reads them (16-bit value,
// wrapping).
inline uint16_t parseDigits(const char*& fmt) {
    const char* p = fmt;
    uint16_t v = 0;
    do {
        v = uint16_t(v * 10u + uint16_t(*p - '0'));
        ++p;
    } while (isDigit(*p));
    pendingParse.digits = int16_t(p - fmt);
    pendingParse.after = p;
    fmt = p;
    return v;
}

// Step 2: the directive after a "%": flags in their fixed order, width,
// conversion character, precision.
inline void parseDirective(const char*& fmt, int16_t left, Directive& d) {
    const char* f = fmt;
    d.sign = 0;
    d.pad = ' ';
    d.width = 0;
    d.precision = -1;
    d.justification = StrJustRight;
    if (uint8_t((*f | 0x20) - 'a') < 26) {
        // A letter right after the percent sign: no flags, width or precision.
        d.ch = *f;
        fmt = f + 1;
        return;
    }
    if (*f == '-') {
        d.justification = StrJustLeft;
        ++f;
    } else if (*f == '|') {
        d.justification = StrJustCentre;
        ++f;
    }
    d.sign = 0;
    if (*f == ' ' || *f == '+') d.sign = *f++;
    d.pad = ' ';
    if (*f == '0') {
        d.pad = char(StrFmtPadChar);
        ++f;
    }
    int32_t width = 0;
    if (isDigit(*f)) {
        width = parseDigits(f);
        if (width > left) width = left;
    }
    d.width = int16_t(width);
    char ch = *f;
    if (ch != 0) ++f;
    d.precision = -1;
    if (ch == '.') {
        // Digits right away are the usual case; blanks, tabs or a sign go
        // through the parser.
        if (isDigit(*f)) {
            d.precision = int16_t(parseDigits(f));
        } else {
            pendingParse.after = nullptr;  // this parse is the last one
            d.precision = StrParseInt(&f, 10, 1);
        }
        ch = *f;
        if (ch != 0) ++f;
    }
    d.ch = ch;
    fmt = f;
}

// Step 3: the argument list of the call and the bytes each directive reads.
// A list inside a pack (or no list at all) is bounded by the pack's last
// argument: a directive that could read past it reads from a copy of what is
// left followed by zeros. Any other list is read as the caller laid it out.
struct ArgReader {
    const uint8_t* base;
    std::ptrdiff_t offset;  // bytes consumed so far
    std::ptrdiff_t end;     // bounded lists: bytes that hold arguments
    bool bounded;
    uint8_t window[kWindow];

    // Where a directive that reads at most `need` bytes reads from.
    const uint8_t* at(int need) {
        if (!bounded) return base + offset;
        const std::ptrdiff_t have = end - offset;
        if (have >= need) return base + offset;
        StrFill(window, 0, uint16_t(need));
        if (have > 0) StrMove(window, base + offset, uint16_t(have));
        return window;
    }
};

// Decimal, hexadecimal or octal digit count of v.
constexpr uint32_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
inline int16_t digitCount(uint32_t v, int radix) {
    const int bits = 32 - __builtin_clz(v | 1);
    if (radix == 16) return int16_t((bits + 3) >> 2);
    if (radix == 8) return int16_t((bits + 2) / 3);
    if (v < 10) return 1;
    const int t = (bits * 1233) >> 12;  // log10 of 2 is about 1233 / 4096
    return int16_t(t + 1 - (v < kPow10[t]));
}

// The digits of v in radix 10, 16 or 8, last digit at end[-1].
inline char* putDigits(char* end, uint32_t v, int radix) {
    if (radix == 10) return strdigits::decimal(end, v);
    if (radix == 16) return strdigits::fixed<16>(end, v);
    return strdigits::fixed<8>(end, v);
}

inline void fillShort(char* p, char c, int16_t n) {
    if (n > 16) {
        StrFill(p, uint8_t(c), uint16_t(n));
        return;
    }
    for (int16_t i = 0; i < n; ++i) p[i] = c;
}

// Writes the pad characters of a field of w characters around a text of len
// characters (len <= w) and returns where the text goes.
inline char* padAround(char* out, int16_t len, int16_t w, const Directive& d) {
    const int16_t extra = int16_t(w - len);
    if (extra == 0) return out;
    int16_t before = extra;
    if (d.justification == StrJustLeft) {
        before = 0;
    } else if (d.justification == StrJustCentre) {
        before = int16_t(extra / 2);
    }
    fillShort(out, d.pad, before);
    fillShort(out + before + len, d.pad, int16_t(extra - before));
    return out + before;
}

// Step 4, numbers: the lead character ('-' of a negative D, or the sign flag)
// and the digits, placed once. Returns the field's width.
inline int16_t numberField(char* out, int16_t left, const Directive& d, uint32_t magnitude, int radix,
                           char lead) {
    const int16_t digits = digitCount(magnitude, radix);
    const int16_t len = int16_t(digits + (lead != 0));
    const int16_t limit = d.width > 0 ? d.width : left;
    if (len > limit) {
        // Cut to the field: the first `limit` characters.
        char number[16];
        char* const end = number + sizeof number;
        char* first = putDigits(end, magnitude, radix);
        if (lead) *--first = lead;
        copyShort(out, first, limit);
        return limit;
    }
    const int16_t w = d.width > 0 ? d.width : len;
    char* const text = padAround(out, len, w, d);
    putDigits(text + len, magnitude, radix);
    if (lead) text[0] = lead;
    return w;
}

// Step 4, a program text (or "(null)"): at most n characters.
inline int16_t textField(char* out, const Directive& d, const char* text, int16_t n) {
    // Short texts are measured by a byte loop, longer ones by the library.
    int16_t len = 0;
    while (len < n && len < 16 && text[len] != 0) ++len;
    if (len == 16 && len < n && text[len] != 0) len = int16_t(strnlen(text, size_t(n)));
    const int16_t w = d.width > 0 ? d.width : len;
    copyShort(padAround(out, len, w, d), text, len);
    return w;
}

// Step 4 for every other directive: the converter writes the text, then the
// pad characters go around it.
int16_t convertedField(char* out, int16_t left, const Directive& d, StrFmtConverter hook, const char** fmt,
                       const uint8_t** arg) {
    const int16_t limit = d.width > 0 ? d.width : left;
    const int16_t room = int16_t(limit + 1);
    noteParse();
    int16_t len;
    if (hook == nullptr) {
        len = convert(out, room, d.ch, fmt, arg, d.precision, d.sign);
    } else {
        hook(out, room, d.ch, fmt, arg, d.precision, d.sign);
        len = StrLen(out);
    }
    int16_t w = d.width > 0 ? d.width : len;
    if (w > left) w = left;
    justify(out, len, w, d.justification, d.pad);
    return w;
}

// Step 4 with the standard converter: the common directives placed directly,
// the rest converted. Returns the field's width; moves the format and the
// argument cursor past what the directive consumed.
inline int16_t standardField(char* out, int16_t left, const Directive& d, const char** fmt, ArgReader& args) {
    char letter = upper(d.ch);
    bool isLong = false;
    if (letter == 'L') {
        const char next = upper(**fmt);
        if (next != 'D' && next != 'U' && next != 'X' && next != 'O') {
            const uint8_t* a = args.at(8);
            const uint8_t* const from = a;
            const int16_t w = convertedField(out, left, d, nullptr, fmt, &a);
            args.offset += a - from;
            return w;
        }
        ++*fmt;
        letter = next;
        isLong = true;
    }
    switch (letter) {
        case 'D': {
            const uint8_t* a = args.at(isLong ? 4 : 2);
            const int32_t v = isLong ? int32_t(readLong(a)) : int32_t(int16_t(readWord(a)));
            args.offset += isLong ? 4 : 2;
            const char lead = v < 0 ? '-' : d.sign;
            return numberField(out, left, d, v < 0 ? 0u - uint32_t(v) : uint32_t(v), 10, lead);
        }
        case 'U':
        case 'X':
        case 'O': {
            const uint8_t* a = args.at(isLong ? 4 : 2);
            const uint32_t v = isLong ? readLong(a) : readWord(a);
            args.offset += isLong ? 4 : 2;
            return numberField(out, left, d, v, letter == 'U' ? 10 : letter == 'X' ? 16 : 8, d.sign);
        }
        case 'C': {
            const uint8_t* a = args.at(2);
            const char c = char(a[0]);
            args.offset += 2;
            const int16_t len = c != 0;
            const int16_t w = d.width > 0 ? d.width : len;
            char* const text = padAround(out, len, w, d);
            if (len) text[0] = c;
            return w;
        }
        case 'S': {
            const uint8_t* a = args.at(4);
            const uint32_t far = readLong(a);
            const int16_t limit = d.width > 0 ? d.width : left;
            const int16_t n = (d.precision < 0 || d.precision > limit) ? limit : d.precision;
            const char* text = nullptr;
            if (far == StrFarNull) {
                text = kNullText;
            } else if (callPack && far >= StrFarSlotBase &&
                       far - StrFarSlotBase < uint32_t(callPack->count)) {
                text = callPack->texts[far - StrFarSlotBase];
            }
            if (text != nullptr) {
                args.offset += 4;
                return textField(out, d, text, n);
            }
            break;  // a real-mode text: copied through the segment primitives
        }
        default: break;
    }
    const uint8_t* a = args.at(8);
    const uint8_t* const from = a;
    const int16_t w = convertedField(out, left, d, nullptr, fmt, &a);
    args.offset += a - from;
    return w;
}

}  // namespace

char* StrVFmt(char* buf, int16_t size, const char* fmt, const uint8_t* args) {
    const StrFmtConverter hook = converter == StrFmtConvert ? nullptr : converter;
    if (buf == nullptr || size < 1) {
        converter = StrFmtConvert;
        return buf;
    }
    if (fmt == nullptr) fmt = "";

    const StrArgPack* pack = packOf(args);
    ArgReader reader;
    reader.base = args;
    reader.offset = 0;
    reader.bounded = pack != nullptr || args == nullptr;
    reader.end = pack ? (pack->data + pack->used) - args : 0;

    const StrArgPack* const outerCallPack = callPack;
    const bool outerFormatting = formatting;
    callPack = pack;
    formatting = true;

    Sink o{buf, int16_t(size - 1)};
    Directive d;
    while (copyLiteral(o, fmt)) {
        parseDirective(fmt, o.left, d);
        int16_t w;
        if (hook == nullptr) {
            w = standardField(o.at, o.left, d, &fmt, reader);
        } else {
            const uint8_t* a = reader.at(kWindow);
            const uint8_t* const from = a;
            w = convertedField(o.at, o.left, d, hook, &fmt, &a);
            reader.offset += a - from;
        }
        o.at += w;
        o.left = int16_t(o.left - w);
    }
    *o.at = 0;
    noteParse();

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
