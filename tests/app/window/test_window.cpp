// The main window and its copy workflow, against doubles of the components
// that keep the window's contracts: calls are recorded in order.
#include "app/Unit1.h"
#include "components/display/TVelDigianz.h"
#include "components/html/TVelHTML.h"
#include "components/registry/TVelReg.h"
#include "platform/twain/dsm/DsmHooks.h"
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/forms/TScreen.h"
#include "platform/vcl/graphics/TBitmap.h"
#include "platform/vcl/graphics/TCanvas.h"
#include "platform/vcl/printers/TPrinter.h"
#include "platform/win/core/Messages.h"
#include "print/TPrintDIB.h"
#include "twain/TTwainScanner.h"
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace {

std::vector<std::string> Log;

// A scanner that reports from a posted message a few pumps later, as a real
// source does; it can fail in Acquire or while being served.
enum class ScanMode { Deliver, FailAcquire, Missing, FailDuringWait, NeverReport, Cancelled };
ScanMode Mode = ScanMode::Deliver;
UINT ScanMessage = 0;

// Scans complete asynchronously. Acquire posts a private message, and the application-wide message
// hook reposts it until a countdown runs out. Only then does it fill the target bitmap and raise
// OnScanReady. A scan can therefore finish only while something pumps messages, such as the form's
// wait after Acquire returns. Mode is read both in Acquire and in the hook, so a test can change
// how the next scan ends.
class FakeScanner : public TTwainScanner {
public:
    using TTwainScanner::TTwainScanner;
    void InitTWAIN() override
    {
        // The entry is logged before the possible throw, so a failed init still shows up in the
        // log ahead of the error box.
        Log.push_back("InitTWAIN");
        if (FailInit)
            throw ETwainError("A call to the Data Source Manager failed in module LoadLibrary: Code 0000");
        // The window procedure does nothing. Scan messages are consumed in Application->OnMessage
        // instead. That hook is replaced on every InitTWAIN, so only the scanner initialised last
        // reacts. SetUp clears it so a hook capturing a deleted scanner cannot fire in a later
        // test.
        m_window = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        Application->OnMessage = [this](MSG& msg, bool& handled) {
            // Only this scanner's own message to its own window is taken. Other posted messages,
            // such as the WM_USER sent to helper windows in the Escape and exit tests, pass
            // through untouched.
            if (msg.hwnd != m_window || msg.message != ScanMessage)
                return;
            // Marking the message handled keeps it from being dispatched to the no-op window
            // procedure.
            handled = true;
            // Acquire sets the countdown to 3. The first delivery leaves 2 and reposts, the second
            // leaves 1 and reposts, and the third leaves 0 and completes. So a scan needs three
            // trips through the message loop, not one.
            if (--m_pumpsLeft > 0) {
                PostMessage(m_window, ScanMessage, 0, 0);
                return;
            }
            // The exception leaves the message hook, so it surfaces in whatever loop is pumping
            // messages, normally the form's wait. The tests expect it to end the busy state and be
            // shown in a box.
            if (Mode == ScanMode::FailDuringWait)
                throw ETwainError("TWAIN Source: paper jam");
            // Only Deliver marks an image as delivered and fills the target with a 10 x 14 red
            // rectangle. The one-page test checks that width of 10 in Image2. Cancelled falls
            // through with m_delivered still false but still raises OnScanReady, so the form must
            // consult ImageDelivered.
            if (Mode == ScanMode::Deliver) {
                m_delivered = true;
                m_target->Canvas()->Brush()->SetColor(clRed);
                m_target->SetSize(10, 14);
                m_target->Canvas()->FillRect(TRect(0, 0, 10, 14));
            }
            // The log entry is written before the callback, so it appears even if the form's
            // handler throws or ends the copy.
            Log.push_back("OnScanReady");
            if (OnScanReady)
                OnScanReady(this);
        };
    }
    void SelectDataSource() override { Log.push_back("SelectDataSource"); }
    void fSetProductname(const AnsiString& text) override { Log.push_back("Productname=" + text); }
    void SetShowUI(bool show) override { Log.push_back(std::string("ShowUI=") + (show ? "1" : "0")); }
    void Acquire(TBitmap* bitmap) override
    {
        // Each Acquire adds exactly one entry. The Escape test counts these entries to prove that
        // a second press during a wait started nothing.
        Log.push_back("Acquire");
        if (Mode == ScanMode::FailAcquire)
            throw ETwainError("A call to the Data Source Manager failed in module OpenDataSource: Code 0001");
        // The source problem is set before the throw, so the form can show that plain sentence
        // instead of the manager's text. The missing-scanner test expects the plain sentence.
        if (Mode == ScanMode::Missing) {
            // As the manager does when the chosen scanner is gone.
            SetSourceProblem("The scanner \"test:0\" is not available.");
            throw ETwainError("Data Source Manager error in module OpenDataSource:\r\nData Source Manager was unable "
                              "to find the specified Data Source.");
        }
        // delivered is reset on every Acquire, so an image from an earlier copy never counts for
        // this one.
        m_target = bitmap;
        m_delivered = false;
        m_pumpsLeft = 3;
        // In NeverReport nothing is posted, so the wait can end only through Escape or the exit
        // button.
        if (Mode != ScanMode::NeverReport)
            PostMessage(m_window, ScanMessage, 0, 0);
    }
    bool ImageDelivered() const override { return m_delivered; }

    // This flag is shared by every instance and read in InitTWAIN, so it must be set before the
    // form is shown. SetUp resets it.
    static inline bool FailInit = false;

private:
    HWND m_window { nullptr };
    TBitmap* m_target { nullptr };
    int m_pumpsLeft { 0 };
    bool m_delivered { false };
};

// Store outlives each form within a test. A value written by one form can therefore be read by the
// next, which the scanner-GUI test relies on. SetUp clears it.
std::map<std::string, std::string> Store;
// When set, Pop throws for every name, not only "Scale".
bool PopRaises = false;

class FakeReg : public TVelReg {
public:
    using TVelReg::TVelReg;
    // Every Push is both logged and stored. The tests compare the log to exact sequences to prove
    // each press stores once.
    void Push(AnsiString name, AnsiString value) override
    {
        Log.push_back("Push " + name + "=" + value);
        Store[name] = value;
    }
    AnsiString Pop(AnsiString name) override
    {
        if (PopRaises)
            throw Exception("Invalid data type for 'Scale'");
        // An absent name yields an empty AnsiString. The form therefore sees "no stored scale" and
        // "empty stored scale" alike, and both give 100 in the table test.
        auto it = Store.find(name);
        return it == Store.end() ? AnsiString() : it->second;
    }
};

class FakeDisplay : public TVelDigianz {
public:
    using TVelDigianz::TVelDigianz;
    // The text is recorded before the base class gets it, so the display still draws. The
    // real-window test counts its lit dots.
    void SetFText(const AnsiString& text) override
    {
        Shown = text;
        TVelDigianz::SetFText(text);
    }
    AnsiString Shown;
};

class FakeHtml : public TVelHTML {
public:
    using TVelHTML::TVelHTML;
    // The URL is logged instead of being opened, so the link tests can check its scheme and file
    // name.
    void CallExternUrl(const AnsiString& url) override { Log.push_back("Open " + url); }
};

// The three output routines only log, so a copy's path can be traced without a printer. The
// printed-copy test calls TForm1::PrintOnePage by its qualified name to reach the real routine.
class TestForm : public TForm1 {
public:
    using TForm1::TForm1;
    void PrintOnePage() override { Log.push_back("PrintOnePage"); }
    void PrintTwoPages() override { Log.push_back("PrintTwoPages"); }
    void SaveCopy() override { Log.push_back("SaveCopy"); }
};

// SetUp installs a message box hook that returns this value. IDCANCEL at the page-2 prompt ends a
// two-page copy.
int Answer = IDOK;

class Window : public ::testing::Test {
protected:
    // This runs once, before any test. The factories must be in place before the first TestForm is
    // built, because the form creates its scanner, registry, display and HTML parts through
    // Form1Parts.
    static void SetUpTestSuite()
    {
        Application->Initialize();
        ScanMessage = RegisterWindowMessage("test scan step");
        Form1Parts.MakeScanner = [](TComponent* o) { return new FakeScanner(o); };
        Form1Parts.MakeRegistry = [](TComponent* o) { return new FakeReg(o); };
        Form1Parts.MakeDisplay = [](TComponent* o) { return new FakeDisplay(o); };
        Form1Parts.MakeHtml = [](TComponent* o) { return new FakeHtml(o); };
    }
    // The globals are reset because every test shares them. Terminated is reset because the
    // exit-button test ends the application.
    void SetUp() override
    {
        Log.clear();
        Store.clear();
        PopRaises = false;
        FakeScanner::FailInit = false;
        Mode = ScanMode::Deliver;
        Answer = IDOK;
        Shown.clear();
        Application->OnMessage = nullptr;
        Application->ResetTerminated();
        // The hook logs each box as "Box caption: text [flags]" and returns Answer without showing
        // a window. Copies that prompt therefore run through in one call.
        Application->SetMessageBoxHook([](const AnsiString& text, const AnsiString& caption, UINT flags) {
            Log.push_back("Box " + caption + ": " + text + " [" + std::to_string(flags) + "]");
            return Answer;
        });
    }
    void TearDown() override
    {
        // Deleting a null pointer does nothing, so tests that already deleted the form and set it
        // to nullptr are fine.
        delete form;
        form = nullptr;
    }
    // A stored scale must be in Store before the form is built and shown, since showing reads it.
    // The log is cleared afterwards so tests see only what their own steps cause.
    void open(const char* stored = nullptr)
    {
        if (stored)
            Store["Scale"] = stored;
        form = new TestForm(nullptr);
        form->Show();
        Log.clear();
    }
    // The cast holds because MakeDisplay always creates a FakeDisplay.
    FakeDisplay* display() const { return static_cast<FakeDisplay*>(form->VelDigianz1); }
    // The tests treat a disabled GroupBox1 as the sign that a copy is in progress.
    bool busy() const { return !form->GroupBox1->Enabled(); }

    TestForm* form { nullptr };
    std::vector<std::string> Shown;
};

}

