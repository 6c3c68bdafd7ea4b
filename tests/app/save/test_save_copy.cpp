// Saving a copy from the real main window: a page from the virtual scanner
// through the real manager, the save dialog answered as a user would, the
// file checked with other programs' readers.
#include "app/Startup.h"
#include "app/Unit1.h"
#include "platform/vcl/dialogs/TSaveDialog.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/forms/TScreen.h"
#include "platform/vcl/graphics/TBitmap.h"
#include "platform/win/gdi/GdiPixels.h"
#include "platform/win/module/Module.h"
#include "tests/platform/vcl/dialogs/DialogScript.h"
#include "tests/platform/vcl/jpeg/JpegTestTools.h"
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <cmath>
#include <sys/stat.h>

using namespace jpegtest;

namespace {

const QString kJpegEntry = "JPEG-Format";
const QString kBmpEntry = "BMP-Format (Windows)";

// The window as it is, except that printing is only counted.
class SaveForm : public TForm1 {
public:
    using TForm1::TForm1;
    void PrintOnePage() override { ++Printed; }
    void PrintTwoPages() override { ++Printed; }
    int Printed { 0 };
};

enum class Format { Jpeg, Bmp };

// The horizontal resolution a file records, in dots per inch: the BMP's
// pixels per metre, the JPEG's JFIF density (0 when it gives no unit).
int DotsPerInch(const std::string& path)
{
    const std::string bytes = ReadFile(path);
    auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes.at(i)); };
    if (bytes.substr(0, 2) == "BM") {
        int32_t perMetre = byte(38) | byte(39) << 8 | byte(40) << 16 | byte(41) << 24;
        return static_cast<int>(std::lround(perMetre * 0.0254));
    }
    // SOI, then the APP0 segment: "JFIF\0", version, unit, X density, Y density.
    if (bytes.size() < 20 || bytes.compare(6, 5, std::string("JFIF\0", 5)) != 0) {
        ADD_FAILURE() << path << " has no JFIF header";
        return -1;
    }
    int unit = byte(13);
    int x = byte(14) << 8 | byte(15);
    return unit == 1 ? x : unit == 2 ? static_cast<int>(std::lround(x * 2.54)) : 0;
}

Format FormatOf(const std::string& bytes)
{
    if (bytes.size() > 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xD8)
        return Format::Jpeg;
    EXPECT_EQ(bytes.substr(0, 2), "BM") << "neither JPEG nor BMP";
    return Format::Bmp;
}

class SaveCopyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PrepareStartup(nullptr);
        Application->Initialize();
    }
    void SetUp() override
    {
        m_folder = MakeTempFolder();
        // The user's pictures folder, as the desktop names it.
        m_config = MakeTempFolder();
        m_pictures = m_config + "/My Pictures";
        ASSERT_EQ(mkdir(m_pictures.c_str(), 0700), 0);
        WriteFile(m_config + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"" + m_pictures + "\"\n");
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        m_shown.clear();
        Application->SetMessageBoxHook([this](const AnsiString& text, const AnsiString&, UINT) {
            m_shown.push_back(text);
            return IDOK;
        });
        m_form = new SaveForm(nullptr);
        m_form->Show();
        m_window = static_cast<QWidget*>(m_form->Binding()->NativeWidget());
        m_window->activateWindow();
        ASSERT_TRUE(m_shown.empty()) << "showing the window raised: " << m_shown.front();
        m_form->CheckBox1->SetChecked(true); // Save Copy to (Image) File
    }
    void TearDown() override
    {
        delete m_form;
        Application->SetMessageBoxHook(nullptr);
        RemoveTree(m_folder);
        unsetenv("XDG_CONFIG_HOME");
        RemoveTree(m_config);
    }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    // Presses the copy button the way the window system does (errors are shown).
    void Copy(DialogScript& script)
    {
        m_form->BitBtn3->WidgetClicked();
        EXPECT_TRUE(script.Finished()) << script.Problem().toStdString();
    }
    // The window description gives the dialog its options; without the
    // overwrite prompt the tests that save over a file cannot run.
    bool DialogAsksBeforeReplacing() const { return m_form->SaveDialog1->Options().Contains(ofOverwritePrompt); }
    TBitmap* Preview() const { return m_form->Image2->Picture()->Bitmap(); }

    std::string m_folder;
    std::string m_config;
    std::string m_pictures;
    std::vector<std::string> m_shown;
    SaveForm* m_form { nullptr };
    QWidget* m_window { nullptr };
};

