// Movable global memory: handles, zero-filling, lock counts, unknown handles,
// large blocks zero-filled and given back to the system when freed, the
// memory status of the system and the process, and
// handles shared between threads.
#include "platform/win/memory/GlobalMemory.h"
#include <algorithm>
#include <fstream>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Exercises an emulation of movable global memory: GlobalAlloc hands out a handle, GlobalLock
// turns it into an address and counts locks, GlobalUnlock counts them down, and GlobalFree ends
// the block. GlobalBlockCount shows blocks that are still live, so each test can check that it
// gave back everything it took. Further tests check that a reused large block is still
// zero-filled, that a freed large block leaves the process's resident memory (read from /proc),
// that the memory status follows an address-space limit set in a forked child, and that handles
// made on one thread work on another.
TEST(GlobalMemory, BlocksAreNamedByNonzeroHandlesAndZeroFilledOnRequest)
{
    size_t before = GlobalBlockCount();
    HGLOBAL a = GlobalAlloc(GHND, 6);
    // Even a zero-byte movable block gets its own nonzero handle.
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(GlobalSize(a), 6u);
    EXPECT_EQ(GlobalSize(b), 0u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(a));
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(std::all_of(bytes, bytes + 6, [](unsigned char c) { return c == 0; }));
    EXPECT_NE(GlobalLock(b), nullptr) << "an empty block still has an address";
    EXPECT_EQ(GlobalBlockCount(), before + 2);
    // GlobalFree returns 0 on success and the handle itself on failure, as the loop below checks.
    EXPECT_EQ(GlobalFree(a), 0u);
    EXPECT_EQ(GlobalFree(b), 0u);
    EXPECT_EQ(GlobalBlockCount(), before);
}

TEST(GlobalMemory, LocksAreCounted)
{
    HGLOBAL h = GlobalAlloc(GHND, 16);
    void* first = GlobalLock(h);
    EXPECT_EQ(GlobalLock(h), first) << "the block does not move while locked";
    EXPECT_EQ(GlobalLockCount(h), 2u);
    // Unlock reports whether the block is still locked: 2 to 1 gives true, 1 to 0 gives false, and
    // at 0 it stays false.
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h)) << "not locked any more";
    EXPECT_EQ(GlobalLockCount(h), 0u);
    GlobalFree(h);
}

TEST(GlobalMemory, UnknownAndFreedHandles)
{
    HGLOBAL h = GlobalAlloc(GHND, 4);
    GlobalFree(h);
    // The null handle, a handle already freed and a made-up value must all be refused without
    // crashing.
    for (HGLOBAL bad : { HGLOBAL(0), h, HGLOBAL(0xDEAD) }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_FALSE(GlobalUnlock(bad));
        EXPECT_EQ(GlobalSize(bad), 0u);
        EXPECT_EQ(GlobalFree(bad), bad) << "freeing twice is refused, not a crash";
    }
}

TEST(GlobalMemory, AReusedLargeBlockIsStillZeroFilledWhenAsked)
{
    const size_t size = 3u << 20;
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memset(GlobalLock(first), 0xAB, size);
    GlobalUnlock(first);
    GlobalFree(first);
    // The first block was filled with 0xAB; if its 3 MB is handed out again, GHND must still clear
    // every byte of the 1000-byte-smaller block.
    HGLOBAL second = GlobalAlloc(GHND, size - 1000);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(second));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(GlobalSize(second), size - 1000);
    EXPECT_TRUE(std::all_of(bytes, bytes + size - 1000, [](unsigned char c) { return c == 0; }));
    GlobalUnlock(second);
    GlobalFree(second);
}

// Resident memory of the process in bytes.
size_t Resident()
{
    size_t pages = 0, resident = 0;
    // statm gives the total program size and then the resident size, both in pages.
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

TEST(GlobalMemory, AFreedPageLeavesTheProcess)
{
    // A scanned page's block, filled, then freed: nothing of it stays resident.
    const size_t size = 96u << 20;
    HGLOBAL page = GlobalAlloc(GMEM_MOVEABLE, size);
    ASSERT_NE(page, 0u);
    std::memset(GlobalLock(page), 0x5A, size);
    GlobalUnlock(page);
    size_t filled = Resident();
    GlobalFree(page);
    // Resident memory must fall by more than 96 MB minus 8 MB of slack for other changes during
    // the test.
    EXPECT_LT(Resident() + size - (8u << 20), filled) << "freed, and given back";
}

TEST(GlobalMemory, StatusTellsWhatTheSystemAndTheProcessLimitLeave)
{
    MEMORYSTATUSEX wrong;
    // dwLength must equal the structure's size; 12 is rejected.
    wrong.dwLength = 12;
    EXPECT_FALSE(GlobalMemoryStatusEx(&wrong));
    EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));

    MEMORYSTATUSEX status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_GT(status.ullTotalPhys, 0u);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    EXPECT_LE(status.ullAvailVirtual, status.ullTotalVirtual);

    // A process limited to its address space plus 256 MB has about that much left.
    pid_t child = fork();
    if (child == 0) {
        MEMORYSTATUSEX before;
        GlobalMemoryStatusEx(&before);
        uint64_t used = before.ullTotalVirtual - before.ullAvailVirtual;
        // The limit is the address space used plus 256 MB, so the available virtual space must lie
        // between 192 MB and 256 MB, allowing 64 MB for what the child maps meanwhile.
        rlimit limit { used + (256u << 20), used + (256u << 20) };
        setrlimit(RLIMIT_AS, &limit);
        MEMORYSTATUSEX after;
        GlobalMemoryStatusEx(&after);
        bool right = after.ullTotalVirtual == limit.rlim_cur && after.ullAvailVirtual > (192u << 20)
            && after.ullAvailVirtual <= (256u << 20);
        // _exit leaves without running the test framework's teardown in the child.
        _exit(right ? 0 : 1);
    }
    int exit = -1;
    waitpid(child, &exit, 0);
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0);
}

TEST(GlobalMemory, HandlesPassBetweenThreads)
{
    size_t before = GlobalBlockCount();
    std::vector<HGLOBAL> handles(4000);
    std::thread producer([&] {
        for (size_t i = 0; i < handles.size(); ++i) {
            // Each block stores its own index, which the consumer thread checks after the producer
            // has finished.
            handles[i] = GlobalAlloc(GHND, 8);
            *static_cast<uint32_t*>(GlobalLock(handles[i])) = uint32_t(i);
            GlobalUnlock(handles[i]);
        }
    });
    producer.join();
    std::vector<HGLOBAL> sorted = handles;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "every handle is unique";
    std::thread consumer([&] {
        for (size_t i = 0; i < handles.size(); ++i) {
            EXPECT_EQ(*static_cast<uint32_t*>(GlobalLock(handles[i])), uint32_t(i));
            GlobalUnlock(handles[i]);
            GlobalFree(handles[i]);
        }
    });
    consumer.join();
    EXPECT_EQ(GlobalBlockCount(), before);
}

}
