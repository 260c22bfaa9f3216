// Screens in tests as text: a page of the model's video memory becomes rows of
// characters plus rows of attribute letters, compared with golden rows. A
// failure prints the whole screen as C++ string rows, ready to paste.
//
//   auto s = screen_text::activePage();
//   EXPECT_TRUE(screen_text::matches(s, {"Hello", "", "world"},
//                                       {"RRRRR", "", "....."}));
//
// Text rows: bytes 20h..7Eh as themselves, every other byte as '.' (NUL as a
// blank). Attribute rows: one letter per cell through the legend (07h is '.'
// by default); an attribute the legend lacks shows as '?'. Expected rows are
// compared with trailing blanks (text) or trailing '.' (attributes) removed;
// rows below the expected ones must be blank in 07h. Attributes are compared
// only when expected attribute rows are given.
#pragma once

#include "pc/pc.h"
#include "vantrel/vantrel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace screen_text {

using Legend = std::map<uint8_t, char>;

// 07h '.', 70h 'R' (reverse), 0Fh 'B' (bright), 1Fh 'W' (white on blue),
// 00h '0', 17h 'b' (grey on blue).
inline Legend defaultLegend() {
    return {{0x07, '.'}, {0x70, 'R'}, {0x0F, 'B'}, {0x1F, 'W'}, {0x00, '0'}, {0x17, 'b'}};
}

struct Snapshot {
    int rows = 0, cols = 0;
    std::vector<std::string> text;  // full width
    std::vector<std::string> attr;  // full width, legend letters
    std::vector<std::vector<uint8_t>> rawAttr;
    int cursorRow = -1, cursorCol = -1;
    bool cursorHidden = false;
    vantrel::Screen tool;   // the active page as the tool captured it
    bool fromTool = false;  // activePage(): a failure shows the tool's grid too
};

inline std::string rtrim(std::string s, char c) {
    while (!s.empty() && s.back() == c) s.pop_back();
    return s;
}

inline char glyph(uint8_t b) {
    if (b == 0) return ' ';
    return (b >= 0x20 && b < 0x7F) ? char(b) : '.';
}

// `rows` x `cols` cells from linear address `base` of the model's memory.
inline Snapshot snapshot(uint32_t base, int rows, int cols, const Legend& legend = defaultLegend()) {
    Snapshot s;
    s.rows = rows;
    s.cols = cols;
    const uint8_t* m = pc::memory();
    for (int r = 0; r < rows; ++r) {
        std::string t, a;
        std::vector<uint8_t> raw;
        for (int c = 0; c < cols; ++c) {
            uint32_t lin = (base + uint32_t(r * cols + c) * 2) & 0xFFFFF;
            t += glyph(m[lin]);
            uint8_t at = m[(lin + 1) & 0xFFFFF];
            raw.push_back(at);
            auto it = legend.find(at);
            a += it == legend.end() ? '?' : it->second;
        }
        s.text.push_back(t);
        s.attr.push_back(a);
        s.rawAttr.push_back(raw);
    }
    return s;
}

// The active display page with its cursor, as the test tool captures it (the
// BIOS data area's mode, rows, page and cursor), so tests and recorded
// sessions see one screen.
inline Snapshot activePage(const Legend& legend = defaultLegend()) {
    const vantrel::Screen v = vantrel::captureScreen();
    Snapshot s;
    s.rows = v.rows;
    s.cols = v.cols;
    for (int r = 0; r < v.rows; ++r) {
        std::string t, a;
        std::vector<uint8_t> raw;
        for (int c = 0; c < v.cols; ++c) {
            const size_t i = size_t(r * v.cols + c);
            t += glyph(v.chars[i]);
            raw.push_back(v.attrs[i]);
            auto it = legend.find(v.attrs[i]);
            a += it == legend.end() ? '?' : it->second;
        }
        s.text.push_back(t);
        s.attr.push_back(a);
        s.rawAttr.push_back(raw);
    }
    s.cursorRow = v.curRow;
    s.cursorCol = v.curCol;
    s.cursorHidden = v.curHidden;
    s.tool = v;
    s.fromTool = true;
    return s;
}