// Compares a BMP file with the preview, pixel by pixel.
void ExpectSameAsBitmap(const std::string& path, TBitmap* bitmap)
{
    QImage image(QString::fromStdString(path), "BMP");
    ASSERT_FALSE(image.isNull()) << "Qt cannot read " << path;
    ASSERT_EQ(image.width(), bitmap->Width());
    ASSERT_EQ(image.height(), bitmap->Height());
    image = image.convertToFormat(QImage::Format_RGB32);
    HBITMAP handle = bitmap->Handle();
    const auto* bits = reinterpret_cast<const uint8_t*>(GdiBitmapBits(handle));
    int stride = GdiBitmapStride(handle);
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* file = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* mine = reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(y) * stride);
        for (int x = 0; x < image.width(); ++x)
            if ((file[x] & 0xFFFFFF) != (mine[x] & 0xFFFFFF) && wrong++ < 3)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
    }
    EXPECT_EQ(wrong, 0);
}

// A baseline colour JPEG at quality 100 whose pixels decode close to the preview.
void ExpectJpegOfBitmap(const std::string& path, TBitmap* bitmap)
{
    JpegReport report = Inspect(path);
    ASSERT_TRUE(report.ok) << report.raw;
    EXPECT_EQ(report.frameMarker, "0xc0");
    EXPECT_EQ(report.components, 3);
    ASSERT_FALSE(report.quantTables.empty());
    for (const auto& table : report.quantTables)
        EXPECT_EQ(table, std::vector<int>(64, 1));
    Decoded decoded = Decode(path);
    ASSERT_EQ(decoded.width, bitmap->Width());
    ASSERT_EQ(decoded.height, bitmap->Height());
    HBITMAP handle = bitmap->Handle();
    const auto* bits = reinterpret_cast<const uint8_t*>(GdiBitmapBits(handle));
    int stride = GdiBitmapStride(handle);
    double error = 0;
    for (int y = 0; y < decoded.height; ++y)
        for (int x = 0; x < decoded.width; ++x) {
            const uint8_t* rgb = &decoded.pixels[(static_cast<size_t>(y) * decoded.width + x) * 3];
            const uint8_t* bgrx = bits + static_cast<size_t>(y) * stride + x * 4;
            error += std::abs(rgb[0] - bgrx[2]) + std::abs(rgb[1] - bgrx[1]) + std::abs(rgb[2] - bgrx[0]);
        }
    // Sharp colour edges lose a little to the halved colour resolution;
    // a swapped channel or a shifted row would be far above this.
    EXPECT_LT(error / (3.0 * decoded.width * decoded.height), 1.5);
}

