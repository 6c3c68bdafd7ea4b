#include "platform/win/memory/MappedBlock.h"
#include <sys/mman.h>

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

bool MapBlock(size_t size, TMappedBlock& block)
{
    if (size > (size_t(1) << 44))
        return false;
    size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    size_t mapped = rounded + kHugePage;
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return false;
    auto aligned = (reinterpret_cast<uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1);
    madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
    block.base = base;
    block.mapped = mapped;
    block.start = reinterpret_cast<uint8_t*>(aligned);
    block.capacity = rounded;
    return true;
}

void UnmapBlock(TMappedBlock& block)
{
    if (block.base)
        munmap(block.base, block.mapped);
    block = TMappedBlock {};
}
