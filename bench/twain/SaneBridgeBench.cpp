// One colour page at 300 dpi (a letter-sized area) from SANE's test scanner:
// the bridge's acquisition (open, settings, blocking reads, packing the DIB,
// close) against scanimage with the same device and settings, started as a
// process and writing to /dev/null.
#include "bench/twain/RatioReporter.h"
#include "platform/twain/sources/sane/TSaneScan.h"
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawnp, so scanimage inherits SANE_CONFIG_DIR from PrivateSaneConfig and opens
// the same test device.
extern char** environ;

namespace {

// These must match scanimage's arguments below. scanimage's -x and -y give width and height, while
// br-x and br-y are corners; they agree only because tl-x and tl-y are 0.
const TSaneScan::Settings kSettings = { { "mode", "Color" }, { "resolution", "300" }, { "tl-x", "0" },
                                        { "tl-y", "0" },     { "br-x", "215.9" },     { "br-y", "279.4" } };

// Both benchmarks call this, and the static flag lets the folder and environment be set up once
// per process.
void PrivateSaneConfig()
{
    static bool done = false;
    if (done)
        return;
    std::filesystem::path conf = std::filesystem::temp_directory_path() / ("velmora-bench-sane-" + std::to_string(getpid()));
    std::filesystem::create_directories(conf);
    // Only the test backend is listed, so no real device is probed.
    std::ofstream(conf / "dll.conf") << "test\n";
    std::ofstream(conf / "test.conf") << "number_of_devices 1\ngeometry_min 0.0\ngeometry_max 300.0\ngeometry_quant 0.0\n";
    // Set before sane_init in BM_SaneBridge and before any spawn, so both sides read this
    // configuration.
    setenv("SANE_CONFIG_DIR", conf.c_str(), 1);
    done = true;
}

void BM_Scanimage(benchmark::State& state)
{
    PrivateSaneConfig();
    const char* argv[] = { "scanimage", "-d", "test:0", "--mode", "Color", "--resolution", "300", "-l", "0", "-t", "0",
                           "-x", "215.9", "-y", "279.4", "--format=pnm", nullptr };
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The image goes to /dev/null, so only acquisition is timed, not writing the file.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "scanimage", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("scanimage not found");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        // SANE's test backend can wedge a program at its exit (its reader is
        // ended by asynchronous cancellation): the reference gets a bounded wait.
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Polling with WNOHANG rather than blocking lets the deadline be checked; each 1 ms sleep
        // can add up to a millisecond to a measured run.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A process killed at the deadline has not exited normally, so a wedged run is reported as
        // a failure too.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("scanimage failed");
            break;
        }
    }
}
BENCHMARK(BM_Scanimage)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_SaneBridge(benchmark::State& state)
{
    PrivateSaneConfig();
    SANE_Int version = 0;
    // Initialised once outside the loop: each iteration times open, settings, scan and close, but
    // not sane_init or sane_exit.
    sane_init(&version, nullptr);
    TBackendThreads::NameScanningThread();
    std::atomic<bool> cancel { false };
    TSaneScan::Snapshot defaults;
    bool first = true;
    for (auto _ : state) {
        SANE_Handle handle = nullptr;
        if (sane_open("test:0", &handle) != SANE_STATUS_GOOD) {
            state.SkipWithError("test:0 cannot be opened");
            break;
        }
        // Defaults come from the first opened handle only and are reused by Apply in every later
        // round.
        if (first) {
            defaults = TSaneScan::Capture(handle);
            first = false;
        }
        TSaneScan::Apply(handle, kSettings, defaults);
        TSaneScan scan;
        if (scan.Run(handle, cancel) != SANE_STATUS_GOOD)
            state.SkipWithError("scan failed");
        sane_cancel(handle);
        // TakeImage hands over the packed DIB, and freeing it each round keeps memory flat across
        // iterations.
        GlobalFree(scan.TakeImage());
        sane_close(handle);
    }
    sane_exit();
}
BENCHMARK(BM_SaneBridge)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // These names follow from the MinTime(2.0) and UseRealTime registrations above; changing
    // either breaks the match.
    RatioReporter reporter({ { "BM_SaneBridge/min_time:2.000/real_time", "BM_Scanimage/min_time:2.000/real_time",
                               "SANE bridge page against scanimage, same device and settings", 1.2 } });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
