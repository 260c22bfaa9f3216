// The C++ fronts of the formatter: StrFmt, StrPrint (and the screen writer's
// ScrPrintAt, ScrPrintField) with ordinary C++ arguments.
//
// A format written as a string literal is read at compile time. Its
// directives decide how each argument is packed, whatever the argument's C++
// type: an integer for %ld, %lu, %lx or %lo goes in as 32 bits (int32_t, int
// and long alike), one for %d, %u, %x, %o or %c as 16 bits (its low 16 bits),
// a text for %s as a far value, a floating-point value for %e, %f or %g as 8
// bytes. The number of arguments and their kinds are checked against the
// directives; a mismatch does not compile, and the message names it:
//     StrFmt(buf, "%ld|%d", int32_t(100000), 7);   // "100000|7"
//     StrFmt(buf, "%d %d", 1);                     // error: ...more_directives_than_arguments
//     StrFmt(buf, "%s", 5);                        // error: ...s_directive_needs_a_text_argument
// A format held in a variable is known only at run time: its arguments are
// packed by their C++ type as StrPackArgs does (int 16 bits, long 32 bits,
// StrLong() 32 bits). So is a literal wrapped in StrRuntimeFmt(), the way to
// format for a directive converter of your own (StrFmtHook), which may read
// its arguments differently from the standard directives.
//
// The buffer size: for an array it is the array's size (an array above 32767
// bytes does not compile). Given separately it may be of any integer type and
// is never narrowed: a size above 32767 counts as 32767 (at most 32766
// characters and the terminator), a size below 1 writes nothing.
//
// Included by strfmt.h (and including it: either header gives both).
#pragma once

// The fronts check formats at compile time (consteval, concepts): compile with
// -std=c++20 or later (CMake: the package's targets ask for it themselves).
#if __cplusplus < 202002L
#error "the toolkit's formatting headers need C++20 (-std=c++20 or later)"
#else

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "toolkit/strfmt.h"

// How one directive of a literal format reads its argument.
enum class StrArgKind : uint8_t {
    Word,    // d u x o: 16 bits
    Long,    // ld lu lx lo: 32 bits
    Char,    // c: 16 bits, the character in the low byte
    Text,    // s: far value
    Double,  // e f g: 8 bytes
};

// A format that is read at run time even though it is a literal.
struct StrRuntimeFormat {
    const char* text;
};
constexpr StrRuntimeFormat StrRuntimeFmt(const char* fmt) { return StrRuntimeFormat{fmt}; }

// The largest buffer size the formatter takes.
constexpr int16_t StrMaxSize = 32767;

// A buffer size of any integer type, kept within what the formatter takes.
class StrSize {
public:
    template <std::integral I>
    constexpr StrSize(I n)  // implicit: sizes are passed as plain numbers
        : value_(std::cmp_greater(n, StrMaxSize) ? StrMaxSize
                 : std::cmp_less(n, 1)           ? int16_t(0)
                                                 : int16_t(n)) {}
    constexpr int16_t value() const { return value_; }

private:
    int16_t value_;
};

namespace strfmt_detail {

// Reached only while a literal format is checked at compile time: calling one
// stops the compilation, and the compiler's message names the fault.
void StrFmt_error_more_directives_than_arguments();
void StrFmt_error_more_arguments_than_directives();
void StrFmt_error_integer_directive_needs_an_integer_argument();
void StrFmt_error_s_directive_needs_a_text_argument();
void StrFmt_error_float_directive_needs_a_floating_point_argument();

enum class Category { Integer, Text, Float };

template <typename T>
constexpr Category categoryOf() {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, StrLongArg>) {
        return Category::Integer;
    } else if constexpr (std::is_same_v<D, StrFarArg> || std::is_same_v<D, std::nullptr_t> ||
                         std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        return Category::Text;
    } else if constexpr (std::is_floating_point_v<D>) {
        return Category::Float;
    } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
        return Category::Integer;
    } else {
        static_assert(sizeof(D) == 0, "StrFmt argument: integer, long, double, text or StrFar");
        return Category::Integer;
    }
}

constexpr char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
constexpr bool digit(char c) { return c >= '0' && c <= '9'; }

// Walks a format as the engine does and calls take(kind) for every directive
// that reads an argument, in order: % [-|] [ |+] [0] [digits] letter, a "."
// letter followed by a precision (blanks, a sign, digits) and the letter, an
// L before the letter; P takes the next character of the format.
template <typename Take>
constexpr void forEachDirective(const char* s, Take take) {
    while (*s != 0) {
        if (*s++ != '%') continue;
        if (*s == '-' || *s == '|') ++s;
        if (*s == ' ' || *s == '+') ++s;
        if (*s == '0') ++s;
        while (digit(*s)) ++s;
        char ch = *s;
        if (ch != 0) ++s;
        if (ch == '.') {
            while (*s == ' ' || *s == '\t') ++s;
            if (*s == '-' || *s == '+') ++s;
            while (digit(*s)) ++s;
            ch = *s;
            if (ch != 0) ++s;
        }
        bool isLong = false;
        if (upper(ch) == 'L') {
            isLong = true;
            ch = *s;
            if (ch != 0) ++s;
        }
        switch (upper(ch)) {
            case 'D':
            case 'U':
            case 'X':
            case 'O': take(isLong ? StrArgKind::Long : StrArgKind::Word); break;
            case 'C': take(StrArgKind::Char); break;
            case 'S': take(StrArgKind::Text); break;
            case 'E':
            case 'F':
            case 'G': take(StrArgKind::Double); break;
            case 'P':
                if (*s != 0) ++s;
                break;
            default:  // %% and letters outside the language read nothing
                break;
        }
    }
}

