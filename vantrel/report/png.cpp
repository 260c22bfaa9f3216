// A screen as a PNG image, drawn cell by cell with the machine's own ROM font
// the way the display shows it.
#include "vantrel/report/report.h"

#include <algorithm>
#include <png.h>

#include <cstdio>
#include <cstring>

namespace vantrel {

namespace {

// The 16 colours of a colour display (the EGA/VGA default palette: brown is
// the dark yellow with its green halved).
constexpr uint32_t kColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct CellLook {
    int fg, bg;
    bool underline = false;
};

CellLook look(uint8_t attr, bool mono) {
    if (!mono) return {attr & 0x0F, (attr >> 4) & 0x07};
    // A monochrome display: 0 on 0 (and 0 on 0 bright) is invisible, 0 on 7
    // is reverse, foreground 1 underlines, bit 3 brightens the foreground.
    uint8_t fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    bool bright = attr & 0x08;
    if (fg == 0 && bg == 0) return {0, 0};
    if (fg == 0 && bg == 7) return {0, 7};
    CellLook l{bright ? 15 : 7, 0};
    l.underline = fg == 1;
    return l;
}

// The cursor's scan lines within a cell of `h` lines from its type alone.
// A start and end within 0..7 on a taller cell are the values a program
// sets for the 8-line cell; the BIOS's cursor emulation places them on the
// tall cell (the underline 6-7 on the last lines but one, as the VGA BIOS
// shows mode 3's cursor).
bool typeCursorLines(const Screen& s, int h, int* from, int* to) {
    int a = s.curStart & 0x1F, b = s.curEnd & 0x1F;
    if (s.curHidden || a > b) return false;
    if (h > 8 && b <= 7) {
        if (a >= 5 && b == 7) {
            a = h - 3;
            b = h - 2;
        } else {
            a = a * h / 8;
            b = (b + 1) * h / 8 - 1;
        }
    }
    if (a >= h) return false;
    *from = a;
    *to = b < h ? b : h - 1;
    return true;
}

}  // namespace

CrtcCursor crtcCursor(const Screen& s) {
    pc::Regs cur;
    cur.ax = 0x0100;
    cur.cx = uint16_t((s.curStart & 0x1F) << 8 | (s.curEnd & 0x1F));
    pc::softInt(0x10, cur);
    const pc::VideoView view = pc::videoView();
    return CrtcCursor{view.charHeight, view.crtcCursorStart, view.crtcCursorEnd};
}

bool cursorLinesOnCell(const Screen& s, const CrtcCursor& c, int h, int* from, int* to) {
    if (h <= 0) return false;
    const int cell = c.cellHeight;
    if (cell <= 0) return typeCursorLines(s, h, from, to);
    int a = c.start & 0x1F, b = c.end & 0x1F;
    if (s.curHidden || a >= cell) return false;
    if (b < a || b >= cell) b = cell - 1;
    *from = a * h / cell;
    *to = std::max(*from, (b + 1) * h / cell - 1);
    return true;
}

uint32_t displayColour(int index) { return kColours[index & 15]; }

std::vector<uint8_t> romFont(int height) {
    // int 10h AX = 1130h: BH 3 the 8x8 font, 2 the 8x14, 6 the 8x16; ES:BP its
    // address, CX the bytes a glyph. A BIOS without the function leaves CX.
    pc::Regs r;
    r.ax = 0x1130;
    r.bx = uint16_t(height == 8 ? 0x0300 : height == 14 ? 0x0200 : 0x0600);
    r.cx = 0;
    if (height != 8 && height != 14 && height != 16) return {};
    pc::softInt(0x10, r);
    std::vector<uint8_t> font(size_t(256 * height));
    if (r.cx == 0 && r.es == 0 && r.bp == 0) {
        // A BIOS without function 11h: the system BIOS's own 8x8 glyphs of
        // 00h..7Fh at F000:FA6E, the ones of 80h..FFh where vector 1Fh points
        // (none when it is 0000:0000). The adapter's character generator
        // itself cannot be read.
        if (height != 8) return {};
        uint32_t low = pc::linear(0xF000, 0xFA6E);
        for (size_t i = 0; i < 128 * 8; ++i) font[i] = pc::peek(uint32_t(low + i) & 0xFFFFF);
        pc::Addr hi = pc::getVector(0x1F);
        if (hi.seg || hi.off)
            for (size_t i = 0; i < 128 * 8; ++i)
                font[128 * 8 + i] = pc::peek(uint32_t(pc::linear(hi) + i) & 0xFFFFF);
        return font;
    }
    uint32_t base = pc::linear(r.es, r.bp);
    for (size_t i = 0; i < font.size(); ++i) font[i] = pc::peek(uint32_t(base + i) & 0xFFFFF);
    return font;
}

std::vector<uint8_t> renderScreen(const Screen& s, const std::vector<uint8_t>& font, const PngOptions& o,
                                  int* width, int* height) {
    const int cw = o.cellWidth == 9 ? 9 : 8, ch = o.cellHeight;
    *width = s.cols * cw;
    *height = s.rows * ch;
    std::vector<uint8_t> px(size_t(*width) * size_t(*height), 0);
    if (ch <= 0 || font.size() < size_t(256 * ch)) return px;
    int curFrom = 0, curTo = -1;
    bool cursor =
        cursorLinesOnCell(s, o.crtc, ch, &curFrom, &curTo) && s.curRow < s.rows && s.curCol < s.cols;
    const bool twoMaps = font.size() >= size_t(512 * ch);
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c) {
            size_t i = size_t(r * s.cols + c);
            uint8_t code = s.chars[i], attr = s.attrs[i];
            CellLook l = look(attr, o.mono);
            bool hideGlyph = (attr & 0x80) && !o.blinkOn;
            bool here = cursor && r == s.curRow && c == s.curCol;
            const size_t glyph = code + ((attr & 0x08) && twoMaps ? 256u : 0u);
            for (int y = 0; y < ch; ++y) {
                uint8_t bits = font[glyph * size_t(ch) + size_t(y)];
                if (hideGlyph) bits = 0;
                if (l.underline && y == ch - 1 && !hideGlyph) bits = 0xFF;
                bool line = here && y >= curFrom && y <= curTo;
                uint8_t* row = &px[size_t(r * ch + y) * size_t(*width) + size_t(c * cw)];
                for (int x = 0; x < cw; ++x) {
                    bool on;
                    if (x < 8)
                        on = bits & (0x80 >> x);
                    else  // the ninth column repeats the eighth for the line-drawing glyphs
                        on = code >= 0xC0 && code <= 0xDF && (bits & 1);
                    row[x] = uint8_t(line || on ? l.fg : l.bg);
                }
            }
        }
    return px;
}

