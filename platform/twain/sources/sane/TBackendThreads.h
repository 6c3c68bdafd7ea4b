#pragma once
// The threads a SANE backend starts for a scan.
//
// Many backends read the device on a thread of their own, started in
// sane_start, and end it with a thread cancellation in sane_cancel (and when a
// read reaches the end of the page). A cancellation that lands while that
// thread is leaving — inside the allocator, freeing its caches — leaves the
// allocator's lock held for good, and the next read that needs the lock never
// returns. Letting the backend's thread end on its own before the scan is
// ended closes that window.
//
// A new thread inherits its creator's name, so the scanning thread carries a
// name of its own, and the backend's threads are the new threads that carry
// it too.
#include <chrono>
#include <set>
#include <sys/types.h>

class TBackendThreads {
public:
    static constexpr const char* kName = "velmora-sane";

    // Names the calling thread (the scanning worker, before it talks to SANE).
    static void NameScanningThread();

    // Remembers the named threads that exist now (before sane_start).
    void Snapshot();

    // Waits until the named threads started since the snapshot (other than
    // the caller) have ended, at most `bound`. True when they did.
    bool WaitForEnd(std::chrono::milliseconds bound) const;

private:
    static std::set<pid_t> Named();

    std::set<pid_t> m_before;
};
