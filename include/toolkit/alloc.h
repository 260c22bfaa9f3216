// Guarded allocation and object tags.
//
// SyAlloc never returns null: it hands out a zero-filled block or raises
// SyErrNoMem. Objects held by pointer start with a 16-bit tag word (high byte
// family, low byte member) that SyCheckTag verifies before they are changed.
//
// The heap: blocks of 1 to SyHeapMaxBlock bytes from the run time's heap,
// within a budget of SyHeapLimit bytes outstanding (default 640 KiB, the
// conventional memory of the machine). Larger requests, and a size of 0, get
// no block. Sizes are 16-bit; nothing wraps.
#pragma once

#include <cstdint>

constexpr uint16_t SyTagTimer = 0x7A01;  // a live delay timer
constexpr uint16_t SyTagDead = 0xADDE;   // written into a destroyed object's tag word

// Largest block the heap serves: one 64 KiB segment less the 16-byte header a
// far-heap block carries inside its segment.
constexpr uint16_t SyHeapMaxBlock = 0xFFF0;

// Zero-filled block of `size` bytes; raises SyErrNoMem when there is none.
void* SyAlloc(uint16_t size);
// Zero-filled block of `size` bytes, or null when there is none.
void* SyAllocTry(uint16_t size);
// Releases a block from SyAlloc or SyAllocTry; null has no effect.
void SyFree(void* block);
// Returns only when `object` is not null and its tag word equals `tag`
// (all 16 bits) or, when the low byte of `tag` is 0, its family equals the
// high byte of `tag`. Otherwise raises SyErrBadTag.
void SyCheckTag(const void* object, uint16_t tag);

// Heap budget and use, for tests and diagnostics.
uint32_t SyHeapSetLimit(uint32_t bytes);  // returns the previous limit
uint32_t SyHeapBytesInUse();
uint32_t SyHeapBlocksInUse();

// Program-start state of the heap budget (640 KiB), for tests. Blocks still
// held stay valid and are still counted.
void SyAllocResetState();
