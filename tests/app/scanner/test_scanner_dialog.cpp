// The scanner's own dialog, as the copier installs it, on SANE's test
// backend: choices made with the keyboard and mouse are scanned and kept,
// "Cancel" delivers nothing and keeps nothing, the preview shows the bed.
#include "app/Startup.h"
#include "platform/twain/sources/TDeviceSettings.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/graphics/TBitmap.h"
#include "platform/win/gdi/WinGdi.h"
#include "platform/win/prefix/Prefix.h"
#include "platform/win/registry/WinReg.h"
#include "tests/platform/twain/sources/SaneResident.h"
#include "tests/platform/twain/sources/SaneTestBackend.h"
#include "tests/platform/twain/sources/ScanWaiter.h"
#include "tests/twain/BitmapProbe.h"
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The device name picks the source and also completes the registry key that holds its settings.
constexpr const char* kDevice = "test:0";

class ScannerDialog : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The suite sets up the SANE test backend and the copier's startup hooks once, then links
        // the data sources from the build tree.
        KeepSaneResident();
        UseSaneTestBackend(1);
        Application->Initialize();
        PrepareStartup(nullptr); // the copier's hooks: its dialogs
        VelPrefix::LinkDataSources({ VEL_TWAIN_LIBDIR });
    }

    void SetUp() override
    {
        // Deleting the device's key and writing only test-picture means the tests see no kept
        // mode, resolution or area. The cancel test relies on "mode" being absent.
        RegDeleteKeyA(HKEY_CURRENT_USER, (AnsiString(TDeviceSettings::kKey) + kDevice).c_str());
        TDeviceSettings::Write(kDevice, { { "test-picture", "Color pattern" } });
        Application->OnMessage = nullptr;
        scanner = std::make_unique<TTwainScanner>();
        // PumpUntilScanReady watches this counter to know that the scan has finished.
        scanner->OnScanReady = [this](TObject*) { ++ready; };
        // The 3 by 3 target shows whether a scan replaced the bitmap: its size changes only on
        // delivery.
        target.SetHandle(ScreenBitmap(3, 3));
        scanner->InitTWAIN();
        // The variable picks the device during SelectDataSource only. It is removed afterwards so
        // it does not reach later code.
        setenv("VELMORA_TWAIN_SELECT", kDevice, 1);
        scanner->SelectDataSource();
        unsetenv("VELMORA_TWAIN_SELECT");
        // With the UI shown, Acquire opens the dialog that ScanWith drives.
        scanner->SetShowUI(true);
    }

    void TearDown() override
    {
        scanner.reset();
        Application->OnMessage = nullptr;
    }

    // Scans with the dialog, which `drive` answers once it is shown.
    ScanOutcome ScanWith(std::function<void(QDialog*)> drive)
    {
        // The timer keeps firing while the scan runs, so `driven` lets drive run for the first
        // modal dialog only.
        bool driven = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || driven)
                return;
            driven = true;
            // Queued: a slot of the timer must not run the dialog's answer.
            QMetaObject::invokeMethod(dialog, [dialog, drive] { drive(dialog); }, Qt::QueuedConnection);
        });
        poll.start();
        // Acquire returns at once. The poll timer fires while PumpUntilScanReady processes events
        // until ready changes.
        scanner->Acquire(&target);
        ScanOutcome outcome = PumpUntilScanReady(*scanner, ready);
        EXPECT_TRUE(driven) << "the dialog was shown";
        return outcome;
    }

    // A missing widget records a failure naming it, and the function returns whatever findChild
    // found.
    template <typename T> static T* Find(QDialog* dialog, const char* name)
    {
        T* widget = dialog->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    static void Choose(QDialog* dialog, const char* combo, const char* text)
    {
        auto* box = Find<QComboBox>(dialog, combo);
        // ASSERT leaves Choose early when the entry does not exist, so no keys are typed.
        ASSERT_GE(box->findText(text), 0) << combo << ": " << text;
        // Keyboard search picks the entry as a user would.
        box->setFocus();
        QTest::keyClicks(box, text);
        EXPECT_EQ(box->currentText(), text);
    }

    static void Type(QDialog* dialog, const char* spin, const char* text)
    {
        auto* box = Find<QDoubleSpinBox>(dialog, spin);
        box->setFocus();
        // Ctrl+A selects the current text, so the typed value replaces it, and Return commits it.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // GetObject fills the BITMAP with the width and height of the bitmap the scan delivered.
    BITMAP Size()
    {
        BITMAP info {};
        GetObject(target.Handle(), sizeof info, &info);
        return info;
    }

    std::unique_ptr<TTwainScanner> scanner;
    TBitmap target;
    int ready { 0 };
};

TEST_F(ScannerDialog, ChoicesAreScannedAndKeptForTheDevice)
{
    ScanOutcome outcome = ScanWith([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), kDevice);
        Choose(dialog, "mode", "Gray");
        Type(dialog, "resolution", "75");
        Choose(dialog, "paper", "A5");
        // Choosing A5 sets the bottom-right y of the area to 210 mm.
        EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>(dialog, "br-y")->value(), 210);
        // The device's other options, by group.
        auto* advanced = Find<QGroupBox>(dialog, "advanced");
        EXPECT_NE(advanced->findChild<QComboBox*>("test-picture"), nullptr);
        EXPECT_TRUE(Find<QLabel>(dialog, "message")->text().isEmpty());
        QTest::mouseClick(Find<QPushButton>(dialog, "scan"), Qt::LeftButton);
    });
    ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
    ASSERT_TRUE(scanner->ImageDelivered());
    // 148 mm at 75 dpi is 148 / 25.4 * 75 ≈ 437 pixels, and 210 mm gives ≈ 620.
    EXPECT_NEAR(Size().bmWidth, 437, 1); // A5 at 75 dpi
    EXPECT_NEAR(Size().bmHeight, 620, 1);
    TDeviceSettings::Values stored = TDeviceSettings::Read(kDevice);
    EXPECT_EQ(stored["mode"], "Gray");
    EXPECT_EQ(stored["resolution"], "75");
    // Both the area's width from the paper choice and the typed values are stored under the
    // device.
    EXPECT_EQ(stored["br-x"], "148");

    // Shown again, the dialog starts from what was kept.
    outcome = ScanWith([](QDialog* dialog) {
        EXPECT_EQ(Find<QComboBox>(dialog, "mode")->currentText(), "Gray");
        EXPECT_EQ(Find<QComboBox>(dialog, "paper")->currentText(), "A5");
        Choose(dialog, "paper", "Whole bed");
        QTest::mouseClick(Find<QPushButton>(dialog, "scan"), Qt::LeftButton);
    });
    ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
    // 300 / 25.4 * 75 ≈ 885.8, which rounds to 886.
    EXPECT_NEAR(Size().bmWidth, 886, 1); // 300 mm at 75 dpi
}

