// The SANE bridge through our manager, on SANE's own test backend with a
// private configuration: colour and grey pages, a jam, a cancel, the feeder's
// further pages dropped, the feeder's place kept from one acquisition to the
// next, a scan stopped by disabling, and the listing.
#include "platform/twain/dsm/DsmHooks.h"
#include "platform/twain/sources/TDeviceSettings.h"
#include "platform/twain/sources/sane/TSaneOptions.h"
#include "platform/twain/sources/sane/TSaneSource.h"
#include "platform/vcl/graphics/TBitmap.h"
#include "platform/win/gdi/WinGdi.h"
#include "platform/win/module/Module.h"
#include "platform/win/prefix/Prefix.h"
#include "platform/win/prefix/ProfileFile.h"
#include "platform/win/registry/WinReg.h"
#include "tests/platform/twain/sources/SaneResident.h"
#include "tests/platform/twain/sources/SaneTestBackend.h"
#include "tests/platform/twain/sources/ScanWaiter.h"
#include "tests/twain/BitmapProbe.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using testing::StartsWith;

namespace {

// The first of the two test devices. It is both the product name the manager reports and the name
// the device's settings are stored under.
constexpr const char* kDevice = "test:0";

// The device's settings in the hive, replaced as a whole.
void DeviceSettings(const std::vector<std::pair<const char*, const char*>>& values)
{
    // Deleting the key first means no setting from an earlier case carries over. Each value is
    // written as REG_SZ, with its terminating null counted in the length.
    AnsiString path = AnsiString(TSaneSource::kSettingsKey) + kDevice;
    HKEY key = nullptr;
    RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (auto [name, value] : values)
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(strlen(value) + 1));
    RegCloseKey(key);
}

class SaneBridge : public testing::Test {
protected:
    // Runs once for the whole suite, setting up the two test devices and the data source folders
    // before any manager is opened.
    static void SetUpTestSuite()
    {
        KeepSaneResident();
        UseSaneTestBackend(2); // two alike, for the names
        VelPrefix::SetDataSourceFolders({ VEL_TWAIN_LIBDIR });
        VelPrefix::Ensure();
    }

    void SetUp() override { OpenManager(); }

    // Opens a fresh manager and selects kDevice through VELMORA_TWAIN_SELECT. The variable is set
    // only around SelectDataSource so that it does not affect later selections. The 3x3 bitmap
    // gives target a handle that the failure cases compare against afterwards.
    void OpenManager()
    {
        VelPrefix::LinkDataSources({ VEL_TWAIN_LIBDIR });
        Application->OnMessage = nullptr;
        scanner = std::make_unique<TTwainScanner>();
        // ready counts OnScanReady events; Scan and the feeder test compare it before and after.
        scanner->OnScanReady = [this](TObject*) { ++ready; };
        scanner->SetShowUI(false);
        target.SetHandle(ScreenBitmap(3, 3));
        scanner->InitTWAIN();
        setenv("VELMORA_TWAIN_SELECT", kDevice, 1);
        scanner->SelectDataSource();
        unsetenv("VELMORA_TWAIN_SELECT");
        ASSERT_STREQ(scanner->SourceIdentity().ProductName, kDevice);
    }

    void TearDown() override
    {
        // The scanner is destroyed before the hooks are cleared. The idle variable is removed so
        // the next manager uses the default idle time.
        scanner.reset();
        Application->OnMessage = nullptr;
        SetSourceDialogHook(nullptr);
        SetSourceMessageHook(nullptr);
        unsetenv("VELMORA_SANE_IDLE_MS");
    }

