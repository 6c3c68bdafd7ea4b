#include "platform/win/memory/GlobalMemory.h"
#include "platform/win/memory/MappedBlock.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unordered_map>
#include <utility>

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

namespace {

// The "Name:   value kB" lines of a /proc file, in bytes (other lines skipped).
std::unordered_map<std::string, uint64_t> ProcKilobytes(const char* path)
{
    std::unordered_map<std::string, uint64_t> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos || line.find(" kB") == std::string::npos)
            continue;
        values[line.substr(0, colon)] = std::strtoull(line.c_str() + colon + 1, nullptr, 10) * 1024;
    }
    return values;
}

uint64_t ReadNumber(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text == "max")
        return UINT64_MAX;
    return std::strtoull(text.c_str(), nullptr, 10);
}

// The limit of the control group the process runs in and what the group
// uses (version 2, or version 1's memory controller); UINT64_MAX for none.
void GroupMemory(uint64_t& limit, uint64_t& used)
{
    limit = used = UINT64_MAX;
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        std::string controllers = line.substr(first + 1, second - first - 1), path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            uint64_t l = ReadNumber("/sys/fs/cgroup" + path + "/memory.max");
            if (l < limit) {
                limit = l;
                used = ReadNumber("/sys/fs/cgroup" + path + "/memory.current");
            }
        } else if (controllers == "memory") {
            uint64_t l = ReadNumber("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes");
            if (l < limit) {
                limit = l;
                used = ReadNumber("/sys/fs/cgroup/memory" + path + "/memory.usage_in_bytes");
            }
        }
    }
}

}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status)
{
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX))
        return FALSE;
    auto meminfo = ProcKilobytes("/proc/meminfo");
    if (!meminfo.count("MemTotal"))
        return FALSE;
    uint64_t total = meminfo["MemTotal"];
    uint64_t available = meminfo.count("MemAvailable") ? meminfo["MemAvailable"] : meminfo["MemFree"];
    uint64_t groupLimit, groupUsed;
    GroupMemory(groupLimit, groupUsed);
    if (groupLimit < total) {
        total = groupLimit;
        available = std::min(available, groupUsed < groupLimit ? groupLimit - groupUsed : 0);
    }
    status->ullTotalPhys = total;
    status->ullAvailPhys = std::min(available, total);
    status->dwMemoryLoad = total ? static_cast<DWORD>((total - status->ullAvailPhys) * 100 / total) : 0;
    status->ullTotalPageFile = total + meminfo["SwapTotal"];
    status->ullAvailPageFile = status->ullAvailPhys + meminfo["SwapFree"];

    // Address space: the process's limit, less what it has mapped.
    rlimit limit {};
    uint64_t space = UINT64_MAX;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        space = limit.rlim_cur;
    if (space == UINT64_MAX)
        space = uint64_t(1) << 47; // the user half of a 48-bit address space
    uint64_t mapped = ProcKilobytes("/proc/self/status")["VmSize"];
    status->ullTotalVirtual = space;
    status->ullAvailVirtual = mapped < space ? space - mapped : 0;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}
