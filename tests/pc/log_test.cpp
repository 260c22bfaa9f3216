// The call, port and memory logs record what the program does, not what the
// model's own BIOS does on its behalf.
#include "pc/pc.h"

#include <gtest/gtest.h>

#include <cstring>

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

// The calls the video service answers in place, logged: each record holds the
// registers the caller passed and those it got back, flags included.
TEST_F(Logs, InPlaceVideoCallsRecordWhatTheCallerGotBack) {
    const uint16_t kCalls[][4] = {
        {0x0200, 0x0000, 0x0000, 0x0305},  // cursor to row 3, column 5
        {0x0300, 0x0000, 0x1234, 0x0000},  // the cursor into CX and DX
        {0x0941, 0x001E, 0x0001, 0x0000},  // one cell with its attribute
        {0x0A42, 0x0000, 0x0001, 0x0000},  // one character
        {0x0800, 0x0000, 0x0000, 0x0000},  // the cell back in AX
        {0x0F00, 0x0000, 0x0000, 0x0000},  // the mode
    };
    for (const auto& c : kCalls) {
        pc::clearLogs();
        pc::Regs r;
        r.ax = c[0];
        r.bx = c[1];
        r.cx = c[2];
        r.dx = c[3];
        r.si = 0x5151;
        r.flags = 0x0AD7;
        const pc::Regs in = r;
        pc::softInt(0x10, r);
        ASSERT_EQ(pc::callLog().size(), 1u) << std::hex << c[0];
        const pc::CallRecord& rec = pc::callLog()[0];
        EXPECT_EQ(std::memcmp(&rec.in, &in, sizeof in), 0) << std::hex << c[0];
        EXPECT_EQ(std::memcmp(&rec.out, &r, sizeof r), 0) << std::hex << c[0];
    }
    EXPECT_EQ(pc::callLog()[0].out.ax, 0x5003);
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