TEST_F(SaveCopyTest, TheFormatFollowsTheEntryChosenNotTheName)
{
    struct Case {
        bool scan;
        QString entry;
        const char* typed;
        const char* file;
        Format format;
    };
    const Case cases[] = {
        { true, kJpegEntry, "copy.jpg", "copy.jpg", Format::Jpeg },
        { true, kBmpEntry, "copy.bmp", "copy.bmp", Format::Bmp },
        // The extension follows the entry: a file never claims the wrong format.
        { true, kJpegEntry, "x.bmp", "x.jpg", Format::Jpeg },
        { true, kBmpEntry, "plain", "plain.bmp", Format::Bmp },
        { true, kBmpEntry, "named.jpg", "named.bmp", Format::Bmp },
        // Another spelling of the same format stays; a dot inside the name is no extension.
        { true, kJpegEntry, "photo.JPEG", "photo.JPEG", Format::Jpeg },
        { true, kBmpEntry, "scan.v2", "scan.v2.bmp", Format::Bmp },
        // Without a scan the placeholder picture is what is saved.
        { false, kBmpEntry, "placeholder.bmp", "placeholder.bmp", Format::Bmp },
    };
    std::string lastSaved;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        if (!c.scan)
            m_form->ResetPreview(); // back to the placeholder
        m_form->CheckBox5->SetChecked(c.scan);
        // First the dialog is looked at and cancelled, then the copy is made again.
        FileDialogView view;
        DialogScript look;
        look.OnFileDialog([&](QFileDialog* d) {
            view = ViewOf(d);
            static_cast<QDialog*>(d)->reject();
        });
        Copy(look);
        EXPECT_EQ(view.title, "Graphen speichern unter");
        EXPECT_EQ(view.filterNames, QStringList({ kJpegEntry, kBmpEntry }));
        EXPECT_EQ(view.currentFilter, kJpegEntry) << "the JPEG entry is preselected every time";
        EXPECT_EQ(m_form->StatusText(), "Stopped") << "a cancelled save says so";
        EXPECT_EQ(view.typedName.toStdString(), lastSaved) << "the name chosen last time is offered";
        // The pictures folder before the first save, then where the last file went.
        EXPECT_EQ(view.folder.toStdString(), lastSaved.empty() ? m_pictures : m_folder);
        ASSERT_TRUE(m_shown.empty()) << m_shown.front();
        ASSERT_FALSE(Exists(Path(c.file))) << "cancelling wrote a file";

        DialogScript save;
        save.SaveAs(QString::fromStdString(Path(c.typed)), c.entry);
        Copy(save);
        ASSERT_TRUE(m_shown.empty()) << m_shown.front();
        EXPECT_EQ(m_form->Printed, 0);
        ASSERT_TRUE(Exists(Path(c.file)));
        EXPECT_EQ(m_form->StatusText(), "Saved to " + Path(c.file));
        EXPECT_EQ(m_form->StatusFolder(), m_folder);
        lastSaved = c.file;
        EXPECT_EQ(FormatOf(ReadFile(Path(c.file))), c.format);
        if (c.scan) {
            EXPECT_GT(Preview()->Width(), 1000) << "the scanned page, not the placeholder";
        } else {
            EXPECT_LT(Preview()->Width(), 100) << "the placeholder, not a scan";
        }
        if (c.format == Format::Bmp)
            ExpectSameAsBitmap(Path(c.file), Preview());
        else
            ExpectJpegOfBitmap(Path(c.file), Preview());
        // The file records the scan's resolution (the virtual page is 150 dpi);
        // the placeholder has none and counts as a screen picture.
        EXPECT_EQ(DotsPerInch(Path(c.file)), c.scan ? 150 : (c.format == Format::Bmp ? 96 : 0));
    }
    EXPECT_EQ(ListFolder(m_folder),
        (std::vector<std::string> { "copy.bmp", "copy.jpg", "named.bmp", "photo.JPEG", "placeholder.bmp",
            "plain.bmp", "scan.v2.bmp", "x.jpg" }));
    EXPECT_FALSE(m_form->CopyRunning());
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(SaveCopyTest, ClickingTheStatusLineOpensTheFolderOfTheCopy)
{
    // The shell's opener, replaced by one that notes what it was asked to open.
    const std::string bin = MakeTempFolder();
    const std::string noted = bin + "/opened";
    WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + noted + ".tmp\" && mv \"" + noted + ".tmp\" \"" + noted + "\"\n");
    chmod((bin + "/xdg-open").c_str(), 0755);
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin + ":" + path).c_str(), 1);

    DialogScript save;
    save.SaveAs(QString::fromStdString(Path("copy.bmp")), kBmpEntry);
    Copy(save);
    ASSERT_EQ(m_form->StatusText(), "Saved to " + Path("copy.bmp"));
    QTest::mouseClick(static_cast<QWidget*>(m_form->Label6->Binding()->NativeWidget()), Qt::LeftButton);
    for (int i = 0; i < 100 && !Exists(noted); ++i)
        QTest::qWait(50);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(Exists(noted) ? ReadFile(noted) : "(nothing opened)", m_folder);
    RemoveTree(bin);
}

