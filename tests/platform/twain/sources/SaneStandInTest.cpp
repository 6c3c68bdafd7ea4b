// The SANE bridge against a stand-in backend whose devices misbehave on
// purpose (standin/): a reader thread that lingers after the page,
// an ending of the scan that takes its time, a read that never returns; and
// how long the bridge keeps a device open, counted by the stand-in.
#include "platform/twain/dsm/DsmHooks.h"
#include "platform/twain/sources/sane/TSaneJob.h"
#include "platform/vcl/graphics/TBitmap.h"
#include "platform/win/gdi/WinGdi.h"
#include "platform/win/prefix/Prefix.h"
#include "tests/platform/twain/sources/SaneResident.h"
#include "tests/platform/twain/sources/ScanWaiter.h"
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What the stand-in counts, reached in the copy SANE loaded. It is kept
// loaded from then on, so that its counts outlive the plugin's unload (which
// ends SANE, and SANE unloads its backends).
struct StandIn {
    int (*violations)() = nullptr;
    int (*openDevices)() = nullptr;
    int (*opens)() = nullptr;
    int (*closes)() = nullptr;
    int (*inCancel)() = nullptr;
    int (*stuckReads)() = nullptr;
    void (*release)() = nullptr;

    bool Find()
    {
        void* lib = dlopen(VEL_STANDIN_DIR "/libsane-velstub.so.1", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        if (!lib)
            return false;
        violations = reinterpret_cast<int (*)()>(dlsym(lib, "velstub_violations"));
        openDevices = reinterpret_cast<int (*)()>(dlsym(lib, "velstub_open_devices"));
        opens = reinterpret_cast<int (*)()>(dlsym(lib, "velstub_opens"));
        closes = reinterpret_cast<int (*)()>(dlsym(lib, "velstub_closes"));
        inCancel = reinterpret_cast<int (*)()>(dlsym(lib, "velstub_in_cancel"));
        stuckReads = reinterpret_cast<int (*)()>(dlsym(lib, "velstub_stuck_reads"));
        release = reinterpret_cast<void (*)()>(dlsym(lib, "velstub_release"));
        return violations && openDevices && opens && closes && inCancel && stuckReads && release;
    }
};

// Whether the bridge is still loaded (with no manager open, it is only when
// unloading is switched off, as the sanitizer run does to name leaks).
bool BridgeLoaded()
{
    void* bridge = dlopen(VEL_TWAIN_LIBDIR "/sane-bridge.ds", RTLD_NOW | RTLD_NOLOAD);
    if (bridge)
        dlclose(bridge);
    return bridge != nullptr;
}

#define SKIP_WHEN_THE_BRIDGE_STAYS_LOADED()                                                                             \
    if (BridgeLoaded())                                                                                                \
    GTEST_SKIP() << "the bridge is never unloaded in this run: a device it kept open stays open"

template <typename Condition> bool WaitFor(Condition condition, std::chrono::milliseconds bound)
{
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class SaneStandIn : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        KeepSaneResident();
        fs::path conf = fs::path(getenv("VELMORA_PREFIX")) / "sane";
        fs::create_directories(conf);
        std::ofstream(conf / "dll.conf") << "velstub\n";
        setenv("SANE_CONFIG_DIR", conf.c_str(), 1);
        VelPrefix::SetDataSourceFolders({ VEL_TWAIN_LIBDIR });
        VelPrefix::Ensure();
    }

    void Open(const char* device)
    {
        VelPrefix::LinkDataSources({ VEL_TWAIN_LIBDIR });
        Application->OnMessage = nullptr;
        scanner = std::make_unique<TTwainScanner>();
        scanner->OnScanReady = [this](TObject*) { ++ready; };
        scanner->SetShowUI(false);
        scanner->InitTWAIN();
        ASSERT_NO_FATAL_FAILURE(Select(device));
        ASSERT_TRUE(standIn.Find());
        violationsBefore = standIn.violations();
        opensBefore = standIn.opens();
        closesBefore = standIn.closes();
    }

