#pragma once
// Large blocks straight from the system: mapped on their own, aligned to a
// huge page so the kernel can back them with huge pages (filling a scanned
// page then costs few page faults), and given back whole when freed, so the
// memory of a page does not stay with the process after the copy.
#include <cstddef>
#include <cstdint>

struct TMappedBlock {
    void* base { nullptr };      // what to unmap
    size_t mapped { 0 };
    uint8_t* start { nullptr };  // huge-page aligned
    size_t capacity { 0 };       // usable bytes from start
};

// Blocks from this size on are worth a mapping of their own.
constexpr size_t kMappedBlockMinimum = size_t(1) << 20;

// A zero-filled block of at least size bytes; false when the system has no room.
bool MapBlock(size_t size, TMappedBlock& block);
void UnmapBlock(TMappedBlock& block);
