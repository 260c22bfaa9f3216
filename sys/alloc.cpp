// Guarded allocation and object tags.
#include "toolkit/alloc.h"

#include <cstdlib>
#include <cstring>

#include "toolkit/prim.h"
#include "toolkit/trap.h"

namespace {

// Conventional memory of the machine: the budget of bytes outstanding.
constexpr uint32_t kDefaultLimit = 640u * 1024u;

// Each block carries its size in front of it (16 bytes keep the caller's part
// aligned as the run time's heap aligns it).
constexpr size_t kHeader = 16;

uint32_t gHeapLimit = kDefaultLimit;
uint32_t gBytesInUse = 0;
uint32_t gBlocksInUse = 0;

// The heap: null for 0 bytes, for more than one block can hold and for a
// request beyond the budget. All sums are 32-bit, so no size wraps.
void* heapGet(uint16_t size) {
    if (size == 0 || size > SyHeapMaxBlock) return nullptr;
    if (gBytesInUse > gHeapLimit || size > gHeapLimit - gBytesInUse) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::calloc(1, kHeader + size));
    if (raw == nullptr) return nullptr;
    uint16_t stored = size;
    std::memcpy(raw, &stored, sizeof stored);
    gBytesInUse += size;
    gBlocksInUse += 1;
    return raw + kHeader;
}

void heapPut(void* block) {
    auto* raw = static_cast<unsigned char*>(block) - kHeader;
    uint16_t size;
    std::memcpy(&size, raw, sizeof size);
    gBytesInUse -= size;
    gBlocksInUse -= 1;
    std::free(raw);
}

}  // namespace

void* SyAlloc(uint16_t size) {
    void* block = heapGet(size);
    if (block == nullptr) SyLongJmp(SyErrNoMem);
    StrFill(block, 0, size);
    return block;
}

void* SyAllocTry(uint16_t size) {
    void* block = heapGet(size);
    if (block != nullptr) StrFill(block, 0, size);
    return block;
}

void SyFree(void* block) {
    if (block != nullptr) heapPut(block);
}

void SyCheckTag(const void* object, uint16_t tag) {
    if (object == nullptr) SyLongJmp(SyErrBadTag);
    uint16_t word;
    std::memcpy(&word, object, sizeof word);  // little endian, as the machine stores it
    bool ok;
    if ((tag & 0x00FF) != 0) {
        ok = word == tag;
    } else {
        ok = uint16_t(word & 0xFF00) == tag;
    }
    // A destroyed object fails every check, the family check of its own
    // high byte included.
    if (!ok || word == SyTagDead) SyLongJmp(SyErrBadTag);
}

uint32_t SyHeapSetLimit(uint32_t bytes) {
    uint32_t old = gHeapLimit;
    gHeapLimit = bytes;
    return old;
}

uint32_t SyHeapBytesInUse() { return gBytesInUse; }
uint32_t SyHeapBlocksInUse() { return gBlocksInUse; }

void SyAllocResetState() { gHeapLimit = kDefaultLimit; }