TEST_F(ScannerDialog, CancelDeliversNothingAndKeepsNothing)
{
    // The marked pixel would change if a cancelled scan wrote anything into the target.
    SetPixelOf(target.Handle(), 1, 1, RGB(1, 2, 3));
    ScanOutcome outcome = ScanWith([](QDialog* dialog) {
        Choose(dialog, "mode", "Gray");
        QTest::mouseClick(Find<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    });
    ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
    EXPECT_FALSE(scanner->ImageDelivered());
    EXPECT_EQ(PixelOf(target.Handle(), 1, 1), RGB(1, 2, 3));
    // The Gray choice made before cancelling is not kept.
    EXPECT_EQ(TDeviceSettings::Read(kDevice).count("mode"), 0u);
    EXPECT_TRUE(!scanner->IsDataSourceOpen());
}

TEST_F(ScannerDialog, PreviewShowsTheBedWithTheAreaDrawnOnIt)
{
    ScanOutcome outcome = ScanWith([](QDialog* dialog) {
        Choose(dialog, "paper", "A5");
        QTest::mouseClick(Find<QPushButton>(dialog, "preview"), Qt::LeftButton);
        QPixmap shown = Find<QLabel>(dialog, "preview-image")->pixmap();
        EXPECT_FALSE(shown.isNull());
        if (!shown.isNull()) {
            // The area's frame, red, at A5's right edge on a 300 mm bed.
            QImage image = shown.toImage();
            // A5's right edge lies 148/300 of the way across the bed. On a 600-pixel preview that
            // is column 296, and two pixels either side are allowed for rounding.
            int x = int(148.0 / 300 * image.width());
            bool framed = false;
            for (int dx = -2; dx <= 2 && !framed; ++dx)
                framed = image.pixelColor(x + dx, image.height() / 4) == QColor(Qt::red);
            EXPECT_TRUE(framed);
        }
        // Cancelling closes the dialog, and that ends the scan ScanWith is waiting for.
        QTest::mouseClick(Find<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    });
    ASSERT_TRUE(outcome.ready) << ErrorText(outcome);
}

} // namespace
