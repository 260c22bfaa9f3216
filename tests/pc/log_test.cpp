// The call, port and memory logs record what the program does, not what the
// model's own BIOS does on its behalf.
#include "pc/pc.h"

#include <gtest/gtest.h>

namespace {

class Logs : public ::testing::Test {
protected:
    void SetUp() override {
        pc::useVirtualClock(pc::DateTime{2024, 5, 6, 10, 0, 0, 0});
        pc::boot(pc::Profile::Vga);
        pc::setLogging(true);
    }
    void TearDown() override { pc::setLogging(false); }
};

TEST_F(Logs, ProgramAccessesAreRecordedInOrder) {
    pc::Regs r;
    r.ax = 0x0E07;  // teletype BEL: the BIOS programs the timer itself
    pc::softInt(0x10, r);
    r.ax = 0x0941;
    r.bx = 0x0007;
    r.cx = 3;  // writes video memory through the BIOS
    pc::softInt(0x10, r);
    pc::out(0x43, 0xB6);
    uint8_t v = pc::in(0x61);
    pc::poke(0xB800, 0x0010, 'z');
    pc::peek(0xB800, 0x0010);

    ASSERT_EQ(pc::callLog().size(), 2u);
    EXPECT_EQ(pc::callLog()[0].intNo, 0x10);
    EXPECT_EQ(pc::callLog()[0].in.ax, 0x0E07);
    EXPECT_EQ(pc::callLog()[1].in.cx, 3);
    EXPECT_FALSE(pc::callLog()[1].farCall);
    EXPECT_EQ(pc::callLog()[1].at.seg, 0xF000);

    ASSERT_EQ(pc::portLog().size(), 2u);
    EXPECT_TRUE(pc::portLog()[0].write);
    EXPECT_EQ(pc::portLog()[0].port, 0x43);
    EXPECT_EQ(pc::portLog()[0].value, 0xB6);
    EXPECT_FALSE(pc::portLog()[1].write);
    EXPECT_EQ(pc::portLog()[1].value, v);

    ASSERT_EQ(pc::memLog().size(), 2u);
    EXPECT_TRUE(pc::memLog()[0].write);
    EXPECT_EQ(pc::memLog()[0].lin, 0xB8010u);
    EXPECT_FALSE(pc::memLog()[1].write);
    EXPECT_EQ(pc::memLog()[1].value, 'z');
}

TEST_F(Logs, CallsRecordRegistersInAndOutAndNestedCallsInEntryOrder) {
    pc::installHandler(pc::Addr{0x2000, 0}, [](pc::Regs& r) {
        pc::Regs q;
        q.ax = 0x0F00;
        pc::softInt(0x10, q);
        r.ax = q.ax;
    });
    pc::Regs r;
    r.ax = 0x1111;
    pc::callFar(pc::Addr{0x2000, 0}, r);
    ASSERT_EQ(pc::callLog().size(), 2u);
    EXPECT_TRUE(pc::callLog()[0].farCall);
    EXPECT_EQ(pc::callLog()[0].in.ax, 0x1111);
    EXPECT_EQ(pc::callLog()[0].out.ax, 0x5003);
    EXPECT_EQ(pc::callLog()[1].intNo, 0x10);
    EXPECT_EQ(pc::callLog()[1].out.ax, 0x5003);
}

TEST_F(Logs, NothingIsRecordedWhileLoggingIsOff) {
    pc::setLogging(false);
    pc::Regs r;
    r.ax = 0x0F00;
    pc::softInt(0x10, r);
    pc::in(0x61);
    pc::peek(0, 0);
    EXPECT_TRUE(pc::callLog().empty());
    EXPECT_TRUE(pc::portLog().empty());
    EXPECT_TRUE(pc::memLog().empty());
    pc::setLogging(true);
    pc::peek(0, 0);
    EXPECT_EQ(pc::memLog().size(), 1u);
    pc::clearLogs();
    EXPECT_TRUE(pc::memLog().empty());
}

}  // namespace
