// Leaf routines under the screen writer and the formatter. Each inner loop is
// one pass over the data (the C library's string and memory functions, or a
// plain loop); nothing here calls back into the toolkit.
#include "toolkit/prim.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#endif
// (The C library's header is written for C; g++ takes it, clang++ not.)
#if defined(__x86_64__) && defined(__has_include) && !defined(__clang__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define KE_HAVE_LIBC_CPU_FEATURES 1
#endif
#endif

namespace {

// DOS error code of the last SyDosCall that failed; a later success keeps it.
int16_t gDosError = 0;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Read once at start; a copy or search made before then (zero: false) takes
// the 16-byte way, which is as correct. The C library has read the
// processor's features before any constructor runs: asking it costs no
// cpuid instruction, which a virtual machine traps at some microseconds
// each (the compiler's own feature probe runs a dozen of them at start).
bool hasAvx2() {
#if KE_HAVE_LIBC_CPU_FEATURES
    return CPU_FEATURE_ACTIVE(AVX2);
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#endif
}
bool gHasAvx2 = hasAvx2();
#endif

}  // namespace

// ------------------------------------------------------------ searches

namespace {

// The result of a search that stopped at q, the character or the terminator.
inline int16_t indexAt(uint8_t c, const char* text, const char* q) {
    strprim_detail::checkRead(text, size_t(q - text) + 1);
    return uint8_t(*q) == c ? int16_t(q - text) : int16_t(-1);
}

#if defined(__SSE2__)
#if defined(KE_PRIM_ASAN)
#define KE_SCAN_ATTRS __attribute__((no_sanitize_address))
#else
#define KE_SCAN_ATTRS
#endif

// Zero in each byte that is c or the terminator: v ^ c is zero where v is c,
// and the smaller of it and v is zero where either is.
inline __m128i stops16(__m128i v, __m128i cs) { return _mm_min_epu8(_mm_xor_si128(v, cs), v); }
KE_SCAN_ATTRS inline __m128i at16(const char* p) {
    __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    asm("" : "+x"(v));  // one load per block, as in at32
    return v;
}
inline unsigned zeros16(__m128i v) {
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
}

// The search from `from` on, in aligned 16-byte blocks; from the first
// 64-byte boundary on, 64 bytes at a time.
KE_SCAN_ATTRS int16_t indexSse2(__m128i cs, uint8_t c, const char* text, const char* from) {
    const char* p = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(from) & ~uintptr_t(15));
    // The bytes of the first block before `from` are not the text's.
    unsigned m = zeros16(stops16(at16(p), cs)) >> (from - p);
    if (m != 0) return indexAt(c, text, from + __builtin_ctz(m));
    p += 16;
    while ((reinterpret_cast<uintptr_t>(p) & 63) != 0) {
        m = zeros16(stops16(at16(p), cs));
        if (m != 0) return indexAt(c, text, p + __builtin_ctz(m));
        p += 16;
    }
    for (;; p += 64) {
        const __m128i a = stops16(at16(p), cs), b = stops16(at16(p + 16), cs);
        const __m128i d = stops16(at16(p + 32), cs), e = stops16(at16(p + 48), cs);
        if (zeros16(_mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(d, e))) != 0) {
            const uint64_t z = uint64_t(zeros16(a)) | uint64_t(zeros16(b)) << 16 |
                               uint64_t(zeros16(d)) << 32 | uint64_t(zeros16(e)) << 48;
            return indexAt(c, text, p + __builtin_ctzll(z));
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KE_HAVE_AVX2_INDEX 1
__attribute__((target("avx2"))) inline __m256i stops32(__m256i v, __m256i cs) {
    return _mm256_min_epu8(_mm256_xor_si256(v, cs), v);
}
// The empty asm keeps the block in a register: without it the compiler
// loads each block twice, once for the xor and once for the min.
__attribute__((target("avx2"))) KE_SCAN_ATTRS inline __m256i at32(const char* p) {
    __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
    asm("" : "+x"(v));
    return v;
}
__attribute__((target("avx2"))) inline unsigned zeros32(__m256i v) {
    return unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
}

// An aligned block whose load the compiler may fold into both the xor and
// the min (two loads of one line are cheaper than a load and a copy where
// the blocks are taken one by one).
__attribute__((target("avx2"))) KE_SCAN_ATTRS inline __m256i ld32(const char* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) KE_SCAN_ATTRS inline __m256i loadu32(const char* p) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    asm("" : "+x"(v));
    return v;
}

// The first stop among the 128 bytes at p, whose blocks a, b, d, e are
// known to hold one.
__attribute__((target("avx2"))) inline const char* firstStop(const char* p, __m256i a, __m256i b, __m256i d,
                                                             __m256i e) {
    const uint64_t lo = uint64_t(zeros32(a)) | uint64_t(zeros32(b)) << 32;
    if (lo != 0) return p + __builtin_ctzll(lo);
    const uint64_t hi = uint64_t(zeros32(d)) | uint64_t(zeros32(e)) << 32;
    return p + 64 + __builtin_ctzll(hi);
}

// The same with AVX2: the 32 bytes from `from` where they lie in one page,
// then aligned 32-byte blocks, which never cross a cache line or a page:
// eight of them one by one (a text of up to 300 characters stops at the
// first block that holds its end, and pays for no more), then single ones to
// a 128-byte boundary, one of 128 to a 256-byte boundary, then 256 bytes at a
// time. Combined steps of 128 or 256 bytes from the start cost a text of 60
// to 120 characters a quarter more than these blocks.
__attribute__((target("avx2"))) KE_SCAN_ATTRS int16_t indexAvx2(__m128i c16, uint8_t c, const char* text,
                                                                const char* from) {
    const __m256i cs = _mm256_broadcastsi128_si256(c16);
    __m256i a, b, d, e;
    unsigned m;
    const char* q;
    if ((reinterpret_cast<uintptr_t>(from) & 4095) <= 4096 - 32) [[likely]] {
        m = zeros32(stops32(loadu32(from), cs));
        if (m != 0) return indexAt(c, text, from + __builtin_ctz(m));
        // The next aligned block may take some of these bytes again: they
        // are the text's, and hold no stop.
        q = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(from + 32) & ~uintptr_t(31));
    } else {
        // Near a page end: the aligned block that holds `from`, its bytes
        // before `from` shifted out.
        q = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(from) & ~uintptr_t(31));
        m = zeros32(stops32(ld32(q), cs)) >> (from - q);
        if (m != 0) return indexAt(c, text, from + __builtin_ctz(m));
        q += 32;
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        m = zeros32(stops32(ld32(q), cs));
        if (m != 0) return indexAt(c, text, q + __builtin_ctz(m));
        q += 32;
    }
    for (; (reinterpret_cast<uintptr_t>(q) & 127) != 0; q += 32) {
        m = zeros32(stops32(at32(q), cs));
        if (m != 0) return indexAt(c, text, q + __builtin_ctz(m));
    }
    if ((reinterpret_cast<uintptr_t>(q) & 128) != 0) {
        a = stops32(at32(q), cs);
        b = stops32(at32(q + 32), cs);
        d = stops32(at32(q + 64), cs);
        e = stops32(at32(q + 96), cs);
        if (zeros32(_mm256_min_epu8(_mm256_min_epu8(a, b), _mm256_min_epu8(d, e))) != 0)
            return indexAt(c, text, firstStop(q, a, b, d, e));
        q += 128;
    }
    for (;; q += 256) {
        a = stops32(at32(q), cs);
        b = stops32(at32(q + 32), cs);
        d = stops32(at32(q + 64), cs);
        e = stops32(at32(q + 96), cs);
        const __m256i f = stops32(at32(q + 128), cs), g = stops32(at32(q + 160), cs);
        const __m256i h = stops32(at32(q + 192), cs), k = stops32(at32(q + 224), cs);
        const __m256i lo4 = _mm256_min_epu8(_mm256_min_epu8(a, b), _mm256_min_epu8(d, e));
        const __m256i hi4 = _mm256_min_epu8(_mm256_min_epu8(f, g), _mm256_min_epu8(h, k));
        if (zeros32(_mm256_min_epu8(lo4, hi4)) != 0) {
            if (zeros32(lo4) != 0) return indexAt(c, text, firstStop(q, a, b, d, e));
            return indexAt(c, text, firstStop(q + 128, f, g, h, k));
        }
    }
}
#endif
#undef KE_SCAN_ATTRS
#endif

}  // namespace