    // One sheet after another from the feeder, each its own acquisition (the
    // source opened and closed), as the copier copies a stack.
    void ScanSheets(int count)
    {
        // Each sheet is a separate Acquire that must deliver an image and return to state 3 before
        // the next one starts. An ASSERT here only leaves this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        for (int sheet = 1; sheet <= count; ++sheet) {
            SCOPED_TRACE(sheet);
            ScanOutcome outcome = Scan();
            ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
            EXPECT_TRUE(scanner->ImageDelivered());
            ASSERT_TRUE(State3());
        }
    }

    ScanOutcome Scan()
    {
        // Starts the acquisition and returns whatever PumpUntilScanReady reports, which includes
        // ready, timedOut and the error checked through ErrorText.
        scanner->Acquire(&target);
        return PumpUntilScanReady(*scanner, ready);
    }

    BITMAP Size()
    {
        // Zero-initialised, so a failed GetObject reads as a 0 by 0 page.
        BITMAP info {};
        GetObject(target.Handle(), sizeof info, &info);
        return info;
    }

    // A colour pattern in colour mode has pixels whose channels differ.
    bool Coloured()
    {
        BITMAP info = Size();
        // Samples from a sixteenth of the height down, every eighth of the height (at least 1) and
        // every seventh column. For a height of 150 that is rows 9, 27, 45 and so on.
        for (int y = info.bmHeight / 16; y < info.bmHeight; y += std::max(1L, long(info.bmHeight) / 8))
            for (int x = 0; x < info.bmWidth; x += 7) {
                COLORREF c = PixelOf(target.Handle(), x, y);
                if (GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c))
                    return true;
            }
        return false;
    }

    bool State3() const
    {
        // The state in which the manager is open but no source is open or enabled.
        return scanner->IsDataSourceManagerOpen() && !scanner->IsDataSourceOpen() && !scanner->IsDataSourceEnabled();
    }

    std::unique_ptr<TTwainScanner> scanner;
    TBitmap target;
    int ready { 0 };
};

TEST_F(SaneBridge, ColourAndGreyPagesOverTheWholeBed)
{
    struct Case {
        const char* mode;
        const char* depth;
        const char* picture;
        COLORREF colour;
    } cases[] = { { "Color", "8", "Solid white", RGB(255, 255, 255) },
                  { "Color", "16", "Solid white", RGB(255, 255, 255) },
                  { "Gray", "8", "Solid black", RGB(0, 0, 0) },
                  { "Gray", "8", "Solid white", RGB(255, 255, 255) },
                  { "Gray", "1", "Solid black", RGB(0, 0, 0) } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.depth + " " + c.picture);
        // At 25 dpi the 300 mm bed is 300 / 25.4 * 25, about 295.3 pixels, so 295 each way. Both
        // corner pixels must hold the solid colour, including at 16-bit and 1-bit depth.
        DeviceSettings({ { "mode", c.mode }, { "depth", c.depth }, { "resolution", "25" }, { "test-picture", c.picture } });
        ScanOutcome outcome = Scan();
        ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
        EXPECT_TRUE(scanner->ImageDelivered());
        BITMAP info = Size();
        // 300 mm at 25 dpi: the whole bed, not the backend's default area.
        EXPECT_NEAR(info.bmWidth, 295, 1);
        EXPECT_NEAR(info.bmHeight, 295, 1);
        EXPECT_EQ(PixelOf(target.Handle(), 0, 0), c.colour);
        EXPECT_EQ(PixelOf(target.Handle(), info.bmWidth - 1, info.bmHeight - 1), c.colour);
        // The page knows its resolution: 25 dpi is 984 pixels per metre.
        EXPECT_EQ(target.PixelsPerMeterX(), 984);
        // 25 dpi is 25 / 0.0254, about 984.25 pixels per metre, held as 984.
        EXPECT_EQ(target.PixelsPerMeterY(), 984);
        EXPECT_TRUE(State3());
    }
}

TEST_F(SaneBridge, TheReadingThreadReportsHowFarThePageIs)
{
    std::mutex mutex;
    std::vector<int> reported;
    // The hook is called from the reading thread, so the vector is guarded by the mutex.
    SetScanProgressHook([&](int percent) {
        std::lock_guard lock(mutex);
        reported.push_back(percent);
    });
    DeviceSettings({ { "resolution", "100" } });
    ScanOutcome outcome = Scan();
    // Cleared before the checks so that no further calls can change the vector while it is being
    // read.
    SetScanProgressHook(nullptr);
    ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
    std::lock_guard lock(mutex);
    ASSERT_GE(reported.size(), 3u) << "a page of several reads reports several steps";
    EXPECT_EQ(reported.front(), 0);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_LE(reported.back(), 100);
    EXPECT_GE(reported.back(), 50);
}

