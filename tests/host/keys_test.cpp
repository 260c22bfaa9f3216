// Terminal byte strings as xterm, tmux and the Linux console send them,
// decoded into the code pairs int 16h function 00h returns on a PC.
#include "host/keys.h"

#include <curses.h>
#include <term.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A byte source over a string: each byte at once, then nothing (every wait
// times out).
host::KeyReader readerOf(const std::string& bytes, std::vector<host::KeySeq> table = {}) {
    auto pos = std::make_shared<size_t>(0);
    host::KeyReader r;
    r.src = [bytes, pos](int) -> int {
        if (*pos >= bytes.size()) return -1;
        return static_cast<unsigned char>(bytes[(*pos)++]);
    };
    r.table = std::move(table);
    return r;
}

// Every key the bytes give, dropped sequences as 0xFFFF.
std::vector<uint16_t> decodeAll(const std::string& bytes, std::vector<host::KeySeq> table = {}) {
    host::KeyReader r = readerOf(bytes, std::move(table));
    std::vector<uint16_t> out;
    for (int guard = 0; guard < 100; ++guard) {
        uint16_t code = 0;
        host::Decoded d = host::decodeKey(r, 0, &code);
        if (d == host::Decoded::Nothing) break;
        out.push_back(d == host::Decoded::Key ? code : 0xFFFF);
    }
    return out;
}

std::string hex(const std::vector<uint16_t>& v) {
    std::string s;
    for (uint16_t c : v) {
        char b[8];
        std::snprintf(b, sizeof b, "%04X ", c);
        s += b;
    }
    return s;
}

struct Case {
    const char* what;
    std::string bytes;
    uint16_t code;  // 0xFFFF: dropped
};

