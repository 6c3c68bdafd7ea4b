// Where the print routines put the pages, and how they wait, set up and end a
// job: against a scripted print system, with the printing component logging.
#include "app/PrintLayout.h"
#include "tests/app/print/PrintForm.h"
#include "tests/platform/vcl/printers/ScriptedSpooler.h"
#include "platform/win/core/Messages.h"
#include <gtest/gtest.h>

TEST(PrintLayout, WorkedValues)
{
    // Each case is checked against OnePageLayout when twoPages is false and against TwoPageLayout
    // otherwise. pw and ph give the printable area in printer pixels and scale is a percentage.
    // first is the expected placement of the single page, or of the left page. secondLeft is the
    // left edge expected for the right page.
    struct Case { bool twoPages; int pw, ph, scale; TPrintPlacement first; int secondLeft; };
    const Case cases[] = {
        { false, 4800, 6600, 100, { 0, 0, 4800, 6600 }, 0 },
        { false, 4800, 6600, 50, { 1200, 1650, 2400, 3300 }, 0 },
        { false, 4803, 6600, 150, { -1200, -1650, 7204, 9900 }, 0 },
        { false, 4800, 6600, 0, { 2376, 3267, 48, 66 }, 0 },      // taken as 1
        { false, 4800, 6600, -40, { 2376, 3267, 48, 66 }, 0 },
        { false, 4800, 6600, 900, { -9600, -13200, 24000, 33000 }, 0 }, // taken as 500
        { false, 4801, 6601, 1, { 2376, 3267, 48, 66 }, 0 },      // (4801 - 48) / 2 truncates
        { true, 6600, 4800, 50, { 825, 1200, 1650, 2400 }, 4125 },
        { true, 6601, 4801, 75, { 412, 600, 2475, 3600 }, 3712 }, // half of 6601 is 3300
        { true, 6600, 4800, 200, { -1650, -2400, 6600, 9600 }, 1650 },
        { true, 4800, 6600, 100, { 0, 0, 2400, 6600 }, 2400 },    // side by side on a portrait sheet
    };
    // The half-page offsets are truncated. At 150% the 4803-pixel width becomes 7204 and the left
    // edge is (4803 - 7204) / 2 = -1200. Scale 0 and -40 both give 1%, which makes a 48 by 66 page
    // at (4800 - 48) / 2 = 2376.
    for (const Case& c : cases) {
        if (!c.twoPages) {
            // The failure message names the area and the scale, so a failing row in the table can
            // be found.
            EXPECT_EQ(OnePageLayout(c.scale, c.pw, c.ph), c.first) << c.pw << "x" << c.ph << " at " << c.scale;
        } else {
            // Worked example for 6600 by 4800 at 50%: each half is 3300 wide and the page is 1650
            // by 2400. That places it at (3300 - 1650) / 2 = 825 and (4800 - 2400) / 2 = 1200, so
            // the right page starts at 825 + 3300 = 4125.
            TTwoPageLayout l = TwoPageLayout(c.scale, c.pw, c.ph);
            EXPECT_EQ(l.Left, c.first) << c.pw << "x" << c.ph << " at " << c.scale;
            EXPECT_EQ(l.Right.Left, c.secondLeft);
            // The right page is moved by exactly the truncated half width. For 6601 that half is
            // 3300, which gives 3712 - 412.
            EXPECT_EQ(l.Right.Left - l.Left.Left, c.pw / 2);
            EXPECT_EQ(l.Right.Top, l.Left.Top);
            EXPECT_EQ(l.Right.Width, l.Left.Width);
        }
    }
}

namespace {

// Each test gets a fresh printer with a scripted spooler and a form holding known scans. Log,
// PrintingFlag and ClosingFlag are globals, so SetUp and TearDown reset them.
class PrintRoutines : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override
    {
        Log.clear();
        PrintingFlag = false;
        ClosingFlag = false;
        // SetPrinter returns the printer it replaces. TearDown puts that one back and deletes the
        // test's printer.
        previous = SetPrinter(new TPrinter);
        auto spooler = std::make_unique<ScriptedSpooler>();
        // A printable area of 8 by 11 inches (4800 by 6600 pixels) at 600 dpi.
        spooler->letter = TPrinterMedia { "test", "", 20828, 28448, 254, 254, 254, 254, 600 };
        // The raw pointer is taken before ownership moves into the printer. Tests use it to read
        // calls and to set answers.
        this->spooler = spooler.get();
        Printer()->SetBackend(std::move(spooler));
        form = MakeForm();
        // Scan sizes and colours let each drawn bitmap be told apart. Image2 (40 by 50, red) goes
        // to one-page jobs, and Image5 and Image6 go to two-page jobs.
        Scan(form->Image2, 40, 50, clRed);
        Scan(form->Image5, 20, 30, clLime);
        Scan(form->Image6, 20, 30, clBlue);
        form->FScale = 50;
        // Three copies with RadioButton3 produce the "3 portrait" job line that the one-page test
        // expects.
        form->CSpinEdit1->SetValue(3);
        form->RadioButton3->SetChecked(true);
    }
    void TearDown() override
    {
        delete form;
        delete SetPrinter(previous);
        // Tests can end with PrintingFlag still set, for example after a successful job.
        PrintingFlag = false;
        ClosingFlag = false;
    }
    // The prefix check rfind(..., 0) == 0 keeps only the spooler calls that submitted a job.
    std::vector<std::string> Jobs() const
    {
        std::vector<std::string> jobs;
        for (const auto& c : spooler->calls)
            if (c.rfind("Submit", 0) == 0)
                jobs.push_back(c);
        return jobs;
    }

