// VidSetMode(3, 43) on each adapter gives what that call sequence gives on
// the machine: 43 rows on the EGA's 350 lines, 50 on the VGA's 400. The video
// layer counts them, the model shows them, and the screen writer, which asks
// function 0Fh for rows in CX, learns them only from a BIOS that reports
// them there (the rows-in-CX option); on the IBM BIOS it keeps 25.
#include "toolkit/screen.h"
#include "toolkit/sys.h"
#include "tests/support/screen_text.h"
#include "tests/video/video_fixture.h"

namespace {

struct Tall {
    pc::Profile profile;
    bool rowsInCx;
    int rows;        // the screen after VidSetMode(3, 43)
    int writerRows;  // what the screen writer counts
};

class TallScreen : public ::testing::TestWithParam<Tall> {};

TEST_P(TallScreen, TallModeReachesTheScreenWriterAsTheBiosReportsIt) {
    const Tall& c = GetParam();
    vidtest::Boot(c.profile);
    pc::boot(c.profile, pc::BootOptions{c.rowsInCx});
    ScrResetState();
    ASSERT_EQ(VidSetMode(3, 43), 3);
    EXPECT_EQ(VidRows(), c.rows);
    EXPECT_EQ(ScrRows(), c.writerRows);
    EXPECT_EQ(pc::videoView().rows, c.rows);

    // A line feed on the writer's last row scrolls the whole screen.
    const int last = c.writerRows - 1;
    ScrPrintAt(0, 0, "top");
    ScrPrintAt(int16_t(last), 0, "bottom\n");
    auto s = screen_text::activePage();
    ASSERT_EQ(s.rows, c.rows);
    EXPECT_EQ(s.text[size_t(last - 1)].substr(0, 6), "bottom");
    EXPECT_EQ(s.text[size_t(last)].substr(0, 6), "      ");
    EXPECT_EQ(s.text[0].substr(0, 3), "   ");

    // Back on 25 rows the count follows.
    ASSERT_EQ(VidSetMode(3, 25), 3);
    EXPECT_EQ(ScrRows(), 25);
    EXPECT_EQ(pc::videoView().rows, 25);
}

INSTANTIATE_TEST_SUITE_P(Adapters, TallScreen,
                         ::testing::Values(Tall{pc::Profile::Vga, false, 50, 25},
                                           Tall{pc::Profile::Vga, true, 50, 50},
                                           Tall{pc::Profile::EgaColour, false, 43, 25},
                                           Tall{pc::Profile::EgaColour, true, 43, 43}),
                         [](const ::testing::TestParamInfo<Tall>& i) {
                             return std::string(pc::profileName(i.param.profile)) +
                                    (i.param.rowsInCx ? "_rows_in_cx" : "");
                         });

}  // namespace