bool writeWhole(const std::string& path, const std::string& text, std::string* err) {
    return writeFileWhole(path, text, err);
}

bool writePng(const std::string& path, const Screen& s, const std::vector<uint8_t>& font, const PngOptions& o,
              std::string* err) {
    const bool picture = s.pictureWidth > 0 && s.pictureHeight > 0 &&
                         s.picture.size() == size_t(s.pictureWidth) * size_t(s.pictureHeight);
    if (!picture && font.size() < size_t(256 * o.cellHeight)) {
        *err = "the machine reports no " + std::to_string(o.cellWidth == 9 ? 8 : o.cellWidth) + "x" +
               std::to_string(o.cellHeight) + " ROM font";
        return false;
    }
    if (!picture && (s.rows <= 0 || s.cols <= 0)) {
        *err = "the screen has no cells";
        return false;
    }
    int w = s.pictureWidth, h = s.pictureHeight;
    // A graphics mode's picture as it is; else the cells drawn in the font.
    std::vector<uint8_t> idx = picture ? s.picture : renderScreen(s, font, o, &w, &h);
    std::vector<uint8_t> rgb(idx.size() * 3);
    for (size_t i = 0; i < idx.size(); ++i) {
        uint32_t c = kColours[idx[i] & 15];
        rgb[i * 3] = uint8_t(c >> 16);
        rgb[i * 3 + 1] = uint8_t(c >> 8);
        rgb[i * 3 + 2] = uint8_t(c);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        *err = std::string("cannot encode the image: ") + image.message;
        return false;
    }
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) {
        *err = std::string("cannot encode the image: ") + image.message;
        return false;
    }
    bytes.resize(size);
    return writeWhole(path, bytes, err);
}

bool readPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height,
             std::string* err) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *err = path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        *err = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    *width = int(image.width);
    *height = int(image.height);
    pixels->resize(size_t(*width) * size_t(*height));
    for (size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    return true;
}

}  // namespace vantrel
