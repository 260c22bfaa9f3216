// Build-time generator of the model's ROM character tables (8x8, 8x14 and
// 8x16, 256 glyphs each, in code page 437 order) from the Linux console fonts
// that Debian's console-setup-linux package installs (public domain by nature;
// the 16-line source carries an MIT-style notice).
//
// Usage: romfont_gen LIST OUT
//   LIST: lines "HEIGHT PATH" naming uncompressed PSF1/PSF2 fonts, in the
//         order they are asked for a glyph (the first font that maps the
//         character's Unicode value through its table gives it).
//   OUT:  the C++ source written (through a temporary file and a rename).
// A glyph that no font of a height maps is drawn from the 16-line glyph by
// merging its rows; a character the 16-line fonts lack too fails the build.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pc/romfont/psf.h"

namespace {

using romfont::Font;
using romfont::parse;

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// The glyph each byte shows on the screen: the screen meanings for 00h-1Fh
// and 7Fh, as the ROM draws them, not the control characters of the table
// for files.
const char32_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Other code points that draw the same glyph, asked after the exact one
// in every font.
const std::map<char32_t, std::vector<char32_t>> kAlternates = {
    {0x25BA, {0x25B6, 0x25B8}},  // black right-pointing pointer / triangle
    {0x25C4, {0x25C0, 0x25C2}},  // black left-pointing pointer / triangle
    {0x00A0, {0x0020}},
};

const std::vector<uint8_t>* find(const std::vector<Font>& fonts, int height, char32_t u) {
    std::vector<char32_t> asks{u};
    auto alt = kAlternates.find(u);
    if (alt != kAlternates.end()) asks.insert(asks.end(), alt->second.begin(), alt->second.end());
    for (char32_t a : asks)
        for (const Font& f : fonts) {
            if (f.height != height) continue;
            auto it = f.map.find(a);
            if (it != f.map.end()) return &f.glyphs[size_t(it->second)];
        }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: romfont_gen LIST OUT\n");
        return 2;
    }
    const std::string list = argv[1], out = argv[2];
    std::ifstream lf(list);
    if (!lf) {
        std::fprintf(stderr, "romfont_gen: cannot read %s\n", list.c_str());
        return 1;
    }
    std::vector<Font> fonts;
    std::string line;
    while (std::getline(lf, line)) {
        std::istringstream ls(line);
        int height = 0;
        std::string path;
        if (!(ls >> height) || !std::getline(ls >> std::ws, path) || path.empty()) continue;
        std::vector<uint8_t> data;
        if (!readFile(path, data)) {
            std::fprintf(stderr, "romfont_gen: cannot read %s\n", path.c_str());
            return 1;
        }
        Font f;
        std::string why;
        if (!parse(data, f, why) || f.height != height) {
            std::fprintf(stderr, "romfont_gen: %s: %s\n", path.c_str(),
                         why.empty() ? "wrong height" : why.c_str());
            return 1;
        }
        fonts.push_back(std::move(f));
    }

    std::ostringstream src;
    src << "// Generated at build time by pc/romfont/romfont_gen from the console fonts\n"
           "// of Debian's console-setup-linux package. Do not edit.\n"
           "#include \"pc/romfont.h\"\n\nnamespace pc::detail {\n";
    for (int height : {8, 14, 16}) {
        src << "\nconst uint8_t kRomFont" << height << "[256 * " << height << "] = {\n";
        for (int c = 0; c < 256; ++c) {
            std::vector<uint8_t> glyph(size_t(height), 0);
            if (c != 0) {
                const std::vector<uint8_t>* g = find(fonts, height, kCp437[c]);
                if (g) {
                    glyph = *g;
                } else {
                    const std::vector<uint8_t>* g16 = find(fonts, 16, kCp437[c]);
                    if (!g16) {
                        std::fprintf(stderr, "romfont_gen: no font maps U+%04X (code %02Xh)\n",
                                     unsigned(kCp437[c]), c);
                        return 1;
                    }
                    // Each row of the shorter cell merges the 16-line rows it covers.
                    for (int r = 0; r < height; ++r)
                        for (int s = r * 16 / height; s < (r + 1) * 16 / height; ++s)
                            glyph[size_t(r)] |= (*g16)[size_t(s)];
                }
            }
            src << "   ";
            for (uint8_t b : glyph) {
                char hex[8];
                std::snprintf(hex, sizeof hex, " 0x%02X,", b);
                src << hex;
            }
            src << "  // " << std::hex << c << std::dec << "h\n";
        }
        src << "};\n";
    }
    src << "\n}  // namespace pc::detail\n";

    const std::string tmp = out + ".tmp";
    {
        std::ofstream of(tmp, std::ios::binary | std::ios::trunc);
        of << src.str();
        of.flush();
        if (!of) {
            std::fprintf(stderr, "romfont_gen: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "romfont_gen: cannot replace %s\n", out.c_str());
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
