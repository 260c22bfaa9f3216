// StrFmt: the toolkit's bounded formatter. It turns a format text with "%"
// directives and an argument list into text in a caller's buffer, writing at
// most size - 1 characters and a terminator.
//
// Directive: % [-|] [ |+] [0] [width] letter [.precision letter]
//   "-" left, "|" centred, otherwise right justified; a blank or "+" puts that
//   sign before a number that has no minus; "0" pads with StrFmtPadChar instead
//   of blanks. The width is a minimum and a maximum: longer text is cut to it.
//   Pad characters go around the finished text, sign included ("%05d" of -42
//   gives "00-42"); with "-" they go to the right.
//   Letters (either case): D U X O with an optional L before them (long), C, S,
//   E F G (handed to the float converter; "See StrFmtFlts()" without one),
//   P<c> (c becomes StrFmtPadChar for this and every later call), %% and any
//   other letter, which is copied with its percent sign.
//
// Argument list: the arguments follow one another without gaps, least
// significant byte first: 2 bytes for C, D, U, X, O (16-bit), 4 for LD, LU,
// LX, LO (32-bit) and for S (far pointer: offset word, then segment word), 8
// for E, F, G (double). The list must hold what the format consumes; a list
// built by StrPackArgs is bounded: directives beyond its end read zero bytes.
//
// Far pointers in an argument list are 32-bit values. Program texts handed to
// the C++ fronts are registered in the argument pack and stored as far values
// that name their slot; any other far value is a real-mode segment:offset in
// the PC's memory, read through the segment primitives (always in bounds,
// wrapping at 1 MiB). The null far pointer 0000:0000 reads as "(null)".
//
// Not reentrant: a directive converter or float converter must not call the
// formatter.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

// Directive converter: writes the converted text of one directive at `out`, a
// NUL-terminated text of at most size - 1 characters. `ch` is the conversion
// character as written; *fmtCursor points just after it (a converter may read
// further and advance it); *argCursor points at the next argument and is
// advanced by the bytes consumed; precision is -1 when the directive has
// none; sign is 0, ' ' or '+'.
using StrFmtConverter = void (*)(char* out, int16_t size, char ch, const char** fmtCursor,
                                 const uint8_t** argCursor, int16_t precision, char sign);

// Float converter: writes at most 39 characters and a NUL into the 40-byte
// buffer, reading the double at *argCursor (which it leaves alone); ch is one
// of e E f F g G; precision is 0 or more.
using StrFmtFloatFn = void (*)(char* buf40, const uint8_t** argCursor, char ch, int16_t precision);

// Pad character of the zero flag; '0' at program start, changed only by P.
extern uint8_t StrFmtPadChar;

// Formats into buf (size counts the terminator) and returns buf. A size below 1
// writes nothing. `args` may be null when the format reads no argument (a
// directive that does read one then reads zeros).
char* StrVFmt(char* buf, int16_t size, const char* fmt, const uint8_t* args);
// StrVFmt with size 32000.
char* StrVPrint(char* buf, const char* fmt, const uint8_t* args);

// Installs a directive converter for the next formatting call only (null means
// the standard one). At the end of every call the standard one is back.
void StrFmtHook(StrFmtConverter fn);
// Installs the float converter for E, F and G; null removes it.
void StrFmtSetFloat(StrFmtFloatFn fn);
// The standard directive converter.
void StrFmtConvert(char* out, int16_t size, char ch, const char** fmtCursor, const uint8_t** argCursor,
                   int16_t precision, char sign);

// Program-start state (pad character '0', standard converter, no float
// converter), for tests.
void StrFmtResetState();

// ------------------------------------------------------------- far values
constexpr uint32_t StrFarNull = 0;
// A real-mode address as a far value of the argument list.
constexpr uint32_t StrFarReal(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 16) | off; }
// Far values of program texts registered in an argument pack: FFFF:FF00 plus
// the slot number (an address no caller names a text by).
constexpr uint32_t StrFarSlotBase = 0xFFFFFF00u;

// The text a far value names, for converters that walk the argument list of
// the call in progress: a program text of that call's pack as it stands (a
// call over a plain list has none; outside a call, the most recently made pack
// that still exists), the text "(null)" for 0000:0000, or else a real-mode
// text copied into scratch (at most size - 1 characters, terminated). Never
// reads outside memory.
const char* StrFarText(uint32_t far, char* scratch, int16_t size);
// Copies at most n characters of the text a far value names to out and
// terminates it; returns the number copied. Same rules as StrFarText.
int16_t StrFarCopy(char* out, uint32_t far, int16_t n);