TEST_F(SaneBridge, DefaultsAreColourAt300Dpi)
{
    // Neither mode nor resolution is stored, so the bridge's defaults apply. An area of 25.4 by
    // 12.7 mm at 300 dpi is 300 by 150 pixels, and the colour pattern must come out in colour.
    DeviceSettings({ { "tl-x", "0" }, { "tl-y", "0" }, { "br-x", "25.4" }, { "br-y", "12.7" },
                     { "test-picture", "Color pattern" } });
    ScanOutcome outcome = Scan();
    ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
    BITMAP info = Size();
    EXPECT_NEAR(info.bmWidth, 300, 1);
    EXPECT_NEAR(info.bmHeight, 150, 1);
    EXPECT_TRUE(Coloured());
}

TEST_F(SaneBridge, StatusesBecomeConditionsAndTheNextScanWorks)
{
    struct Case {
        const char* status;
        bool ready;
        const char* error;
    } cases[] = {
        { "SANE_STATUS_JAMMED", false,
          "Data Source Manager error in module Native Transfer:\r\nTransfer failed because of a feeder error" },
        { "SANE_STATUS_NO_DOCS", false,
          "Data Source Manager error in module Native Transfer:\r\nTransfer failed because of a feeder error" },
        { "SANE_STATUS_COVER_OPEN", false,
          "Data Source Manager error in module Native Transfer:\r\nGeneral failure. Unload Source immediately." },
        { "SANE_STATUS_DEVICE_BUSY", false,
          "Data Source Manager error in module Native Transfer:\r\nData Source is connected to maximum" },
        { "SANE_STATUS_CANCELLED", true, "" },
    };
    // Each status is forced through the backend's read-return-value. A cancel counts as ready with
    // no error, while the other statuses fail with their own text. In every case no image is
    // delivered and target keeps its earlier handle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        HBITMAP before = target.Handle();
        // A page small enough for the backend's pipe: its reader ends on its
        // own, and ending the failed scan never has to cancel it mid-page.
        DeviceSettings({ { "resolution", "25" }, { "br-x", "10" }, { "br-y", "10" }, { "read-return-value", c.status } });
        ScanOutcome outcome = Scan();
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.ready, c.ready);
        EXPECT_THAT(ErrorText(outcome), StartsWith(c.error));
        EXPECT_FALSE(scanner->ImageDelivered());
        EXPECT_EQ(target.Handle(), before);
        EXPECT_TRUE(State3());

        // Replacing the settings removes read-return-value, so the next scan must work again in
        // the same manager.
        DeviceSettings({ { "resolution", "25" } });
        ScanOutcome next = Scan();
        ASSERT_TRUE(next.ready) << ErrorText(next);
        EXPECT_TRUE(scanner->ImageDelivered());
    }
}

TEST_F(SaneBridge, FeederPagesAfterTheFirstAreDropped)
{
    DeviceSettings({ { "resolution", "25" }, { "source", "Automatic Document Feeder" } });
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        int before = ready;
        ScanOutcome outcome = Scan();
        ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
        // Exactly one ready event per Scan: the feeder's further pages produce no second event.
        EXPECT_EQ(ready, before + 1);
        EXPECT_TRUE(scanner->ImageDelivered());
        EXPECT_EQ(scanner->PendingTransfers(), 0xFFFF) << "a feeder cannot tell how many pages follow";
        EXPECT_TRUE(State3());
    }
    // The flatbed has no page after this one.
    DeviceSettings({ { "resolution", "25" }, { "source", "Flatbed" } });
    ScanOutcome flatbed = Scan();
    ASSERT_TRUE(flatbed.ready) << ErrorText(flatbed);
    EXPECT_EQ(scanner->PendingTransfers(), 0);
}

TEST(SaneFeederSource, FeedersAreKnownByTheBackendsOwnNames)
{
    // Feeder names are matched in the backends' own spellings, including lower case and names with
    // extra words.
    for (const char* feeder : { "Automatic Document Feeder", "ADF", "ADF Duplex", "Duplex", "adf front", "Feeder(left aligned)" })
        EXPECT_TRUE(TSaneOptions::IsFeederSource(feeder)) << feeder;
    for (const char* other : { "Flatbed", "Transparency Adapter", "Negative", "" })
        EXPECT_FALSE(TSaneOptions::IsFeederSource(other)) << other;
}