const Case kCases[] = {
    // Plain keys: printable characters with their scan codes.
    {"a", "a", 0x1E61},
    {"A", "A", 0x1E41},
    {"1", "1", 0x0231},
    {"!", "!", 0x0221},
    {"Space", " ", 0x3920},
    {"D is a letter, not F10", "D", 0x2044},
    {"; is a character, not F1", ";", 0x273B},
    {"Enter", "\r", 0x1C0D},
    {"Esc alone", "\x1b", 0x011B},
    {"Backspace (DEL)", "\x7f", 0x0E08},
    {"Backspace (BS)", "\x08", 0x0E08},
    {"Tab", "\t", 0x0F09},
    {"Ctrl+A", "\x01", 0x1E01},
    {"Ctrl+C", "\x03", 0x2E03},
    // F1..F10 as xterm and tmux send them.
    {"F1 SS3", "\x1bOP", 0x3B00},
    {"F2 SS3", "\x1bOQ", 0x3C00},
    {"F3 SS3", "\x1bOR", 0x3D00},
    {"F4 SS3", "\x1bOS", 0x3E00},
    {"F5", "\x1b[15~", 0x3F00},
    {"F6", "\x1b[17~", 0x4000},
    {"F7", "\x1b[18~", 0x4100},
    {"F8", "\x1b[19~", 0x4200},
    {"F9", "\x1b[20~", 0x4300},
    {"F10", "\x1b[21~", 0x4400},
    {"F1 VT220 (rxvt, screen)", "\x1b[11~", 0x3B00},
    // Modified function keys: xterm modifier parameter.
    {"Shift+F1", "\x1b[1;2P", 0x5400},
    {"Alt+F1", "\x1b[1;3P", 0x6800},
    {"Ctrl+F1", "\x1b[1;5P", 0x5E00},
    {"Ctrl+Alt+F1 (Alt ranks first)", "\x1b[1;7P", 0x6800},
    {"Shift+F5", "\x1b[15;2~", 0x5800},
    {"Shift+F10", "\x1b[21;2~", 0x5D00},
    {"Ctrl+F10", "\x1b[21;5~", 0x6700},
    {"Alt+F10", "\x1b[21;3~", 0x7100},
    {"Alt+F1 as ESC + F1", "\x1b\x1bOP", 0x6800},
    {"Shift+F1 SS3 with modifier", "\x1bO2P", 0x5400},
    // Cursor and editing keys.
    {"Up CSI", "\x1b[A", 0x4800},
    {"Up SS3", "\x1bOA", 0x4800},
    {"Down", "\x1b[B", 0x5000},
    {"Right", "\x1b[C", 0x4D00},
    {"Left", "\x1b[D", 0x4B00},
    {"Home CSI H", "\x1b[H", 0x4700},
    {"Home CSI 1~", "\x1b[1~", 0x4700},
    {"Home SS3", "\x1bOH", 0x4700},
    {"End CSI F", "\x1b[F", 0x4F00},
    {"End CSI 4~", "\x1b[4~", 0x4F00},
    {"PgUp", "\x1b[5~", 0x4900},
    {"PgDn", "\x1b[6~", 0x5100},
    {"Ins", "\x1b[2~", 0x5200},
    {"Del", "\x1b[3~", 0x5300},
    {"Ctrl+Left", "\x1b[1;5D", 0x7300},
    {"Ctrl+Right", "\x1b[1;5C", 0x7400},
    {"Ctrl+Home", "\x1b[1;5H", 0x7700},
    {"Ctrl+End", "\x1b[1;5F", 0x7500},
    {"Ctrl+PgUp", "\x1b[5;5~", 0x8400},
    {"Ctrl+PgDn", "\x1b[6;5~", 0x7600},
    {"Shift+Up gives the keypad digit", "\x1b[1;2A", 0x4838},
    {"Shift+Tab", "\x1b[Z", 0x0F00},
    {"Ctrl+Alt+Del", "\x1b[3;7~", 0xFF04},
    {"Ctrl+Alt+Shift+Del", "\x1b[3;8~", 0xFF04},
    {"Alt+Del gives no pair", "\x1b[3;3~", 0xFFFF},
    // Linux console.
    {"F1 linux", "\x1b[[A", 0x3B00},
    {"F5 linux", "\x1b[[E", 0x3F00},
    {"Shift+F3 linux", "\x1b[25~", 0x5600},
    {"Shift+F10 linux", "\x1b[34~", 0x5D00},
    // Alt with letters and digits (meta sends ESC first).
    {"Alt+X", "\x1bx", 0x2D00},
    {"Alt+Shift+X", "\x1bX", 0x2D00},
    {"Alt+Q", "\x1bq", 0x1000},
    {"Alt+1",
     "\x1b"
     "1",
     0x7800},
    {"Alt+0",
     "\x1b"
     "0",
     0x8100},
    {"Alt+O (ESC O then nothing)", "\x1bO", 0x1800},
    {"Ctrl+Alt+A is Alt+A", "\x1b\x01", 0x1E00},
    // Keypad in application mode.
    {"keypad Enter", "\x1bOM", 0x1C0D},
    {"keypad 7", "\x1bOw", 0x4737},
    {"keypad +", "\x1bOk", 0x4E2B},
    // Characters beyond ASCII typed as UTF-8: their code page 437 byte.
    {"e acute", "\xc3\xa9", 0x0082},
    {"u umlaut", "\xc3\xbc", 0x0081},
    {"box corner", "\xe2\x94\x8c", 0x00DA},
    // No PC key: dropped whole.
    {"F11", "\x1b[23~", 0xFFFF},
    {"unknown CSI number", "\x1b[99~", 0xFFFF},
    {"SGR mouse report", "\x1b[<0;10;5M", 0xFFFF},
    {"Ctrl+Up (not in the plain service)", "\x1b[1;5A", 0xFFFF},
    {"Alt+Up", "\x1b\x1b[A", 0xFFFF},
    {"CSI cut short", "\x1b[1;", 0xFFFF},
    {"ESC [ alone", "\x1b[", 0xFFFF},
    {"Linux console cut short", "\x1b[[", 0xFFFF},
    {"Linux console bad letter", "\x1b[[Z", 0xFFFF},
    {"stray continuation byte", "\x80", 0xFFFF},
    {"UTF-8 cut short", "\xe2\x94", 0xFFFF},
    {"character with no CP437 glyph", "\xe2\x82\xac", 0xFFFF},
    {"unknown SS3", "\x1bOz", 0xFFFF},
};

