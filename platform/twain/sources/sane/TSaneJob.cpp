#include "platform/twain/sources/sane/TSaneJob.h"
#include "platform/twain/dsm/DsmHooks.h"
#include <dlfcn.h>

TSaneJob::TSaneJob(SANE_Handle handle, std::function<void()> report)
    : m_handle(handle)
    , m_report(std::move(report))
{
    // The program may show how far the page has been read.
    m_scan.SetProgress([](int percent) { ReportScanProgress(percent); });
}

TSaneJob::~TSaneJob()
{
    // Only an abandoned job still owns a handle here; its last thread ends now.
    if (m_abandoned) {
        sane_close(m_handle);
        --s_stuck;
    }
}

void TSaneJob::Start()
{
    std::lock_guard lock(m_mutex);
    if (m_worker.joinable() || m_stopped)
        return;
    ++m_running;
    // The thread holds the job: an abandoned job lives until its threads end.
    m_worker = std::thread([self = shared_from_this()] { self->Work(); });
}

void TSaneJob::Work()
{
    TBackendThreads::NameScanningThread();
    m_phase = Scanning;
    SANE_Status status = m_cancel ? SANE_STATUS_CANCELLED : m_scan.Run(m_handle, m_cancel);
    // Ended here even after a stop's sane_cancel: that one may have come just
    // before sane_start and left the scan begun.
    m_phase = Ending;
    {
        std::lock_guard ending(m_ending);
        sane_cancel(m_handle);
    }
    std::lock_guard lock(m_mutex);
    m_status = m_cancel ? SANE_STATUS_CANCELLED : status;
    if (!m_stopped && m_report)
        m_report();
    --m_running;
    m_changed.notify_all();
}

void TSaneJob::Cancel()
{
    {
        std::lock_guard ending(m_ending);
        sane_cancel(m_handle);
    }
    std::lock_guard lock(m_mutex);
    --m_running;
    m_changed.notify_all();
}

bool TSaneJob::Stop(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    if (m_stopped)
        return !m_abandoned;
    m_stopped = true;
    m_cancel = true;
    int scanning = Scanning;
    if (m_phase.compare_exchange_strong(scanning, Cancelling)) {
        ++m_running;
        m_canceller = std::thread([self = shared_from_this()] { self->Cancel(); });
    }
    if (m_changed.wait_for(lock, bound, [this] { return m_running == 0; })) {
        lock.unlock();
        if (m_worker.joinable())
            m_worker.join();
        if (m_canceller.joinable())
            m_canceller.join();
        return true;
    }
    // The device does not let go. Its threads keep the job alive and close
    // the handle when they end; until then nothing here may be unloaded.
    m_abandoned = true;
    ++s_stuck;
    KeepLibraryLoaded();
    m_worker.detach();
    if (m_canceller.joinable())
        m_canceller.detach();
    return false;
}

void TSaneJob::Wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

void TSaneJob::KeepLibraryLoaded()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&TSaneJob::KeepLibraryLoaded), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NODELETE);
    // libsane itself, which the stuck thread is inside of.
    dlopen("libsane.so.1", RTLD_NOW | RTLD_NODELETE);
}
