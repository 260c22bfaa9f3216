// After a switch to 43 rows the whole toolkit works on 43 rows: the video
// layer's own count, the screen writer's count and its scrolling, and the
// page the model shows.
#include "toolkit/screen.h"
#include "toolkit/sys.h"
#include "tests/support/screen_text.h"
#include "tests/video/video_fixture.h"

namespace {

TEST(TallScreen, FortyThreeRowsReachTheScreenWriter) {
    vidtest::Boot(pc::Profile::Vga);
    ScrResetState();
    ASSERT_EQ(VidSetMode(3, 43), 3);
    EXPECT_EQ(VidRows(), 43);
    EXPECT_EQ(ScrRows(), 43);
    EXPECT_EQ(pc::videoView().rows, 43);

    // A line feed on the last of the 43 rows scrolls the whole screen.
    ScrPrintAt(0, 0, "top");
    ScrPrintAt(42, 0, "bottom\n");
    auto s = screen_text::activePage();
    ASSERT_EQ(s.rows, 43);
    EXPECT_EQ(s.text[41].substr(0, 6), "bottom");
    EXPECT_EQ(s.text[42].substr(0, 6), "      ");
    EXPECT_EQ(s.text[0].substr(0, 3), "   ");

    // Back on 25 rows the count follows.
    ASSERT_EQ(VidSetMode(3, 25), 3);
    EXPECT_EQ(ScrRows(), 25);
}

}  // namespace
