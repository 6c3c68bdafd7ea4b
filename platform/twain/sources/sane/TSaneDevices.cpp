#include "platform/twain/sources/sane/TSaneDevices.h"
#include "platform/twain/sources/sane/TSaneJob.h"
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <pthread.h>

TSaneDevices::TSaneDevices()
{
    // Tests wait for an idle close; a value that is no count of milliseconds
    // up to a day leaves the default.
    if (const char* text = std::getenv("VELMORA_SANE_IDLE_MS")) {
        char* end = nullptr;
        errno = 0;
        long long ms = std::strtoll(text, &end, 10);
        if (end != text && *end == '\0' && errno == 0 && ms >= 0 && ms <= 86'400'000)
            m_idleTime = std::chrono::milliseconds(ms);
    }
}

TSaneDevices::~TSaneDevices()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_idle.joinable())
        m_idle.join();
    std::lock_guard lock(m_mutex);
    CloseParked([](const Parked&) { return true; });
    // A stuck scan is still inside a backend: leave SANE as it is.
    if (m_initialised && TSaneJob::Stuck() == 0)
        sane_exit();
}

bool TSaneDevices::Initialise()
{
    std::lock_guard lock(m_mutex);
    if (!m_initialised) {
        SANE_Int version = 0;
        m_initialised = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    return m_initialised;
}

bool TSaneDevices::Search(std::vector<Device>& found)
{
    std::lock_guard lock(m_mutex);
    const SANE_Device** list = nullptr;
    if (!m_initialised || sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return false;
    // Copied while locked: the list is SANE's until its next call.
    found.clear();
    for (const SANE_Device** d = list; *d; ++d)
        if ((*d)->name)
            found.push_back({ (*d)->name, (*d)->vendor ? (*d)->vendor : "", (*d)->model ? (*d)->model : "" });
    return true;
}

SANE_Status TSaneDevices::Open(const AnsiString& name, SANE_Handle& handle)
{
    std::lock_guard lock(m_mutex);
    handle = nullptr;
    if (!m_initialised)
        return SANE_STATUS_INVAL;
    // One device at a time: another device's feeder is no longer in use.
    CloseParked([&](const Parked& p) { return p.name != name; });
    auto parked = std::find_if(m_parked.begin(), m_parked.end(), [&](const Parked& p) { return p.name == name; });
    if (parked != m_parked.end()) {
        handle = parked->handle;
        m_parked.erase(parked);
        return SANE_STATUS_GOOD;
    }
    SANE_Status status = sane_open(name.c_str(), &handle);
    if (status != SANE_STATUS_GOOD)
        handle = nullptr;
    return status;
}

void TSaneDevices::Release(const AnsiString& name, SANE_Handle handle, bool keep)
{
    if (!handle)
        return;
    std::lock_guard lock(m_mutex);
    if (!keep || m_quit) {
        sane_close(handle);
        return;
    }
    m_parked.push_back({ name, handle, std::chrono::steady_clock::now() + m_idleTime });
    if (!m_idle.joinable())
        m_idle = std::thread([this] { IdleLoop(); });
    m_wake.notify_all();
}

template <typename Predicate> void TSaneDevices::CloseParked(Predicate close)
{
    for (auto p = m_parked.begin(); p != m_parked.end();) {
        if (close(*p)) {
            sane_close(p->handle);
            p = m_parked.erase(p);
        } else {
            ++p;
        }
    }
}

void TSaneDevices::IdleLoop()
{
    // Not named like the thread that started it: a scanning worker's name
    // marks the backend's own threads (TBackendThreads).
    pthread_setname_np(pthread_self(), "velmora-idle");
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_parked.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto first = std::min_element(m_parked.begin(), m_parked.end(),
                                      [](const Parked& a, const Parked& b) { return a.until < b.until; });
        auto until = first->until;
        if (m_wake.wait_until(lock, until, [this] { return m_quit; }))
            break;
        auto now = std::chrono::steady_clock::now();
        CloseParked([&](const Parked& p) { return p.until <= now; });
    }
}
