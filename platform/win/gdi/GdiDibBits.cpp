// Shareable memory for DIB bits: a table from block start to block, so a
// recording context can find the block that holds the bits it is given and
// keep a reference instead of a copy.
#include "platform/win/gdi/GdiInternal.h"
#include "platform/win/gdi/GdiPlatform.h"
#include "platform/win/memory/MappedBlock.h"
#include <cstdlib>
#include <map>
#include <mutex>

namespace gdi {
namespace {

// Small blocks come from malloc; large ones (a page's rows) are mapped on
// their own and given back to the system as soon as the last holder lets go,
// so a printed page leaves no memory behind.
struct Block {
    void* heap { nullptr };
    TMappedBlock mapped;
    uint8_t* start { nullptr };
    size_t size { 0 };
};

void Release(Block* block)
{
    std::free(block->heap);
    UnmapBlock(block->mapped);
    delete block;
}

std::shared_ptr<Block> MakeBlock()
{
    return std::shared_ptr<Block>(new Block, &Release);
}

std::mutex& Mutex()
{
    static std::mutex m;
    return m;
}

std::map<uintptr_t, std::shared_ptr<Block>>& Blocks()
{
    static std::map<uintptr_t, std::shared_ptr<Block>> b;
    return b;
}

} // namespace

std::shared_ptr<const void> FindDibBits(const void* from, size_t bytes)
{
    auto at = reinterpret_cast<uintptr_t>(from);
    std::lock_guard lock(Mutex());
    auto& blocks = Blocks();
    auto it = blocks.upper_bound(at);
    if (it == blocks.begin())
        return nullptr;
    --it;
    const Block& b = *it->second;
    uintptr_t start = reinterpret_cast<uintptr_t>(b.start);
    if (at < start || bytes > b.size || at - start > b.size - bytes)
        return nullptr;
    return it->second;
}

} // namespace gdi

using namespace gdi;

void* GdiAllocDibBits(size_t size)
{
    if (size == 0)
        size = 1;
    if (size > (size_t(1) << 40))
        return nullptr;
    auto block = MakeBlock();
    if (size < kMappedBlockMinimum) {
        block->heap = std::malloc(size);
        if (!block->heap)
            return nullptr;
        block->start = static_cast<uint8_t*>(block->heap);
    } else {
        if (!MapBlock(size, block->mapped))
            return nullptr;
        block->start = block->mapped.start;
    }
    block->size = size;
    void* start = block->start;
    std::lock_guard lock(Mutex());
    Blocks()[reinterpret_cast<uintptr_t>(start)] = std::move(block);
    return start;
}

bool GdiFreeDibBits(void* bits)
{
    std::shared_ptr<Block> block;
    {
        std::lock_guard lock(Mutex());
        auto it = Blocks().find(reinterpret_cast<uintptr_t>(bits));
        if (it == Blocks().end())
            return false;
        block = std::move(it->second);
        Blocks().erase(it);
    }
    return true; // freed here unless a recording still holds it
}