// Page `p` of the current text mode (page size at 0040:004C), with that page's
// cursor from 0040:0050 + 2p.
inline Snapshot page(int p, const Legend& legend = defaultLegend()) {
    pc::VideoView v = pc::videoView();
    uint32_t pageSize = pc::peekw(0x0040, 0x004C);
    uint32_t base = v.base - uint32_t(v.page) * pageSize + uint32_t(p) * pageSize;
    Snapshot s = snapshot(base, v.rows, v.cols, legend);
    uint16_t pos = pc::peekw(0x0040, uint16_t(0x0050 + 2 * (p & 7)));
    s.cursorRow = pos >> 8;
    s.cursorCol = pos & 0xFF;
    return s;
}

// The whole screen as C++ rows (trailing blanks and '.' trimmed), with the
// cursor and the attributes the legend does not name.
inline std::string dump(const Snapshot& s) {
    std::ostringstream o;
    o << "screen " << s.rows << "x" << s.cols << ", cursor row " << s.cursorRow << " col " << s.cursorCol
      << (s.cursorHidden ? " (hidden)" : "") << "\ntext:\n";
    auto quoted = [](const std::string& row) {
        std::string q = "\"";
        for (char c : row) {
            if (c == '"' || c == '\\') q += '\\';
            q += c;
        }
        return q + "\"";
    };
    int lastText = -1, lastAttr = -1;
    for (int r = 0; r < s.rows; ++r) {
        if (!rtrim(s.text[r], ' ').empty()) lastText = r;
        if (!rtrim(s.attr[r], '.').empty()) lastAttr = r;
    }
    for (int r = 0; r <= lastText; ++r)
        o << "    /*" << (r < 10 ? "0" : "") << r << "*/ " << quoted(rtrim(s.text[r], ' ')) << ",\n";
    o << "attr:\n";
    for (int r = 0; r <= lastAttr; ++r)
        o << "    /*" << (r < 10 ? "0" : "") << r << "*/ " << quoted(rtrim(s.attr[r], '.')) << ",\n";
    std::map<int, bool> unknown;
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c)
            if (s.attr[r][c] == '?') unknown[s.rawAttr[r][c]] = true;
    if (!unknown.empty()) {
        o << "attributes without a legend letter ('?'):";
        for (auto& [a, _] : unknown) {
            char buf[8];
            std::snprintf(buf, sizeof buf, " %02X", a);
            o << buf;
        }
        o << "\n";
    }
    // The same screen in the test tool's grid, as a recorded session holds it.
    if (s.fromTool) o << vantrel::formatScreen(s.tool);
    return o.str();
}

// Compares a snapshot with golden rows (see the top of this file).
inline ::testing::AssertionResult matches(const Snapshot& s, const std::vector<std::string>& text,
                                          const std::vector<std::string>& attr = {}) {
    std::ostringstream why;
    for (int r = 0; r < s.rows; ++r) {
        std::string want = r < int(text.size()) ? rtrim(text[r], ' ') : "";
        std::string got = rtrim(s.text[r], ' ');
        if (want != got) why << "text row " << r << ": want \"" << want << "\" got \"" << got << "\"\n";
        if (!attr.empty()) {
            std::string wantA = r < int(attr.size()) ? rtrim(attr[r], '.') : "";
            std::string gotA = rtrim(s.attr[r], '.');
            if (wantA != gotA)
                why << "attr row " << r << ": want \"" << wantA << "\" got \"" << gotA << "\"\n";
        }
    }
    if (int(text.size()) > s.rows || int(attr.size()) > s.rows)
        why << "more expected rows than the screen has (" << s.rows << ")\n";
    if (why.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why.str() << dump(s);
}

}  // namespace screen_text