template <typename T>
constexpr void checkKind(StrArgKind k) {
    constexpr Category c = categoryOf<T>();
    switch (k) {
        case StrArgKind::Word:
        case StrArgKind::Long:
        case StrArgKind::Char:
            if (c != Category::Integer) StrFmt_error_integer_directive_needs_an_integer_argument();
            break;
        case StrArgKind::Text:
            if (c != Category::Text) StrFmt_error_s_directive_needs_a_text_argument();
            break;
        case StrArgKind::Double:
            if (c != Category::Float) StrFmt_error_float_directive_needs_a_floating_point_argument();
            break;
    }
}

}  // namespace strfmt_detail

// The format argument of the fronts, for arguments of types A...: a literal
// checked and read at compile time, or a run-time format.
template <typename... A>
class StrFormatOf {
public:
    template <size_t N>
    consteval StrFormatOf(const char (&fmt)[N])  // implicit: a literal is the format
        : text_(fmt), known_(true) {
        size_t n = 0;
        strfmt_detail::forEachDirective(fmt, [&](StrArgKind k) {
            if (n == sizeof...(A)) strfmt_detail::StrFmt_error_more_directives_than_arguments();
            kinds_[n++] = k;
        });
        if (n < sizeof...(A)) strfmt_detail::StrFmt_error_more_arguments_than_directives();
        check(std::index_sequence_for<A...>{});
    }
    // A pointer: the format is read at run time.
    template <typename P>
    requires(std::is_same_v<P, const char*> || std::is_same_v<P, char*>) constexpr StrFormatOf(const P& fmt)
        : text_(fmt), known_(false) {}
    constexpr StrFormatOf(StrRuntimeFormat fmt) : text_(fmt.text), known_(false) {}

    constexpr const char* text() const { return text_; }
    // True for a literal read at compile time: kind(i) is how argument i is packed.
    constexpr bool known() const { return known_; }
    constexpr StrArgKind kind(size_t i) const { return kinds_[i]; }

private:
    template <size_t... I>
    consteval void check(std::index_sequence<I...>) {
        (strfmt_detail::checkKind<A>(kinds_[I]), ...);
    }

    const char* text_;
    bool known_;
    std::array<StrArgKind, sizeof...(A)> kinds_{};
};

// The format parameter of a front taking arguments A... (A is deduced from the
// arguments alone).
template <typename... A>
using StrFormat = StrFormatOf<std::type_identity_t<A>...>;

namespace strfmt_detail {

// Appends one argument as its directive reads it.
template <typename T>
void putAs(StrArgPack& pack, const T& v, StrArgKind k) {
    using D = std::decay_t<T>;
    if constexpr (categoryOf<D>() == Category::Integer) {
        uint32_t bits;
        if constexpr (std::is_same_v<D, StrLongArg>) {
            bits = v.value;
        } else if constexpr (std::is_enum_v<D>) {
            bits = uint32_t(std::underlying_type_t<D>(v));
        } else if constexpr (std::is_signed_v<D>) {
            bits = uint32_t(int64_t(v));  // sign-extended to 32 bits
        } else {
            bits = uint32_t(v);
        }
        if (k == StrArgKind::Long) {
            pack.putLong(bits);
        } else {
            pack.putWord(uint16_t(bits));
        }
    } else {
        pack.put(v);  // texts and doubles have one form
    }
}

// Packs the arguments: by their directives for a literal format, by their C++
// types otherwise.
template <typename... A, typename F>
void packInto(StrArgPack& pack, const F& fmt, const A&... a) {
    if (fmt.known()) {
        size_t i = 0;
        (putAs(pack, a, fmt.kind(i++)), ...);
    } else {
        (pack.put(a), ...);
    }
}

}  // namespace strfmt_detail

// Formats into buf, an array whose size is the buffer size.
template <size_t N, typename... A>
char* StrFmt(char (&buf)[N], StrFormat<A...> fmt, const A&... a) {
    static_assert(N <= size_t(StrMaxSize), "StrFmt: a buffer above 32767 bytes; pass the size to use");
    StrArgPack pack;
    strfmt_detail::packInto(pack, fmt, a...);
    return StrVFmt(buf, int16_t(N), fmt.text(), pack.bytes());
}
// Formats into size bytes at buf (see StrSize for sizes out of range).
template <typename... A>
char* StrFmt(char* buf, StrSize size, StrFormat<A...> fmt, const A&... a) {
    StrArgPack pack;
    strfmt_detail::packInto(pack, fmt, a...);
    return StrVFmt(buf, size.value(), fmt.text(), pack.bytes());
}
// StrFmt with size 32000.
template <typename... A>
char* StrPrint(char* buf, StrFormat<A...> fmt, const A&... a) {
    StrArgPack pack;
    strfmt_detail::packInto(pack, fmt, a...);
    return StrVPrint(buf, fmt.text(), pack.bytes());
}

#endif  // C++20
