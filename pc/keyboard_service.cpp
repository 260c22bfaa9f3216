// The BIOS keyboard service (interrupt 16h) and the keyboard buffer in the
// data area behind it.
#include "pc/model.h"
#include "pc/pc.h"

#include <deque>

namespace pc {

namespace {

// The BIOS keyboard buffer lives in the data area (0040:001E..003D, head at
// 001A, tail at 001C, 15 keys). Keys pushed while it is full wait in the
// keyboard's own queue and move in as the program takes keys, so none is lost.
std::deque<uint16_t> gPendingKeys;
KeySource gKeySource;

uint16_t bufStart() { return detail::bdaw(0x80); }
uint16_t bufEnd() { return detail::bdaw(0x82); }

uint16_t nextSlot(uint16_t p) {
    p = uint16_t(p + 2);
    return p >= bufEnd() ? bufStart() : p;
}

bool bufEmpty() { return detail::bdaw(0x1A) == detail::bdaw(0x1C); }

bool bufPut(uint16_t key) {
    uint16_t tail = detail::bdaw(0x1C);
    uint16_t next = nextSlot(tail);
    if (next == detail::bdaw(0x1A)) return false;
    detail::setBdaw(tail, key);
    detail::setBdaw(0x1C, next);
    return true;
}

void refill() {
    while (!gPendingKeys.empty() && bufPut(gPendingKeys.front())) gPendingKeys.pop_front();
}

uint16_t bufPeek() { return detail::bdaw(detail::bdaw(0x1A)); }

uint16_t bufTake() {
    uint16_t head = detail::bdaw(0x1A);
    uint16_t key = detail::bdaw(head);
    detail::setBdaw(0x1A, nextSlot(head));
    refill();
    return key;
}

}  // namespace

void pushKey(uint16_t scanAndChar) {
    refill();
    if (!gPendingKeys.empty() || !bufPut(scanAndChar)) gPendingKeys.push_back(scanAndChar);
}

bool keyAvailable() { return !bufEmpty() || !gPendingKeys.empty(); }

void setKeySource(KeySource src) { gKeySource = std::move(src); }

namespace detail {

void resetKeyboard() {
    gPendingKeys.clear();
    gKeySource = nullptr;
}

// Waits for a key as function 00h does: the host gets a chance to feed the
// keyboard, then the key source is asked; with no way to get a key the wait
// fails instead of hanging.
uint16_t waitKey() {
    int emptyAnswers = 0;
    refill();
    while (bufEmpty()) {
        idle();
        if (!bufEmpty()) break;
        if (!gKeySource || !gKeySource()) fatal("keyboard wait with no key to read");
        if (bufEmpty() && ++emptyAnswers >= 1000)
            fatal("keyboard wait: the key source returned no key");
    }
    return bufTake();
}

void keyboardService(Regs& r) {
    switch (hi(r.ax)) {
        case 0x00: case 0x10:
            r.ax = waitKey();
            break;
        case 0x01: case 0x11:
            // Keys waiting beyond a buffer that the program emptied itself
            // (head set to tail) move in now.
            refill();
            if (!keyAvailable()) idle();
            if (bufEmpty()) {
                r.flags |= kZF;
            } else {
                r.flags &= uint16_t(~kZF);
                r.ax = bufPeek();
            }
            break;
        case 0x02: case 0x12:
            setLo(r.ax, bda(0x17));
            break;
        case 0x05:
            // Store a key in the buffer: AL 0 done, 1 buffer full.
            refill();
            setLo(r.ax, bufPut(r.cx) ? 0 : 1);
            break;
        default:
            break;
    }
}

}  // namespace detail

}  // namespace pc