#if defined(__SSE2__)
namespace {

strprim_detail::IndexFromFn indexFor(bool avx2) {
#if defined(KE_HAVE_AVX2_INDEX)
    if (avx2) return indexAvx2;
#endif
    (void)avx2;
    return indexSse2;
}

// The first search picks the way for every later one (the call through the
// pointer is one indirect call, where a test of the processor's features on
// every call would be a call and a jump). It asks the C library, not
// gHasAvx2, which a search from a constructor may find not yet set.
int16_t chooseIndexFrom(__m128i cs, uint8_t c, const char* text, const char* from) {
    strprim_detail::indexFrom = indexFor(hasAvx2());
    return strprim_detail::indexFrom(cs, c, text, from);
}

}  // namespace

strprim_detail::IndexFromFn strprim_detail::indexFrom = chooseIndexFrom;
#endif

bool strprim_detail::useAvx2(bool on) {
#if defined(KE_HAVE_AVX2_INDEX)
    const bool was = gHasAvx2;
    gHasAvx2 = on && hasAvx2();
    indexFrom = indexFor(gHasAvx2);
    return was;
#else
    (void)on;
    return false;
#endif
}

int16_t StrIndexNot(int16_t ch, const char* text) {
    const char set[2] = {char(uint8_t(ch)), 0};
    const size_t k = std::strspn(text, set);  // empty set when ch is NUL: k = 0
    return text[k] ? int16_t(k) : int16_t(-1);
}