// The test backend's feeder holds 10 sheets and starts full whenever the
// device is opened: the 11th sheet is missing only when the device stayed open.
TEST_F(SaneBridge, TheFeederKeepsItsPlaceFromOneAcquisitionToTheNext)
{
    DeviceSettings({ { "resolution", "25" }, { "source", "Automatic Document Feeder" } });
    ASSERT_NO_FATAL_FAILURE(ScanSheets(10));
    // Discards any problem left from earlier scans, so the one taken below comes from the eleventh
    // scan.
    TakeSourceProblem();
    ScanOutcome empty = Scan();
    EXPECT_FALSE(empty.ready);
    EXPECT_THAT(ErrorText(empty),
                StartsWith("Data Source Manager error in module Native Transfer:\r\nTransfer failed because of a feeder "
                           "error"));
    TSourceProblemKind kind = TSourceProblemKind::None;
    // The taken problem carries both the user's message and the FeederEmpty kind.
    EXPECT_EQ(TakeSourceProblem(&kind),
              "The document feeder is empty. Put the pages into the feeder, then press COPY again.");
    EXPECT_EQ(kind, TSourceProblemKind::FeederEmpty) << "the copier ends a stack on it";
    EXPECT_FALSE(scanner->ImageDelivered());
    EXPECT_TRUE(State3());
}

TEST_F(SaneBridge, AnIdleDeviceIsClosedAndItsFeederStartsFullAgain)
{
    // The idle time is read as the plugin loads: the manager is opened anew.
    scanner.reset();
    setenv("VELMORA_SANE_IDLE_MS", "200", 1);
    ASSERT_NO_FATAL_FAILURE(OpenManager());
    DeviceSettings({ { "resolution", "25" }, { "source", "Automatic Document Feeder" } });
    ASSERT_NO_FATAL_FAILURE(ScanSheets(3));
    // 1.5 s is far beyond the 200 ms idle time, so the device is closed before the next ten
    // sheets, and 3 + 10 sheets are more than the feeder's 10.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Still open, the feeder would run empty at the 8th.
    ASSERT_NO_FATAL_FAILURE(ScanSheets(10));
}

// A scan that lost the connection leaves no handle for the next acquisition:
// the device is opened anew, and its feeder starts full.
TEST_F(SaneBridge, AnIoErrorClosesTheDevice)
{
    DeviceSettings({ { "resolution", "25" }, { "source", "Automatic Document Feeder" } });
    ASSERT_NO_FATAL_FAILURE(ScanSheets(3));
    DeviceSettings({ { "resolution", "25" }, { "br-x", "10" }, { "br-y", "10" },
                     { "source", "Automatic Document Feeder" }, { "read-return-value", "SANE_STATUS_IO_ERROR" } });
    // The scan fails but still returns to state 3. The ten sheets after it succeed only if the
    // device was reopened, because the seven left in the feeder would not be enough.
    ScanOutcome failed = Scan();
    EXPECT_FALSE(failed.ready);
    EXPECT_TRUE(State3());
    DeviceSettings({ { "resolution", "25" }, { "source", "Automatic Document Feeder" } });
    ASSERT_NO_FATAL_FAILURE(ScanSheets(10));
}

