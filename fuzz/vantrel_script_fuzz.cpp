// Random script text: parse; an accepted script written out and parsed again
// must give the same text, and a refused one gets a message that holds no
// control character (nothing of a script may reach the terminal raw). The
// same text read as the font block and as the picture block of a screen
// dump: one accepted reads back as written.
#include "vantrel/vantrel.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

void fontBlock(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    vantrel::Font f;
    std::string err;
    if (!vantrel::parseFont(lines, 1, &f, &err)) {
        if (err.empty()) std::abort();
        return;
    }
    if (f.glyphs.size() != size_t(512 * f.height)) std::abort();
    const std::string once = vantrel::formatFont(f);
    std::vector<std::string> again;
    std::istringstream in2(once);
    for (std::string l; std::getline(in2, l);) again.push_back(l);
    vantrel::Font g;
    if (!vantrel::parseFont(again, 1, &g, &err) || g.glyphs != f.glyphs) std::abort();
}

void pictureBlock(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    vantrel::Screen s;
    std::string err;
    if (!vantrel::parsePicture(lines, 1, &s, &err)) {
        if (err.empty() || !s.picture.empty()) std::abort();
        return;
    }
    if (s.picture.size() != size_t(s.pictureWidth) * size_t(s.pictureHeight)) std::abort();
    std::vector<std::string> again;
    std::istringstream in2(vantrel::formatPicture(s));
    for (std::string l; std::getline(in2, l);) again.push_back(l);
    vantrel::Screen t;
    if (!vantrel::parsePicture(again, 1, &t, &err) || t.picture != s.picture) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    fontBlock(text);
    pictureBlock(text);
    vantrel::Script s;
    std::string err;
    if (!vantrel::parseScript(text, &s, &err)) {
        if (err.empty()) std::abort();
        for (unsigned char c : err)
            if (c < 0x20 || c == 0x7F) std::abort();
        return 0;
    }
    std::string once = vantrel::formatScript(s);
    vantrel::Script again;
    if (!vantrel::parseScript(once, &again, &err)) std::abort();
    if (vantrel::formatScript(again) != once) std::abort();
    return 0;
}
