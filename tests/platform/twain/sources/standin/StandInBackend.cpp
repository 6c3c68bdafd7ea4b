// A small SANE backend for the bridge's tests, loaded by SANE's own dll
// backend like any other ("velstub" in dll.conf, found through
// LD_LIBRARY_PATH), which puts "velstub:" before their names. Its devices misbehave on purpose, in the ways real
// backends do, and it counts what a front end must never do to them.
//
//   velstub:linger  reads on a thread of its own, as many backends do, and
//                   that thread lingers a while after the last byte. Ending
//                   the scan (sane_cancel) while it still runs, or two
//                   sane_cancel calls at once, count as violations.
//   velstub:stuck   a read that never returns until velstub_release(); the
//                   device stays busy (sane_open fails) until it is closed.
//   velstub:second  a second device like velstub:linger.
//
// It counts the devices opened and closed (sane_open, sane_close) too.
//
// The device search takes VELSTUB_SEARCH_MS milliseconds when that is set,
// as a search over USB and the network does.
//
// A page is 16 x 16 grey pixels, value 0x5A.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sane/sane.h>
#include <thread>
#include <unistd.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kSide = 16;
constexpr uint8_t kValue = 0x5A;

std::atomic<int> g_violations { 0 };
std::atomic<int> g_open { 0 };
std::atomic<int> g_opens { 0 };
std::atomic<int> g_closes { 0 };
std::atomic<int> g_inCancel { 0 };
std::atomic<int> g_stuckReads { 0 };
std::mutex g_mutex;
std::condition_variable g_released;
bool g_release = false;
bool g_stuckOpen = false;

SANE_Device g_linger { "linger", "Velmora", "lingering reader", "virtual device" };
SANE_Device g_stuck { "stuck", "Velmora", "stuck reader", "virtual device" };
SANE_Device g_second { "second", "Velmora", "second reader", "virtual device" };
const SANE_Device* g_list[] { &g_linger, &g_stuck, &g_second, nullptr };

SANE_Option_Descriptor g_count { "", "Number of options", "Read-only option that specifies how many options a specific device supports.",
                                 SANE_TYPE_INT, SANE_UNIT_NONE, sizeof(SANE_Word), SANE_CAP_SOFT_DETECT,
                                 SANE_CONSTRAINT_NONE, { nullptr } };

struct Device {
    bool stuck { false };
    int pipe[2] { -1, -1 };
    std::thread reader;
    std::atomic<bool> readerRunning { false };
    int sent { 0 };
    bool busy { false };
};

void EndReader(Device* d)
{
    if (d->readerRunning)
        ++g_violations; // the scan was ended while the backend's reader still ran
    if (d->reader.joinable())
        d->reader.join();
    if (d->pipe[0] >= 0)
        close(d->pipe[0]);
    d->pipe[0] = -1;
}

}

EXPORT int velstub_violations() { return g_violations; }
EXPORT int velstub_open_devices() { return g_open; }
EXPORT int velstub_opens() { return g_opens; }
EXPORT int velstub_closes() { return g_closes; }
EXPORT int velstub_in_cancel() { return g_inCancel; }
EXPORT int velstub_stuck_reads() { return g_stuckReads; }
EXPORT void velstub_release()
{
    std::lock_guard lock(g_mutex);
    g_release = true;
    g_released.notify_all();
}

