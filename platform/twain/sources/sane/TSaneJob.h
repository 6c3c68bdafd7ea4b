#pragma once
// One acquisition from an open SANE device, read on a worker thread.
//
// The worker reads the page (TSaneScan), ends the scan with sane_cancel and
// calls `report` (on its own thread) unless the job was stopped first. Stop
// asks the device to end the scan — sane_cancel, on a thread of its own, since
// a device that hangs may hang there too — and waits a bounded time. A job
// whose threads do not end in that time is abandoned: they are left to finish
// on their own, the job (kept alive by them) then owns the device handle and
// closes it when the last of them ends. Nothing of the caller is touched after
// Stop returns.
//
// The worker always ends its scan with sane_cancel; Stop calls it too while a
// read may still be running, to break it off. The two calls never overlap, and
// a stop that comes while the worker is already ending the scan adds none.
#include "platform/rtl/AnsiString.h"
#include "platform/twain/sources/sane/TSaneScan.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TSaneJob : public std::enable_shared_from_this<TSaneJob> {
public:
    // How long Stop waits for a device to let go.
    static constexpr std::chrono::milliseconds kStopBound { 2000 };

    TSaneJob(SANE_Handle handle, std::function<void()> report);
    ~TSaneJob();
    TSaneJob(const TSaneJob&) = delete;
    TSaneJob& operator=(const TSaneJob&) = delete;

    // Starts the worker (once).
    void Start();
    // Breaks off the scan and waits for it, at most `bound`. False when the
    // job was abandoned: the handle is then no longer the caller's.
    bool Stop(std::chrono::milliseconds bound = kStopBound);
    // Waits for the worker to end (it has reported, or was stopped).
    void Wait();

    SANE_Status Status() const { return m_status; }
    HGLOBAL TakeImage() { return m_scan.TakeImage(); }
    // Why the page was refused before scanning; empty when it was not.
    AnsiString Refusal() const { return m_scan.Refusal(); }

    // Jobs abandoned in this process whose threads are still running.
    static int Stuck() { return s_stuck; }

private:
    enum Phase { Idle, Scanning, Ending, Cancelling };

    void Work();
    void Cancel();
    // The job keeps its code loaded while abandoned threads run in it.
    static void KeepLibraryLoaded();

    SANE_Handle m_handle;
    std::function<void()> m_report;
    TSaneScan m_scan;
    std::atomic<bool> m_cancel { false };
    std::atomic<int> m_phase { Idle };
    std::atomic<SANE_Status> m_status { SANE_STATUS_GOOD };

    std::mutex m_mutex;
    std::mutex m_ending; // held around sane_cancel
    std::condition_variable m_changed;
    int m_running { 0 }; // worker and canceller threads not yet ended
    bool m_stopped { false };
    bool m_abandoned { false };
    std::thread m_worker;
    std::thread m_canceller;

    static inline std::atomic<int> s_stuck { 0 };
};
