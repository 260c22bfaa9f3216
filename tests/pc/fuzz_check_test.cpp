// The model fuzz targets' check that conventional memory is as the boot
// left it: a store anywhere in the range is found, whether its block is the
// first (partly in the range), a whole one, or the last; a block written
// back with what it held passes; memory outside the range (below 600h, the
// PCjr's video pages below 20000h) is not its business.
#include "fuzz/pc_memory.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace pc_fuzz_check_test {

TEST(PlainRamCheck, FindsAStoreAnywhereInTheRange) {
    struct Case {
        pc::Profile profile;
        uint32_t at;  // 0: no store
        uint8_t value;
        bool same;
    };
    const Case cases[] = {
        {pc::Profile::Vga, 0, 0, true},           {pc::Profile::Vga, 0x600, 1, false},
        {pc::Profile::Vga, 0x7FF, 1, false},      {pc::Profile::Vga, 0x800, 1, false},
        {pc::Profile::Vga, 0x12345, 0xFF, false}, {pc::Profile::Vga, 0x9FC00, 1, false},
        {pc::Profile::Vga, 0x9FFFF, 1, false},    {pc::Profile::Vga, 0x5000, 0, true},
        {pc::Profile::Vga, 0x5FF, 1, true},       {pc::Profile::PcJr, 0x1FFFF, 1, true},
        {pc::Profile::PcJr, 0x20000, 1, true},  // past the PCjr's RAM: the store does not land
    };
    for (const Case& c : cases) {
        char what[48];
        std::snprintf(what, sizeof what, "%s, %05X = %02X", pc::profileName(c.profile), unsigned(c.at),
                      c.value);
        SCOPED_TRACE(what);
        pc::boot(c.profile);
        // Every call of the check, including the whole-range one it makes
        // now and then.
        for (int i = 0; i < 300; ++i) ASSERT_TRUE(fuzzin::plainRamAsBooted());
        if (c.at != 0) pc::poke(c.at, c.value);
        for (int i = 0; i < 300; ++i) ASSERT_EQ(fuzzin::plainRamAsBooted(), c.same);
    }
}

}  // namespace pc_fuzz_check_test