    void Select(const char* device)
    {
        setenv("VELMORA_TWAIN_SELECT", device, 1);
        scanner->SelectDataSource();
        unsetenv("VELMORA_TWAIN_SELECT");
        ASSERT_STREQ(scanner->SourceIdentity().ProductName, device);
    }

    // One acquisition as the copier makes it: the source is opened, scans a
    // page and is closed.
    void AcquireAPage()
    {
        scanner->Acquire(&target);
        ScanOutcome outcome = PumpUntilScanReady(*scanner, ready);
        ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
        EXPECT_TRUE(scanner->ImageDelivered());
        EXPECT_FALSE(scanner->IsDataSourceOpen());
    }

    int Violations() const { return standIn.violations() - violationsBefore; }
    int Opens() const { return standIn.opens() - opensBefore; }
    int Closes() const { return standIn.closes() - closesBefore; }

    void TearDown() override
    {
        SetSourceMessageHook(nullptr);
        scanner.reset();
        unsetenv("VELMORA_SANE_IDLE_MS");
    }

    std::unique_ptr<TTwainScanner> scanner;
    TBitmap target;
    StandIn standIn;
    int ready { 0 };
    int violationsBefore { 0 };
    int opensBefore { 0 };
    int closesBefore { 0 };
};

TEST_F(SaneStandIn, APageEndsOnlyAfterTheBackendsReaderLeft)
{
    ASSERT_NO_FATAL_FAILURE(Open("velstub:linger"));
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        scanner->Acquire(&target);
        ScanOutcome outcome = PumpUntilScanReady(*scanner, ready);
        ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
        EXPECT_TRUE(scanner->ImageDelivered());
        BITMAP info {};
        GetObject(target.Handle(), sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 16);
        EXPECT_EQ(info.bmHeight, 16);
    }
    EXPECT_EQ(Violations(), 0);
}

TEST_F(SaneStandIn, StoppingWhileThePageEndsEndsTheScanOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open("velstub:linger"));
    scanner->Acquire(&target);
    // The worker is inside its own sane_cancel (which takes 100 ms) ...
    ASSERT_TRUE(WaitFor([&] { return standIn.inCancel() > 0; }, 5s));
    // ... when the program stops the acquisition.
    scanner->DisableDataSource();
    scanner->CloseDataSource();
    Application->ProcessMessages();
    EXPECT_EQ(Violations(), 0);
    EXPECT_EQ(ready, 0); // a stopped scan does not report
    EXPECT_EQ(standIn.openDevices(), 1) << "kept for the next acquisition";
    scanner.reset();
    SKIP_WHEN_THE_BRIDGE_STAYS_LOADED();
    EXPECT_EQ(standIn.openDevices(), 0);
}

// The cases that unload the plugin come before a device is left stuck: the
// abandoned scan keeps the plugin loaded for the rest of the process.
TEST_F(SaneStandIn, TheDeviceStaysOpenBetweenAcquisitionsUntilAnotherOpensOrTheManagerCloses)
{
    SKIP_WHEN_THE_BRIDGE_STAYS_LOADED();
    ASSERT_NO_FATAL_FAILURE(Open("velstub:linger"));
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        ASSERT_NO_FATAL_FAILURE(AcquireAPage());
    }
    EXPECT_EQ(Opens(), 1);
    EXPECT_EQ(Closes(), 0);
    EXPECT_EQ(standIn.openDevices(), 1);

    // Another device: the kept one is closed as that one opens.
    ASSERT_NO_FATAL_FAILURE(Select("velstub:second"));
    ASSERT_NO_FATAL_FAILURE(AcquireAPage());
    EXPECT_EQ(Opens(), 2);
    EXPECT_EQ(Closes(), 1);
    EXPECT_EQ(standIn.openDevices(), 1);

    // Closing the manager unloads the plugin, which closes the device.
    scanner.reset();
    EXPECT_EQ(Closes(), 2);
    EXPECT_EQ(standIn.openDevices(), 0);
    EXPECT_EQ(Violations(), 0);
}

