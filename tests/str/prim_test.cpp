// String, block, interrupt, DOS and port primitives.
#include "toolkit/prim.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/model.h"
#include "pc/pc.h"

namespace {

std::string bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// ------------------------------------------------------------ searches

TEST(StrPrimSearch, IndexFindsCharactersButNeverTheTerminator) {
    struct Case {
        int16_t ch;
        const char* text;
        int16_t want;
    } cases[] = {
        {'%', "ab%c", 2}, {'%', "abc", -1},  {'%', "", -1},    {0, "abc", -1}, {'a', "abc", 0},
        {'c', "abc", 2},  {200, "a\xC8", 1}, {0x125, "x%", 1},  // only the low byte is the character
    };
    for (const Case& c : cases) EXPECT_EQ(StrIndex(c.ch, c.text), c.want) << c.text << " / " << c.ch;
}

// Runs f with the AVX2 blocks (where the processor has them) and with the
// 16-byte ones every processor has.
template <class F>
void withBothBlockWidths(F f) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "AVX2 blocks" : "16-byte blocks");
        const bool was = strprim_detail::useAvx2(wide);
        f();
        strprim_detail::useAvx2(was);
    }
}

// Index by a plain loop, for the block searches below.
int16_t refIndex(uint8_t c, const char* text) {
    for (size_t i = 0; text[i]; ++i)
        if (uint8_t(text[i]) == c) return int16_t(i);
    return -1;
}

// Every start alignment within a 64-byte line, lengths across the search's
// 16-, 32-, 64- and 128-byte blocks, the character absent, first, last and
// in between, with the byte after the terminator being the character (it
// must not be found) and bytes above 127 around it.
TEST(StrPrimSearch, IndexAtEveryAlignmentAndAcrossBlockSizes) {
    alignas(64) static char buf[64 + 1100 + 64];
    const size_t lens[] = {0,   1,   7,   15,  16,  17,  31,  32,  33,  47,  48,  63,   64,  65,
                           100, 127, 128, 129, 159, 160, 161, 175, 176, 255, 256, 257,  287, 288,
                           289, 300, 303, 304, 305, 511, 512, 543, 544, 545, 700, 1024, 1031};
    withBothBlockWidths([&] {
        for (size_t off = 0; off < 64; ++off) {
            for (size_t len : lens) {
                char* t = buf + off;
                for (size_t i = 0; i < len; ++i) t[i] = char(0x80 + i % 97);  // never '%'
                t[len] = 0;
                t[len + 1] = '%';
                for (long at : {-1L, 0L, long(len / 2), long(len) - 1}) {
                    if (at >= long(len)) continue;
                    if (at >= 0) t[at] = '%';
                    ASSERT_EQ(StrIndex('%', t), refIndex('%', t))
                        << "offset " << off << " length " << len << " at " << at;
                    ASSERT_EQ(StrIndex(0x80, t), refIndex(0x80, t)) << "offset " << off << " length " << len;
                    if (at >= 0) t[at] = char(0x80 + at % 97);
                }
            }
        }
    });
}

// A text whose terminator is the last byte before an unreadable page, at
// every length up to beyond the block sizes and for texts that start in the
// page before: the search never reads into that page.
TEST(StrPrimSearch, IndexStopsBeforeAnUnreadablePage) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* mem = static_cast<char*>(map);
    ASSERT_EQ(mprotect(mem + 2 * page, page, PROT_NONE), 0);
    std::memset(mem, 'x', 2 * page);
    char* end = mem + 2 * page - 1;  // the last readable byte
    *end = 0;
    withBothBlockWidths([&] {
        for (size_t len = 0; len < 2 * page - 1; len += (len < 600 ? 1 : 61)) {
            char* t = end - len;
            EXPECT_EQ(StrIndex('%', t), -1) << len;
            if (len == 0) continue;
            end[-1] = '%';  // the last character
            EXPECT_EQ(StrIndex('%', t), int16_t(len - 1)) << len;
            end[-1] = 'x';
        }
    });
    munmap(map, 3 * page);
}