// The device's options as the dialog sees them: typed, constrained, grouped,
// active or not, and changing one changes what depends on it.
TEST_F(SaneBridge, OptionsAreDescribedAsDataForTheDialog)
{
    // No stored settings, so the dialog sees the bridge's defaults, for example a resolution of
    // "300".
    DeviceSettings({});
    scanner->SetShowUI(true);
    bool asked = false;
    SetSourceDialogHook([&](const AnsiString& name, TSourceDialogModel* model) {
        asked = true;
        EXPECT_EQ(name, kDevice);
        // Returning false cancels. The scan still reports ready, but no image is delivered and the
        // checks after Scan confirm it.
        if (!model)
            return false;
        TSourceOptions options = model->Options();
        const TSourceOption* resolution = FindSourceOption(options, "resolution");
        if (!resolution)
            return false;
        EXPECT_EQ(resolution->kind, TSourceOption::Kind::Fixed);
        EXPECT_EQ(resolution->constraint, TSourceOption::Constraint::Range);
        EXPECT_EQ(resolution->unit, "dpi");
        EXPECT_DOUBLE_EQ(resolution->min, 1);
        EXPECT_DOUBLE_EQ(resolution->max, 1200);
        EXPECT_EQ(resolution->value, "300") << "the bridge's default";
        EXPECT_FALSE(resolution->advanced);
        const TSourceOption* mode = FindSourceOption(options, "mode");
        EXPECT_THAT(mode->values, testing::IsSupersetOf({ "Color", "Gray" }));
        EXPECT_EQ(mode->value, "Color");
        const TSourceOption* source = FindSourceOption(options, "source");
        EXPECT_THAT(source->values, testing::ElementsAre("Flatbed", "Automatic Document Feeder"));
        const TSourceOption* brx = FindSourceOption(options, "br-x");
        EXPECT_EQ(brx->unit, "mm");
        EXPECT_DOUBLE_EQ(brx->max, 300);
        const TSourceOption* picture = FindSourceOption(options, "test-picture");
        EXPECT_TRUE(picture->advanced);
        EXPECT_FALSE(picture->group.empty());
        const TSourceOption* limit = FindSourceOption(options, "read-limit");
        const TSourceOption* limitSize = FindSourceOption(options, "read-limit-size");
        EXPECT_EQ(limit->kind, TSourceOption::Kind::Bool);
        EXPECT_EQ(limitSize->kind, TSourceOption::Kind::Int);
        EXPECT_FALSE(limitSize->active) << "depends on read-limit";
        // Set returns an empty message on success, and setting read-limit makes the dependent
        // read-limit-size active.
        EXPECT_EQ(model->Set("read-limit", "1"), "");
        EXPECT_TRUE(FindSourceOption(model->Options(), "read-limit-size")->active);
        return false;
    });
    ScanOutcome outcome = Scan();
    SetSourceDialogHook(nullptr);
    ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(scanner->ImageDelivered()) << "cancelled in the dialog";
    EXPECT_TRUE(State3());
}

// What is set in the dialog is scanned, stored for the device and used again
// without the dialog: mode, resolution, the A5 area, the feeder.
TEST_F(SaneBridge, DialogSettingsAreScannedStoredAndUsedAgain)
{
    // A5 is 148 by 210 mm. At 75 dpi that is 148 / 25.4 * 75 ≈ 437 by 210 / 25.4 * 75 ≈ 620
    // pixels; the other cases scale the same way.
    struct Case {
        const char* mode;
        const char* resolution;
        const char* source;
        int width, height; // A5 at that resolution
    } cases[] = { { "Gray", "75", "Flatbed", 437, 620 },
                  { "Color", "150", "Flatbed", 874, 1240 },
                  { "Gray", "600", "Flatbed", 3496, 4960 },
                  { "Color", "75", "Automatic Document Feeder", 437, 620 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.resolution + " " + c.source);
        // Replaced with only the test picture at the start of each case, so the earlier case's
        // stored values are gone before the dialog pass.
        DeviceSettings({ { "test-picture", "Color pattern" } });
        // The first pass sets the values in the dialog and confirms it. The second pass scans
        // without the dialog and must give the same size and colour.
        for (bool showUI : { true, false }) {
            SCOPED_TRACE(showUI ? "dialog" : "stored");
            scanner->SetShowUI(showUI);
            SetSourceDialogHook([&](const AnsiString&, TSourceDialogModel* model) {
                for (auto [name, value] : { std::pair { "source", c.source }, std::pair { "mode", c.mode },
                                            std::pair { "resolution", c.resolution }, std::pair { "tl-x", "0" },
                                            std::pair { "tl-y", "0" }, std::pair { "br-x", "148" },
                                            std::pair { "br-y", "210" } })
                    EXPECT_EQ(model->Set(name, value), "") << name;
                return true;
            });
            ScanOutcome outcome = Scan();
            SetSourceDialogHook(nullptr);
            ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
            ASSERT_TRUE(scanner->ImageDelivered());
            BITMAP info = Size();
            EXPECT_NEAR(info.bmWidth, c.width, 1);
            EXPECT_NEAR(info.bmHeight, c.height, 1);
            EXPECT_EQ(Coloured(), std::string(c.mode) == "Color");
        }
        // After both passes the device's stored settings hold the chosen mode, source and area.
        TDeviceSettings::Values stored = TDeviceSettings::Read(kDevice);
        EXPECT_EQ(stored["mode"], c.mode);
        EXPECT_EQ(stored["source"], c.source);
        EXPECT_EQ(stored["br-y"], "210");
    }
}

