// The BIOS video call gate and the primitives beside it.
#include "toolkit/vidbios.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/pc.h"

namespace {

constexpr pc::Addr kTestService{0x3000, 0x0300};

class VidBios : public ::testing::Test {
protected:
    pc::Regs seen;
    int calls = 0;
    void SetUp() override {
        pc::boot(pc::Profile::Vga);
        pc::useVirtualClock(pc::DateTime{});
        pc::setInterruptsEnabled(true);
        VidBiosResetState();
    }
    // A stand-in service behind vector n that records its entry registers.
    void install(uint8_t n, std::function<void(pc::Regs&)> body) {
        pc::installHandler(kTestService, [this, body](pc::Regs& r) {
            ++calls;
            seen = r;
            body(r);
        });
        pc::setVector(n, kTestService);
    }
};

TEST_F(VidBios, RefusesNumbersOutside10hTo1ChAndTouchesNothing) {
    for (int16_t n : {0x0F, 0x1D, 0x00, 0x21, 0x110, -1, 0x7FFF}) {
        install(uint8_t(n), [](pc::Regs& r) { r.ax = 0; });
        VidBiosEs = 0x1234;
        VidBiosBp = 0x5678;
        uint16_t ax = 1, bx = 2, cx = 3, dx = 4, flags = 5;
        EXPECT_EQ(VidBiosCall(n, &ax, &bx, &cx, &dx, &flags), -1) << n;
        EXPECT_EQ(ax, 1);
        EXPECT_EQ(bx, 2);
        EXPECT_EQ(cx, 3);
        EXPECT_EQ(dx, 4);
        EXPECT_EQ(flags, 5);
        EXPECT_EQ(VidBiosEs, 0x1234);
        EXPECT_EQ(VidBiosBp, 0x5678);
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(VidBios, AcceptsEveryNumberFrom10hTo1Ch) {
    for (int16_t n = 0x10; n <= 0x1C; ++n) {
        const uint16_t before = calls;
        install(uint8_t(n), [](pc::Regs& r) { r.ax = 0x0BAD; });
        uint16_t ax = 0, bx = 0, cx = 0, dx = 0, flags = 0;
        EXPECT_EQ(VidBiosCall(n, &ax, &bx, &cx, &dx, &flags), 0) << n;
        EXPECT_EQ(calls, before + 1) << n;
        EXPECT_EQ(ax, 0x0BAD) << n;
    }
}

TEST_F(VidBios, PassesRegistersBothWaysWithEsAndBp) {
    install(0x1B, [](pc::Regs& r) {
        r.ax = 0xA1;
        r.bx = 0xB2;
        r.cx = 0xC3;
        r.dx = 0xD4;
        r.es = 0xE5E5;
        r.bp = 0xB6B6;
        r.flags |= pc::kCF | pc::kZF;
    });
    VidBiosEs = 0x1111;
    VidBiosBp = 0x2222;
    uint16_t ax = 1, bx = 2, cx = 3, dx = 4, flags = 0;
    EXPECT_EQ(VidBiosCall(0x1B, &ax, &bx, &cx, &dx, &flags), 0);
    EXPECT_EQ(seen.ax, 1);
    EXPECT_EQ(seen.bx, 2);
    EXPECT_EQ(seen.cx, 3);
    EXPECT_EQ(seen.dx, 4);
    EXPECT_EQ(seen.es, 0x1111);
    EXPECT_EQ(seen.bp, 0x2222);
    EXPECT_EQ(seen.ds, pc::kProgramDs);
    EXPECT_EQ(ax, 0xA1);
    EXPECT_EQ(bx, 0xB2);
    EXPECT_EQ(cx, 0xC3);
    EXPECT_EQ(dx, 0xD4);
    EXPECT_EQ(VidBiosEs, 0xE5E5);
    EXPECT_EQ(VidBiosBp, 0xB6B6);
    EXPECT_EQ(flags & (pc::kCF | pc::kZF), pc::kCF | pc::kZF);

    // The next call of any service is issued with what the last one returned.
    install(0x1C, [](pc::Regs&) {});
    VidBiosCall(0x1C, &ax, &bx, &cx, &dx, &flags);
    EXPECT_EQ(seen.es, 0xE5E5);
    EXPECT_EQ(seen.bp, 0xB6B6);
    EXPECT_EQ(flags & pc::kCF, 0);  // written again on every call
}

TEST_F(VidBios, FontInformationLeavesItsPointerInEsBp) {
    pc::Regs direct;
    direct.ax = 0x1130;
    pc::softInt(0x10, direct);

    uint16_t ax = 0x1130, bx = 0x0000, cx = 0, dx = 0, flags = 0;
    ASSERT_EQ(VidBiosCall(0x10, &ax, &bx, &cx, &dx, &flags), 0);
    EXPECT_EQ(VidBiosEs, direct.es);
    EXPECT_EQ(VidBiosBp, direct.bp);
    EXPECT_NE(VidBiosEs, 0);
    EXPECT_EQ(cx, direct.cx);   // bytes per character
    EXPECT_EQ(pc::lo(dx), 24);  // rows - 1

    pc::setLogging(true);
    pc::clearLogs();
    uint16_t ax2 = 0x0F00, z = 0;
    VidBiosCall(0x10, &ax2, &z, &z, &z, &flags);
    pc::setLogging(false);
    ASSERT_FALSE(pc::callLog().empty());
    EXPECT_EQ(pc::callLog()[0].in.es, direct.es);
    EXPECT_EQ(pc::callLog()[0].in.bp, direct.bp);
}

TEST_F(VidBios, EquipmentAndKeyboardThroughTheGate) {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, flags = 0;
    ASSERT_EQ(VidBiosCall(0x11, &ax, &bx, &cx, &dx, &flags), 0);
    EXPECT_EQ(ax & 0x30, 0x20);  // 80-column colour at power-on
    // The word as it is at each call, between video calls; the other
    // registers, ES and BP kept; the flags as pushed with IF as it stands.
    VidBiosEs = 0x1234;
    VidBiosBp = 0x5678;
    for (const uint16_t word : {uint16_t(0x0031), uint16_t(0xC0DE)}) {
        pc::pokew(0x40, 0x10, word);
        ax = 0x0F00;
        ASSERT_EQ(VidBiosCall(0x10, &ax, &bx, &cx, &dx, &flags), 0);
        ax = 0;
        bx = 0xB0B0;
        cx = 0xC0C0;
        dx = 0xD0D0;
        ASSERT_EQ(VidBiosCall(0x11, &ax, &bx, &cx, &dx, &flags), 0);
        EXPECT_EQ(ax, word);
        EXPECT_EQ(bx, 0xB0B0);
        EXPECT_EQ(cx, 0xC0C0);
        EXPECT_EQ(dx, 0xD0D0);
        EXPECT_EQ(flags, 0x0202);
        EXPECT_EQ(VidBiosEs, 0x1234);
        EXPECT_EQ(VidBiosBp, 0x5678);
    }

    pc::pushKey(0x1C0D);  // Enter
    ax = 0x0000;
    ASSERT_EQ(VidBiosCall(0x16, &ax, &bx, &cx, &dx, &flags), 0);
    EXPECT_EQ(ax, 0x1C0D);
}

TEST_F(VidBios, InterruptFlagPairReturnsThePreviousState) {
    ASSERT_TRUE(pc::interruptsEnabled());
    EXPECT_EQ(VidIntsOff(), 1);
    EXPECT_FALSE(pc::interruptsEnabled());
    EXPECT_EQ(VidIntsOff(), 0);
    EXPECT_FALSE(pc::interruptsEnabled());
    EXPECT_EQ(VidIntsOn(), 0);
    EXPECT_TRUE(pc::interruptsEnabled());
    EXPECT_EQ(VidIntsOn(), 1);
    EXPECT_TRUE(pc::interruptsEnabled());
}

TEST_F(VidBios, PortsAreBytes) {
    for (uint16_t port : {0x61, 0x3DA, 0x3D5, 0x3B5, 0x278, 0xFFFF}) EXPECT_LE(VidPortIn(port), 0xFF) << port;

    pc::setLogging(true);
    pc::clearLogs();
    VidPortOut(0x3D4, 0x10E);  // CRTC index 0Eh; the high byte goes nowhere
    pc::setLogging(false);
    ASSERT_EQ(pc::portLog().size(), 1u);
    EXPECT_TRUE(pc::portLog()[0].write);
    EXPECT_EQ(pc::portLog()[0].port, 0x3D4);
    EXPECT_EQ(pc::portLog()[0].value, 0x0E);
}

TEST_F(VidBios, FarNormGivesTheLinearAddressAndNormalForm) {
    struct Case {
        uint16_t seg, off;
        uint32_t lin;
        uint16_t nseg, noff;
    } cases[] = {
        {0x0040, 0x0062, 0x00462, 0x0046, 0x0002}, {0x1234, 0x5678, 0x179B8, 0x179B, 0x0008},
        {0xFFFF, 0x000E, 0xFFFFE, 0xFFFF, 0x000E}, {0xFFFF, 0x0010, 0x00000, 0x0000, 0x0000},
        {0x0000, 0xFFFF, 0x0FFFF, 0x0FFF, 0x000F},
    };
    for (const Case& c : cases) {
        VidFar n{};
        EXPECT_EQ(VidFarNorm(VidFarReal(c.seg, c.off), &n), c.lin) << std::hex << c.seg << ":" << c.off;
        EXPECT_EQ(n.seg, c.nseg);
        EXPECT_EQ(n.off, c.noff);
        EXPECT_EQ(n.host, nullptr);
    }
    uint8_t var = 0;
    VidFar n{};
    VidFarNorm(VidFarHost(&var), &n);
    EXPECT_EQ(n.host, &var);
}

TEST_F(VidBios, FarCopyBetweenMachineMemoryAndProgramVariables) {
    // Model byte into a variable, as detection reads it.
    uint8_t model = 0;
    VidFar var{}, rom = VidFarReal(0xFFFF, 0x000E);
    VidFarNorm(VidFarHost(&model), &var);
    VidFarCopy(&rom, &var, 1);
    EXPECT_EQ(model, pc::peek(0xFFFF, 0x000E));

    // A variable into the BIOS data area, and back.
    uint8_t out[3] = {0x11, 0x22, 0x33};
    const VidFar src = VidFarHost(out), bda = VidFarReal(0x0040, 0x00F0);
    VidFarCopy(&src, &bda, 3);
    EXPECT_EQ(pc::peek(0x40, 0xF0), 0x11);
    EXPECT_EQ(pc::peek(0x40, 0xF2), 0x33);
    uint8_t back[3] = {};
    const VidFar dst = VidFarHost(back);
    VidFarCopy(&bda, &dst, 3);
    EXPECT_EQ(std::memcmp(back, out, 3), 0);

    // Count 0 copies nothing.
    uint8_t untouched = 0xCC;
    const VidFar u = VidFarHost(&untouched);
    VidFarCopy(&rom, &u, 0);
    EXPECT_EQ(untouched, 0xCC);
}

TEST_F(VidBios, FarCopyRunsForwardByteByByte) {
    // An overlapping copy one byte up repeats the first byte, as a forward
    // byte move does.
    for (int i = 0; i < 4; ++i) pc::poke(0x2000, uint16_t(i), uint8_t('a' + i));
    const VidFar s = VidFarReal(0x2000, 0), d = VidFarReal(0x2000, 1);
    VidFarCopy(&s, &d, 3);
    std::string got;
    for (int i = 0; i < 4; ++i) got += char(pc::peek(0x2000, uint16_t(i)));
    EXPECT_EQ(got, "aaaa");
}

TEST_F(VidBios, FarCopyRunsMatchByteByByteAccess) {
    // Copies between a variable and machine memory go a run at a time; each
    // must leave memory, the written-block marks and the hardware cursor as
    // the same bytes through pc::poke would, and read what pc::peek reads.
    struct Case {
        pc::Profile profile;
        uint16_t seg, off, n;
        const char* what;
    };
    const Case cases[] = {
        {pc::Profile::Vga, 0x2000, 0x03F0, 0x40, "across a block boundary"},
        {pc::Profile::Vga, 0x2000, 0xFFE0, 0x40, "offset wrapping in its segment"},
        {pc::Profile::Vga, 0xFFFF, 0x0000, 0x40, "across the 1 MiB wrap (ROM, then RAM)"},
        {pc::Profile::Vga, 0xD000, 0x03E0, 0x40, "absent memory"},
        {pc::Profile::Vga, 0xF000, 0x0000, 0x20, "ROM"},
        {pc::Profile::Vga, 0x9FC0, 0x03F0, 0x40, "the end of RAM"},
        {pc::Profile::CgaOnly, 0xBB00, 0x0FE0, 0x40, "colour memory into its mirror"},
        {pc::Profile::MdaOnly, 0xB000, 0x0FE0, 0x40, "monochrome memory, every 4K"},
        {pc::Profile::Vga, 0x0040, 0x0040, 0x30, "the data area, cursor due"},
    };
    for (const Case& c : cases) {
        uint8_t bytes[0x40];
        for (int i = 0; i < 0x40; ++i) bytes[i] = uint8_t(0xA1 + 7 * i);
        // The data area case moves the cursor first: its hardware registers
        // are due, and the first store settles them from the old position.
        auto prepare = [&] {
            pc::boot(c.profile);
            pc::Regs r;
            r.ax = 0x0200;
            r.dx = 0x0C28;
            pc::softInt(0x10, r);
        };
        prepare();
        for (uint16_t i = 0; i < c.n; ++i) pc::poke(c.seg, uint16_t(c.off + i), bytes[i]);
        const std::vector<uint8_t> memory(pc::memory(), pc::memory() + 0x100000);
        const std::vector<uint8_t> marks(pc::writtenBlocks(), pc::writtenBlocks() + 1024);
        const uint8_t cursor[2] = {pc::crtcRegister(false, 0x0E), pc::crtcRegister(false, 0x0F)};

        prepare();
        const VidFar src = VidFarHost(bytes), dst = VidFarReal(c.seg, c.off);
        VidFarCopy(&src, &dst, c.n);
        EXPECT_TRUE(std::memcmp(pc::memory(), memory.data(), memory.size()) == 0) << c.what;
        EXPECT_TRUE(std::memcmp(pc::writtenBlocks(), marks.data(), marks.size()) == 0) << c.what;
        EXPECT_EQ(pc::crtcRegister(false, 0x0E), cursor[0]) << c.what;
        EXPECT_EQ(pc::crtcRegister(false, 0x0F), cursor[1]) << c.what;

        uint8_t back[0x40] = {}, expect[0x40] = {};
        for (uint16_t i = 0; i < c.n; ++i) expect[i] = pc::peek(c.seg, uint16_t(c.off + i));
        const VidFar from = VidFarReal(c.seg, c.off), into = VidFarHost(back);
        VidFarCopy(&from, &into, c.n);
        EXPECT_TRUE(std::memcmp(back, expect, c.n) == 0) << c.what;
    }
}

TEST_F(VidBios, FarCopyWithLoggingOnLogsEveryByte) {
    uint8_t bytes[3] = {1, 2, 3}, back[3] = {};
    const VidFar var = VidFarHost(bytes), into = VidFarHost(back), at = VidFarReal(0x2000, 0xFFFF);
    pc::setLogging(true);
    pc::clearLogs();
    VidFarCopy(&var, &at, 3);
    VidFarCopy(&at, &into, 3);
    const std::vector<pc::MemRecord> log = pc::memLog();
    pc::setLogging(false);
    ASSERT_EQ(log.size(), 6u);
    const uint32_t lin[3] = {0x2FFFF, 0x20000, 0x20001};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(log[i].write);
        EXPECT_EQ(log[i].lin, lin[i]);
        EXPECT_EQ(log[i].value, bytes[i]);
        EXPECT_FALSE(log[3 + i].write);
        EXPECT_EQ(log[3 + i].lin, lin[i]);
    }
    EXPECT_EQ(std::memcmp(back, bytes, 3), 0);
}

}  // namespace
