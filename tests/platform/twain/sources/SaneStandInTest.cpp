// The SANE bridge against a stand-in backend whose devices misbehave on
// purpose (standin/): a reader thread that lingers after the page,
// an ending of the scan that takes its time, a read that never returns.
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

// What the stand-in counts, reached in the copy SANE loaded.
struct StandIn {
    int (*violations)() = nullptr;
    int (*openDevices)() = nullptr;
    int (*inCancel)() = nullptr;
    int (*stuckReads)() = nullptr;
    void (*release)() = nullptr;

    bool Find()
    {
        void* lib = dlopen(VEL_STANDIN_DIR "/libsane-velstub.so.1", RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            return false;
        violations = reinterpret_cast<int (*)()>(dlsym(lib, "velstub_violations"));
        openDevices = reinterpret_cast<int (*)()>(dlsym(lib, "velstub_open_devices"));
        inCancel = reinterpret_cast<int (*)()>(dlsym(lib, "velstub_in_cancel"));
        stuckReads = reinterpret_cast<int (*)()>(dlsym(lib, "velstub_stuck_reads"));
        release = reinterpret_cast<void (*)()>(dlsym(lib, "velstub_release"));
        return violations && openDevices && inCancel && stuckReads && release;
    }
};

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
        setenv("VELMORA_TWAIN_SELECT", device, 1);
        scanner->SelectDataSource();
        unsetenv("VELMORA_TWAIN_SELECT");
        ASSERT_STREQ(scanner->SourceIdentity().ProductName, device);
        ASSERT_TRUE(standIn.Find());
        violationsBefore = standIn.violations();
    }

    int Violations() const { return standIn.violations() - violationsBefore; }

    void TearDown() override
    {
        SetSourceMessageHook(nullptr);
        scanner.reset();
    }

    std::unique_ptr<TTwainScanner> scanner;
    TBitmap target;
    StandIn standIn;
    int ready { 0 };
    int violationsBefore { 0 };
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
    EXPECT_EQ(standIn.openDevices(), 0);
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

} // namespace
