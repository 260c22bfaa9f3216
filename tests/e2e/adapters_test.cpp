// What the adapters show, through the real programs and the real command: a
// program that loads its own glyph into the EGA's or VGA's character
// generator is shot, recorded and reported with it; the PCjr shows its CRT
// page.
#include "tests/e2e/child.h"
#include "vantrel/report/report.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace e2e_adapters_test {

TEST(ShotFont, AProgramsOwnGlyphIsDrawnOnTheEgaAndVgaOnly) {
    struct Case {
        const char* profile;
        int cellWidth, cellHeight;
        bool ownGlyph;  // the checkerboard; else the ROM's 'A'
    };
    constexpr uint32_t kFg = 0xFFFFFF, kBg = 0x0000AA;  // attribute 1Fh
    for (const Case& c : {Case{"vga", 9, 16, true}, Case{"ega", 8, 14, true}, Case{"cga", 8, 8, false}}) {
        SCOPED_TRACE(c.profile);
        e2e::TempDir dir;
        const std::string png = dir.file("font.png");
        e2e::Child r =
            e2e::runChild(VANTREL_BIN, {"shot", png, "--", SCREENS_BIN, "font"}, {{"PC_PROFILE", c.profile}});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        std::string err;
        ASSERT_TRUE(vantrel::readPng(png, &px, &w, &h, &err)) << err;
        ASSERT_EQ(w, 80 * c.cellWidth);
        ASSERT_EQ(h, 25 * c.cellHeight);
        // The first two scan lines of the 'A' at row 1, column 0, and of
        // the 'B' beside it.
        auto line = [&](int cell, int y) {
            std::string s;
            for (int x = 0; x < 8; ++x)
                s += px[size_t((c.cellHeight + y) * w + cell * c.cellWidth + x)] == kFg ? '#' : '.';
            return s;
        };
        EXPECT_EQ(px[size_t(c.cellHeight * w + c.cellWidth - 1)], kBg);
        if (c.ownGlyph) {
            EXPECT_EQ(line(0, 0), "#.#.#.#.");
            EXPECT_EQ(line(0, 1), ".#.#.#.#");
        } else {
            EXPECT_EQ(line(0, 0), "..###...");
        }
        // 'B' keeps the ROM's glyph: its first line of the 8x14 and 8x16
        // glyphs is blank, of the 8x8 one "######..".
        EXPECT_EQ(line(1, 0), c.cellHeight == 8 ? "######.." : "........");
    }
}

// The run's final screen carries the font into the script, and the HTML
// report draws the screen's cells from it: the checkerboard 'A' (in 1Fh,
// the map of attribute bit 3 set: glyph 256 + 41h) as its dots.
TEST(ShotFont, ScriptsAndTheHtmlReportCarryTheFont) {
    for (const char* profile : {"vga", "cga"}) {
        SCOPED_TRACE(profile);
        const bool own = std::string(profile) == "vga";
        e2e::TempDir dir;
        const std::string script = dir.file("s.vt"), html = dir.file("r.html");
        e2e::writeFile(script, std::string("vantrel script 1\nprofile ") + profile + "\nhooks no\nkey F10\n");
        const std::map<std::string, std::string> env = {{"PC_PROFILE", profile}};
        e2e::Child r =
            e2e::runChild(VANTREL_BIN, {"play", script, "--update", "--", SCREENS_BIN, "font"}, env);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string text = e2e::readFile(script);
        EXPECT_EQ(text.find("\nfont 16\n") != std::string::npos, own) << text.substr(0, 2000);
        r = e2e::runChild(VANTREL_BIN, {"play", script, "--html", html, "--", SCREENS_BIN, "font"}, env);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string page = e2e::readFile(html);
        const std::string rows01 =
            "u.g1_321{-webkit-mask:url(\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' "
            "viewBox='0 0 9 16' preserveAspectRatio='none'%3E%3Cpath d='M0 0h1v1h-1zM2 0h1v1h-1zM4 "
            "0h1v1h-1zM6 "
            "0h1v1h-1zM1 1h1v1h-1z";
        EXPECT_EQ(page.find(rows01) != std::string::npos, own);
        EXPECT_EQ(page.find("<u class=\"g1_321\"></u>") != std::string::npos, own);
    }
}