// Values that cannot be read, are empty or overflow give 100. Values of zero or below give 1, and
// values above 500 give 500. The thumb stops at 200 while the scale goes on, so "350" gives scale
// 350, text "350%" and thumb 200. The text is always three digits plus "%".
TEST_F(Window, TheStoredScaleIsReadClampedAndShown)
{
    struct Case { const char* stored; int scale; const char* text; int thumb; };
    for (Case c : { Case { nullptr, 100, "100%", 100 }, { "abc", 100, "100%", 100 }, { "", 100, "100%", 100 },
             { "99999999999", 100, "100%", 100 }, { "-5", 1, "001%", 1 }, { "0", 1, "001%", 1 },
             { "900", 500, "500%", 200 }, { "350", 350, "350%", 200 }, { "42", 42, "042%", 42 } }) {
        // Each case starts from an empty store, so a missing value really is missing rather than
        // left over from the previous case.
        Store.clear();
        open(c.stored);
        EXPECT_EQ(form->FScale, c.scale) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(display()->Shown, c.text);
        EXPECT_EQ(form->TrackBar1->Position(), c.thumb);
        EXPECT_TRUE(Log.empty()) << "showing stores nothing";
        // The form is deleted per case and then nulled, so TearDown does not delete it a second
        // time.
        delete form;
        form = nullptr;
    }
}

