// Guarded allocation and object tags.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/pc.h"
#include "toolkit/alloc.h"
#include "toolkit/trap.h"

namespace {

class AllocTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::boot();
        SyResetState();
    }
    void TearDown() override { SyResetState(); }
};

// The code a call raises, or 0 when it returns.
template <class F>
int16_t RaisedBy(F&& f) {
    return SyGuard(f);
}

TEST_F(AllocTest, BlocksAreZeroFilled) {
    // Dirty the heap first so that a block reused from it would show.
    for (int round = 0; round < 3; ++round) {
        std::vector<void*> blocks;
        for (uint16_t size : {uint16_t(1), uint16_t(8), uint16_t(100), uint16_t(4096)}) {
            auto* p = static_cast<unsigned char*>(round % 2 ? SyAllocTry(size) : SyAlloc(size));
            ASSERT_NE(p, nullptr);
            for (uint16_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << "size " << size << " byte " << i;
            std::memset(p, 0xCC, size);
            blocks.push_back(p);
        }
        for (void* p : blocks) SyFree(p);
    }
    EXPECT_EQ(SyHeapBlocksInUse(), 0u);
}

TEST_F(AllocTest, SizeZeroGetsNoBlock) {
    EXPECT_EQ(SyAllocTry(0), nullptr);
    EXPECT_EQ(RaisedBy([] { SyAlloc(0); }), SyErrNoMem);
    EXPECT_EQ(SyHeapBlocksInUse(), 0u);
}

TEST_F(AllocTest, SizesNearSixtyFourKilobytes) {
    SyHeapSetLimit(1u << 20);
    struct Case {
        uint16_t size;
        bool served;
    } cases[] = {
        {SyHeapMaxBlock, true},
        {uint16_t(SyHeapMaxBlock + 1), false},
        {0xFFFE, false},
        {0xFFFF, false},
    };
    for (const Case& c : cases) {
        void* p = SyAllocTry(c.size);
        EXPECT_EQ(p != nullptr, c.served) << c.size;
        if (p != nullptr) {
            auto* bytes = static_cast<unsigned char*>(p);
            EXPECT_EQ(bytes[0], 0);
            EXPECT_EQ(bytes[c.size - 1], 0);
            EXPECT_EQ(SyHeapBytesInUse(), c.size);
        }
        SyFree(p);
        EXPECT_EQ(RaisedBy([&] { SyFree(SyAlloc(c.size)); }), c.served ? 0 : SyErrNoMem) << c.size;
    }
    EXPECT_EQ(SyHeapBlocksInUse(), 0u);
}

TEST_F(AllocTest, ExhaustedHeap) {
    // 100 bytes, and room for the trap record of each RaisedBy.
    const uint16_t trap = sizeof(SyTrap);
    SyHeapSetLimit(100 + trap);
    void* a = SyAlloc(60);
    EXPECT_EQ(SyAllocTry(uint16_t(41 + trap)), nullptr);
    EXPECT_EQ(RaisedBy([] { SyAlloc(41); }), SyErrNoMem);
    EXPECT_EQ(SyHeapBlocksInUse(), 1u) << "a failed request holds no block";
    void* b = SyAlloc(uint16_t(40 + trap));  // exactly what is left
    EXPECT_EQ(SyAllocTry(1), nullptr);
    SyFree(a);
    void* c = SyAlloc(60);  // released memory serves again
    SyFree(b);
    SyFree(c);
    SyFree(nullptr);
    EXPECT_EQ(SyHeapBlocksInUse(), 0u);
    EXPECT_EQ(SyHeapBytesInUse(), 0u);
}

TEST_F(AllocTest, CheckTag) {
    struct Object {
        uint16_t tag;
        uint16_t payload;
    };
    struct Case {
        uint16_t held, expected;
        bool passes;
    } cases[] = {
        {SyTagTimer, SyTagTimer, true}, {SyTagTimer, 0x7A02, false},
        {SyTagDead, SyTagTimer, false}, {0x7A01, 0x7A00, true},  // family check
        {0x7AFF, 0x7A00, true},         {0x7B01, 0x7A00, false},
        {0x007A, 0x7A00, false},     // byte order: the family is the high byte
        {SyTagDead, 0xAD00, false},  // a destroyed object passes no check
        {SyTagDead, SyTagDead, false},  {0x0000, 0x0000, true},
    };
    for (const Case& c : cases) {
        Object o{c.held, 0x1234};
        EXPECT_EQ(RaisedBy([&] { SyCheckTag(&o, c.expected); }), c.passes ? 0 : SyErrBadTag)
            << std::hex << c.held << " checked as " << c.expected;
        EXPECT_EQ(o.payload, 0x1234);
    }
    // The tag word is the first two bytes, low byte first.
    const unsigned char bytes[] = {0x01, 0x7A, 0x00};
    EXPECT_EQ(RaisedBy([&] { SyCheckTag(bytes, SyTagTimer); }), 0);
    for (uint16_t tag : {SyTagTimer, uint16_t(0x7A00), uint16_t(0)}) {
        EXPECT_EQ(RaisedBy([&] { SyCheckTag(nullptr, tag); }), SyErrBadTag) << tag;
    }
}

}  // namespace
