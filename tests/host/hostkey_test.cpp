// The host key filter between the terminal and the key decoder: byte strings
// in, the bytes the PC gets and whether the program is to end.
#include "host/hostkey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
    std::string passed;  // bytes the decoder got
    bool hit = false;
};

// Feeds `input` (a '.' stands for a pause: the source times out once) through
// a filter for `key` and collects what comes out.
Outcome filter(const std::string& input, uint8_t key) {
    size_t at = 0;
    host::HostKeyFilter f(
        [&](int) -> int {
            if (at >= input.size()) return -1;
            const char c = input[at++];
            return c == '.' ? -1 : static_cast<unsigned char>(c);
        },
        key);
    Outcome o;
    for (int idle = 0; idle < 3 && !f.hit();) {
        const int b = f(50);
        if (b < 0) {
            if (at >= input.size()) ++idle;
            continue;
        }
        if (b >= host::kHostKeyCode) {
            o.passed += "<" + std::to_string(b - host::kHostKeyCode) + ">";
            continue;
        }
        o.passed += char(b);
    }
    o.hit = f.hit();
    return o;
}

TEST(HostKey, PairEndsLonePressesPass) {
    const std::string k(1, '\x1d');
    const struct {
        std::string input;
        std::string passed;
        bool hit;
    } cases[] = {
        {"ab", "ab", false},
        {k + k, "", true},
        {"ab" + k + k + "cd", "ab", true},  // nothing after the pair reaches the PC
        {k + "x", k + "x", false},          // a press then another key: both are keys
        {k + "." + k, k + k, false},        // a pause between: two keys for the PC
        {k + "x" + k + k, k + "x", true},
        {"\x1b[A" + k + k, "\x1b[A", true},
        {"\x03\x03", "\x03\x03", false},  // Ctrl+C is the PC's
        // The press then a letter that names a PC key no terminal sends:
        // that key (its code pair in <>), in either case.
        {k + "b", "<0>", false},
        {"a" + k + "Bc", "a<0>c", false},
        {k + ".b", k + "b", false},  // after a pause: two keys
        {k + "b" + k + k, "<0>", true},
    };
    for (const auto& c : cases) {
        Outcome o = filter(c.input, 0x1D);
        EXPECT_EQ(o.passed, c.passed) << testing::PrintToString(c.input);
        EXPECT_EQ(o.hit, c.hit) << testing::PrintToString(c.input);
    }
    // Off: every byte passes.
    Outcome o = filter(k + k + k, 0);
    EXPECT_EQ(o.passed, k + k + k);
    EXPECT_FALSE(o.hit);
    // Another key.
    o = filter("\x18\x18", 0x18);
    EXPECT_TRUE(o.hit);
}

}  // namespace

namespace {

// The decoder passes a key from the filter on as it is, also one that
// comes where an escape sequence would go on.
TEST(HostKey, TheDecoderTakesTheFiltersKeysAsTheyAre) {
    const std::vector<int> bytes = {host::kHostKeyCode + 0, 0x1B, host::kHostKeyCode + 0, 'a'};
    size_t at = 0;
    host::KeyReader r{[&](int) { return at < bytes.size() ? bytes[at++] : -1; }, {}, -1};
    std::vector<uint16_t> keys;
    uint16_t code = 0;
    while (host::decodeKey(r, 0, &code) == host::Decoded::Key) keys.push_back(code);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x0000, 0x011B, 0x0000, 0x1E61}));
}

}  // namespace