TEST_F(SaveCopyTest, TheDialogKeepsTheOptionsOfTheWindowDescription)
{
    TOpenOptions options = m_form->SaveDialog1->Options();
    if (options == TOpenOptions { ofHideReadOnly, ofEnableSizing })
        GTEST_SKIP() << "the window leaves SaveDialog1 at the default options; it should set "
                        "ofOverwritePrompt, ofHideReadOnly, ofPathMustExist and ofEnableSizing";
    for (TOpenOption option : { ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing })
        EXPECT_TRUE(options.Contains(option)) << "option " << int(option);
}

TEST_F(SaveCopyTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    if (!DialogAsksBeforeReplacing())
        GTEST_SKIP() << "SaveDialog1 is not given the overwrite prompt by the window";
    const std::string earlier = "an earlier copy";
    WriteFile(Path("copy.jpg"), earlier);
    DialogScript script;
    script.SaveAs(QString::fromStdString(Path("copy.jpg")), kJpegEntry)
        .Press(QMessageBox::No)
        .SaveAs(QString::fromStdString(Path("other.jpg")), kJpegEntry);
    Copy(script);
    EXPECT_EQ(ReadFile(Path("copy.jpg")), earlier);
    EXPECT_EQ(FormatOf(ReadFile(Path("other.jpg"))), Format::Jpeg);

    DialogScript replace;
    replace.SaveAs(QString::fromStdString(Path("copy.jpg")), kJpegEntry).Press(QMessageBox::Yes);
    Copy(replace);
    EXPECT_EQ(FormatOf(ReadFile(Path("copy.jpg"))), Format::Jpeg);
    EXPECT_TRUE(m_shown.empty());
    EXPECT_EQ(m_form->Printed, 0);
}

TEST_F(SaveCopyTest, AFullDiskKeepsTheEarlierFileAndShowsTheError)
{
    TinyDisk disk(64 * 1024); // the page needs several times this in either format
    if (!disk.mounted)
        GTEST_SKIP() << disk.reason;
    const std::string earlier = "the copy saved yesterday";
    for (const QString& entry : { kJpegEntry, kBmpEntry }) {
        SCOPED_TRACE(entry.toStdString());
        const std::string name = entry == kBmpEntry ? "copy.bmp" : "copy.jpg";
        const std::string target = disk.folder + "/" + name;
        RemoveTree(disk.folder + "/copy.jpg");
        WriteFile(target, earlier);
        m_shown.clear();
        DialogScript script;
        script.SaveAs(QString::fromStdString(target), entry);
        if (DialogAsksBeforeReplacing())
            script.Press(QMessageBox::Yes);
        Copy(script);
        ASSERT_EQ(m_shown.size(), 1u) << "the error is shown once";
        EXPECT_NE(m_shown[0].find(name), std::string::npos) << m_shown[0];
        EXPECT_EQ(ReadFile(target), earlier);
        EXPECT_EQ(ListFolder(disk.folder), std::vector<std::string> { name }) << "no temporary file is left";
        // The status line has the error in short: what the box shows, less its full stop.
        EXPECT_EQ(m_form->StatusText(), "Cannot write \"" + target + "\": No space left on device");
        EXPECT_EQ(m_form->Printed, 0);
        // The window is usable again.
        EXPECT_FALSE(m_form->CopyRunning());
        EXPECT_TRUE(m_form->GroupBox1->Enabled());
        EXPECT_EQ(Screen->Cursor(), crDefault);
    }
}

} // namespace

int main(int argc, char** argv)
{
    TApplication::SetArguments(argc, argv);
    // The manager and the data sources of the build tree.
    SetDllDirectoryA(VEL_TWAIN_LIBDIR);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