TEST(StrPrimSearch, IndexNotFindsTheFirstDifferentCharacter) {
    struct Case {
        int16_t ch;
        const char* text;
        int16_t want;
    } cases[] = {
        {' ', "   x", 3}, {' ', "   ", -1}, {' ', "", -1}, {' ', "x", 0}, {0, "ab", 0}, {0, "", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(StrIndexNot(c.ch, c.text), c.want) << '"' << c.text << '"';
}

TEST(StrPrimSearch, RunAboveCountsUnsignedCodesAboveTheLimit) {
    struct Case {
        int16_t limit;
        const char* text;
        int16_t want;
    } cases[] = {
        {13, "ab\nc", 2},
        {13, "\ab", 0},
        {13,
         "\xC8"
         "a",
         2},
        {13, "", 0},
        {0x10D, "ab\nc", 2},  // low byte of the limit only
        {0xC8, "\xC9\xC8", 1},
        {255, "\xFF", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(StrRunAbove(c.limit, c.text), c.want) << c.limit;
}

TEST(StrPrimSearch, SkipBlanksStopsAtTheFirstOtherByteOrTheTerminator) {
    const char* t = " \t x";
    EXPECT_EQ(StrSkipBlanks(t), t + 3);
    const char* blanks = " \t ";
    EXPECT_EQ(StrSkipBlanks(blanks), blanks + 3);
    const char* none = "x ";
    EXPECT_EQ(StrSkipBlanks(none), none);
    const char* nl = "\n";  // only blank and tab are skipped
    EXPECT_EQ(StrSkipBlanks(nl), nl);
}

// ------------------------------------------------------------ strings

TEST(StrPrimString, LengthAndCopies) {
    EXPECT_EQ(StrLen(""), 0);
    EXPECT_EQ(StrLen("abc\xFF"), 4);

    char buf[16];
    std::memset(buf, 0xCC, sizeof buf);
    EXPECT_EQ(StrCopy(buf, "hello"), buf);
    EXPECT_EQ(bytes(reinterpret_cast<uint8_t*>(buf), 7), std::string("hello\0\xCC", 7));

    std::memset(buf, 0xCC, sizeof buf);
    EXPECT_EQ(StrAppend(StrCopy(buf, "ab"), "cd"), buf);
    EXPECT_EQ(bytes(reinterpret_cast<uint8_t*>(buf), 6), std::string("abcd\0\xCC", 6));
}

TEST(StrPrimString, CopyNCopiesSizeMinusOneAndTerminates) {
    struct Case {
        const char* src;
        int16_t size;
        std::string want;  // buffer bytes after the call, 0xCC is untouched
    } cases[] = {
        {"abcdef", 4, std::string("abc\0\xCC", 5)},
        {"abcdef", 1, std::string("\0\xCC", 2)},
        {"ab", 8, std::string("ab\0\xCC", 4)},  // no padding beyond the terminator
        {"abc", 4, std::string("abc\0\xCC", 5)},
        {"abc", 0, std::string("\xCC", 1)},  // no room even for the terminator
        {"abc", -5, std::string("\xCC", 1)},
    };
    for (const Case& c : cases) {
        char buf[16];
        std::memset(buf, 0xCC, sizeof buf);
        EXPECT_EQ(StrCopyN(buf, c.src, c.size), buf);
        EXPECT_EQ(std::string(buf, c.want.size()), c.want) << c.src << " size " << c.size;
    }
}

// Lengths on both sides of the copy's 16-, 32- and 64-byte blocks (which
// may start at byte 0 or at byte 16), with the room cutting the text short or
// not, into a destination that overlaps the source from below and from above
// or not at all: the result is the plain move of the characters that fit,
// then the terminator, and nothing else changes.
TEST(StrPrimString, CopyNOverlappingBlocksBothWays) {
    const size_t lens[] = {0,  1,  15,  16,  17,  31,  32,  33,  47,  48,  49,  63,  64,  65, 79,
                           80, 81, 100, 111, 112, 113, 127, 128, 129, 143, 144, 145, 200, 300};
    const long shifts[] = {-290, -130, -70, -64, -33, -16, -1, 1, 5, 16, 31, 64, 70, 130};
    withBothBlockWidths([&] {
        for (size_t len : lens) {
            for (long shift : shifts) {
                for (int16_t size : {int16_t(len + 1), int16_t(len / 2 + 1), int16_t(len + 100),
                                     int16_t(1000), int16_t(len)}) {
                    if (size < 1) continue;
                    std::vector<char> buf(1000), want;
                    for (size_t i = 0; i < buf.size(); ++i) buf[i] = char('A' + i % 26);
                    const size_t from = 300, to = size_t(long(from) + shift);
                    buf[from + len] = 0;
                    want = buf;
                    const size_t n = len < size_t(size - 1) ? len : size_t(size - 1);
                    std::memmove(want.data() + to, want.data() + from, n);
                    want[to + n] = 0;
                    EXPECT_EQ(StrCopyN(buf.data() + to, buf.data() + from, size), buf.data() + to);
                    EXPECT_EQ(buf, want) << "length " << len << " shift " << shift << " size " << size;
                }
            }
        }
    });
}

// A text that ends just before an unreadable page is copied whole, whatever
// its length and wherever its terminator lies: the copy never reads into
// that page.
TEST(StrPrimString, CopyNStopsBeforeAnUnreadablePage) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* mem = static_cast<char*>(map);
    ASSERT_EQ(mprotect(mem + page, page, PROT_NONE), 0);
    withBothBlockWidths([&] {
        for (size_t len = 0; len < 200; ++len) {
            char* src = mem + page - len - 1;
            std::memset(src, 'x', len);
            src[len] = 0;
            for (int16_t size : {int16_t(len + 1), int16_t(300)}) {
                char dst[320];
                std::memset(dst, 0xCC, sizeof dst);
                StrCopyN(dst, src, size);
                EXPECT_EQ(std::string(dst), std::string(len, 'x')) << len;
                EXPECT_EQ(uint8_t(dst[len + 1]), 0xCC) << len;
            }
        }
    });
    munmap(map, 2 * page);
}

TEST(StrPrimString, CompareIsUnsignedAndThreeValued) {
    struct Case {
        const char* a;
        const char* b;
        int16_t want;
    } cases[] = {
        {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1}, {"abc", "ab", 1},
        {"\xC8", "a", 1},   {"abc", "abc", 0}, {"", "", 0},       {"zzzz", "a", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(StrCompare(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(StrPrimString, CompareReadsNoFurtherThanTheTerminatorOfB) {
    // a continues past b's end into bytes that must never decide the result.
    char a[4] = {'a', 'b', 'x', 'y'};
    EXPECT_EQ(StrCompare(a, "ab"), 1);
    EXPECT_EQ(StrCompareN(a, "ab", 30000), 1);
}

TEST(StrPrimString, CompareNOverAtMostNBytes) {
    struct Case {
        const char* a;
        const char* b;
        int16_t n;
        int16_t want;
    } cases[] = {
        {"abc", "abd", 2, 0}, {"abc", "abd", 3, -1}, {"abd", "abc", 3, 1},   {"x", "y", 0, 0},
        {"ab", "abc", 3, -1}, {"\xC8", "a", 1, 1},   {"abc", "abc", 100, 0}, {"x", "y", -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrCompareN(c.a, c.b, c.n), c.want) << c.a << " vs " << c.b << " n " << c.n;
}

// ------------------------------------------------------- moves and fills

TEST(StrPrimBlock, MoveHandlesOverlapBothWays) {
    char up[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    StrMove(up + 2, up, 5);
    EXPECT_EQ(std::string(up, 8), "12123458");
    char down[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    StrMove(down, down + 2, 5);
    EXPECT_EQ(std::string(down, 8), "34567678");
    StrMove(down, up, 0);
    EXPECT_EQ(std::string(down, 8), "34567678");
}

TEST(StrPrimBlock, FillsAndSpreads) {
    uint8_t b[8];
    std::memset(b, 0xCC, sizeof b);
    StrFill(b, 'x', 3);
    EXPECT_EQ(bytes(b, 4), "xxx\xCC");
    StrFill(b, 'y', 0);
    EXPECT_EQ(bytes(b, 4), "xxx\xCC");

    std::memset(b, 0xCC, sizeof b);
    StrFillWords(b, 0x0741, 3);  // low byte first: character, then attribute
    EXPECT_EQ(bytes(b, 7),
              "A\x07"
              "A\x07"
              "A\x07\xCC");
    std::memset(b, 0xCC, sizeof b);
    StrFillWords(b, 0x2020, 2);
    EXPECT_EQ(bytes(b, 5), "    \xCC");
    StrFillWords(b, 0x1111, 0);
    EXPECT_EQ(bytes(b, 5), "    \xCC");

    uint8_t cells[4] = {'w', 'x', 'y', 'z'};
    StrSpread(cells, "ab", 2);
    EXPECT_EQ(bytes(cells, 4), "axbz");
    StrSpread(cells, "QQ", 0);
    EXPECT_EQ(bytes(cells, 4), "axbz");

    uint8_t alt[6] = {'1', '2', '3', '4', '5', '6'};
    StrFillAlternate(alt, '-', 2);
    EXPECT_EQ(bytes(alt, 6), "-2-456");
}

// ------------------------------------------------ the PC-memory variants

class StrPrimMachine : public ::testing::Test {
protected:
    void SetUp() override {
        pc::boot(pc::Profile::Vga);
        pc::useVirtualClock(pc::DateTime{});
        StrPrimResetState();
    }
    static std::string mem(uint16_t seg, uint16_t off, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += char(pc::peek(seg, uint16_t(off + i)));
        return s;
    }
    static void put(uint16_t seg, uint16_t off, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) pc::poke(seg, uint16_t(off + i), uint8_t(s[i]));
    }
};

// A segment with no terminator: the scan gives up after 65535 bytes, as a
// string scan with CX = FFFFh does; the length reads back as FFFFh.
TEST_F(StrPrimMachine, LengthScanStopsAfterOneSegment) {
    StrFillSeg(0x3000, 0x0000, 'x', 0xFFFF);
    pc::poke(0x3000, 0xFFFF, 'x');
    pc::poke(0x4000, 0x0000, 0);  // just past the segment
    EXPECT_EQ(uint16_t(StrLenSeg(0x3000, 0x0000)), 0xFFFF);
    pc::poke(0x3000, 0xFFFE, 0);
    EXPECT_EQ(uint16_t(StrLenSeg(0x3000, 0x0000)), 0xFFFE);
}

TEST_F(StrPrimMachine, SegmentVariantsWorkOnModelMemory) {
    put(0x2000, 0x0010, std::string("hello\0", 6));
    EXPECT_EQ(StrLenSeg(0x2000, 0x0010), 5);
    EXPECT_EQ(StrLenSeg(0x2001, 0x0000), 5);  // the same linear address

    StrMoveSeg(0x2000, 0x0100, 0x2000, 0x0010, 5);
    EXPECT_EQ(mem(0x2000, 0x0100, 5), "hello");

    // Overlapping moves inside model memory, both directions.
    put(0x2000, 0x0200, "12345678");
    StrMoveSeg(0x2000, 0x0202, 0x2000, 0x0200, 5);
    EXPECT_EQ(mem(0x2000, 0x0200, 8), "12123458");
    put(0x2000, 0x0200, "12345678");
    StrMoveSeg(0x2000, 0x0200, 0x2000, 0x0202, 5);
    EXPECT_EQ(mem(0x2000, 0x0200, 8), "34567678");
    // Overlap seen through different segments of the same memory.
    put(0x2000, 0x0200, "12345678");
    StrMoveSeg(0x2020, 0x0002, 0x2000, 0x0200, 5);
    EXPECT_EQ(mem(0x2000, 0x0200, 8), "12123458");

    char host[8] = {};
    StrMoveFromSeg(host, 0x2000, 0x0010, 5);
    EXPECT_STREQ(host, "hello");
    StrMoveToSeg(0x2000, 0x0300, "abc", 3);
    EXPECT_EQ(mem(0x2000, 0x0300, 3), "abc");

    put(0x2000, 0x0400, "........");
    StrFillSeg(0x2000, 0x0400, 'z', 3);
    StrFillSeg(0x2000, 0x0400, 'q', 0);
    EXPECT_EQ(mem(0x2000, 0x0400, 5), "zzz..");
    StrFillWordsSeg(0x2000, 0x0404, 0x7020, 2);
    EXPECT_EQ(mem(0x2000, 0x0400, 8), std::string("zzz. p p", 8));
}

// The moves and fills in real-mode memory where a run of bytes wraps or
// stops being plain RAM: the end of a segment, 1 MiB (ROM below it, the
// vector table above), the end of RAM, the way from the vector table into
// the data area. Each leaves memory, and the blocks marked written, as the
// same bytes put or taken one at a time through pc::poke and pc::peek.
TEST_F(StrPrimMachine, SegmentMovesAndFillsAtWrapsAndMemoryEdgesAsByteByByte) {
    uint32_t ramEnd = 0;  // the first byte after the last writable block of RAM
    for (uint32_t b = 1; b + 1 < (pc::detail::kMemBytes >> pc::detail::kMemBlockShift); ++b)
        if (pc::detail::gWritable[b] && !pc::detail::gWritable[b + 1]) {
            ramEnd = (b + 1) << pc::detail::kMemBlockShift;
            break;
        }
    ASSERT_GT(ramEnd, 0x1000u);
    struct Case {
        const char* what;
        uint16_t seg, off, n;
    };
    const Case cases[] = {
        {"segment end", 0x2001, 0xFFF8, 40},  // the wrap inside a block
        {"1 MiB", 0xFFFF, 0x0008, 24},
        {"end of RAM", uint16_t((ramEnd - 0x100) >> 4), 0x100 - 24, 48},
        {"into the data area", 0x0000, 0x03F0, 32},
        {"the data area's cursor fields", 0x0040, 0x0048, 16},
        {"one block", 0x2000, 0x0010, 300},
        {"a block end at an odd byte", 0x2000, 0x03FF, 10},
    };
    enum Op { kMoveTo, kFill, kFillWords, kOps };
    // What op leaves at the case's bytes, the written-block flags and the
    // hardware cursor (set due just before: a store into the data area
    // settles it from the fields as they were).
    auto run = [](const Case& c, Op op, bool bulk) {
        pc::boot(pc::Profile::Vga);
        pc::Regs cur;
        cur.ax = 0x0200;
        cur.dx = 0x0510;
        pc::softInt(0x10, cur);
        uint8_t src[300];
        for (int k = 0; k < 300; ++k) src[k] = uint8_t(k * 7 + 1);
        const uint16_t word = 0x1E41;
        if (bulk) {
            if (op == kMoveTo) StrMoveToSeg(c.seg, c.off, src, c.n);
            if (op == kFill) StrFillSeg(c.seg, c.off, 0x5A, c.n);
            if (op == kFillWords) StrFillWordsSeg(c.seg, c.off, word, uint16_t(c.n / 2));
        } else {
            for (uint16_t k = 0; k < c.n; ++k) {
                const uint8_t v = op == kMoveTo ? src[k]
                                  : op == kFill ? 0x5A
                                                : uint8_t(k & 1 ? word >> 8 : word);
                pc::poke(c.seg, uint16_t(c.off + k), v);
            }
        }
        std::string out;
        for (uint16_t k = 0; k < c.n; ++k) out += char(pc::peek(c.seg, uint16_t(c.off + k)));
        for (uint32_t b = 0; b < (pc::detail::kMemBytes >> pc::detail::kMemBlockShift); ++b)
            out += pc::writtenBlocks()[b] ? '1' : '0';
        for (uint8_t reg : {0x0E, 0x0F}) {
            pc::out(0x3D4, reg);
            out += char(pc::in(0x3D5));
        }
        return out;
    };
    for (const Case& c : cases)
        for (int op = 0; op < kOps; ++op)
            EXPECT_EQ(run(c, Op(op), true), run(c, Op(op), false)) << c.what << " op " << op;

    // Taken out: as many reads, the segment's offset wrapping, absent memory FFh.
    for (const Case& c : cases) {
        pc::boot(pc::Profile::Vga);
        std::vector<uint8_t> got(c.n, 0xCC), want(c.n);
        for (uint16_t k = 0; k < c.n; ++k) want[k] = pc::peek(c.seg, uint16_t(c.off + k));
        StrMoveFromSeg(got.data(), c.seg, c.off, c.n);
        EXPECT_EQ(got, want) << c.what;
    }
    // While the model logs memory, every byte is logged in order.
    pc::boot(pc::Profile::Vga);
    pc::setLogging(true);
    pc::clearLogs();
    StrFillSeg(0x2000, 0xFFFE, 0x33, 4);
    pc::setLogging(false);
    ASSERT_EQ(pc::memLog().size(), 4u);
    const uint32_t at[4] = {0x2FFFE, 0x2FFFF, 0x20000, 0x20001};
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(pc::memLog()[k].write);
        EXPECT_EQ(pc::memLog()[k].lin, at[k]);
    }
}

TEST_F(StrPrimMachine, FillWordsSegPaintsScreenCells) {
    StrFillWordsSeg(0xB800, 0, 0x1E41, 3);  // 'A' yellow on blue, character byte first
    EXPECT_EQ(mem(0xB800, 0, 8), std::string("A\x1E"
                                             "A\x1E"
                                             "A\x1E"
                                             " \x07",
                                             8));
}

// --------------------------------------------- interrupts, DOS and ports

constexpr pc::Addr kTestHandler{0x3000, 0x0100};

TEST_F(StrPrimMachine, IntCallLoadsAndStoresAllNineRegistersInBlockOrder) {
    pc::Regs seen;
    pc::installHandler(kTestHandler, [&](pc::Regs& r) {
        seen = r;
        r.ax = 0xA1A1;
        r.bx = 0xB2B2;
        r.cx = 0xC3C3;
        r.dx = 0xD4D4;
        r.di = 0xD1D1;
        r.si = 0x5151;
        r.es = 0xE5E5;
        r.ds = 0xD5D5;
        r.bp = 0xB9B9;
    });
    pc::setVector(0x60, kTestHandler);

    SyIntRegs regs{1, 2, 3, 4, 5, 6, 7, 8, 9};  // ax bx cx dx di si es ds bp
    EXPECT_EQ(SyIntCall(0x160, &regs), 0);      // low byte of the number
    EXPECT_EQ(seen.ax, 1);
    EXPECT_EQ(seen.bx, 2);
    EXPECT_EQ(seen.cx, 3);
    EXPECT_EQ(seen.dx, 4);
    EXPECT_EQ(seen.di, 5);
    EXPECT_EQ(seen.si, 6);
    EXPECT_EQ(seen.es, 7);
    EXPECT_EQ(seen.ds, 8);
    EXPECT_EQ(seen.bp, 9);
    const uint16_t* w = reinterpret_cast<const uint16_t*>(&regs);
    const uint16_t want[9] = {0xA1A1, 0xB2B2, 0xC3C3, 0xD4D4, 0xD1D1, 0x5151, 0xE5E5, 0xD5D5, 0xB9B9};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(w[i], want[i]) << "word " << i;
}

TEST_F(StrPrimMachine, IntCallReportsTheCarryFlag) {
    pc::installHandler(kTestHandler, [](pc::Regs& r) { r.flags |= pc::kCF; });
    pc::setVector(0x60, kTestHandler);
    SyIntRegs regs{};
    EXPECT_EQ(SyIntCall(0x60, &regs), -1);

    // The video service through the same routine: 0Fh returns mode 3, 80 columns.
    SyIntRegs v{};
    v.ax = 0x0F00;
    EXPECT_EQ(SyIntCall(0x10, &v), 0);
    EXPECT_EQ(v.ax, 0x5003);
}

TEST_F(StrPrimMachine, DosErrorIsRecordedOnFailureAndKeptAcrossSuccesses) {
    // DOS itself fails an unknown function with carry set and AX = 1; a
    // stand-in for DOS makes the outcome explicit here.
    pc::installHandler(kTestHandler, [](pc::Regs& r) {
        if (pc::hi(r.ax) == 0x3D) {
            r.ax = 2;  // file not found
            r.flags |= pc::kCF;
        } else {
            r.flags &= uint16_t(~pc::kCF);
        }
    });
    pc::setVector(0x21, kTestHandler);
    EXPECT_EQ(SyDosError(), 0);

    SyIntRegs fail{};
    fail.ax = 0x3D00;
    EXPECT_EQ(SyDosCall(&fail), -1);
    EXPECT_EQ(SyDosError(), 2);

    SyIntRegs ok{};
    ok.ax = 0x2A00;
    EXPECT_EQ(SyDosCall(&ok), 0);
    EXPECT_EQ(SyDosError(), 2);

    SySetDosError(5);
    EXPECT_EQ(SyDosError(), 5);
    SyClearDosError();
    EXPECT_EQ(SyDosError(), 0);
}

TEST_F(StrPrimMachine, DosCallReachesTheModelsDosClock) {
    pc::useVirtualClock(pc::DateTime{2024, 2, 29, 13, 45, 7, 50});
    SyIntRegs t{};
    t.ax = 0x2C00;
    EXPECT_EQ(SyDosCall(&t), 0);
    EXPECT_EQ(t.cx, pc::word(13, 45));
    EXPECT_EQ(t.dx, pc::word(7, 50));
}

TEST_F(StrPrimMachine, PortsPassTheLowByte) {
    pc::setLogging(true);
    pc::clearLogs();
    SyOutPort(0x43, 0x1B6);  // only B6h reaches the timer's control port
    const uint16_t v = SyInPort(0x61);
    pc::setLogging(false);
    EXPECT_LE(v, 0xFF);
    ASSERT_GE(pc::portLog().size(), 2u);
    EXPECT_TRUE(pc::portLog()[0].write);
    EXPECT_EQ(pc::portLog()[0].port, 0x43);
    EXPECT_EQ(pc::portLog()[0].value, 0xB6);
    EXPECT_FALSE(pc::portLog()[1].write);
    EXPECT_EQ(pc::portLog()[1].port, 0x61);
}

}  // namespace
