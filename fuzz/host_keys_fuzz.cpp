// Random terminal input through the key decoder: every call consumes input
// or reports nothing, so decoding the whole input ends; each key it returns
// is one a PC keyboard can produce.
#include "host/keys.h"
#include "pc/keyboard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bytes with the top bit of a control byte 0xFE meaning "the wait times
    // out here", so broken sequences are cut in every place.
    auto pos = std::make_shared<size_t>(0);
    host::KeyReader r;
    r.src = [data, size, pos](int) -> int {
        if (*pos >= size) return -1;
        uint8_t b = data[(*pos)++];
        return b == 0xFE ? -1 : b;
    };
    size_t calls = 0;
    for (;;) {
        uint16_t code = 0;
        size_t before = *pos;
        bool hadPending = r.pending >= 0;
        host::Decoded d = host::decodeKey(r, 0, &code);
        if (d == host::Decoded::Nothing && *pos >= size && r.pending < 0) break;
        // Every call that reports something has consumed input.
        if (d != host::Decoded::Nothing && *pos == before && !hadPending) std::abort();
        if (d == host::Decoded::Key) {
            // A code pair of the key table, or a character without a scan code.
            // (Alt+digit pairs carry scan codes of their own, so search them all.)
            if ((code >> 8) != 0) {
                bool found = false;
                for (size_t i = 0; i < pc::keyTableSize() && !found; ++i) {
                    const pc::KeyDef& k = pc::keyTable()[i];
                    found = code == k.normal || code == k.shift || code == k.ctrl || code == k.alt;
                }
                if (!found) std::abort();
            } else if (code < 0x80) {
                std::abort();
            }
        }
        if (++calls > size + 2) std::abort();  // each call consumes at least one byte
    }
    return 0;
}