TEST_F(SaneStandIn, AnIdleDeviceIsClosedAndOpenedAgainForTheNextAcquisition)
{
    SKIP_WHEN_THE_BRIDGE_STAYS_LOADED();
    setenv("VELMORA_SANE_IDLE_MS", "100", 1); // read as the plugin loads
    ASSERT_NO_FATAL_FAILURE(Open("velstub:linger"));
    ASSERT_NO_FATAL_FAILURE(AcquireAPage());
    EXPECT_EQ(Opens(), 1);
    EXPECT_TRUE(WaitFor([&] { return standIn.openDevices() == 0; }, 5s)) << "closed after the idle time";
    EXPECT_EQ(Closes(), 1);
    ASSERT_NO_FATAL_FAILURE(AcquireAPage());
    EXPECT_EQ(Opens(), 2);
}

TEST_F(SaneStandIn, ADeviceThatNeverReturnsIsLeftBehindAndTakenUpAgain)
{
    ASSERT_NO_FATAL_FAILURE(Open("velstub:stuck"));
    AnsiString shown;
    SetSourceMessageHook([&](const AnsiString& source, const AnsiString& text) { shown = text; });

    scanner->Acquire(&target);
    ASSERT_TRUE(WaitFor([&] { return standIn.stuckReads() > 0; }, 5s));
    auto started = std::chrono::steady_clock::now();
    scanner->DisableDataSource();
    EXPECT_LT(std::chrono::steady_clock::now() - started, TSaneJob::kStopBound + 1s);
    EXPECT_EQ(standIn.openDevices(), 1); // the abandoned worker still holds it

    // Still stuck: the next scan says so in plain words, and nothing hangs.
    EXPECT_THROW(scanner->Acquire(&target), ETwainError);
    EXPECT_THAT(shown, testing::StartsWith("The scanner \"velstub:stuck\" does not respond"));
    EXPECT_FALSE(scanner->IsDataSourceEnabled());

    // The device comes back: the abandoned read returns and its handle is
    // closed by the worker; the next scan opens the device anew and works.
    standIn.release();
    ASSERT_TRUE(WaitFor([&] { return standIn.openDevices() == 0; }, 5s));
    scanner->Acquire(&target);
    ScanOutcome outcome = PumpUntilScanReady(*scanner, ready);
    ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
    EXPECT_TRUE(scanner->ImageDelivered());
}

// The selection shows what is known at once while the device search runs on;
// the search's result is kept for the next selection, which searches again.
TEST_F(SaneStandIn, TheSelectionOpensBeforeASlowDeviceSearchEnds)
{
    VelPrefix::LinkDataSources({ VEL_TWAIN_LIBDIR });
    Application->OnMessage = nullptr;
    scanner = std::make_unique<TTwainScanner>();
    scanner->InitTWAIN();
    setenv("VELSTUB_SEARCH_MS", "400", 1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<AnsiString> first, last;
        bool searchingAtFirst = false;
        int polls = 0;
        SetSelectSourceHook([&](TSourceListing& listing, int) {
            searchingAtFirst = listing.Poll(first);
            for (polls = 1; listing.Poll(last); ++polls)
                std::this_thread::sleep_for(10ms);
            return 0;
        });
        scanner->SelectDataSource();
        SetSelectSourceHook(nullptr);
        EXPECT_TRUE(searchingAtFirst);
        EXPECT_GT(polls, 1) << "the list was shown before the search ended";
        // Known from the start: the virtual scanner, and after one search the devices.
        if (round == 0)
            EXPECT_THAT(first, testing::ElementsAre("Virtual Scanner"));
        else
            EXPECT_EQ(first, last);
        EXPECT_THAT(last, testing::ElementsAre("Virtual Scanner", "Velmora lingering reader",
                                               "Velmora stuck reader", "Velmora second reader"));
        EXPECT_STREQ(scanner->SourceIdentity().ProductName, "Virtual Scanner");
    }
    unsetenv("VELSTUB_SEARCH_MS");
}

} // namespace