EXPORT SANE_Status sane_velstub_init(SANE_Int* version, SANE_Auth_Callback)
{
    if (version)
        *version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

EXPORT void sane_velstub_exit() { }

EXPORT SANE_Status sane_velstub_get_devices(const SANE_Device*** list, SANE_Bool)
{
    if (const char* ms = std::getenv("VELSTUB_SEARCH_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    *list = g_list;
    return SANE_STATUS_GOOD;
}

EXPORT SANE_Status sane_velstub_open(SANE_String_Const name, SANE_Handle* handle)
{
    bool stuck = std::strcmp(name, g_stuck.name) == 0;
    if (!stuck && std::strcmp(name, g_linger.name) != 0 && std::strcmp(name, g_second.name) != 0)
        return SANE_STATUS_INVAL;
    if (stuck) {
        std::lock_guard lock(g_mutex);
        if (g_stuckOpen)
            return SANE_STATUS_DEVICE_BUSY;
        g_stuckOpen = true;
    }
    auto* d = new Device;
    d->stuck = stuck;
    ++g_open;
    ++g_opens;
    *handle = d;
    return SANE_STATUS_GOOD;
}

EXPORT void sane_velstub_close(SANE_Handle handle)
{
    auto* d = static_cast<Device*>(handle);
    EndReader(d);
    if (d->stuck) {
        std::lock_guard lock(g_mutex);
        g_stuckOpen = false;
    }
    --g_open;
    ++g_closes;
    delete d;
}

EXPORT const SANE_Option_Descriptor* sane_velstub_get_option_descriptor(SANE_Handle, SANE_Int option)
{
    return option == 0 ? &g_count : nullptr;
}

EXPORT SANE_Status sane_velstub_control_option(SANE_Handle, SANE_Int option, SANE_Action action, void* value,
                                               SANE_Int* info)
{
    if (info)
        *info = 0;
    if (option != 0 || action != SANE_ACTION_GET_VALUE)
        return SANE_STATUS_INVAL;
    *static_cast<SANE_Word*>(value) = 1;
    return SANE_STATUS_GOOD;
}

EXPORT SANE_Status sane_velstub_get_parameters(SANE_Handle, SANE_Parameters* p)
{
    p->format = SANE_FRAME_GRAY;
    p->last_frame = SANE_TRUE;
    p->bytes_per_line = kSide;
    p->pixels_per_line = kSide;
    p->lines = kSide;
    p->depth = 8;
    return SANE_STATUS_GOOD;
}

EXPORT SANE_Status sane_velstub_start(SANE_Handle handle)
{
    auto* d = static_cast<Device*>(handle);
    EndReader(d);
    d->sent = 0;
    if (d->stuck)
        return SANE_STATUS_GOOD;
    if (pipe(d->pipe) != 0)
        return SANE_STATUS_IO_ERROR;
    d->readerRunning = true;
    int out = d->pipe[1];
    d->reader = std::thread([d, out] {
        uint8_t page[kSide * kSide];
        std::memset(page, kValue, sizeof page);
        ssize_t put = write(out, page, sizeof page);
        (void)put;
        close(out);
        // Leaving takes a while: the window in which ending the scan hurts.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        d->readerRunning = false;
    });
    return SANE_STATUS_GOOD;
}

EXPORT SANE_Status sane_velstub_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max, SANE_Int* length)
{
    auto* d = static_cast<Device*>(handle);
    *length = 0;
    if (d->stuck) {
        std::unique_lock lock(g_mutex);
        ++g_stuckReads;
        g_released.wait(lock, [] { return g_release; }); // sane_cancel does not help
        --g_stuckReads;
        int n = std::min<int>(max, kSide * kSide - d->sent);
        if (n <= 0)
            return SANE_STATUS_EOF;
        std::memset(data, kValue, size_t(n));
        d->sent += n;
        *length = n;
        return SANE_STATUS_GOOD;
    }
    if (d->pipe[0] < 0)
        return SANE_STATUS_CANCELLED;
    ssize_t got = read(d->pipe[0], data, size_t(max));
    if (got < 0)
        return SANE_STATUS_IO_ERROR;
    if (got == 0) {
        EndReader(d);
        return SANE_STATUS_EOF;
    }
    *length = SANE_Int(got);
    return SANE_STATUS_GOOD;
}

EXPORT void sane_velstub_cancel(SANE_Handle handle)
{
    auto* d = static_cast<Device*>(handle);
    if (++g_inCancel > 1)
        ++g_violations; // two ends of one scan at once
    // Ending takes a while too.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!d->stuck)
        EndReader(d);
    --g_inCancel;
}

EXPORT SANE_Status sane_velstub_set_io_mode(SANE_Handle, SANE_Bool nonBlocking)
{
    return nonBlocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
}

EXPORT SANE_Status sane_velstub_get_select_fd(SANE_Handle, SANE_Int*)
{
    return SANE_STATUS_UNSUPPORTED;
}