TEST_F(SaneBridge, RejectedValuesAreNamedAndAStaleStoredValueFallsBackToTheDefault)
{
    // In the dialog: the message names the option; nothing changes.
    DeviceSettings({});
    scanner->SetShowUI(true);
    SetSourceDialogHook([&](const AnsiString&, TSourceDialogModel* model) {
        // The rejection message names the option by its title, while an unknown option is named by
        // its key, and a rejected value leaves mode unchanged.
        EXPECT_EQ(model->Set("mode", "Sepia"), "The scanner does not accept \"Sepia\" for \"Scan mode\".");
        EXPECT_THAT(model->Set("resolution", "5000"),
                    StartsWith("The scanner does not accept \"5000\" for \"Scan resolution\"."));
        EXPECT_THAT(model->Set("no-such-option", "1"), testing::HasSubstr("no-such-option"));
        EXPECT_EQ(FindSourceOption(model->Options(), "mode")->value, "Color");
        return false;
    });
    ScanOutcome outcome = Scan();
    SetSourceDialogHook(nullptr);
    ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
    EXPECT_TRUE(TDeviceSettings::Read(kDevice).empty()) << "a cancelled dialog stores nothing";

    // Stored: the copy still scans, with the default, and the user is told once.
    // A stored area a little beyond the bed is taken at the bed's edge, not refused.
    DeviceSettings({ { "mode", "Sepia" }, { "resolution", "25" }, { "br-x", "301" }, { "test-picture", "Color pattern" } });
    scanner->SetShowUI(false);
    std::vector<AnsiString> told;
    SetSourceMessageHook([&](const AnsiString&, const AnsiString& text) { told.push_back(text); });
    outcome = Scan();
    SetSourceMessageHook(nullptr);
    ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
    ASSERT_TRUE(scanner->ImageDelivered());
    EXPECT_NEAR(Size().bmWidth, 295, 1) << "the other stored values still count";
    EXPECT_TRUE(Coloured()) << "the bridge's default mode";
    // A single message, naming the option by its key "mode", and the stale value is removed from
    // the stored settings.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_THAT(told[0], testing::HasSubstr("\"Sepia\" for \"mode\""));
    EXPECT_EQ(TDeviceSettings::Read(kDevice).count("mode"), 0u);
}

TEST_F(SaneBridge, PreviewShowsTheWholeBedAtALowResolution)
{
    DeviceSettings({ { "tl-x", "0" }, { "tl-y", "0" }, { "br-x", "148" }, { "br-y", "210" } });
    scanner->SetShowUI(true);
    std::vector<uint8_t> preview;
    AnsiString error;
    SetSourceDialogHook([&](const AnsiString&, TSourceDialogModel* model) {
        // The preview bytes hold at least 40 bytes on success, with 32-bit width and height at
        // offsets 4 and 8. If the preview fails, error explains why and is printed by the size
        // check below.
        preview = model->Preview(error);
        EXPECT_EQ(FindSourceOption(model->Options(), "br-y")->value, "210") << "the area is kept";
        return true;
    });
    ScanOutcome outcome = Scan();
    SetSourceDialogHook(nullptr);
    ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
    ASSERT_GE(preview.size(), 40u) << error;
    int32_t width = 0, height = 0;
    std::memcpy(&width, &preview[4], 4);
    std::memcpy(&height, &preview[8], 4);
    // 300 mm at 50 dpi is 300 / 25.4 * 50 ≈ 590.6, giving 590. The scan itself keeps the stored A5
    // area at 300 dpi: 148 / 25.4 * 300 ≈ 1748.
    EXPECT_NEAR(width, 590, 1); // 300 mm at 50 dpi
    EXPECT_NEAR(height, 590, 1);
    EXPECT_NEAR(Size().bmWidth, 1748, 1) << "the scan itself: A5 at 300 dpi";
}

