/*
 * Reserves one huge page more than asked for, keeps the 2 MiB-aligned stretch inside it and unmaps
 * the slack before and after it, so UnmapBlock later gives back exactly base and mapped.
 */
#include "platform/win/memory/MappedBlock.h"
#include <sys/mman.h>
#include <unistd.h>

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

bool MapBlock(size_t size, TMappedBlock& block)
{
    // Sizes above 2^44 bytes are refused, which also keeps the rounding up and the added slack
    // from overflowing size_t.
    if (size > (size_t(1) << 44))
        return false;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // For 3,000,000 bytes with 4 KiB pages this gives 733 pages, or 3,002,368 bytes, and one whole
    // huge page of that is advised.
    size_t length = (size + page - 1) / page * page;
    size_t reserved = length + kHugePage;
    void* base = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return false;
    // Keep the huge-page aligned part, give back the slack on either side.
    auto at = reinterpret_cast<uintptr_t>(base);
    auto aligned = (at + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > at)
        munmap(base, aligned - at);
    size_t tail = reserved - (aligned - at) - length;
    if (tail)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    // Whole huge pages only: a partly used last one would count in full.
    if (length >= kHugePage)
        madvise(reinterpret_cast<void*>(aligned), length / kHugePage * kHugePage, MADV_HUGEPAGE);
    block.base = reinterpret_cast<void*>(aligned);
    block.mapped = length;
    block.start = reinterpret_cast<uint8_t*>(aligned);
    block.capacity = length;
    return true;
}

void UnmapBlock(TMappedBlock& block)
{
    if (block.base)
        munmap(block.base, block.mapped);
    block = TMappedBlock {};
}