// Scanner init throws during Show. The last log entry is then the error box naming the failing
// module, yet the scale of 77 is still read. Showing also re-ticks CheckBox5 and puts the 32-wide
// and 50-high placeholder previews back.
TEST_F(Window, ShowingResetsThePreviewsAndAFailedScannerStillRestoresTheScale)
{
    FakeScanner::FailInit = true;
    Store["Scale"] = "77";
    form = new TestForm(nullptr);
    form->CheckBox5->SetChecked(false);
    form->Show();
    EXPECT_NE(Log.back().find("LoadLibrary"), std::string::npos);
    EXPECT_EQ(form->FScale, 77);
    EXPECT_EQ(display()->Shown, "077%");
    EXPECT_TRUE(form->CheckBox5->Checked());
    EXPECT_EQ(form->Image2->Picture()->Bitmap()->Width(), 32);
    EXPECT_EQ(form->Image6->Picture()->Bitmap()->Height(), 50);
}

// Pop throws here, so the box shows that exception's message and the scale falls back to 100,
// shown as "100%".
TEST_F(Window, AStoredValueThatCannotBeReadIsShownAndTheScaleStartsAt100)
{
    PopRaises = true;
    form = new TestForm(nullptr);
    form->Show();
    EXPECT_NE(Log.back().find("Invalid data type for 'Scale'"), std::string::npos);
    EXPECT_EQ(form->FScale, 100);
    EXPECT_EQ(display()->Shown, "100%");
}

// Plus at 200 stays at 200 and minus at 1 stays at 1, but both presses still push. A scale loaded
// above the plus bound, such as 350, is not pulled down by plus, while minus steps it to 349.
TEST_F(Window, PlusAndMinusStopAtTheirBoundsButStoreEveryPress)
{
    open("200");
    form->BitBtn1Click(nullptr);
    EXPECT_EQ(form->FScale, 200);
    form->BitBtn2Click(nullptr);
    EXPECT_EQ(form->FScale, 199);
    EXPECT_EQ(Log, (std::vector<std::string> { "Push Scale=200", "Push Scale=199" }));
    EXPECT_EQ(form->TrackBar1->Position(), 199);
    delete form;
    // open reassigns form after the explicit delete, so TearDown frees only the last one.
    open("1");
    form->BitBtn2Click(nullptr);
    EXPECT_EQ(form->FScale, 1);
    EXPECT_EQ(display()->Shown, "001%");
    EXPECT_EQ(Log, (std::vector<std::string> { "Push Scale=1" }));
    delete form;
    open("350");
    form->BitBtn1Click(nullptr);
    EXPECT_EQ(form->FScale, 350);
    form->BitBtn2Click(nullptr);
    EXPECT_EQ(form->FScale, 349);
}

// A position set by the program without focus neither changes FScale nor pushes. Once the bar has
// focus, position 0 gives scale 0 and "000%", below the load clamp of 1. From 0, minus stays at 0
// and plus reaches 1.
TEST_F(Window, TheTrackBarStoresOnlyWhileItHasTheFocus)
{
    open("100");
    form->TrackBar1->SetPosition(50);  // by the program: no focus
    EXPECT_EQ(form->FScale, 100);
    EXPECT_TRUE(Log.empty());
    auto* window = static_cast<QWidget*>(form->Binding()->NativeWidget());
    // Focus only moves inside an active window, so the test waits for activation before calling
    // SetFocus.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    form->TrackBar1->SetFocus();
    ASSERT_TRUE(form->TrackBar1->Focused());
    form->TrackBar1->SetPosition(0);
    EXPECT_EQ(form->FScale, 0);
    EXPECT_EQ(display()->Shown, "000%");
    EXPECT_EQ(Log, (std::vector<std::string> { "Push Scale=0" }));
    form->BitBtn2Click(nullptr);
    EXPECT_EQ(form->FScale, 0);
    form->BitBtn1Click(nullptr);
    EXPECT_EQ(form->FScale, 1);
}

// Switching to two pages shows page 1 of PageControl1 and ticks RadioButton4. It unticks and
// disables the save box CheckBox1 and re-ticks CheckBox3. Going back shows page 0, ticks
// RadioButton1 and RadioButton3, and re-enables CheckBox1 unticked. Clicking the current mode
// again still resets its preview box.
TEST_F(Window, ModeSwitchesResetPreviewsAndTicksAndGateTheSaveBox)
{
    open();
    form->CheckBox1->SetChecked(true);
    form->CheckBox3->SetChecked(false);
    form->RadioButton2Click(nullptr);
    EXPECT_EQ(form->PageControl1->ActivePageIndex(), 1);
    EXPECT_TRUE(form->RadioButton4->Checked());
    EXPECT_FALSE(form->CheckBox1->Checked());
    EXPECT_FALSE(form->CheckBox1->Enabled());
    EXPECT_TRUE(form->CheckBox3->Checked());
    form->RadioButton1Click(nullptr);
    EXPECT_EQ(form->PageControl1->ActivePageIndex(), 0);
    EXPECT_TRUE(form->RadioButton1->Checked());
    EXPECT_TRUE(form->RadioButton3->Checked());
    EXPECT_TRUE(form->CheckBox1->Enabled());
    EXPECT_FALSE(form->CheckBox1->Checked());
    // The picture of the current mode resets again.
    form->CheckBox6->SetChecked(false);
    form->RadioButton1Click(nullptr);
    EXPECT_TRUE(form->CheckBox6->Checked());
}