// The PCjr shows its CRT page: the run's final screen, as the tool takes it
// from the host, is page 2's, written through the processor page before.
TEST(PcJrPages, TheToolShowsTheCrtPage) {
    e2e::TempDir dir;
    const std::string script = dir.file("s.vt");
    e2e::writeFile(script, "vantrel script 1\nprofile pcjr\nhooks no\nkey F10\n");
    e2e::Child r = e2e::runChild(VANTREL_BIN, {"play", script, "--update", "--", SCREENS_BIN, "pages"},
                                 {{"PC_PROFILE", "pcjr"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string text = e2e::readFile(script);
    EXPECT_NE(text.find(">|P2 "), std::string::npos) << text;  // row 1, where the cursor is
    EXPECT_EQ(text.find("P7"), std::string::npos) << text;
}

// A program draws in mode 04h through the BIOS and reads it back (the
// character by its glyph, the pixel's colour) on every machine with the
// mode; a shot while it waits in graphics is the mode's picture.
TEST(GraphicsModes, TheBiosReadsBackWhatItDrew) {
    for (const char* profile : {"cga", "ega", "vga", "pcjr"}) {
        SCOPED_TRACE(profile);
        e2e::TempDir dir;
        const std::string script = dir.file("s.vt");
        e2e::writeFile(
            script, std::string("vantrel script 1\nprofile ") + profile + "\nhooks no\nkey Enter\nkey F10\n");
        e2e::Child r = e2e::runChild(VANTREL_BIN, {"play", script, "--update", "--", SCREENS_BIN, "graphics"},
                                     {{"PC_PROFILE", profile}});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string text = e2e::readFile(script);
        EXPECT_NE(text.find(">|Hi 1 "), std::string::npos) << text;
        const std::string png = dir.file("g.png");
        r = e2e::runChild(VANTREL_BIN, {"shot", png, "--", SCREENS_BIN, "graphics"},
                          {{"PC_PROFILE", profile}});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        std::string err;
        ASSERT_TRUE(vantrel::readPng(png, &px, &w, &h, &err)) << err;
        ASSERT_EQ(w, 320);
        ASSERT_EQ(h, 200);
        // Palette 1, bright (the mode set's): colour 1 light cyan, 2 light
        // magenta; background black.
        EXPECT_EQ(px[size_t(50 * w + 100)], 0x55FFFFu);
        EXPECT_EQ(px[size_t(50 * w + 101)], 0x000000u);
        int magenta = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) magenta += px[size_t(y * w + x)] == 0xFF55FFu;
        EXPECT_GT(magenta, 10);
    }
}

// A program draws through the BIOS in the EGA's and VGA's planar modes
// (12h, or 10h on the EGA) and the VGA's 13h and reads back what it drew:
// the characters by their glyphs, the pixels' colours, an XOR twice gone.
TEST(PlanarModes, TheBiosReadsBackWhatItDrew) {
    const struct {
        const char* profile;
        const char* keys;
        const char* shown;
        int width, height;  // of a shot while it waits in the first mode
    } cases[] = {
        {"ega", "key Enter\n", ">|Hi 5 0 ", 640, 350},
        {"vga", "key Enter\nkey Enter\n", ">|Hi 5 0 Q C4 ", 640, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        e2e::TempDir dir;
        const std::string script = dir.file("s.vt");
        e2e::writeFile(script, std::string("vantrel script 1\nprofile ") + c.profile + "\nhooks no\n" +
                                   c.keys + "key F10\n");
        e2e::Child r = e2e::runChild(VANTREL_BIN, {"play", script, "--update", "--", SCREENS_BIN, "planar"},
                                     {{"PC_PROFILE", c.profile}});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string text = e2e::readFile(script);
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        const std::string png = dir.file("g.png");
        r = e2e::runChild(VANTREL_BIN, {"shot", png, "--", SCREENS_BIN, "planar"},
                          {{"PC_PROFILE", c.profile}});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        std::string err;
        ASSERT_TRUE(vantrel::readPng(png, &px, &w, &h, &err)) << err;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // The pixel in colour 5 (magenta) at 300,200 stands out of black.
        ASSERT_EQ(px.size(), size_t(w) * size_t(h));
        EXPECT_NE(px[200 * size_t(w) + 300], px[200 * size_t(w) + 302]);
        EXPECT_EQ(px[200 * size_t(w) + 301], px[200 * size_t(w) + 302]);
    }
}

}  // namespace e2e_adapters_test
