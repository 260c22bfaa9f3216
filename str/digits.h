// Digit writers shared by the number conversions and the formatter, which
// places a number's digits straight into its field. Each writes the digits of
// v backwards so that the last digit lands at end[-1], and returns the
// position of the first digit (no terminator).
#pragma once

#include <cstdint>

namespace strdigits {

// Digits are produced least significant first into the end of a scratch area
// and copied out in order, which is the same text as writing them forwards and
// reversing in place. Dividing by a constant radix lets the compiler replace
// the division by a multiplication, which matters on the formatter's hot path.
template <uint32_t Radix>
inline char* fixed(char* end, uint32_t v) {
    do {
        const uint32_t d = v % Radix;
        v /= Radix;
        *--end = char(d < 10 ? '0' + d : 'A' + (d - 10));
    } while (v != 0);
    return end;
}

// Radix 10 two digits per division: the pairs "00" to "99".
inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline char* decimal(char* end, uint32_t v) {
    while (v >= 100) {
        const uint32_t r = v % 100;
        v /= 100;
        end -= 2;
        end[0] = kPairs[2 * r];
        end[1] = kPairs[2 * r + 1];
    }
    if (v >= 10) {
        end -= 2;
        end[0] = kPairs[2 * v];
        end[1] = kPairs[2 * v + 1];
    } else {
        *--end = char('0' + v);
    }
    return end;
}

inline char* any(char* end, uint32_t v, uint32_t radix) {
    do {
        const uint32_t d = v % radix;
        v /= radix;
        *--end = char(d < 10 ? '0' + d : 'A' + (d - 10));
    } while (v != 0);
    return end;
}

}  // namespace strdigits
