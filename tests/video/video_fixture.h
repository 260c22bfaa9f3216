// Shared set-up for the video layer's tests: a booted machine profile on a
// virtual clock, the layer at program-start state, the model's call log, and
// screen rows dumped as text plus attribute letters.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "tests/support/screen_text.h"
#include "toolkit/video.h"

namespace vidtest {

inline void Boot(pc::Profile p) {
    pc::boot(p);
    pc::useVirtualClock(pc::DateTime{});
    pc::setInterruptsEnabled(true);
    VidResetState();
}

// Straight to the model's BIOS, as set-up only (not through the layer's gate).
inline void Bios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::softInt(0x10, r);
}

// Starts recording the calls, ports and memory accesses made from now on.
inline void Record() {
    pc::clearLogs();
    pc::setLogging(true);
}

// BIOS calls recorded as "10/09" (interrupt / AH), "11", in order.
inline std::vector<std::string> Calls() {
    std::vector<std::string> out;
    char buf[16];
    for (const pc::CallRecord& c : pc::callLog()) {
        if (c.intNo == 0x10)
            std::snprintf(buf, sizeof buf, "10/%02X", c.in.ax >> 8);
        else
            std::snprintf(buf, sizeof buf, "%02X", c.intNo);
        out.push_back(buf);
    }
    return out;
}

// The recorded int 10h calls with function AH.
inline std::vector<pc::CallRecord> VideoCalls(uint8_t ah) {
    std::vector<pc::CallRecord> out;
    for (const pc::CallRecord& c : pc::callLog())
        if (c.intNo == 0x10 && (c.in.ax >> 8) == ah) out.push_back(c);
    return out;
}

inline bool PortTouched(uint16_t from, uint16_t to) {
    for (const pc::PortRecord& r : pc::portLog())
        if (r.port >= from && r.port <= to) return true;
    return false;
}

inline bool MemTouched(uint32_t from, uint32_t to) {
    for (const pc::MemRecord& r : pc::memLog())
        if (r.lin >= from && r.lin <= to) return true;
    return false;
}

inline uint8_t Bda(uint16_t off) { return pc::memory()[0x400 + off]; }

// Rows r0..r1 of the displayed page as the test tool captures it (through
// screen_text), each as "text|attrs" where every cell's attribute is shown by
// the legend's letter ('?' for one not in it).
inline std::string Rows(int r0, int r1, const std::map<uint8_t, char>& legend) {
    const screen_text::Snapshot s = screen_text::activePage(legend);
    std::string out;
    for (int r = r0; r <= r1 && r < s.rows; ++r) out += s.text[size_t(r)] + "|" + s.attr[size_t(r)] + "\n";
    return out;
}

// One expected row: text padded to the width with blanks, attributes given
// as runs of (letter, count), the rest of the row in `rest`.
inline std::string Row(const std::string& text, const std::vector<std::pair<char, int>>& runs, char rest,
                       int cols = 80) {
    std::string t = text, a;
    t.resize(size_t(cols), ' ');
    for (auto [ch, n] : runs) a.append(size_t(n), ch);
    a.resize(size_t(cols), rest);
    return t + "|" + a + "\n";
}

}  // namespace vidtest