// CheckBox5 scans, CheckBox6 prints and CheckBox1 saves. With print and save both ticked, SaveCopy
// replaces printing. With print unticked, save does nothing, as the scan-plus-save case shows.
TEST_F(Window, OnePageCopiesFollowTheirCheckBoxes)
{
    // These four entries are one page's scan: product name, scanner dialog off, Acquire, then the
    // report from the scan messages.
    const std::vector<std::string> scan = { "Productname=Velmora Copier - Page 1", "ShowUI=0", "Acquire", "OnScanReady" };
    struct Case { bool scan, print, save; std::vector<std::string> expected; };
    std::vector<Case> cases = {
        { true, true, false, { scan[0], scan[1], scan[2], scan[3], "PrintOnePage" } },
        { true, true, true, { scan[0], scan[1], scan[2], scan[3], "SaveCopy" } },
        { false, true, false, { "PrintOnePage" } },
        { false, false, false, {} },
        { true, false, true, { scan[0], scan[1], scan[2], scan[3] } },
    };
    open();
    for (const Case& c : cases) {
        form->CheckBox5->SetChecked(c.scan);
        form->CheckBox6->SetChecked(c.print);
        form->CheckBox1->SetChecked(c.save);
        Log.clear();
        // BitBtn3Click returns only when the copy has ended, after the scan messages were pumped
        // inside it. The log is therefore complete when it returns.
        form->BitBtn3Click(nullptr);
        EXPECT_EQ(Log, c.expected) << c.scan << c.print << c.save;
        EXPECT_FALSE(busy());
        EXPECT_EQ(Screen->Cursor(), crDefault);
    }
    // The scan arrived in the one-page preview.
    EXPECT_EQ(form->Image2->Picture()->Bitmap()->Width(), 10);
}

// With page 1 scanned, the user is asked to insert page 2 between the two scans. The box text and
// flags are pinned exactly. Both scans come before PrintTwoPages.
TEST_F(Window, TwoPageCopiesPromptBetweenTheScans)
{
    open();
    form->RadioButton2Click(nullptr);
    Log.clear();
    form->BitBtn3Click(nullptr);
    EXPECT_EQ(Log, (std::vector<std::string> { "Productname=Velmora Copier - Page 1", "ShowUI=0", "Acquire", "OnScanReady",
                       "Box Velmora Copier: Please now insert Page 2 to the scanner! [65]",
                       "Productname=Velmora Copier - Page 2", "ShowUI=0", "Acquire", "OnScanReady", "PrintTwoPages" }));

    // Page 1 not scanned: page 2 comes at once, without asking.
    form->CheckBox2->SetChecked(false);
    Log.clear();
    form->BitBtn3Click(nullptr);
    EXPECT_EQ(Log, (std::vector<std::string> { "Productname=Velmora Copier - Page 2", "ShowUI=0", "Acquire", "OnScanReady",
                       "PrintTwoPages" }));
}

// With IDCANCEL, the prompt is the last log entry, so no page-2 scan and no print follow. The
// page-2 preview Image5 is back at the 32-wide placeholder.
TEST_F(Window, CancelAtThePromptResetsThePreviewsAndPrintsNothing)
{
    open();
    form->RadioButton2Click(nullptr);
    form->CheckBox4->SetChecked(true);
    Answer = IDCANCEL;
    Log.clear();
    form->BitBtn3Click(nullptr);
    EXPECT_EQ(Log.back(), "Box Velmora Copier: Please now insert Page 2 to the scanner! [65]");
    EXPECT_EQ(form->Image5->Picture()->Bitmap()->Width(), 32) << "back to the placeholder";
    EXPECT_FALSE(busy());
}

// WidgetClicked routes the click through the window system's error display. A direct BitBtn3Click
// would let the exception reach the test instead. For both failure points, the log must end in a
// box entry with no print, and the busy state, cursor and running flag must be cleared.
TEST_F(Window, AnErrorInAcquireOrDuringTheWaitLeavesTheBusyStateAndIsShown)
{
    open();
    for (ScanMode mode : { ScanMode::FailAcquire, ScanMode::FailDuringWait }) {
        Mode = mode;
        Log.clear();
        // The button's click goes through the window system's error display.
        form->BitBtn3->WidgetClicked();
        ASSERT_FALSE(Log.empty());
        // rfind with position 0 can only match at the start, so this checks that the entry begins
        // with "Box ".
        EXPECT_EQ(Log.back().rfind("Box ", 0), 0u) << Log.back();
        EXPECT_EQ(std::count(Log.begin(), Log.end(), "PrintOnePage"), 0);
        EXPECT_FALSE(busy());
        EXPECT_EQ(Screen->Cursor(), crDefault);
        EXPECT_FALSE(form->CopyRunning());
    }
    // The window is usable: the next copy works.
    Mode = ScanMode::Deliver;
    Log.clear();
    form->BitBtn3Click(nullptr);
    EXPECT_EQ(Log.back(), "PrintOnePage");
}

// The box has an empty caption. It shows the scanner's own problem sentence plus what did not
// happen, instead of the manager's multi-line error text.
TEST_F(Window, AMissingScannerIsExplainedInPlainWordsAndNothingIsPrinted)
{
    open();
    Mode = ScanMode::Missing;
    form->BitBtn3->WidgetClicked();
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), "Box : The scanner \"test:0\" is not available. Nothing was printed or saved. [16]")
        << Log.back();
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "PrintOnePage"), 0);
    EXPECT_FALSE(busy());
}