    TPrinter* previous { nullptr };
    ScriptedSpooler* spooler { nullptr };
    TForm1* form { nullptr };
};

} // namespace

TEST_F(PrintRoutines, OnePageIsOneJobCentredAtTheScale)
{
    form->PrintOnePage();
    // The 2400x3300 page at 50% is centred on the 4800 by 6600 area, which puts it at 1200,1650.
    EXPECT_EQ(Log, (std::vector<std::string> { "Draw 1200,1650 2400x3300" }));
    EXPECT_EQ(DibOf(form)->Bitmaps, (std::vector<TBitmap*> { form->Image2->Picture()->Bitmap() }));
    EXPECT_EQ(Jobs(), (std::vector<std::string> { "Submit office 'Velmora Copier 1.2' 3 portrait" }));
    // After a job the flag stays set, so the next print waits.
    EXPECT_TRUE(PrintingFlag) << "cleared by the timer only";
    EXPECT_FALSE(Printer()->Printing());
}

TEST_F(PrintRoutines, TwoPagesAreOneJobSideBySideInTheTickedOrientation)
{
    form->RadioButton4->SetChecked(true); // "Landscape"
    form->FScale = 75;
    form->CSpinEdit1->SetValue(1);
    form->PrintTwoPages();
    // Landscape turns the 4800 by 6600 area into 6600 by 4800.
    EXPECT_EQ(Log, (std::vector<std::string> { "Draw 412,600 2475x3600", "Draw 3712,600 2475x3600" }));
    EXPECT_EQ(DibOf(form)->Bitmaps,
        (std::vector<TBitmap*> { form->Image5->Picture()->Bitmap(), form->Image6->Picture()->Bitmap() }));
    EXPECT_EQ(Jobs(), (std::vector<std::string> { "Submit office 'Velmora Copier 1.2' 1 landscape" }));
}

TEST_F(PrintRoutines, TheScaleIsClampedWhenPrinting)
{
    form->FScale = 0;
    form->PrintOnePage();
    form->FScale = 501;
    // Clearing the flag lets the second call print at once instead of waiting for a tick.
    PrintingFlag = false;
    form->PrintOnePage();
    // 501 is clamped to 500, which makes the page five times the area and puts it at (4800 -
    // 24000) / 2 = -9600.
    EXPECT_EQ(Log, (std::vector<std::string> { "Draw 2376,3267 48x66", "Draw -9600,-13200 24000x33000" }));
}

TEST_F(PrintRoutines, ASecondCopyWaitsForTheTimerThenPrints)
{
    form->PrintOnePage();
    ASSERT_TRUE(PrintingFlag);
    form->PrintOnePage(); // within the second: waits for the next tick
    // The "tick" entry between the two draws shows that the second job started only after the
    // timer fired.
    EXPECT_EQ(Log, (std::vector<std::string> { "Draw 1200,1650 2400x3300", "tick", "Draw 1200,1650 2400x3300" }));
    EXPECT_EQ(Jobs().size(), 2u);
}

TEST_F(PrintRoutines, ClosingOrAnAbortedJobEndsTheWaitWithoutPrinting)
{
    // With the timer off, only closing or an aborted job can end the wait that the set flag
    // forces.
    form->Timer1->SetEnabled(false);
    PrintingFlag = true;
    HWND closer = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ClosingFlag = true;
        return 0;
    });
    // The posted message is handled while the wait pumps messages, and the handler sets
    // ClosingFlag.
    PostMessage(closer, WM_USER, 0, 0);
    form->PrintOnePage();
    DestroyWindow(closer);
    EXPECT_TRUE(Log.empty());
    EXPECT_TRUE(PrintingFlag) << "left as it was";

    ClosingFlag = false;
    // PrintingFlag is still set, so PrintTwoPages waits; the aborted job has to end that wait.
    Printer()->BeginDoc();
    Printer()->Abort();
    form->PrintTwoPages();
    EXPECT_TRUE(Log.empty());
    EXPECT_TRUE(Jobs().empty());
}

TEST_F(PrintRoutines, AFailedDrawingAbortsTheJobAndTheNextCopyPrints)
{
    // With Fail set, drawing throws, and the exception must pass through the print routine
    // unchanged.
    DibOf(form)->Fail = true;
    try {
        form->PrintOnePage();
        FAIL() << "the error should reach the caller";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The printer ran out of paper");
    }
    EXPECT_FALSE(Printer()->Printing()) << "no job left in progress";
    EXPECT_FALSE(PrintingFlag);
    EXPECT_TRUE(Jobs().empty());
    EXPECT_EQ(form->Image2->Picture()->Bitmap()->Width(), 40) << "the scan stays in the preview";

    DibOf(form)->Fail = false;
    // The failure cleared PrintingFlag, so this copy prints without a tick.
    form->PrintOnePage(); // at once: no wait for a timer
    EXPECT_EQ(Log.back(), "Draw 1200,1650 2400x3300");
    EXPECT_EQ(Jobs().size(), 1u);
}

TEST_F(PrintRoutines, NoPrinterGivesAClearMessageAndKeepsThePreview)
{
    // With no answering printer the routine throws EPrinter before drawing anything.
    spooler->answers = false;
    try {
        form->PrintOnePage();
        FAIL() << "the error should reach the caller";
    } catch (const EPrinter& e) {
        EXPECT_NE(e.Message().find("No printer is available"), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(Log.empty());
    EXPECT_FALSE(Printer()->Printing());
    // Pixel (39, 49) is the far corner of the 40 by 50 red scan.
    EXPECT_EQ(form->Image2->Picture()->Bitmap()->Canvas()->Pixels(39, 49), clRed);
}