int16_t StrRunAbove(int16_t limit, const char* text) {
    const uint8_t lim = uint8_t(limit);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* q = p;
    while (*q > lim) ++q;  // NUL is never above any limit
    return int16_t(q - p);
}

const char* StrSkipBlanks(const char* text) { return text + std::strspn(text, " \t"); }

char* StrCopy(char* dst, const char* src) {
    std::memmove(dst, src, std::strlen(src) + 1);
    return dst;
}

namespace {

// Copies n bytes, 1 to 16, with two overlapping moves of a fixed size.
inline void copyUpTo16(char* dst, const char* src, size_t n) {
    if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else if (n >= 2) {
        uint16_t a, b;
        std::memcpy(&a, src, 2);
        std::memcpy(&b, src + n - 2, 2);
        std::memcpy(dst, &a, 2);
        std::memcpy(dst + n - 2, &b, 2);
    } else {
        dst[0] = src[0];
    }
}

#if defined(__SSE2__)
// A 16-byte load of a text that may read past its terminator but never
// into the next page (the caller checks), so it can never fault. The bytes
// past the terminator are read and ignored, which AddressSanitizer would
// report: under it this load is kept out of line and unchecked, and every
// store and every other read stays checked.
#if defined(__SANITIZE_ADDRESS__)
#define KE_TEXT_LOAD_ATTRS __attribute__((no_sanitize_address, noinline))
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KE_TEXT_LOAD_ATTRS __attribute__((no_sanitize_address, noinline))
#endif
#endif
#ifndef KE_TEXT_LOAD_ATTRS
#define KE_TEXT_LOAD_ATTRS inline
#endif
KE_TEXT_LOAD_ATTRS __m128i loadText16(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline bool pageSafe16(const char* p) { return (reinterpret_cast<uintptr_t>(p) & 4095) <= 4096 - 16; }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KE_HAVE_AVX2_COPY 1
// The same load, 32 bytes wide, for processors with AVX2.
__attribute__((target("avx2"))) KE_TEXT_LOAD_ATTRS __m256i loadText32(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Copies n bytes, 1 to 32, all loaded before any is stored.
__attribute__((target("avx2"))) inline void copyUpTo32(char* dst, const char* src, size_t n) {
    if (n <= 16) {
        copyUpTo16(dst, src, n);
        return;
    }
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16), b);
}

inline bool pageSafe64(const char* p) { return (reinterpret_cast<uintptr_t>(p) & 4095) <= 4096 - 64; }

// The characters from i on, at most room - i of them, and the terminator,
// through the C library.
__attribute__((noinline)) char* copyRestWithLibc(char* dst, const char* src, size_t i, size_t room) {
    const size_t n = i + strnlen(src + i, room - i);
    std::memmove(dst + i, src + i, n - i);
    dst[n] = 0;
    return dst;
}

// One pass, 64 bytes at a time, for a text whose first 16 bytes hold
// neither its terminator nor the end of the room: each block is checked for
// both and stored whole when it holds neither; the last 32 bytes of the copy
// end it as one store that may overlap the one before. A destination that
// overlaps the source is moved as a block by the C library instead. At the
// end of a page the C library finishes the text.
__attribute__((target("avx2"))) char* copyAvx2(char* dst, const char* src, size_t room) {
    const auto d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src);
    if (d - s <= room || s - d <= room) return copyRestWithLibc(dst, src, 0, room);
    // The first 16 characters are known: no terminator, all within the room.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 16;
    // While 64 bytes from src + i lie in the page and in the room, only the
    // terminator can end the copy.
    const size_t toPageEnd = 4096 - (s & 4095);
    const size_t plain = toPageEnd < room ? toPageEnd : room;
    while (i + 64 <= plain) {
        const char* p = src + i;
        const __m256i a = loadText32(p), b = loadText32(p + 32);
        const uint64_t z = uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero)))) |
                           uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, zero)))) << 32;
        if (z != 0) {
            // src[i + k] is the terminator: i + k + 1 bytes, at least 17.
            const size_t k = size_t(__builtin_ctzll(z)), end = i + k + 1;
            if (end >= 32) {
                const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + end - 32));
                if (k >= 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), a);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + end - 32), last);
            } else {
                copyUpTo32(dst + 16, src + 16, end - 16);
            }
            return dst;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32), b);
        i += 64;
    }
    while (pageSafe64(src + i)) {
        const char* p = src + i;
        const __m256i a = loadText32(p), b = loadText32(p + 32);
        uint64_t z = uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero)))) |
                     uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, zero)))) << 32;
        const size_t left = room - i;  // characters that still fit
        if (left < 64) z |= uint64_t(1) << left;
        if (z != 0) {
            // src[i + k] is the terminator or a character: i + k + 1 bytes,
            // at least 17, then the terminator in place of src[i + k].
            const size_t k = size_t(__builtin_ctzll(z)), end = i + k + 1;
            if (end >= 32) {
                const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + end - 32));
                if (k >= 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), a);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + end - 32), last);
            } else {
                copyUpTo32(dst + 16, src + 16, end - 16);
            }
            dst[end - 1] = 0;
            return dst;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32), b);
        i += 64;
    }
    return copyRestWithLibc(dst, src, i, room);
}

