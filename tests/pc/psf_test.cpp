// The console-font reader the ROM fonts are generated with: both PSF
// versions with their Unicode tables, sequences left out, and every
// malformed file refused with its reason.
#include "pc/romfont/psf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A PSF1 font of 256 glyphs of height 2 whose table maps glyph 1 to 'A' and
// U+263A, glyph 2 to a sequence (U+0041 U+0301) and U+00C1.
std::vector<uint8_t> psf1() {
    std::vector<uint8_t> d = {0x36, 0x04, 0x02, 2};
    for (int g = 0; g < 256; ++g) {
        d.push_back(uint8_t(g));
        d.push_back(0xFF);
    }
    for (int g = 0; g < 256; ++g) {
        auto u16 = [&](uint16_t u) {
            d.push_back(uint8_t(u));
            d.push_back(uint8_t(u >> 8));
        };
        if (g == 1) {
            u16('A');
            u16(0x263A);
        }
        if (g == 2) {
            u16(0xFFFE);
            u16('A');
            u16(0x0301);
        }
        if (g == 3) u16(0x00C1);
        u16(0xFFFF);
    }
    return d;
}

// A PSF2 font of 2 glyphs of height 1, width 8, its table in UTF-8.
std::vector<uint8_t> psf2(uint32_t width = 8) {
    auto le = [](std::vector<uint8_t>& d, uint32_t v) {
        for (int i = 0; i < 4; ++i) d.push_back(uint8_t(v >> (8 * i)));
    };
    std::vector<uint8_t> d;
    for (uint32_t v : {0x864AB572u, 0u, 32u, 1u, 2u, 1u, 1u, width}) le(d, v);
    d.push_back(0x81);
    d.push_back(0x42);
    for (uint8_t b :
         {uint8_t(0xE2), uint8_t(0x98), uint8_t(0xBB), uint8_t(0xFF), uint8_t('B'), uint8_t(0xFF)})
        d.push_back(b);
    return d;
}

TEST(ConsoleFonts, BothVersionsMapSingleCodePoints) {
    romfont::Font f;
    std::string why;
    ASSERT_TRUE(romfont::parse(psf1(), f, why)) << why;
    EXPECT_EQ(f.height, 2);
    ASSERT_EQ(f.glyphs.size(), 256u);
    EXPECT_EQ(f.glyphs[7], (std::vector<uint8_t>{7, 0xFF}));
    EXPECT_EQ(f.map.at(U'A'), 1);
    EXPECT_EQ(f.map.at(U'\u263A'), 1);
    EXPECT_EQ(f.map.count(U'\u0301'), 0u);  // only inside a sequence
    EXPECT_EQ(f.map.at(U'\u00C1'), 3);

    romfont::Font g;
    ASSERT_TRUE(romfont::parse(psf2(), g, why)) << why;
    EXPECT_EQ(g.height, 1);
    EXPECT_EQ(g.glyphs[0], (std::vector<uint8_t>{0x81}));
    EXPECT_EQ(g.map.at(U'\u263B'), 0);
    EXPECT_EQ(g.map.at(U'B'), 1);
}

TEST(ConsoleFonts, MalformedFilesAreRefused) {
    std::vector<uint8_t> noTable = psf1();
    noTable[2] = 0x00;
    std::vector<uint8_t> shortGlyphs = psf1();
    shortGlyphs.resize(100);
    std::vector<uint8_t> shortTable = psf1();
    shortTable.resize(shortTable.size() - 1);
    std::vector<uint8_t> badUtf8 = psf2();
    badUtf8[34] = 0xC3;  // a lead byte with no continuation
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        std::string why;
    } cases[] = {
        {"empty", {}, "not a PSF font"},
        {"no Unicode table", noTable, "no Unicode table"},
        {"glyphs cut short", shortGlyphs, "truncated or not 8 pixels wide"},
        {"table cut short", shortTable, "truncated Unicode table"},
        {"9 pixels wide", psf2(9), "not 8 pixels wide"},
        {"bad UTF-8", badUtf8, "bad UTF-8 in the Unicode table"},
    };
    for (const auto& c : cases) {
        romfont::Font f;
        std::string why;
        EXPECT_FALSE(romfont::parse(c.data, f, why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
}

}  // namespace
