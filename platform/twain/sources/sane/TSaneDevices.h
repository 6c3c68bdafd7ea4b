#pragma once
// SANE as the bridge's plugin holds it: initialised once, its devices listed,
// opened and closed.
//
// A source that is closed gives its device handle back here instead of
// closing it: the handle is parked for its device, and the next open of the
// same device takes it again. A feeder so keeps its place between the
// acquisitions of a stack (a copier acquires sheet after sheet, opening and
// closing the source each time), and a network scanner's open, which takes
// seconds, is paid once per stack. A parked handle is closed after kIdle
// without use (VELMORA_SANE_IDLE_MS, read when the plugin is loaded, sets
// another time), when another device is opened, and when the plugin is
// unloaded.
//
// Every SANE call made here runs under one mutex — on the program's thread,
// on the manager's search thread, or on the idle thread that closes parked
// handles — so none of them overlap. The idle thread waits on a condition
// variable and is stopped and joined at once when the plugin is unloaded.
// SANE itself is left as it is at the end (no sane_exit) while an abandoned
// scan (TSaneJob::Stuck) may still be inside a backend.
#include "platform/rtl/AnsiString.h"
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sane/sane.h>
#include <thread>
#include <vector>

class TSaneDevices {
public:
    // How long a parked handle waits for the next open of its device.
    static constexpr std::chrono::milliseconds kIdle { 10000 };

    struct Device {
        AnsiString name;
        AnsiString vendor;
        AnsiString model;
    };

    TSaneDevices();
    ~TSaneDevices();
    TSaneDevices(const TSaneDevices&) = delete;
    TSaneDevices& operator=(const TSaneDevices&) = delete;

    // Initialises SANE once; false when it cannot be.
    bool Initialise();
    // The devices SANE finds now; false when the search failed.
    bool Search(std::vector<Device>& found);
    // The device's parked handle, or a newly opened one. Other devices'
    // parked handles are closed first.
    SANE_Status Open(const AnsiString& name, SANE_Handle& handle);
    // Takes back a handle no scan uses any more: parked for the device when
    // `keep`, closed otherwise.
    void Release(const AnsiString& name, SANE_Handle handle, bool keep);

private:
    struct Parked {
        AnsiString name;
        SANE_Handle handle;
        std::chrono::steady_clock::time_point until;
    };

    // Closes parked handles matching `close` (m_mutex held).
    template <typename Predicate> void CloseParked(Predicate close);
    void IdleLoop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Parked> m_parked;
    std::thread m_idle; // started with the first parked handle
    bool m_quit { false };
    bool m_initialised { false };
    std::chrono::milliseconds m_idleTime { kIdle };
};
