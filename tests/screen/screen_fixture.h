// Fixture and screen rendering for the screen writer's tests: a booted colour
// PC on a virtual clock, a region of page 0 of B800h rendered as rows of text
// with their attribute runs in hex (whole screens go through screen_text), and
// an output handler that records every call.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "toolkit/toolkit.h"
#include "pc/pc.h"
#include "toolkit/screen.h"
#include "toolkit/prim.h"
#include "toolkit/strfmt.h"
#include "toolkit/beep.h"
#include "tests/support/screen_text.h"

namespace scrtest {

constexpr uint16_t kVideoSeg = 0xB800;
constexpr int kColumns = 80;
constexpr int kRows = 25;

inline uint8_t CharAt(int row, int col) { return pc::peek(kVideoSeg, uint16_t((row * kColumns + col) * 2)); }
inline uint8_t AttrAt(int row, int col) {
    return pc::peek(kVideoSeg, uint16_t((row * kColumns + col) * 2 + 1));
}

// Writes cells straight into video memory, to set up a screen.
inline void Put(int row, int col, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint16_t off = uint16_t((row * kColumns + col + int(i)) * 2);
        pc::poke(kVideoSeg, off, uint8_t(text[i]));
        pc::poke(kVideoSeg, uint16_t(off + 1), attr);
    }
}

// Rows r0..r1 (inclusive), columns c0..c1-1, one line per row:
//   "|text|  07x3 70x5"  - the characters (control codes as '~', NUL as ' '),
// then the attribute runs from left to right.
inline std::string Grid(int r0, int r1, int c0 = 0, int c1 = kColumns) {
    std::string out;
    for (int r = r0; r <= r1; ++r) {
        std::string text = "|";
        for (int c = c0; c < c1; ++c) {
            const uint8_t ch = CharAt(r, c);
            text += ch == 0 ? ' ' : (ch < 32 || ch >= 127) ? '~' : char(ch);
        }
        text += "|";
        std::string runs;
        int c = c0;
        while (c < c1) {
            const uint8_t a = AttrAt(r, c);
            int n = 0;
            while (c < c1 && AttrAt(r, c) == a) ++c, ++n;
            char buf[16];
            snprintf(buf, sizeof buf, " %02Xx%d", a, n);
            runs += buf;
        }
        out += text + " " + runs + "\n";
    }
    return out;
}

// Cursor of page 0 from the BIOS data area (0040:0050: column, then row).
struct Cursor {
    int row, col;
    bool operator==(const Cursor&) const = default;
};
inline Cursor CursorOf(int page = 0) {
    const uint16_t w = pc::peekw(0x40, uint16_t(0x50 + 2 * page));
    return {w >> 8, w & 0xFF};
}
inline std::ostream& operator<<(std::ostream& os, const Cursor& c) {
    return os << "(" << c.row << "," << c.col << ")";
}

// One recorded output-handler call.
struct Call {
    int16_t op, row, col, count;
    std::string text;  // the characters the operation reads; "<null>" for none
    int16_t attr;
    bool operator==(const Call&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << "{op " << c.op << ", " << c.row << "," << c.col << ", n " << c.count << ", \"" << c.text
              << "\", attr " << std::hex << c.attr << std::dec << "}";
}

inline std::vector<Call>& Calls() {
    static std::vector<Call> calls;
    return calls;
}

inline void Record(int16_t op, int16_t row, int16_t col, int16_t count, const char* text, int16_t attr) {
    const bool run = op == ScrOpTextChars || op == ScrOpTextCells;
    const size_t n = run ? (count > 0 ? size_t(count) : 0) : 1;
    Calls().push_back({op, row, col, count, text ? std::string(text, n) : std::string("<null>"), attr});
}

// Number of tones the speaker started (a bell tune is four).
inline int TonesPlayed() {
    int n = 0;
    bool on = false;
    for (const auto& e : pc::speakerTimeline()) {
        if (e.on && !on) ++n;
        on = e.on;
    }
    return n;
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::boot(pc::Profile::Vga);
        pc::useVirtualClock(pc::DateTime{}, 1);
        ToolkitResetState();
        Calls().clear();
    }
    void TearDown() override { ToolkitResetState(); }
    void UseRecorder() { ScrSetOutput(Record); }
};

}  // namespace scrtest