#endif
#undef KE_TEXT_LOAD_ATTRS
#endif

}  // namespace

namespace {

// The copy of a text whose first 16 bytes hold neither its terminator nor
// the end of the room (or lie at the end of a page).
__attribute__((noinline)) char* copyLong(char* dst, const char* src, size_t room) {
    const auto d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src);
    size_t i = 0;
#if defined(__SSE2__)
    // One pass: 16 characters at a time are checked for the terminator and
    // stored. A destination that overlaps the source from above takes the
    // two-pass way below, which moves the text as a block.
    if (!(d > s && d - s <= room)) {
        const __m128i zero = _mm_setzero_si128();
        while (room - i >= 64) {
            const char* p = src + i;
            if ((reinterpret_cast<uintptr_t>(p) & 4095) > 4096 - 64) break;
            const __m128i a = loadText16(p), b = loadText16(p + 16);
            const __m128i c = loadText16(p + 32), e = loadText16(p + 48);
            // The smallest byte of the 64 is 0 exactly when one of them is.
            const __m128i least = _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, e));
            __m128i* q = reinterpret_cast<__m128i*>(dst + i);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)) != 0) {
                // The terminator is in these 64 bytes, at k: the characters
                // before it and the terminator, the last 16 of them as one
                // store that may overlap the one before.
                const uint64_t m = uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero)))) |
                                   uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero)))) << 16 |
                                   uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(c, zero)))) << 32 |
                                   uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(e, zero)))) << 48;
                const size_t n = size_t(__builtin_ctzll(m)) + 1;
                if (n <= 16) {
                    copyUpTo16(dst + i, p, n);
                    return dst;
                }
                // Loaded before any store: a destination just below the
                // source may overlap it.
                const __m128i last = loadText16(p + n - 16);
                _mm_storeu_si128(q, a);
                if (n > 32) _mm_storeu_si128(q + 1, b);
                if (n > 48) _mm_storeu_si128(q + 2, c);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + n - 16), last);
                return dst;
            }
            _mm_storeu_si128(q, a);
            _mm_storeu_si128(q + 1, b);
            _mm_storeu_si128(q + 2, c);
            _mm_storeu_si128(q + 3, e);
            i += 64;
        }
        while (room - i >= 16) {
            if (!pageSafe16(src + i)) break;
            const __m128i v = loadText16(src + i);
            const unsigned z = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
            if (z != 0) {
                // The terminator is in this block: the characters before it
                // and the terminator itself.
                copyUpTo16(dst + i, src + i, size_t(__builtin_ctz(z)) + 1);
                return dst;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
            i += 16;
        }
    }
