#include "platform/win/memory/GlobalMemory.h"
#include "platform/win/memory/MappedBlock.h"
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <unordered_map>

namespace {

// A small block comes from the heap; a large one (a scanned page) is mapped on
// its own and unmapped when freed, so a page's memory leaves the process with
// the page instead of staying for the next one.
struct Block {
    std::unique_ptr<std::byte[]> heap;
    TMappedBlock mapped;
    size_t size { 0 };
    UINT locks { 0 };

    Block() = default;
    Block(Block&& other) noexcept
        : heap(std::move(other.heap)), mapped(std::exchange(other.mapped, {})), size(other.size), locks(other.locks)
    {
    }
    Block& operator=(Block&&) = delete;
    ~Block() { UnmapBlock(mapped); }

    std::byte* data() const { return mapped.start ? reinterpret_cast<std::byte*>(mapped.start) : heap.get(); }
};

struct Table {
    std::mutex mutex;
    std::unordered_map<HGLOBAL, Block> blocks;
    HGLOBAL next { 0x10000 };
};

Table& table()
{
    static Table* t = new Table; // never destroyed: a driver may free after static destruction began
    return *t;
}

// The next handle not in use, skipping 0 when the counter wraps.
HGLOBAL freshHandle(Table& t)
{
    for (;;) {
        HGLOBAL h = t.next;
        t.next += 4;
        if (t.next < 0x10000)
            t.next = 0x10000;
        if (h != 0 && !t.blocks.count(h))
            return h;
    }
}

}

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
    Table& t = table();
    size_t reserve = bytes ? bytes : 1;
    Block block;
    block.size = bytes;
    if (reserve >= kMappedBlockMinimum) {
        // Fresh mappings read as zeros already.
        if (!MapBlock(reserve, block.mapped))
            return 0;
    } else {
        block.heap.reset(new (std::nothrow) std::byte[reserve]);
        if (!block.heap)
            return 0;
        if (flags & GMEM_ZEROINIT)
            std::memset(block.heap.get(), 0, reserve);
    }
    std::lock_guard lock(t.mutex);
    HGLOBAL h = freshHandle(t);
    t.blocks.emplace(h, std::move(block));
    return h;
}

void* GlobalLock(HGLOBAL mem)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.blocks.find(mem);
    if (it == t.blocks.end())
        return nullptr;
    ++it->second.locks;
    return it->second.data();
}

BOOL GlobalUnlock(HGLOBAL mem)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.blocks.find(mem);
    if (it == t.blocks.end() || it->second.locks == 0)
        return FALSE;
    return --it->second.locks ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    std::optional<Block> doomed; // given back outside the lock
    {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.blocks.find(mem);
        if (it == t.blocks.end())
            return mem;
        doomed.emplace(std::move(it->second));
        t.blocks.erase(it);
    }
    return 0;
}

size_t GlobalSize(HGLOBAL mem)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.blocks.find(mem);
    return it == t.blocks.end() ? 0 : it->second.size;
}

UINT GlobalLockCount(HGLOBAL mem)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.blocks.find(mem);
    return it == t.blocks.end() ? 0 : it->second.locks;
}

size_t GlobalBlockCount()
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.blocks.size();
}