// CheckBox7 starts enabled and unticked, and each copy passes its state to SetShowUI. Ticking it
// pushes "1" at once. A new form shows it ticked without pushing anything, and unticking pushes
// "0".
TEST_F(Window, DisplayScannerGuiIsKeptAcrossStartsAndSetsShowUI)
{
    open();
    EXPECT_TRUE(form->CheckBox7->Enabled());
    EXPECT_FALSE(form->CheckBox7->Checked());
    form->BitBtn3Click(nullptr);
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "ShowUI=0"), 1);

    Log.clear();
    form->CheckBox7->SetChecked(true);
    EXPECT_EQ(Store["Display Scanner GUI"], "1");
    form->BitBtn3Click(nullptr);
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "ShowUI=1"), 1);
    EXPECT_EQ(Log.back(), "PrintOnePage");

    delete form;
    // The value is written directly because the form was deleted, and the next form reads it from
    // Store when shown.
    Store["Display Scanner GUI"] = "1";
    form = new TestForm(nullptr);
    Log.clear();
    form->Show();
    EXPECT_TRUE(form->CheckBox7->Checked());
    EXPECT_EQ(std::count_if(Log.begin(), Log.end(), [](const std::string& l) { return l.rfind("Push", 0) == 0; }), 0)
        << "showing stores nothing";
    form->CheckBox7->SetChecked(false);
    EXPECT_EQ(Store["Display Scanner GUI"], "0");
}

// The cancelled scan raises OnScanReady without an image, so that report is the last entry and
// nothing is printed.
TEST_F(Window, ACancelledScanPrintsNothing)
{
    open();
    Mode = ScanMode::Cancelled;
    Log.clear();
    form->BitBtn3Click(nullptr);
    EXPECT_EQ(Log.back(), "OnScanReady");
    EXPECT_FALSE(busy());
}

TEST_F(Window, EscapeEndsAWaitThatNeverReportsAndASecondPressStartsNothing)
{
    open();
    Mode = ScanMode::NeverReport;
    int pressesDuringWait = 0;
    // While the copy waits: a second press, then Esc.
    HWND helper = CreateMessageWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++pressesDuringWait;
        EXPECT_TRUE(busy());
        form->BitBtn3Click(nullptr);
        // FormKeyDown takes the key by reference, so it needs a named variable.
        unsigned short key = VK_ESCAPE;
        form->FormKeyDown(form, key, 0);
        return 0;
    });
    PostMessage(helper, WM_USER, 0, 0);
    Log.clear();
    form->BitBtn3Click(nullptr);
    // The window is destroyed right after the click returns, so its lambda, which captures locals,
    // cannot run later.
    DestroyWindow(helper);
    EXPECT_EQ(pressesDuringWait, 1);
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "Acquire"), 1);
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "PrintOnePage"), 0);
    EXPECT_FALSE(busy());
    EXPECT_FALSE(form->CopyRunning());
}

// The exit button pressed during a wait both ends the wait and marks the application terminated.
// SetUp clears that flag for the tests that follow.
TEST_F(Window, TheExitButtonEndsAWaitAndTheApplication)
{
    open();
    Mode = ScanMode::NeverReport;
    HWND helper = CreateMessageWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        form->BitBtn4Click(nullptr);
        return 0;
    });
    PostMessage(helper, WM_USER, 0, 0);
    form->BitBtn3Click(nullptr);
    DestroyWindow(helper);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(busy());
}

// The link opens a local file URL that names index.html, and nothing else is logged.
TEST_F(Window, TheLinkOpensTheInstalledDocumentation)
{
    open();
    form->Label4Click(nullptr);
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].rfind("Open file:///", 0), 0u) << Log[0];
    EXPECT_NE(Log[0].find("index.html"), std::string::npos);
}

// Padding counts characters, so "-5" gets one leading zero and gives "0-5%".
TEST_F(Window, ScaleTextHasAtLeastThreeDigits)
{
    for (auto [scale, text] : std::vector<std::pair<int, const char*>> {
             { 0, "000%" }, { 5, "005%" }, { 42, "042%" }, { 100, "100%" }, { 350, "350%" }, { -5, "0-5%" } })
        EXPECT_EQ(TForm1::ScaleText(scale), text);
}

// --- the status line ---------------------------------------------------------

TEST_F(Window, TheStatusLineFollowsTheScanAndSaysHowTheCopyEnded)
{
    open();
    // While the scanner reads: the page, then how far it got, and how to stop.
    Mode = ScanMode::NeverReport;
    std::vector<std::string> seen;
    // Both timers fire while the wait pumps messages. The first reading shows only the page and
    // the hint. After the progress report of 42, the second reading includes "42 %". Escape then
    // leaves "Stopped" both in StatusText and on Label6.
    QTimer::singleShot(30, [&] {
        seen.push_back(form->StatusText());
        ReportScanProgress(42); // as the scanner's reading thread does
    });
    QTimer::singleShot(150, [&] {
        seen.push_back(form->StatusText());
        unsigned short key = VK_ESCAPE;
        form->FormKeyDown(form, key, 0);
    });
    form->BitBtn3Click(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string> { "Scanning page 1 ... Esc stops", "Scanning page 1 ... 42 % ... Esc stops" }));
    EXPECT_EQ(form->StatusText(), "Stopped");
    EXPECT_EQ(form->Label6->Caption(), "Stopped");

    // The next copy clears it; a copy that goes through leaves nothing behind
    // here (the print routine, a double in this test, says where it went).
    Mode = ScanMode::Deliver;
    // PrintOnePage only logs here, so a copy that succeeds leaves the status empty.
    form->BitBtn3Click(nullptr);
    EXPECT_EQ(form->StatusText(), "");

    struct Case {
        ScanMode mode;
        int mode2; // 0: one page; 1: two pages, cancelled at the prompt
        const char* status;
    };
    // A cancelled scan and a two-page copy cancelled at the prompt both read "Stopped". A failure
    // during the wait shows its exception text. None of them names a folder.
    for (Case c : { Case { ScanMode::Cancelled, 0, "Stopped" }, { ScanMode::Deliver, 1, "Stopped" },
             { ScanMode::FailDuringWait, 0, "TWAIN Source: paper jam" } }) {
        Mode = c.mode;
        // Answer matters only in the two-page case, where the prompt asks.
        Answer = IDCANCEL;
        if (c.mode2)
            form->RadioButton2Click(nullptr);
        else
            form->RadioButton1Click(nullptr);
        form->BitBtn3->WidgetClicked();
        EXPECT_EQ(form->StatusText(), c.status);
        EXPECT_TRUE(form->StatusFolder().empty());
    }
}

