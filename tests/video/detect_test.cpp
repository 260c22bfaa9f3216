// Adapter detection against every machine profile of the model.
#include "toolkit/detect.h"

#include <gtest/gtest.h>

#include "pc/pc.h"
#include "video_fixture.h"

namespace {

using vidtest::Boot;
using vidtest::MemTouched;
using vidtest::PortTouched;
using vidtest::Record;

struct Expected {
    pc::Profile profile;
    uint8_t model;
    int16_t mda, cga, ega, pgc, memory, switches;
};

const Expected kProfiles[] = {
    // profile                     model  mda cga ega pgc  KB  switches
    {pc::Profile::Vga, 0xFC, -2, -2, 1, -2, 256, 0x09},
    {pc::Profile::EgaColour, 0xFC, -2, -2, 1, -2, 256, 0x09},
    {pc::Profile::EgaColour6, 0xFC, -2, -2, 1, -2, 256, 0x06},
    {pc::Profile::EgaMono, 0xFC, -2, -2, 0, -2, 256, 0x0B},
    {pc::Profile::CgaOnly, 0xFF, -2, 1, -2, -2, 0, 0x0F},
    {pc::Profile::MdaOnly, 0xFF, 0, -2, -2, -2, 0, 0x0F},
    {pc::Profile::CgaMda, 0xFF, 0, 1, -2, -2, 0, 0x0F},
    {pc::Profile::PgcEmulating, 0xFF, -2, -2, -2, 1, 0, 0x0F},
    {pc::Profile::PgcBeside, 0xFF, -2, 1, -2, 2, 0, 0x0F},
    {pc::Profile::PcJr, 0xFD, -2, -2, -2, -2, 0, -1},
    {pc::Profile::Convertible, 0xF9, 0, 1, -2, -2, 0, -1},
    {pc::Profile::NoEgaBios, 0xFC, -2, 1, -2, -2, 0, 0x0F},
};

TEST(VidDetect, StartsUndetected) {
    Boot(pc::Profile::Vga);
    EXPECT_EQ(VidDetected, 0);
    EXPECT_EQ(VidModel, 0);
    EXPECT_EQ(VidMda, -1);
    EXPECT_EQ(VidCga, -1);
    EXPECT_EQ(VidEga, -1);
    EXPECT_EQ(VidPgc, -1);
    EXPECT_EQ(VidEgaMemory, 0);
    EXPECT_EQ(VidEgaSwitches, -1);
}

TEST(VidDetect, StateWordsOnEveryProfile) {
    for (const Expected& e : kProfiles) {
        SCOPED_TRACE(pc::profileName(e.profile));
        Boot(e.profile);
        EXPECT_EQ(VidDetect(), e.model);
        EXPECT_EQ(VidDetected, 1);
        EXPECT_EQ(VidModel, e.model);
        EXPECT_EQ(VidMda, e.mda);
        EXPECT_EQ(VidCga, e.cga);
        EXPECT_EQ(VidEga, e.ega);
        EXPECT_EQ(VidPgc, e.pgc);
        EXPECT_EQ(VidEgaMemory, e.memory);
        EXPECT_EQ(VidEgaSwitches, e.switches);
    }
}

TEST(VidDetect, SecondCallTouchesNothing) {
    for (const Expected& e : kProfiles) {
        SCOPED_TRACE(pc::profileName(e.profile));
        Boot(e.profile);
        VidDetect();
        Record();
        EXPECT_EQ(VidDetect(), e.model);
        EXPECT_TRUE(pc::callLog().empty());
        EXPECT_TRUE(pc::portLog().empty());
        EXPECT_TRUE(pc::memLog().empty());
    }
}

TEST(VidDetect, PcJrIsKnownByItsModelByteAlone) {
    Boot(pc::Profile::PcJr);
    Record();
    VidDetect();
    EXPECT_TRUE(pc::callLog().empty());
    EXPECT_TRUE(pc::portLog().empty());
    EXPECT_FALSE(MemTouched(0xC6000, 0xC63FF));
    ASSERT_EQ(pc::memLog().size(), 1u);
    EXPECT_EQ(pc::memLog()[0].lin, 0xFFFFEu);
}

TEST(VidDetect, ConvertibleMakesNoQueryAndNoProbe) {
    Boot(pc::Profile::Convertible);
    Record();
    VidDetect();
    EXPECT_TRUE(pc::callLog().empty());
    EXPECT_TRUE(pc::portLog().empty());
}

TEST(VidDetect, EgaQueryIsIssuedWithItsPresets) {
    Boot(pc::Profile::NoEgaBios);
    Record();
    VidDetect();
    ASSERT_FALSE(pc::callLog().empty());
    const pc::CallRecord& q = pc::callLog()[0];
    EXPECT_EQ(q.intNo, 0x10);
    EXPECT_EQ(q.in.ax, 0x1200);
    EXPECT_EQ(q.in.bx, 0xFF10);
    EXPECT_EQ(q.in.cx, 0x000F);
    EXPECT_EQ(pc::callLog().size(), 1u);
}

TEST(VidDetect, EgaOnColourDisplayLeavesColourPortsAndPgcIndexAlone) {
    Boot(pc::Profile::Vga);
    Record();
    VidDetect();
    EXPECT_FALSE(PortTouched(0x3D4, 0x3D5));
    EXPECT_TRUE(PortTouched(0x3B4, 0x3B5));
    // The PGC comes from the shared-memory test alone.
    EXPECT_FALSE(MemTouched(0xC63D4, 0xC63D4));
    EXPECT_TRUE(MemTouched(0xC63DB, 0xC63DB));
}

TEST(VidDetect, EgaOnMonoDisplayLeavesMonoPortsAlone) {
    Boot(pc::Profile::EgaMono);
    Record();
    VidDetect();
    EXPECT_FALSE(PortTouched(0x3B4, 0x3B5));
    EXPECT_TRUE(PortTouched(0x3D4, 0x3D5));
}

TEST(VidDetect, PgcEmulationSkipsTheSharedMemoryTest) {
    Boot(pc::Profile::PgcEmulating);
    Record();
    VidDetect();
    EXPECT_FALSE(MemTouched(0xC63DB, 0xC63DB));
    EXPECT_EQ(VidCga, -2);
    EXPECT_EQ(VidPgc, 1);
}

TEST(VidDetect, ProbesPutBackWhatTheyChanged) {
    for (pc::Profile p : {pc::Profile::CgaMda, pc::Profile::PgcEmulating, pc::Profile::PgcBeside}) {
        SCOPED_TRACE(pc::profileName(p));
        Boot(p);
        // Known values in the cursor-location-low registers and the PGC bytes.
        pc::out(0x3B4, 0x0F);
        pc::out(0x3B5, 0x33);
        pc::out(0x3D4, 0x0F);
        pc::out(0x3D5, 0x44);
        pc::poke(0xC6000 + 0x03DB, 0x77);
        const uint8_t pgcIndex = pc::memory()[0xC6000 + 0x03D4];
        VidDetect();
        if (p == pc::Profile::CgaMda) {
            EXPECT_EQ(pc::crtcRegister(true, 0x0F), 0x33);
        }
        EXPECT_EQ(pc::crtcRegister(false, 0x0F), 0x44);
        EXPECT_EQ(pc::memory()[0xC6000 + 0x03D4], pgcIndex);
        if (p != pc::Profile::CgaMda) {
            EXPECT_EQ(pc::memory()[0xC6000 + 0x03DB], 0x77);
        }
    }
}

TEST(VidDetect, CrtcProbeSequence) {
    Boot(pc::Profile::CgaOnly);
    pc::out(0x3D4, 0x0F);
    pc::out(0x3D5, 0x12);
    Record();
    EXPECT_EQ(VidProbeCrtc(7), 1);  // any non-zero class is the colour one
    const std::vector<pc::PortRecord> want = {{true, 0x3D4, 0x0F},
                                              {false, 0x3D5, 0x12},
                                              {true, 0x3D5, 0x5A},
                                              {false, 0x3D5, 0x5A},
                                              {true, 0x3D5, 0x12}};
    ASSERT_EQ(pc::portLog().size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(pc::portLog()[i].write, want[i].write) << i;
        EXPECT_EQ(pc::portLog()[i].port, want[i].port) << i;
        EXPECT_EQ(pc::portLog()[i].value, want[i].value) << i;
    }
    EXPECT_EQ(VidProbeCrtc(0), 0);  // no monochrome controller here
}

TEST(VidDetect, SingleProbesOnTheirOwn) {
    Boot(pc::Profile::PgcBeside);
    EXPECT_EQ(VidProbePgc(), 1);
    EXPECT_EQ(VidPgcEmulates(), 2);
    Boot(pc::Profile::PgcEmulating);
    EXPECT_EQ(VidPgcEmulates(), 1);
    Boot(pc::Profile::CgaOnly);
    EXPECT_EQ(VidProbePgc(), 0);  // no memory at C600h reads FFh
    EXPECT_EQ(VidReadModel(), 0xFF);
    EXPECT_EQ(VidModel, 0xFF);
    EXPECT_EQ(VidDetected, 0);  // a single probe is not a detection
}

// EGA answers that fail the plausibility test, taken by a stand-in service.
TEST(VidDetect, ImplausibleEgaAnswersMeanNoEga) {
    struct Case {
        uint16_t bx, cx;
        int16_t ega, memory, switches;
    };
    const Case cases[] = {
        {0x0003, 0x0009, 1, 256, 9},    // colour display, 256K
        {0x0100, 0x000B, 0, 64, 0x0B},  // monochrome display, 64K
        {0x0001, 0x000C, -2, 0, 0x0C},  // switch settings 0Ch and above
        {0x0200, 0x0009, -2, 0, 9},     // display type 2
        {0x0004, 0x0009, -2, 0, 9},     // memory code 4
        {0x0002, 0x00FF, -2, 0, 0xFF},  // CL kept whatever it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.bx << " " << c.cx);
        Boot(pc::Profile::CgaOnly);
        const pc::Addr bios = pc::getVector(0x10);
        const pc::Addr stub{0x3000, 0x0100};
        pc::installHandler(stub, [&](pc::Regs& r) {
            if (r.ax == 0x1200 && (r.bx & 0xFF) == 0x10) {
                r.bx = c.bx;
                r.cx = c.cx;
                return;
            }
            pc::callFar(bios, r);
        });
        pc::setVector(0x10, stub);
        VidDetect();
        EXPECT_EQ(VidEga, c.ega);
        EXPECT_EQ(VidEgaMemory, c.memory);
        EXPECT_EQ(VidEgaSwitches, c.switches);
    }
}

}  // namespace