// ---------------------------------------------------------- argument packs
// The C++ fronts pack their arguments into this record in the argument-list
// layout. With a literal format the directives decide the width of each
// integer (strfront.h). By type, as StrPackArgs and a run-time format pack:
// char, short, int and the other integers of 32 bits or fewer as 16 bits (low
// 16 bits), long and long long as 32 bits, StrLong()/StrULong() as 32 bits,
// double and float as 8 bytes, const char* (or char*, or a string literal) as
// a far value naming its slot, nullptr as 0000:0000, StrFar() as the given
// real-mode far value.
//
// A pack is a scope: while it exists the formatter resolves its program texts
// for an argument pointer inside bytes(), and reads zeros past its last
// argument. It cannot be copied or moved (return it by value from StrPackArgs
// straight into a variable).
constexpr int16_t StrArgBytes = 256;  // argument bytes one pack holds
constexpr int16_t StrArgSlots = 64;   // program texts one pack can name

struct StrLongArg {
    uint32_t value;
};
struct StrFarArg {
    uint32_t value;
};
constexpr StrLongArg StrLong(int32_t v) { return StrLongArg{uint32_t(v)}; }
constexpr StrLongArg StrULong(uint32_t v) { return StrLongArg{v}; }
constexpr StrFarArg StrFar(uint32_t far) { return StrFarArg{far}; }
constexpr StrFarArg StrFar(uint16_t seg, uint16_t off) { return StrFarArg{StrFarReal(seg, off)}; }

namespace strfmt_detail {
template <typename T>
constexpr int16_t argBytes() {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, StrLongArg> || std::is_same_v<D, StrFarArg> ||
                  std::is_same_v<D, std::nullptr_t>) {
        return 4;
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        return 4;
    } else if constexpr (std::is_floating_point_v<D>) {
        return 8;
    } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
        return sizeof(D) > 4 ? 4 : 2;
    } else {
        static_assert(sizeof(D) == 0, "StrFmt argument: integer, long, double, text or StrFar");
        return 0;
    }
}
}  // namespace strfmt_detail

struct StrArgPack {
    StrArgPack();
    template <typename... A>
    explicit StrArgPack(const A&... a) : StrArgPack() {
        static_assert((0 + ... + strfmt_detail::argBytes<A>()) <= StrArgBytes,
                      "too many StrFmt arguments for one pack");
        (put(a), ...);
    }
    StrArgPack(const StrArgPack&) = delete;
    StrArgPack& operator=(const StrArgPack&) = delete;
    ~StrArgPack();

    const uint8_t* bytes() const { return data; }
    int16_t length() const { return used; }

    // Appending by hand; what does not fit is dropped.
    void putWord(uint16_t v) {
        if (used + 2 > StrArgBytes) return;
        data[used] = uint8_t(v);
        data[used + 1] = uint8_t(v >> 8);
        used = int16_t(used + 2);
    }
    void putLong(uint32_t v) {
        if (used + 4 > StrArgBytes) return;
        for (int i = 0; i < 4; ++i) data[used + i] = uint8_t(v >> (8 * i));
        used = int16_t(used + 4);
    }
    void putDouble(double v) {
        if (used + 8 > StrArgBytes) return;
        // Least significant byte first, whatever the host's byte order.
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i) data[used + i] = uint8_t(bits >> (8 * i));
        used = int16_t(used + 8);
    }
    void putFar(uint32_t far) { putLong(far); }
    // Registers a program text and appends its far value (null: 0000:0000).
    void putText(const char* text) {
        if (text == nullptr) {
            putFar(StrFarNull);
            return;
        }
        if (count >= StrArgSlots || used + 4 > StrArgBytes) return;
        texts[count] = text;
        putFar(StrFarSlotBase + uint32_t(count));
        count = int16_t(count + 1);
    }

    template <typename T>
    void put(const T& v) {
        using D = std::decay_t<T>;
        if constexpr (std::is_same_v<D, StrLongArg>) {
            putLong(v.value);
        } else if constexpr (std::is_same_v<D, StrFarArg>) {
            putFar(v.value);
        } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
            putFar(StrFarNull);
        } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
            putText(v);
        } else if constexpr (std::is_floating_point_v<D>) {
            putDouble(double(v));
        } else if constexpr (strfmt_detail::argBytes<D>() == 4) {
            putLong(uint32_t(v));
        } else {
            putWord(uint16_t(v));
        }
    }

    // The record itself; bytes past `used` hold nothing (the formatter reads
    // zeros there).
    uint8_t data[StrArgBytes + 8];
    int16_t used;
    const char* texts[StrArgSlots];
    int16_t count;
    StrArgPack* outer;  // the pack that existed before this one (live packs form a stack)
    StrArgPack* inner;
};

template <typename... A>
StrArgPack StrPackArgs(const A&... a) {
    return StrArgPack(a...);
}

// The fronts StrFmt and StrPrint, which pack by the format where it is known.
#include "toolkit/strfront.h"