TEST_F(Window, APrintedCopySaysWhereItWent)
{
    // The PDF file printer writes a new file into the documents folder (of a
    // home of the test's own): the copy "went" to that file.
    const std::string home = "/tmp/vel-status-home-" + std::to_string(getpid());
    // HOME points to a per-process directory, so the file printer's documents folder lands inside
    // it. The process id keeps parallel runs apart.
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    // SetPrinter returns the printer it replaces. That printer is put back at the end, and the one
    // returned then, the test's own, is deleted.
    TPrinter* previous = SetPrinter(new TPrinter);
    TPrinterDestination destination;
    destination.kind = TPrinterDestination::Kind::File;
    destination.name = TPrinter::FilePrinterName;
    Printer()->SetDestination(destination);
    open();
    PrintingFlag = false;
    form->TForm1::PrintOnePage();
    const std::string pdf = Printer()->LastFileName();
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(form->StatusText(), "Saved to " + pdf);
    EXPECT_EQ(form->StatusFolder(), std::filesystem::path(pdf).parent_path().string());
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(pdf.rfind(home + "/", 0), 0u) << pdf;
    delete SetPrinter(previous);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(Window, AnErrorShowsItsFirstLineAndALongTextKeepsItsEnds)
{
    open();
    Mode = ScanMode::FailAcquire;
    form->BitBtn3->WidgetClicked();
    // Only the first line of the exception's message is expected on the status line.
    EXPECT_EQ(form->StatusText(), "A call to the Data Source Manager failed in module OpenDataSource: Code 0001");
    // The line has the room left of "Visit our website :"; the tooltip the whole text.
    const std::string path = "/home/someone/Pictures/" + std::string(80, 'x') + "/copy.jpg";
    form->ShowStatus("Saved to " + path, "/home/someone/Pictures");
    const std::string shown = form->Label6->Caption();
    EXPECT_LE(shown.size(), 64u);
    EXPECT_EQ(shown.rfind("Saved to /home", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 8), "copy.jpg") << shown;
    EXPECT_EQ(form->Label6->Hint(), "Saved to " + path);
    // A status with a folder gets the hand cursor, and one without a folder returns to the default
    // cursor.
    EXPECT_EQ(form->Label6->Cursor(), crHandPoint);
    form->ShowStatus("Stopped");
    EXPECT_EQ(form->Label6->Cursor(), crDefault);
    auto* line = static_cast<QWidget*>(form->Label6->Binding()->NativeWidget());
    EXPECT_LE(line->geometry().right(), form->Label5->Left()) << "the status line stays left of the link";
}

// --- keyboard, accessibility, the window's frame -------------------------------

QWidget* widgetOf(TControl* control)
{
    return static_cast<QWidget*>(control->Binding()->NativeWidget());
}

class Keyboard : public Window {
protected:
    // Key clicks and focus moves only take effect in an active window, so each keyboard test waits
    // for activation first.
    void openActive(const char* stored = "100")
    {
        open(stored);
        window = widgetOf(form);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the window handle, so it reaches whichever widget holds focus, as a real
        // key press would.
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }
    // The control whose widget has the focus (a spin box's editor counts as the spin box).
    std::string focused() const
    {
#define VEL_CONTROL(name) { form->name, #name }
        // The first match wins, and the ancestor test also matches widgets placed inside a
        // control. PageControl1 is listed last so that any control inside it is found before it.
        const std::pair<TControl*, const char*> controls[] = { VEL_CONTROL(CheckBox5), VEL_CONTROL(CheckBox6),
            VEL_CONTROL(CheckBox2), VEL_CONTROL(CheckBox3), VEL_CONTROL(CheckBox4), VEL_CONTROL(RadioButton3),
            VEL_CONTROL(RadioButton4), VEL_CONTROL(CSpinEdit1), VEL_CONTROL(TrackBar1), VEL_CONTROL(BitBtn2),
            VEL_CONTROL(BitBtn1), VEL_CONTROL(RadioButton1), VEL_CONTROL(RadioButton2), VEL_CONTROL(CheckBox7), VEL_CONTROL(CheckBox1),
            VEL_CONTROL(Button2), VEL_CONTROL(Button5), VEL_CONTROL(Label4), VEL_CONTROL(Label6),
            VEL_CONTROL(BitBtn3), VEL_CONTROL(BitBtn4), VEL_CONTROL(PageControl1) };
#undef VEL_CONTROL
        QWidget* w = QApplication::focusWidget();
        for (auto [control, name] : controls)
            if (w && (widgetOf(control) == w || widgetOf(control)->isAncestorOf(w)))
                return name;
        // Unknown focus is reported by its class name, so a failed check shows what did take the
        // focus.
        return w ? w->metaObject()->className() : "nothing";
    }
    QWidget* window { nullptr };
};

TEST_F(Keyboard, TabGoesDownTheLeftColumnThenTheRightOneThenTheLinkCopyAndExit)
{
    openActive();
    widgetOf(form->BitBtn4)->setFocus();
    std::vector<std::string> order;
    // Sixteen presses from the exit button visit all fifteen stops and wrap to CheckBox5. This
    // shows that the cycle closes and contains nothing else.
    for (int i = 0; i < 16; ++i) {
        press(Qt::Key_Tab);
        order.push_back(focused());
    }
    // A group of radio buttons is one stop, at the ticked one (the arrow keys
    // move within it).
    EXPECT_EQ(order, (std::vector<std::string> { "CheckBox5", "CheckBox6", "RadioButton3", "CSpinEdit1", "TrackBar1",
                         "BitBtn2", "BitBtn1", "RadioButton1", "CheckBox7", "CheckBox1", "Button2", "Button5", "Label4",
                         "BitBtn3", "BitBtn4", "CheckBox5" }));
    // A status line that names a folder is a link, between the last setting and the web site.
    form->ShowStatus("Saved to /tmp/copy.jpg", "/tmp");
    // Label6 becomes a tab stop only while the status names a folder, between Button5 and Label4.
    widgetOf(form->Button5)->setFocus();
    order.clear();
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Tab);
        order.push_back(focused());
    }
    EXPECT_EQ(order, (std::vector<std::string> { "Label6", "Label4", "BitBtn3" }));
    form->ShowStatus("Stopped");
    widgetOf(form->Button5)->setFocus();
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), "Label4") << "a plain status line is passed over";

    // The link opens with Enter, which does not reach COPY.
    Log.clear();
    widgetOf(form->Label4)->setFocus();
    // Enter on the focused link opens it. A log of exactly one entry proves that COPY did not
    // start too.
    press(Qt::Key_Return);
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].rfind("Open file:///", 0), 0u) << Log[0];
}

