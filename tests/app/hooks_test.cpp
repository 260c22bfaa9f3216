// The vector-call gate and the two tool hooks, with test handlers installed
// behind vectors FEh and FFh of the model.
#include "toolkit/hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "pc/pc.h"

namespace {

// Exercises SyVectorCall against handlers planted in the machine model: what a handler sees on
// entry, what comes back in the register block and in the returned flags, and what an empty vector
// does. The fixture boots the model before each test. A test then ties a handler to an address and
// a vector through install(), makes the call, and checks the entry state that the handler left in
// a Seen. The two addresses differ so that both vectors can be served within one test.
constexpr pc::Addr kPreKeyTool{0x9000, 0x0010};
constexpr pc::Addr kPostKeyTool{0x9000, 0x0020};

class Hooks : public ::testing::Test {
protected:
    // Holds the entry state of the latest call only, while calls keeps adding up. interruptsOn
    // starts as true, so a check for false cannot pass unless a handler really ran.
    struct Seen {
        pc::Regs regs;
        bool interruptsOn = true;
        int calls = 0;
    };
    Seen pre, post;

    void SetUp() override {
        pc::boot(pc::Profile::Vga);
        pc::useVirtualClock(pc::DateTime{});
        SyVectorResetState();
    }
    // A tool handler that records how it was entered, then runs `body`.
    void install(uint8_t vec, pc::Addr at, Seen* seen, std::function<void(pc::Regs&)> body) {
        // The handler copies body but keeps only the pointer seen, so that record must outlive the
        // last call through the vector. The registers are saved before body runs and therefore
        // show the values on entry, not the handler's results.
        pc::installHandler(at, [seen, body](pc::Regs& r) {
            seen->regs = r;
            seen->interruptsOn = pc::interruptsEnabled();
            ++seen->calls;
            body(r);
        });
        pc::setVector(vec, at);
    }
};

TEST_F(Hooks, HandlerIsEnteredAsAnInterruptWithTheBlock) {
    install(0xFE, kPreKeyTool, &pre, [](pc::Regs& r) {
        r.ax = 0xA0A0;
        r.bx = 0xB0B0;
        r.cx = 0xC0C0;
        r.dx = 0xD0D0;
        r.si = 0x5050;
        r.di = 0xD1D1;
    });
    const SyVectorRegs in{1, 2, 3, 4, 5, 6};
    SyVectorRegs out;
    // A word the call failed to write would stay 0xCCCC, which matches none of the expected
    // values.
    std::memset(&out, 0xCC, sizeof out);
    const uint16_t flags = SyVectorCall(0xFE, &in, &out);

    ASSERT_EQ(pre.calls, 1);
    EXPECT_FALSE(pre.interruptsOn);
    EXPECT_EQ(pre.regs.flags & pc::kIF, 0);
    EXPECT_EQ(pre.regs.ax, 1);
    EXPECT_EQ(pre.regs.bx, 2);
    EXPECT_EQ(pre.regs.cx, 3);
    EXPECT_EQ(pre.regs.dx, 4);
    EXPECT_EQ(pre.regs.si, 5);
    EXPECT_EQ(pre.regs.di, 6);
    EXPECT_EQ(pre.regs.ds, pc::kProgramDs);
    EXPECT_EQ(pre.regs.es, pc::kProgramDs);

    const SyVectorRegs want{0xA0A0, 0xB0B0, 0xC0C0, 0xD0D0, 0x5050, 0xD1D1};
    EXPECT_EQ(std::memcmp(&out, &want, sizeof out), 0);
    EXPECT_NE(flags & pc::kIF, 0);
    EXPECT_EQ(flags & pc::kCF, 0);
    EXPECT_TRUE(pc::interruptsEnabled());
}

TEST_F(Hooks, NumberIsTakenModulo256) {
    install(0xFE, kPreKeyTool, &pre, [](pc::Regs&) {});
    install(0xFF, kPostKeyTool, &post, [](pc::Regs&) {});
    SyVectorRegs b{};
    // Only the low byte selects the vector: 0x1FE gives 0xFE, and 0xFFFF, passed as -1, gives
    // 0xFF.
    SyVectorCall(0x1FE, &b, &b);
    SyVectorCall(int16_t(0xFFFF), &b, &b);
    EXPECT_EQ(pre.calls, 1);
    EXPECT_EQ(post.calls, 1);
}

TEST_F(Hooks, OneBlockForInAndOut) {
    install(0xFF, kPostKeyTool, &post, [](pc::Regs& r) {
        // Returns the input rotated by one register: every input word must
        // have been read before anything was written back.
        const uint16_t ax = r.ax;
        // AX is overwritten first, so its old value has to be saved for DI: 10 goes in as AX and
        // comes out as DI.
        r.ax = r.bx;
        r.bx = r.cx;
        r.cx = r.dx;
        r.dx = r.si;
        r.si = r.di;
        r.di = ax;
    });
    SyVectorRegs b{10, 20, 30, 40, 50, 60};
    SyVectorCall(0xFF, &b, &b);
    const SyVectorRegs want{20, 30, 40, 50, 60, 10};
    EXPECT_EQ(std::memcmp(&b, &want, sizeof b), 0);
}

TEST_F(Hooks, HandlerChangingDsDoesNotLeakIntoTheProgram) {
    install(0xFE, kPreKeyTool, &pre, [](pc::Regs& r) {
        r.ds = 0x5555;
        r.es = 0x6666;
    });
    SyVectorRegs b{};
    SyVectorCall(0xFE, &b, &b);
    // The first call ends with DS at 0x5555; only the entry record of a second call can show
    // whether that value was carried over.
    SyVectorCall(0xFE, &b, &b);
    ASSERT_EQ(pre.calls, 2);
    EXPECT_EQ(pre.regs.ds, pc::kProgramDs);  // the second call still runs with the program's DS
}

TEST_F(Hooks, FlagsComeBackAsTheHandlerLeftThemWithInterruptsOn) {
    struct Case {
        uint16_t set;
        bool iret;  // restore the pushed flags (IRET) or return its own (RETF 2)
        uint16_t want;
    } cases[] = {
        {pc::kCF, false, pc::kCF | pc::kIF},
        {pc::kZF, false, pc::kZF | pc::kIF},
        {pc::kCF | pc::kZF, false, pc::kCF | pc::kZF | pc::kIF},
        {0, true, pc::kIF},
    };
    for (const Case& c : cases) {
        install(0xFF, kPostKeyTool, &post, [c](pc::Regs& r) {
            // Bits are only added here, and the handler was entered with IF clear, so the IF
            // expected in every case does not come from the handler.
            if (!c.iret) r.flags |= c.set;
        });
        SyVectorRegs b{};
        const uint16_t flags = SyVectorCall(0xFF, &b, &b);
        EXPECT_EQ(flags & (pc::kCF | pc::kZF | pc::kIF), c.want) << std::hex << c.set;
        EXPECT_TRUE(pc::interruptsEnabled());
    }
}

TEST_F(Hooks, HandlerThatEnablesInterruptsItself) {
    install(0xFE, kPreKeyTool, &pre, [](pc::Regs& r) {
        pc::setInterruptsEnabled(true);
        r.flags |= pc::kIF;
    });
    SyVectorRegs b{};
    EXPECT_NE(SyVectorCall(0xFE, &b, &b) & pc::kIF, 0);
    EXPECT_TRUE(pc::interruptsEnabled());
}

TEST_F(Hooks, OnlyAxOneIsABreakpointRequest) {
    // The whole word must match: 0x0101 has a low byte of 1 and is still no request.
    struct Case {
        uint16_t ax;
        bool request;
    } cases[] = {{1, true}, {0, false}, {2, false}, {0x0101, false}, {0xFFFF, false}};
    for (const Case& c : cases) {
        install(0xFF, kPostKeyTool, &post, [c](pc::Regs& r) { r.ax = c.ax; });
        SyVectorRegs b{};
        SyVectorCall(SyHookPostKey, &b, &b);
        EXPECT_EQ(b.ax == SyHookBreakpoint, c.request) << std::hex << c.ax;
    }
}

TEST_F(Hooks, VectorIsReadAtEveryCall) {
    Seen second;
    install(0xFF, kPostKeyTool, &post, [](pc::Regs& r) { r.ax = 0; });
    SyVectorRegs b{};
    SyVectorCall(0xFF, &b, &b);
    // Only the vector moves, as the first handler keeps its own address. An address remembered
    // from the first call would raise post.calls to 2.
    install(0xFF, pc::Addr{0x9100, 0x0000}, &second, [](pc::Regs& r) { r.ax = 1; });
    SyVectorCall(0xFF, &b, &b);
    EXPECT_EQ(post.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(b.ax, 1);
}

TEST_F(Hooks, EmptyVectorMeansNoToolAndNoRequest) {
    pc::setVector(0xFF, pc::Addr{0, 0});
    // Logging starts after the vector is cleared, so the log covers nothing but the call itself.
    pc::setLogging(true);
    pc::clearLogs();
    SyVectorRegs b{1, 2, 3, 4, 5, 6};  // AX = 1 going in must not read as a request
    const uint16_t flags = SyVectorCall(0xFF, &b, &b);
    pc::setLogging(false);
    EXPECT_TRUE(pc::callLog().empty());
    EXPECT_NE(b.ax, SyHookBreakpoint);
    const SyVectorRegs zero{};
    EXPECT_EQ(std::memcmp(&b, &zero, sizeof b), 0);
    EXPECT_NE(flags & pc::kIF, 0);
    EXPECT_TRUE(pc::interruptsEnabled());
}

}  // namespace