#endif
    const size_t n = i + strnlen(src + i, room - i);
    std::memmove(dst + i, src + i, n - i);
    dst[n] = 0;
    return dst;
}

}  // namespace

char* StrCopyN(char* dst, const char* src, int16_t size) {
    // A buffer of size 0 (or less) has no room even for the terminator.
    if (size < 1) return dst;
    const size_t room = size_t(size - 1);  // characters that fit
#if defined(__SSE2__)
    // Most texts are short: the first 16 bytes decide. Their terminator, or
    // the end of the room, whichever comes first, ends the copy; the bytes
    // are all loaded before any is stored, so a destination that overlaps
    // the source is copied intact.
    if (pageSafe16(src)) {
        unsigned z = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(loadText16(src), _mm_setzero_si128())));
        if (room < 16) z |= 1u << room;
        if (z != 0) {
            const size_t n = size_t(__builtin_ctz(z));
            copyUpTo16(dst, src, n + 1);  // src[n] is the terminator or a character
            dst[n] = 0;
            return dst;
        }
#if defined(KE_HAVE_AVX2_COPY)
        if (__builtin_expect(gHasAvx2, true)) return copyAvx2(dst, src, room);
#endif
    }
#endif
    return copyLong(dst, src, room);
}

char* StrAppend(char* dst, const char* src) {
    char* end = dst + std::strlen(dst);
    std::memmove(end, src, std::strlen(src) + 1);
    return dst;
}

int16_t StrCompare(const char* a, const char* b) {
    // strcmp compares unsigned bytes and stops at the first difference, which
    // is at the latest b's terminator: at most strlen(b) + 1 bytes.
    const int r = std::strcmp(a, b);
    return int16_t((r > 0) - (r < 0));
}

int16_t StrCompareN(const char* a, const char* b, int16_t n) {
    if (n <= 0) return 0;
    const int r = std::strncmp(a, b, size_t(n));
    return int16_t((r > 0) - (r < 0));
}

// ------------------------------------------------------- moves and fills

void StrMove(void* dst, const void* src, uint16_t n) {
    if (n) std::memmove(dst, src, n);
}

void StrFill(void* dst, uint8_t byte, uint16_t n) {
    if (n) std::memset(dst, byte, n);
}

void StrFillWords(void* dst, uint16_t value, uint16_t n) {
    // Words are stored low byte first, whatever the host's byte order.
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t lo = uint8_t(value), hi = uint8_t(value >> 8);
    if (lo == hi) {
        if (n) std::memset(d, lo, size_t(n) * 2);
        return;
    }
    for (uint16_t i = 0; i < n; ++i) {
        d[2 * size_t(i)] = lo;
        d[2 * size_t(i) + 1] = hi;
    }
}

void StrSpread(void* dst, const void* src, uint16_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (uint16_t i = 0; i < n; ++i) d[2 * size_t(i)] = s[i];
}

void StrFillAlternate(void* dst, uint8_t byte, uint16_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    for (uint16_t i = 0; i < n; ++i) d[2 * size_t(i)] = byte;
}

// ------------------------------------------------------------------ DOS

int16_t SyDosCall(SyIntRegs* regs) {
    if (SyIntCall(0x21, regs) == 0) return 0;
    gDosError = int16_t(regs->ax);  // DOS leaves its error code in AX
    return -1;
}

int16_t SyDosError() { return gDosError; }
void SySetDosError(int16_t code) { gDosError = code; }
void SyClearDosError() { gDosError = 0; }

void StrPrimResetState() { gDosError = 0; }
