// Any bytes given to the console-font reader are read or refused with a
// reason: never past their end, and a font read has as many glyphs of its
// height as it says, each mapped code point naming one of them.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "pc/romfont/psf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> d(data, data + size);
    romfont::Font f;
    std::string why;
    if (!romfont::parse(d, f, why)) {
        fuzzin::check(!why.empty());
        return 0;
    }
    for (const auto& g : f.glyphs) fuzzin::check(g.size() == size_t(f.height));
    for (const auto& [cp, glyph] : f.map) fuzzin::check(glyph >= 0 && size_t(glyph) < f.glyphs.size());
    return 0;
}