TEST_F(Keyboard, MnemonicsTickTheBoxesAndTheLabelLeadsToTheSpinEdit)
{
    openActive();
    widgetOf(form->BitBtn3)->setFocus();
    // Alt+S toggles the visible scan box from ticked to unticked. Alt+C moves focus to the spin
    // edit its label points to, and Alt+L ticks RadioButton4 and unticks RadioButton3.
    press(Qt::Key_S, Qt::AltModifier);
    QTest::qWait(300); // a mnemonic clicks with a short animation
    EXPECT_FALSE(form->CheckBox5->Checked()) << "Alt+S: Scan Page 1";
    EXPECT_TRUE(form->CheckBox2->Checked()) << "the hidden page's box stays as it was";
    press(Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(focused(), "CSpinEdit1") << "Alt+C: Number of Copies";
    press(Qt::Key_L, Qt::AltModifier);
    QTest::qWait(300);
    EXPECT_TRUE(form->RadioButton4->Checked()) << "Alt+L: Landscape";
    EXPECT_FALSE(form->RadioButton3->Checked());
}

TEST_F(Keyboard, PlusAndMinusStepTheScaleExceptInTheSpinEdit)
{
    openActive("100");
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int scale;
    };
    widgetOf(form->BitBtn3)->setFocus();
    // Plus, keypad plus and "=" each add one, and minus and keypad minus each take one away. So
    // 100 goes to 101, 102, 103, 102, 101, with one push per key and the display's accessible name
    // updated.
    for (Step step : { Step { Qt::Key_Plus, Qt::NoModifier, 101 }, { Qt::Key_Plus, Qt::KeypadModifier, 102 },
             { Qt::Key_Equal, Qt::NoModifier, 103 }, { Qt::Key_Minus, Qt::NoModifier, 102 },
             { Qt::Key_Minus, Qt::KeypadModifier, 101 } }) {
        press(step.key, step.modifiers);
        EXPECT_EQ(form->FScale, step.scale);
    }
    EXPECT_EQ(Log, (std::vector<std::string> { "Push Scale=101", "Push Scale=102", "Push Scale=103", "Push Scale=102",
                       "Push Scale=101" }));
    EXPECT_EQ(form->TrackBar1->Position(), 101);
    EXPECT_EQ(form->VelDigianz1->AccessibleName(), "Scale 101 percent");

    // On the track bar the key steps once and stores once.
    Log.clear();
    form->TrackBar1->SetFocus();
    ASSERT_TRUE(form->TrackBar1->Focused());
    // A key handled by the focused track bar must step only once. Otherwise both the bar and the
    // form would move the scale.
    press(Qt::Key_Minus);
    EXPECT_EQ(form->FScale, 100);
    EXPECT_EQ(Log, (std::vector<std::string> { "Push Scale=100" }));

    // In the spin edit the keys are typed, not stepped.
    Log.clear();
    // In the spin edit, plus and minus are typed as text, so the scale is not stepped and nothing
    // is pushed.
    form->CSpinEdit1->SetFocus();
    press(Qt::Key_Plus);
    press(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(form->FScale, 100);
    EXPECT_TRUE(Log.empty());
}

TEST_F(Keyboard, HoldingPlusRepeatsAndStoresEveryStep)
{
    openActive("100");
    QWidget* plus = widgetOf(form->BitBtn1);
    // Holding the button for 1.2 s must repeat more than three steps from 100. Since each step
    // pushes once, the log size equals the scale minus 100.
    QTest::mousePress(plus, Qt::LeftButton);
    QTest::qWait(1200);
    QTest::mouseRelease(plus, Qt::LeftButton);
    EXPECT_GT(form->FScale, 103) << "held for more than a second";
    EXPECT_EQ(Log.size(), static_cast<size_t>(form->FScale - 100)) << "one stored value per step";
    EXPECT_EQ(Log.back(), "Push Scale=" + std::to_string(form->FScale));
}

TEST_F(Keyboard, TheWindowHasNoMaximiseButtonAndCopyShowsItsFocus)
{
    openActive();
    Qt::WindowFlags flags = window->windowFlags();
    // The window must carry CustomizeWindowHint, so that only the buttons the form asks for
    // appear.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "otherwise the window manager adds every button";
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    QWidget* copy = widgetOf(form->BitBtn3);
    widgetOf(form->BitBtn4)->setFocus();
    QImage without = copy->grab().toImage();
    copy->setFocus();
    ASSERT_TRUE(copy->hasFocus());
    QImage with = copy->grab().toImage();
    int changed = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            changed += with.pixel(x, y) != without.pixel(x, y);
    // The focused button must differ in more than twice its width plus height in pixels. For an 80
    // x 30 button that is over 220 pixels, which a focus frame reaches and a single dot does not.
    EXPECT_GT(changed, 2 * (with.width() + with.height())) << "a frame round the button, not a dot";
}

TEST_F(Keyboard, ButtonPicturesStaySharpOnDenserScreens)
{
    openActive();
    for (TControl* button : std::initializer_list<TControl*> { form->BitBtn1, form->BitBtn2, form->BitBtn3, form->BitBtn4 }) {
        auto* widget = static_cast<QAbstractButton*>(widgetOf(button));
        const QSize size = widget->iconSize();
        // Both images are converted to RGB32 so that the pixel comparison does not depend on the
        // icon's stored format.
        QImage one = widget->icon().pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_RGB32);
        for (qreal ratio : { 2.0, 3.0 }) {
            QImage dense = widget->icon().pixmap(size, ratio).toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(dense.size(), size * ratio);
            // Every pixel is its 1x pixel, enlarged: no blended colours.
            int blurred = 0;
            for (int y = 0; y < dense.height(); ++y)
                for (int x = 0; x < dense.width(); ++x)
                    blurred += dense.pixel(x, y) != one.pixel(int(x / ratio), int(y / ratio));
            EXPECT_EQ(blurred, 0) << "ratio " << ratio;
        }
    }
}