TEST_F(SaneBridge, DisablingStopsARunningScan)
{
#if defined(__SANITIZE_ADDRESS__)
    // The test backend stops its reader with a thread cancellation, which can
    // leave the sanitizer's allocator locked in a process that then hangs.
    GTEST_SKIP() << "cancelling SANE's test backend mid-read under AddressSanitizer";
#endif
    // About a minute of reading if nothing stopped it.
    DeviceSettings({ { "resolution", "300" }, { "read-limit", "yes" }, { "read-limit-size", "1" },
                     { "read-delay", "yes" }, { "read-delay-duration", "200000" } });
    // Disable and close are called straight after Acquire, while the slow read is still running,
    // and together must finish within 10 s.
    scanner->Acquire(&target);
    auto started = std::chrono::steady_clock::now();
    scanner->DisableDataSource();
    scanner->CloseDataSource();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // Delivers any pending messages; even so, the stopped scan must raise no ready event.
    Application->ProcessMessages();
    EXPECT_EQ(ready, 0);
    EXPECT_TRUE(State3());
}

TEST(SaneBridgeListing, ManagerListsTheVirtualScannerAndEverySaneDevice)
{
    VelPrefix::Ensure();
    VelPrefix::LinkDataSources({ VEL_TWAIN_LIBDIR });
    // Loads the manager library directly and drives DSM_Entry by hand, without TTwainScanner.
    HMODULE module = LoadLibraryA("TWAIN_32.DLL");
    ASSERT_NE(module, nullptr);
    auto entry = reinterpret_cast<DSMENTRYPROC>(GetProcAddress(module, "DSM_Entry"));
    TW_IDENTITY app {};
    app.Id = 1;
    TW_HANDLE parent = 0x99;
    ASSERT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent), TWRC_SUCCESS);
    std::vector<std::string> names;
    TW_IDENTITY id {};
    // GETFIRST and GETNEXT are repeated until a call does not succeed. The list is the virtual
    // scanner, then both test devices in order.
    for (TW_UINT16 rc = entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id); rc == TWRC_SUCCESS;
         rc = entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id))
        names.push_back(id.ProductName);
    EXPECT_THAT(names, testing::ElementsAre("Virtual Scanner", kDevice, "test:1"));
    EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent), TWRC_SUCCESS);
    FreeLibrary(module);
}

// The selection shows maker and model, and the unique names in brackets when
// two look alike; the unique name is what is recorded.
TEST(SaneBridgeListing, SelectionShowsFriendlyNamesAndRecordsTheUniqueOne)
{
    VelPrefix::Ensure();
    VelPrefix::LinkDataSources({ VEL_TWAIN_LIBDIR });
    // Clears the recorded default so that the value read at the end can only come from this
    // selection.
    WriteProfileStringA("TWAIN", "DEFAULT SOURCE", nullptr);
    HMODULE module = LoadLibraryA("TWAIN_32.DLL");
    ASSERT_NE(module, nullptr);
    auto entry = reinterpret_cast<DSMENTRYPROC>(GetProcAddress(module, "DSM_Entry"));
    TW_IDENTITY app {};
    TW_HANDLE parent = 0x99;
    ASSERT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent), TWRC_SUCCESS);
    std::vector<AnsiString> shown;
    // The hook polls the listing until Poll returns false, collecting the names shown, and then
    // picks the last one.
    SetSelectSourceHook([&](TSourceListing& listing, int) {
        while (listing.Poll(shown))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return int(shown.size()) - 1;
    });
    TW_IDENTITY chosen {};
    EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen), TWRC_SUCCESS);
    SetSelectSourceHook(nullptr);
    EXPECT_THAT(shown, testing::ElementsAre("Virtual Scanner", "Noname frontend-tester (test:0)",
                                            "Noname frontend-tester (test:1)"));
    // The chosen identity and the recorded default are the device's unique name, not its friendly
    // name with brackets.
    EXPECT_STREQ(chosen.ProductName, "test:1");
    char recorded[64] {};
    GetProfileStringA("TWAIN", "DEFAULT SOURCE", "", recorded, sizeof recorded);
    EXPECT_STREQ(recorded, "test:1");
    WriteProfileStringA("TWAIN", "DEFAULT SOURCE", nullptr);
    EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent), TWRC_SUCCESS);
    FreeLibrary(module);
}

} // namespace
