// Integer <-> text conversions and the field edits of the formatter.
#include "toolkit/num.h"

#include "digits.h"
#include "toolkit/prim.h"

namespace {

// Status of the most recent StrParseInt.
int16_t gParseDigits = 0;
bool gParseComplete = false;
const char* parseEnd = nullptr;

// Digit value of c in the parser's rules, or -1: "0".."9" below the radix,
// letters a..f in either case in radix 16 only.
inline int digitOf(unsigned char c, int16_t radix) {
    if (c >= '0' && c <= '9') return (c - '0') < radix ? c - '0' : -1;
    if (radix == 16) {
        const unsigned char l = c | 0x20;
        if (l >= 'a' && l <= 'f') return l - 'a' + 10;
    }
    return -1;
}

}  // namespace

char* StrULongDigits(char* end, uint32_t value, int16_t radix) {
    switch (radix) {
        case 10: return strdigits::decimal(end, value);
        case 16: return strdigits::fixed<16>(end, value);
        case 8: return strdigits::fixed<8>(end, value);
        case 2: return strdigits::fixed<2>(end, value);
        default:
            return (radix >= 2 && radix <= 36) ? strdigits::any(end, value, uint32_t(radix))
                                               : strdigits::decimal(end, value);
    }
}

char* StrFromULong(char* buf, uint32_t value, int16_t radix) {
    char tmp[32];
    char* const end = tmp + sizeof tmp;
    const char* first = StrULongDigits(end, value, radix);
    const uint16_t n = uint16_t(end - first);
    StrMove(buf, first, n);
    buf[n] = 0;
    return buf;
}

char* StrFromUInt(char* buf, uint16_t value, int16_t radix) { return StrFromULong(buf, value, radix); }

char* StrFromInt(char* buf, int16_t value, int16_t radix) {
    if (value < 0) {
        buf[0] = '-';
        // The magnitude taken on 16 bits unsigned: -32768 is 32768.
        StrFromULong(buf + 1, uint16_t(-uint16_t(value)), radix);
        return buf;
    }
    return StrFromULong(buf, uint16_t(value), radix);
}

char* StrFromLong(char* buf, int32_t value, int16_t radix) {
    if (value < 0) {
        buf[0] = '-';
        StrFromULong(buf + 1, 0u - uint32_t(value), radix);
        return buf;
    }
    return StrFromULong(buf, uint32_t(value), radix);
}

char* StrInsertChar(char* buf, char ch) {
    const int16_t len = StrLen(buf);
    StrMove(buf + 1, buf, uint16_t(len + 1));
    buf[0] = ch;
    return buf;
}

char* StrInsertCharN(char* buf, char ch, int16_t size) {
    if (size < 2) return buf;
    const int16_t keep = int16_t(size - 2);
    if (StrLen(buf) > keep) buf[keep] = 0;
    return StrInsertChar(buf, ch);
}

char* StrPrepend(char* dst, const char* src) {
    const int16_t n = StrLen(src);
    if (n == 0) return dst;
    const int16_t d = StrLen(dst);
    StrMove(dst + n, dst, uint16_t(d + 1));
    StrMove(dst, src, uint16_t(n));
    return dst;
}

char* StrPrependN(char* dst, const char* src, int16_t size) {
    const int16_t room = int16_t(size - 1);
    const int16_t n = StrLen(src);
    if (room <= 0 || n == 0) return dst;
    if (n >= room) {
        StrMove(dst, src, uint16_t(room));
        dst[room] = 0;
        return dst;
    }
    int16_t d = StrLen(dst);
    if (n + d > room) d = int16_t(room - n);
    StrMove(dst + n, dst, uint16_t(d));
    StrMove(dst, src, uint16_t(n));
    dst[n + d] = 0;
    return dst;
}

char* StrJustify(char* buf, int16_t width, int16_t justification, char pad) {
    const int16_t len = StrLen(buf);
    const int16_t extra = int16_t(width - len);
    if (extra <= 0) return buf;
    switch (justification) {
        case StrJustLeft: StrFill(buf + len, uint8_t(pad), uint16_t(extra)); break;
        case StrJustRight:
            StrMove(buf + extra, buf, uint16_t(len));
            StrFill(buf, uint8_t(pad), uint16_t(extra));
            break;
        case StrJustCentre: {
            const int16_t half = int16_t(extra / 2);
            StrMove(buf + half, buf, uint16_t(len));
            StrFill(buf, uint8_t(pad), uint16_t(half));
            StrFill(buf + half + len, uint8_t(pad), uint16_t(extra - half));
            break;
        }
        default: return buf;
    }
    buf[width] = 0;
    return buf;
}

int16_t StrParseInt(const char** text, int16_t radix, int16_t isSigned) {
    gParseDigits = 0;
    gParseComplete = false;
    parseEnd = nullptr;

    const char* p = *text;
    if (*p == ' ' || *p == '\t') p = StrSkipBlanks(p);
    bool negate = false;
    uint16_t value = 0;
    int16_t digits = 0;

    if (radix == 16 && *p == '0') {
        ++p;
        if (*p == 'x' || *p == 'X') {
            ++p;
        } else {
            digits = 1;  // the "0" was a digit, not a prefix; its value is 0
        }
        isSigned = 0;
    } else if (isSigned) {
        if (*p == '-') {
            negate = true;
            ++p;
        } else if (*p == '+') {
            ++p;
        }
    }

    for (int d; (d = digitOf(static_cast<unsigned char>(*p), radix)) >= 0; ++p) {
        value = uint16_t(uint32_t(value) * uint32_t(radix) + uint32_t(d));  // wraps mod 65536
        ++digits;
    }

    *text = p;
    gParseDigits = digits;
    parseEnd = (*p == ' ' || *p == '\t') ? StrSkipBlanks(p) : p;
    gParseComplete = (*parseEnd == 0);
    if (isSigned && negate) return int16_t(uint16_t(0u - value));
    return int16_t(value);
}

void StrParseNote(int16_t digits, const char* after) {
    gParseDigits = digits;
    parseEnd = (*after == ' ' || *after == '\t') ? StrSkipBlanks(after) : after;
    gParseComplete = (*parseEnd == 0);
}

uint16_t StrHexToInt(const char* text) { return uint16_t(StrParseInt(&text, 16, 0)); }
uint16_t StrOctToInt(const char* text) { return uint16_t(StrParseInt(&text, 8, 0)); }
int16_t StrDecToInt(const char* text) { return StrParseInt(&text, 10, 1); }
uint16_t StrDecToUInt(const char* text) { return uint16_t(StrParseInt(&text, 10, 0)); }

int16_t StrParseDigits() { return gParseDigits; }
int16_t StrParseComplete() { return gParseComplete ? 2 : 0; }
const char* StrParseEnd() { return parseEnd; }

void StrNumResetState() {
    gParseDigits = 0;
    gParseComplete = false;
    parseEnd = nullptr;
}