TEST_F(Keyboard, RadioButtonsStayExclusiveWithTheArrowKeysAndTheMouse)
{
    openActive();
    form->RadioButton3->SetFocus();
    press(Qt::Key_Right);
    EXPECT_TRUE(form->RadioButton4->Checked());
    EXPECT_FALSE(form->RadioButton3->Checked());
    QTest::mouseClick(widgetOf(form->RadioButton3), Qt::LeftButton);
    EXPECT_TRUE(form->RadioButton3->Checked());
    EXPECT_FALSE(form->RadioButton4->Checked());
    // The program unticks as well, which the toolkit's exclusive buttons refuse by themselves.
    form->RadioButton3->SetChecked(false);
    EXPECT_FALSE(static_cast<QAbstractButton*>(widgetOf(form->RadioButton3))->isChecked());
    form->RadioButton2Click(nullptr);
    EXPECT_TRUE(static_cast<QAbstractButton*>(widgetOf(form->RadioButton2))->isChecked());
    EXPECT_FALSE(static_cast<QAbstractButton*>(widgetOf(form->RadioButton1))->isChecked());
    EXPECT_TRUE(static_cast<QAbstractButton*>(widgetOf(form->RadioButton4))->isChecked());
}

// The real window, driven through its widgets: COPY in "2 -> 1", the prompt
// answered by pressing OK in the box, and a picture of the window.
TEST_F(Window, TheRealWindowCopiesTwoPagesAndLooksRight)
{
    // Removing the hook makes the form show a real modal box, which the timer below has to answer.
    Application->SetMessageBoxHook(nullptr);
    open("100");
    auto* window = static_cast<QWidget*>(form->Binding()->NativeWidget());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::mouseClick(static_cast<QWidget*>(form->RadioButton2->Binding()->NativeWidget()), Qt::LeftButton);
    EXPECT_EQ(form->PageControl1->ActivePageIndex(), 1);

    int prompts = 0;
    QTimer answer;
    answer.setInterval(20);
    // Every 20 ms the timer looks for the modal box and clicks OK through a queued call. The click
    // then runs in the box's own event loop after this slot returns, not inside it.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++prompts;
            EXPECT_EQ(box->windowTitle(), "Velmora Copier");
            QMetaObject::invokeMethod(box->button(QMessageBox::Ok), "click", Qt::QueuedConnection);
        }
    });
    answer.start();
    Log.clear();
    QTest::mouseClick(static_cast<QWidget*>(form->BitBtn3->Binding()->NativeWidget()), Qt::LeftButton);
    answer.stop();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(Log.back(), "PrintTwoPages");

    QImage shot = window->grab().toImage();
    // The picture pins the window at 611 x 434, with a black strip on the left. The display
    // panel's area, x 358 to 587 and y 20 to 90, must hold over 500 bright green and over 500 dark
    // green pixels.
    EXPECT_EQ(shot.size(), QSize(611, 434));
    EXPECT_EQ(shot.pixelColor(3, 30), QColor(Qt::black)) << "the left strip";
    // The display shows "100%": lit and unlit dots inside its panel.
    int lit = 0, unlit = 0;
    for (int y = 20; y < 91; ++y)
        for (int x = 358; x < 588; ++x) {
            QColor c = shot.pixelColor(x, y);
            lit += c == QColor(0, 255, 0);
            unlit += c == QColor(0, 64, 0);
        }
    EXPECT_GT(lit, 500);
    EXPECT_GT(unlit, 500);
    // The picture is written only when VEL_BINARY_DIR is set, so runs without it write nothing.
    if (const char* dir = std::getenv("VEL_BINARY_DIR"))
        shot.save(QString(dir) + "/velmora-copier.png");
}
