// Bad input must never crash or overrun the formatter, the parser or the field
// edits. Every buffer is a heap block of exactly the size the call is given,
// so AddressSanitizer reports any byte written or read outside it; the results
// are checked against the bounds the routines promise.
//
// The formatter's output is also compared with a reference: the formatting
// algorithm taken step by step on the public primitives (StrIndex, StrMove,
// StrParseInt, the converter, StrJustify), which the engine's own loop must
// match byte for byte, with the same pad character and parse status after.
//
// Input layout: one selector byte, then the bytes the selected case reads.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "pc/pc.h"
#include "toolkit/num.h"
#include "toolkit/prim.h"
#include "toolkit/strfmt.h"

namespace {

using fuzzin::check;
using fuzzin::Input;

// A heap block of exactly n bytes, so ASan's redzone starts right after it
// (n = 0 gives a block of which no byte may be touched).
struct Block {
    char* b;
    explicit Block(size_t n) : b(new char[n]) {}
    ~Block() { delete[] b; }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
};

// Room for a hooked converter's reads beyond the standard 8 bytes per directive.
constexpr size_t kConverterSlack = 64;

void hookConverter(char* out, int16_t size, char ch, const char** fmtCursor, const uint8_t** argCursor,
                   int16_t precision, char sign) {
    // Uses the standard converter, then reads one more format character as a
    // converter may, never stepping over the terminator.
    StrFmtConvert(out, size, ch, fmtCursor, argCursor, precision, sign);
    if (**fmtCursor) ++*fmtCursor;
}

void floatConverter(char* buf40, const uint8_t** argCursor, char ch, int16_t precision) {
    // Writes the most it may: 39 characters.
    std::memset(buf40, 'a' + (ch & 7) + (**argCursor & 3) + (precision & 1), 39);
    buf40[39] = 0;
}

// The reference formatter. `args` is read as laid out (the caller pads it
// with zeros where the engine reads zeros).
void referenceFormat(char* buf, int16_t size, const char* fmt, const uint8_t* args, StrFmtConverter conv) {
    if (size < 1) return;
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
        int16_t just = StrJustRight;
        if (*fmt == '-') {
            just = StrJustLeft;
            ++fmt;
        } else if (*fmt == '|') {
            just = StrJustCentre;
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
        if (ch) ++fmt;
        int16_t precision = -1;
        if (ch == '.') {
            precision = StrParseInt(&fmt, 10, 1);
            ch = *fmt;
            if (ch) ++fmt;
        }
        const int16_t limit = int16_t((width > 0 && width < left) ? width : left);
        conv(out, int16_t(limit + 1), ch, &fmt, &args, precision, sign);
        int16_t w = width > 0 ? int16_t(width) : StrLen(out);
        if (w > left) w = left;
        StrJustify(out, w, just, pad);
        out += w;
        left = int16_t(left - w);
    }
    int16_t rest = 0;
    while (rest < left && fmt[rest]) ++rest;
    StrMove(out, fmt, uint16_t(rest));
    out[rest] = 0;
}

struct ParseStatus {
    int16_t digits, complete;
    const char* end;
    bool operator==(const ParseStatus&) const = default;
};
ParseStatus parseStatus() { return {StrParseDigits(), StrParseComplete(), StrParseEnd()}; }

// Formats with the engine and with the reference (from the same pad
// character and parse status) and compares text, pad character and status.
// `list` is what the engine gets; `padded` the same arguments as the
// reference reads them.
void formatBoth(char* out, int16_t size, const char* fmt, const uint8_t* list, const uint8_t* padded,
                bool hooked) {
    const uint8_t padBefore = StrFmtPadChar;
    StrNumResetState();
    if (hooked) StrFmtHook(hookConverter);
    check(StrVFmt(out, size, fmt, list) == out);
    const uint8_t padEngine = StrFmtPadChar;
    const ParseStatus statusEngine = parseStatus();

    StrFmtPadChar = padBefore;
    StrNumResetState();
    std::vector<char> ref(size > 0 ? size_t(size) : 0);
    referenceFormat(ref.data(), size, fmt, padded, hooked ? hookConverter : StrFmtConvert);
    if (size > 0) check(std::strcmp(out, ref.data()) == 0);
    check(StrFmtPadChar == padEngine);
    check(parseStatus() == statusEngine);
}

void checkFormatted(const char* out, int16_t size) {
    if (size < 1) return;
    check(std::memchr(out, 0, size_t(size)) != nullptr);
}

void fuzzFormat(Input& in, bool packed) {
    const int16_t size = int16_t(in.sword() % 2048);  // negative sizes too
    const uint8_t flags = in.byte();
    const size_t fmtLen = in.byte();
    std::vector<char> fmt = in.text(fmtLen);
    // A copy of exactly its length, so a read past the terminator is caught.
    Block f(fmt.size());
    std::memcpy(f.b, fmt.data(), fmt.size());

    StrFmtSetFloat((flags & 2) ? floatConverter : nullptr);
    if (flags & 4) StrFmtResetState();

    Block out(size > 0 ? size_t(size) : 0);
    if (!packed) {
        // A plain list: the rest of the input, padded with zeros to what a
        // format of this length can consume (at most 8 bytes per directive,
        // a directive taking at least two characters; a hooked converter
        // reads no more).
        const size_t need = 8 * (fmt.size() + 1);
        std::vector<uint8_t> raw(in.p, in.p + in.n);
        const size_t len = raw.size() > need ? raw.size() : need;
        uint8_t* args = static_cast<uint8_t*>(std::malloc(len));
        std::memset(args, 0, len);
        if (!raw.empty()) std::memcpy(args, raw.data(), raw.size());
        const uint8_t* list = (flags & 8) ? nullptr : args;
        std::vector<uint8_t> zeros(need + kConverterSlack, 0);
        formatBoth(out.b, size, f.b, list, list ? args : zeros.data(), flags & 1);
        std::free(args);
    } else {
        // A pack filled with random puts, read from a random offset: the
        // formatter must stay inside the pack's storage.
        StrArgPack pack;
        std::vector<std::vector<char>> texts;
        texts.reserve(StrArgSlots + 1);
        const int puts = in.byte() % 80;
        for (int i = 0; i < puts; ++i) {
            switch (in.byte() % 6) {
                case 0: pack.putWord(uint16_t(in.sword())); break;
                case 1: pack.putLong(uint32_t(in.sword()) << 16 | uint16_t(in.sword())); break;
                case 2: {
                    double d;
                    uint8_t b[8];
                    for (auto& x : b) x = in.byte();
                    std::memcpy(&d, b, 8);
                    pack.putDouble(d);
                    break;
                }
                case 3: pack.putFar(uint32_t(in.sword()) << 16 | uint16_t(in.sword())); break;
                case 4:
                    texts.push_back(in.text(in.byte() % 40));
                    pack.putText(texts.back().data());
                    break;
                default: pack.putText(nullptr); break;
            }
        }
        const int offset = in.byte() % (StrArgBytes + 9);
        // What the engine reads: the arguments from the offset on, then zeros.
        std::vector<uint8_t> padded(StrArgBytes + 8 * (fmt.size() + 1) + kConverterSlack, 0);
        if (offset < pack.length()) {
            std::memcpy(padded.data(), pack.bytes() + offset, size_t(pack.length() - offset));
        }
        formatBoth(out.b, size, f.b, pack.bytes() + offset, padded.data(), flags & 1);
    }
    checkFormatted(out.b, size);
}

void fuzzParse(Input& in) {
    const int16_t radix = int16_t(in.byte() % 40 - 2);
    const int16_t isSigned = in.byte() & 1;
    std::vector<char> t = in.text(in.n);
    Block text(t.size());
    std::memcpy(text.b, t.data(), t.size());
    const char* p = text.b;
    StrParseInt(&p, radix, isSigned);
    const size_t len = std::strlen(text.b);
    check(p >= text.b && p <= text.b + len);
    check(StrParseEnd() >= p && StrParseEnd() <= text.b + len);
    check(StrParseDigits() >= 0 && size_t(StrParseDigits()) <= len);
    check(StrParseComplete() == 0 || *StrParseEnd() == 0);
    StrHexToInt(text.b);
    StrOctToInt(text.b);
    StrDecToInt(text.b);
    StrDecToUInt(text.b);
    check(StrParseEnd() >= text.b && StrParseEnd() <= text.b + len);
}

void fuzzEdits(Input& in) {
    const int16_t radix = int16_t(in.sword());
    const uint32_t v = uint32_t(in.sword()) << 16 | uint16_t(in.sword());
    {
        Block b(34);
        StrFromLong(b.b, int32_t(v), radix);
        check(std::strlen(b.b) <= 33);
        StrFromULong(b.b, v, radix);
        StrFromInt(b.b, int16_t(v), radix);
        StrFromUInt(b.b, uint16_t(v), radix);
    }
    // Edits within a buffer of exactly `size` bytes holding a text that fits.
    const int16_t size = int16_t(in.byte() % 64 + 1);
    std::vector<char> t = in.text(in.byte() % size);
    std::vector<char> s = in.text(in.byte() % 64);
    const char pad = char(in.byte());
    const int16_t just = int16_t(in.byte() % 4);
    Block b{size_t(size)};
    std::memcpy(b.b, t.data(), t.size());  // t.size() <= size
    StrInsertCharN(b.b, pad, size);
    check(std::strlen(b.b) < size_t(size));
    StrPrependN(b.b, s.data(), size);
    check(std::strlen(b.b) < size_t(size));
    StrJustify(b.b, int16_t(in.byte() % size), just, pad);
    check(std::strlen(b.b) < size_t(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pc::boot(pc::Profile::Vga);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    switch (in.byte() % 4) {
        case 0: fuzzFormat(in, false); break;
        case 1: fuzzFormat(in, true); break;
        case 2: fuzzParse(in); break;
        default: fuzzEdits(in); break;
    }
    return 0;
}