TEST(KeyDecoder, TerminalSequencesGiveThePcCodePairs) {
    for (const Case& c : kCases) {
        std::vector<uint16_t> got = decodeAll(c.bytes);
        ASSERT_EQ(got.size(), 1u) << c.what << ": " << hex(got);
        EXPECT_EQ(got[0], c.code) << c.what << ": got " << hex(got);
    }
}

TEST(KeyDecoder, KeysInARowAndBrokenSequencesDoNotSwallowTheNextKey) {
    // Typed ahead: several keys in one read.
    EXPECT_EQ(hex(decodeAll("ab\x1b[A\r\x1bOP")), "1E61 3062 4800 1C0D 3B00 ");
    // A sequence cut short by the next one's ESC: the first is dropped, the
    // second still arrives.
    EXPECT_EQ(hex(decodeAll("\x1b[1;\x1b[A")), "FFFF 4800 ");
    // An over-long sequence is read to its end and dropped; the key after it
    // arrives.
    EXPECT_EQ(hex(decodeAll("\x1b[" + std::string(200, '1') + "~x")), "FFFF 2D78 ");
    // A control byte inside a sequence breaks it.
    EXPECT_EQ(hex(decodeAll("\x1b[1\x03"
                            "a")),
              "FFFF 1E61 ");
    // Broken UTF-8 gives the following ASCII byte back.
    EXPECT_EQ(hex(decodeAll("\xc3"
                            "a")),
              "FFFF 1E61 ");
}

TEST(KeyDecoder, NoInputIsNothingAndNeverBlocks) {
    EXPECT_TRUE(decodeAll("").empty());
    host::KeyReader r;  // no source at all
    uint16_t code = 0x1234;
    EXPECT_EQ(host::decodeKey(r, 0, &code), host::Decoded::Nothing);
    EXPECT_EQ(code, 0x1234);
}

TEST(KeyDecoder, TerminfoTableIsMatchedFirst) {
    // A terminal whose entry sends something the generic rules read
    // differently wins with its own table.
    std::vector<host::KeySeq> table = {{"\x1b[11~", 0x3C00}};
    EXPECT_EQ(hex(decodeAll("\x1b[11~", table)), "3C00 ");
}

// The terminfo entries of xterm, tmux and the Linux console (installed with
// ncurses) decode to the same keys.
TEST(KeyDecoder, TerminfoEntriesOfCommonTerminals) {
    struct Term {
        const char* name;
        std::vector<std::pair<const char*, uint16_t>> caps;  // capability, expected code
    };
    const Term terms[] = {
        {"xterm-256color",
         {{"kf1", 0x3B00},
          {"kf10", 0x4400},
          {"kcuu1", 0x4800},
          {"khome", 0x4700},
          {"kdch1", 0x5300},
          {"kLFT5", 0x7300},
          {"kcbt", 0x0F00}}},
        {"tmux-256color", {{"kf1", 0x3B00}, {"kf5", 0x3F00}, {"kcud1", 0x5000}, {"knp", 0x5100}}},
        {"linux", {{"kf1", 0x3B00}, {"kf5", 0x3F00}, {"kf6", 0x4000}, {"kich1", 0x5200}}},
    };
    int fd = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(fd, 0);
    for (const Term& t : terms) {
        int err = 0;
        if (setupterm(const_cast<char*>(t.name), fd, &err) != OK) {
            ADD_FAILURE() << "no terminfo entry for " << t.name;
            continue;
        }
        std::vector<host::KeySeq> table = host::terminfoKeys();
        for (const auto& [cap, code] : t.caps) {
            char* s = tigetstr(const_cast<char*>(cap));
            ASSERT_TRUE(s != nullptr && s != reinterpret_cast<char*>(-1)) << t.name << " " << cap;
            std::vector<uint16_t> got = decodeAll(s, table);
            ASSERT_EQ(got.size(), 1u) << t.name << " " << cap;
            EXPECT_EQ(got[0], code) << t.name << " " << cap << ": " << hex(got);
            // The generic rules agree with the entry.
            EXPECT_EQ(hex(decodeAll(s)), hex(got)) << t.name << " " << cap;
        }
        del_curterm(cur_term);
    }
    ::close(fd);
}

}  // namespace
