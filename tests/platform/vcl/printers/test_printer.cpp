// The printer object: the PDF file printer when the print system has none
// (its paper from the locale, copies as pages), and, against a scripted print
// system, the page from the queue's sheet and margins, how jobs are handed
// over, followed, cancelled and aborted, and printer trouble in words.
#include "platform/vcl/forms/TApplication.h"
#include "platform/vcl/printers/DocumentsFolder.h"
#include "platform/vcl/printers/PrinterTrouble.h"
#include "tests/platform/vcl/printers/ScriptedSpooler.h"
#include "platform/vcl/printers/TPrinter.h"
#include "platform/win/core/Messages.h"
#include "tests/print/fixtures/Shell.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Scratch home for every fixture test. VELMORA_PREFIX moves it; otherwise it lies under
// /tmp/test_printer. The DocumentsFolder test uses its parent for a separate "docs" tree.
fs::path Root()
{
    const char* prefix = std::getenv("VELMORA_PREFIX");
    return fs::path(prefix ? prefix : "/tmp/test_printer") / "home";
}

// Reads the whole file as bytes. A file that cannot be opened yields an empty string, so a "%PDF-"
// check on it fails instead of throwing.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test starts from an empty home whose user-dirs.dirs sends documents to $HOME/Papers. It
// gets a new TPrinter that has no print system of its own until Script() installs one.
class PrinterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override
    {
        // Removing the tree first keeps PDFs from an earlier test from changing the " (2)"
        // numbering or the file counts below.
        fs::remove_all(Root());
        fs::create_directories(Root() / "config");
        // HOME and XDG_CONFIG_HOME are set before the printer is built, so the documents folder
        // resolves to Root()/Papers.
        setenv("HOME", Root().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Root() / "config").c_str(), 1);
        // The entry uses $HOME, which the tests expect expanded to Root()/Papers.
        std::ofstream(Root() / "config" / "user-dirs.dirs") << "# written by a test\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
        printer = std::make_unique<TPrinter>();
    }
    // Hands a new ScriptedSpooler to the printer, which takes ownership. The returned raw pointer
    // lets a test script answers and read what was submitted. Calling it again installs a fresh
    // spooler with fresh states and calls.
    ScriptedSpooler* Script()
    {
        auto spooler = std::make_unique<ScriptedSpooler>();
        ScriptedSpooler* raw = spooler.get();
        printer->SetBackend(std::move(spooler));
        return raw;
    }
    // One job with a fixed title. The expected Submit strings and file names below all use this
    // title. EndDoc is where the tests expect spooling trouble to be raised.
    void PrintSomething()
    {
        printer->SetTitle("Velmora Copier 1.2");
        printer->BeginDoc();
        printer->Canvas()->Brush()->SetColor(clRed);
        printer->Canvas()->FillRect(Rect(100, 100, 300, 200));
        printer->EndDoc();
    }
    std::unique_ptr<TPrinter> printer;
};

} // namespace

// UserDocumentsFolder must read user-dirs.dirs as data. $HOME is expanded, escaped quotes become
// quotes, and leading blanks are allowed. A command substitution, a relative path or an empty file
// all fall back to $HOME/Documents.
TEST(DocumentsFolder, ReadsTheUserDirsFileAsData)
{
    fs::path root = Root().parent_path() / "docs";
    fs::remove_all(root);
    fs::create_directories(root);
    // Both variables point at the same root, so the file written in the loop is the one that is
    // read.
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    struct Case { const char* file; std::string expected; };
    const Case cases[] = {
        { "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", root.string() + "/Dokumente" },
        { "XDG_DOCUMENTS_DIR=\"/srv/My \\\"Docs\\\"\"\n", "/srv/My \"Docs\"" },
        { "  XDG_DOCUMENTS_DIR=\"$HOME\"\n", root.string() },
        { "XDG_DOCUMENTS_DIR=\"$(rm -rf ~)\"\n", root.string() + "/Documents" }, // not a path: ignored, never run
        { "XDG_DOCUMENTS_DIR=\"relative\"\nXDG_MUSIC_DIR=\"$HOME/M\"\n", root.string() + "/Documents" },
        { "", root.string() + "/Documents" },
    };
    for (const Case& c : cases) {
        // The ofstream truncates, so each case sees only its own text. The file text is streamed
        // on failure to name the case.
        std::ofstream(root / "user-dirs.dirs") << c.file;
        EXPECT_EQ(UserDocumentsFolder(), c.expected) << c.file;
    }
}

// Without a print system the destination is the PDF file printer. Each job writes Papers/Velmora
// Copier/<title>.pdf. A second job with the same title gets " (2)" rather than overwriting the
// first.
TEST_F(PrinterTest, WithoutAPrintSystemEachJobBecomesANewPdfInTheDocumentsFolder)
{
    EXPECT_EQ(printer->Destination().kind, TPrinterDestination::Kind::File);
    EXPECT_EQ(printer->Printers()->Strings(printer->PrinterIndex()), "PDF file");
    PrintSomething();
    fs::path folder = Root() / "Papers" / "Velmora Copier";
    EXPECT_EQ(printer->LastFileName(), (folder / "Velmora Copier 1.2.pdf").string());
    EXPECT_EQ(ReadAll(folder / "Velmora Copier 1.2.pdf").substr(0, 5), "%PDF-");
    PrintSomething();
    EXPECT_EQ(printer->LastFileName(), (folder / "Velmora Copier 1.2 (2).pdf").string());
    EXPECT_FALSE(printer->Printing());
    // Any leftover temporary file would also be counted here, so 2 proves only the two PDFs
    // remain.
    auto files = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    EXPECT_EQ(files, 2) << "no temporary file stays";
}

// At 600 dpi sizes round to the nearest pixel. A4 210 mm is 210/25.4×600 = 4960.6, giving 4961,
// and 297 mm gives 7016. Letter is 8.5×600 = 5100 by 11×600 = 6600. Legal is 14×600 = 8400 high.
// A5 148 mm gives 3496. "C" and an uninstalled locale fall back to A4, and a chosen media wins
// over the locale.
TEST_F(PrinterTest, ThePdfFilePrinterTakesTheLocalesPaperUnlessOneIsChosen)
{
    // Locales built into the build tree (glibc gives their paper in millimetres).
    const char* locales = std::getenv("VEL_PAPER_LOCPATH");
    // Without the build-tree locales every case would silently read A4, so the test stops here
    // instead.
    ASSERT_NE(locales, nullptr);
    setenv("LOCPATH", locales, 1);
    // LC_ALL would override LC_PAPER, so it is removed.
    unsetenv("LC_ALL");
    struct Case { const char* paper; const char* chosen; int width, height; const char* media; };
    const Case cases[] = {
        { "de_DE.UTF-8", "", 4961, 7016, "iso_a4_210x297mm" },
        { "en_US.UTF-8", "", 5100, 6600, "na_letter_8.5x11in" },
        { "C", "", 4961, 7016, "iso_a4_210x297mm" },
        { "no_SUCH.UTF-8", "", 4961, 7016, "iso_a4_210x297mm" }, // not installed: A4
        { "en_US.UTF-8", "iso_a5_148x210mm", 3496, 4961, "iso_a5_148x210mm" },
        { "de_DE.UTF-8", "na_legal_8.5x14in", 5100, 8400, "na_legal_8.5x14in" },
    };
    for (const Case& c : cases) {
        setenv("LC_PAPER", c.paper, 1);
        // Each case ends in landscape, so portrait is set again first.
        printer->SetOrientation(poPortrait);
        // Destination fields are kind, name, media and source. An empty media lets the locale
        // decide.
        printer->SetDestination({ TPrinterDestination::Kind::File, TPrinter::FilePrinterName, c.chosen, "" });
        TPrinterPage page = printer->Page();
        EXPECT_EQ(page.mediaName, c.media) << c.paper << " " << c.chosen;
        EXPECT_EQ(page.dpiX, 600);
        // No margins: the printable area is the sheet.
        EXPECT_EQ(printer->PageWidth(), c.width) << c.paper << " " << c.chosen;
        EXPECT_EQ(printer->PageHeight(), c.height) << c.paper << " " << c.chosen;
        EXPECT_EQ(page.printableLeft + page.printableTop, 0);
        // With no margins, landscape simply swaps the two sides.
        printer->SetOrientation(poLandscape);
        EXPECT_EQ(printer->PageWidth(), c.height);
        EXPECT_EQ(printer->PageHeight(), c.width);
    }
    setenv("LC_PAPER", "en_US.UTF-8", 1);
    EXPECT_EQ(TPrinter::FilePrinterMedia().front(), "na_letter_8.5x11in") << "the locale's paper comes first";
    // Unset so later tests in the same process do not inherit these locales.
    unsetenv("LC_PAPER");
    unsetenv("LOCPATH");
}

// On the file printer, three copies become three pages of one PDF. The job title becomes the PDF
// title, and only one file is written.
TEST_F(PrinterTest, ThePdfFilePrinterWritesCopiesAsPagesOfOneFile)
{
    printer->SetNumCopies(3);
    PrintSomething();
    // The path is quoted because it contains spaces.
    std::string info = Shell("pdfinfo '" + printer->LastFileName() + "'");
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Velmora Copier 1.2"), std::string::npos) << info;
    auto files = std::distance(fs::directory_iterator(Root() / "Papers" / "Velmora Copier"), fs::directory_iterator());
    EXPECT_EQ(files, 1);
}

// ScriptedSpooler gives sizes in hundredths of a millimetre. Letter 21590 at 300 dpi is
// 21590/2540×300 = 2550 px. The margins convert as 635 → 75, 508 → 60 and 1270 → 150.
TEST_F(PrinterTest, TheQueuesSheetAndMarginsMakeThePageTurnedWithTheOrientation)
{
    // Only installing the spooler matters here. The printer then uses its default queue, office,
    // whose QueryMedia answers with the letter sheet.
    ScriptedSpooler* spooler = Script();
    // Letter at 300 dpi; margins left 75, top 60, right 150, bottom 75 pixels.
    TPrinterPage page = printer->Page();
    EXPECT_EQ(page.paperWidth, 2550);
    EXPECT_EQ(page.paperHeight, 3300);
    EXPECT_EQ(page.printableLeft, 75);
    EXPECT_EQ(page.printableTop, 60);
    EXPECT_EQ(page.printableWidth, 2550 - 75 - 150);
    EXPECT_EQ(page.printableHeight, 3300 - 60 - 75);
    EXPECT_EQ(page.sheetWidth, 21590);
    // Landscape: the sheet turned a quarter anticlockwise, its bottom edge now on the left.
    printer->SetOrientation(poLandscape);
    page = printer->Page();
    EXPECT_EQ(page.paperWidth, 3300);
    EXPECT_EQ(page.printableLeft, 75) << "the sheet's bottom margin";
    EXPECT_EQ(page.printableTop, 75) << "the sheet's left margin";
    EXPECT_EQ(page.printableWidth, 3300 - 75 - 60) << "less the sheet's top margin on the right";
    EXPECT_EQ(page.printableHeight, 2550 - 75 - 150);
    EXPECT_EQ(page.sheetWidth, 27940);
    // PageWidth and PageHeight report the printable area, not the paper.
    EXPECT_EQ(printer->PageWidth(), page.printableWidth);
    EXPECT_EQ(printer->PageHeight(), page.printableHeight);
    (void)spooler;
}

// The printer polls Status through Pending and Processing until Completed, and stays Printing
// meanwhile. Media and source go into the ticket. The PDF's single page is 11×72 by 8.5×72 = 792
// by 612 points.
TEST_F(PrinterTest, ASpooledJobCarriesTitleCopiesOrientationAndPaper)
{
    ScriptedSpooler* spooler = Script();
    spooler->states = { { TPrintSpooler::JobState::Pending, "", {} }, { TPrintSpooler::JobState::Processing, "", {} },
        { TPrintSpooler::JobState::Completed, "", {} } };
    printer->SetDestination({ TPrinterDestination::Kind::Spooler, "office", "na_letter_8.5x11in", "bottom" });
    printer->SetNumCopies(3);
    printer->SetOrientation(poLandscape);
    bool printingWhileSpooled = false;
    // onStatus runs inside each Status call, so it sees Printing() during the wait.
    spooler->onStatus = [&] { printingWhileSpooled = printer->Printing(); };
    PrintSomething();
    EXPECT_TRUE(printingWhileSpooled);
    EXPECT_FALSE(printer->Printing());
    // A single entry also shows no Cancel was sent.
    EXPECT_EQ(spooler->calls, (std::vector<std::string> { "Submit office 'Velmora Copier 1.2' 3 landscape" }));
    EXPECT_EQ(spooler->ticket.media, "na_letter_8.5x11in");
    EXPECT_EQ(spooler->ticket.source, "bottom");
    EXPECT_EQ(spooler->pdf.substr(0, 5), "%PDF-");
    // One page, exactly the sheet turned: 11 by 8.5 inches.
    EXPECT_NE(spooler->pdf.find("/MediaBox [0 0 792 612]"), std::string::npos);
    // Searching past the first "/Type /Page /" finds no second page. The trailing " /" keeps
    // "/Type /Pages" from matching.
    EXPECT_EQ(spooler->pdf.find("/Type /Page /", spooler->pdf.find("/Type /Page /") + 1), std::string::npos);
    // 42 is the id ScriptedSpooler::Submit always returns.
    EXPECT_EQ(printer->LastJobId(), 42);
}

// With maxCopies 1 the ticket asks for one copy, and the three copies are written as three pages
// instead.
TEST_F(PrinterTest, CopiesTheQueueCannotMakeBecomePages)
{
    ScriptedSpooler* spooler = Script();
    spooler->office.maxCopies = 1;
    printer->SetNumCopies(3);
    PrintSomething();
    EXPECT_EQ(spooler->ticket.copies, 1);
    size_t pages = 0;
    // Counts every "/Type /Page /" occurrence, one per page object.
    for (size_t at = spooler->pdf.find("/Type /Page /"); at != std::string::npos; at = spooler->pdf.find("/Type /Page /", at + 1))
        ++pages;
    EXPECT_EQ(pages, 3u);
}

// Queue reasons map to text whether bare or ending in -error or -warning. A -report suffix and
// cups- reasons are not trouble. Several reasons are listed jam, toner, cover whatever their input
// order. A stopped queue leads the sentence. WaitsForUser is "paper" or "printer" only for trouble
// a person clears while the queue runs.
TEST(PrinterTrouble, ReasonsInWords)
{
    auto queue = [](std::vector<AnsiString> reasons, bool stopped = false, bool accepting = true) {
        TPrintQueue q;
        q.name = "Office";
        q.exists = true;
        q.stopped = stopped;
        q.accepting = accepting;
        q.reasons = std::move(reasons);
        return q;
    };
    struct Case { TPrintQueue queue; std::vector<AnsiString> job; std::string text; const char* waitsFor; };
    // Only a name is set. The case below expects this queue to be reported as no longer available.
    TPrintQueue gone;
    gone.name = "Office";
    const Case cases[] = {
        { queue({ "media-empty-error" }), {}, "The printer \"Office\" is out of paper.", "paper" },
        { queue({ "media-needed" }), {}, "The printer \"Office\" is out of paper.", "paper" },
        // As CUPS passes it on from a network printer.
        { queue({ "cups-waiting-for-job-completed", "media-empty-warning" }), {}, "The printer \"Office\" is out of paper.", "paper" },
        { queue({ "media-jam-error", "toner-low-warning" }), {}, "The printer \"Office\" has a paper jam.", "printer" },
        { queue({ "toner-empty-error" }), {}, "The printer \"Office\" is out of toner.", "printer" },
        { queue({ "offline-report" }), {}, "", "" }, // a report is not trouble
        { queue({ "offline" }), {}, "The printer \"Office\" is offline.", "printer" },
        { queue({ "paused" }, true), {}, "The printer \"Office\" is stopped.", "" },
        { queue({ "media-empty-error" }, true), {}, "The printer \"Office\" is stopped and is out of paper.", "" },
        { queue({}, false, false), {}, "The printer \"Office\" is not accepting jobs.", "" },
        { queue({ "cover-open", "media-jam", "toner-empty" }), {},
            "The printer \"Office\" has a paper jam, is out of toner and has a cover open.", "printer" },
        { queue({}), { "job-hold-until-specified" }, "The printer \"Office\" holds the copy back.", "" },
        { queue({}), {}, "", "" },
        { gone, {}, "The printer \"Office\" is no longer available.", "" },
        { queue({ "connecting-to-device" }), {}, "The printer \"Office\" cannot be reached.", "" }, // for a moment on every job
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrinterTroubleText(c.queue, c.job), c.text);
        EXPECT_EQ(WaitsForUser(c.queue), c.waitsFor) << c.text;
    }
    // A stopped queue's message is appended in parentheses.
    TPrintQueue stopped = queue({ "paused" }, true);
    stopped.message = "Unable to open device file";
    EXPECT_EQ(PrinterTroubleText(stopped), "The printer \"Office\" is stopped (Unable to open device file).");
}

// For a Held or Stopped job, EndDoc cancels job 42 and raises the trouble text plus "The copy was
// cancelled.". That counts neither as still printing nor as an abort.
TEST_F(PrinterTest, AJobThatCannotPrintIsCancelledAndReportedInWords)
{
    using State = TPrintSpooler::JobState;
    for (State refused : { State::Held, State::Stopped }) {
        ScriptedSpooler* spooler = Script();
        // The last state repeats, so the job stays refused on every later poll.
        spooler->states = { { State::Pending, "", {} }, { refused, "", { "job-hold-until-specified" } } };
        try {
            PrintSomething();
            FAIL() << "EndDoc should raise";
        } catch (const EPrinter& e) {
            EXPECT_EQ(e.Message(), "The printer \"office\" holds the copy back. The copy was cancelled.");
        }
        EXPECT_EQ(spooler->calls.back(), "Cancel office 42");
        EXPECT_FALSE(printer->Printing());
        EXPECT_FALSE(printer->Aborted());
    }
    // Cancelled by the printer itself: reported, nothing left to cancel.
    ScriptedSpooler* spooler = Script();
    spooler->states = { { State::Canceled, "job-canceled-at-device", {} } };
    EXPECT_THROW(PrintSomething(), EPrinter);
    EXPECT_EQ(spooler->calls.size(), 1u);
    // The next job goes through.
    spooler->states = { { State::Completed, "", {} } };
    EXPECT_NO_THROW(PrintSomething());
}

// BeginDoc checks the queue before anything is submitted. A stopped queue or one not accepting
// jobs raises and leaves calls empty.
TEST_F(PrinterTest, AQueueThatCannotTakeTheJobIsNamedBeforeAnythingIsSent)
{
    ScriptedSpooler* spooler = Script();
    spooler->office.stopped = true;
    spooler->office.reasons = { "paused" };
    try {
        printer->BeginDoc();
        FAIL() << "BeginDoc should raise";
    } catch (const EPrinter& e) {
        EXPECT_EQ(e.Message(), "The printer \"office\" is stopped. Nothing was printed.");
    }
    spooler->office.stopped = false;
    spooler->office.accepting = false;
    EXPECT_THROW(printer->BeginDoc(), EPrinter);
    EXPECT_FALSE(printer->Printing());
    EXPECT_TRUE(spooler->calls.empty());
    // Gone since it was chosen.
    printer->SetDestination({ TPrinterDestination::Kind::Spooler, "annex", "", "" });
    spooler->answers = false;
    try {
        printer->PageWidth();
        FAIL() << "PageWidth should raise";
    } catch (const EPrinter& e) {
        EXPECT_EQ(e.Message(), "The printer \"annex\" is no longer available. Choose another one in the printer settings.");
    }
}

// A job still Processing while the queue reports paper or jam trouble is left to the print system.
// EndDoc raises a message saying when it will print, does not cancel, and returns without waiting.
TEST_F(PrinterTest, AJobWaitingForTheUserIsLeftToThePrintSystem)
{
    struct Case { const char* reason; const char* message; };
    const Case cases[] = {
        { "media-empty-error", "The printer \"office\" is out of paper. The copy will print once paper is loaded." },
        { "media-jam-error", "The printer \"office\" has a paper jam. The copy will print once that is put right at the printer." },
    };
    for (const Case& c : cases) {
        ScriptedSpooler* spooler = Script();
        // Processing repeats forever, so only the queue's reasons can end the wait.
        spooler->states = { { TPrintSpooler::JobState::Processing, "", {} } };
        spooler->office.processing = true;
        spooler->office.reasons = { c.reason };
        try {
            PrintSomething();
            // ADD_FAILURE, unlike FAIL, does not return, so the remaining checks and cases still
            // run.
            ADD_FAILURE() << "the user should hear of it";
        } catch (const EPrinter& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(spooler->calls, (std::vector<std::string> { "Submit office 'Velmora Copier 1.2' 1 portrait" }))
            << "not cancelled";
        EXPECT_FALSE(printer->Printing()) << "the copier does not wait for it";
    }
}

// onStatus posts WM_USER on each poll. The test expects the printer to dispatch messages while it
// waits, so the handler's Abort runs mid-job. Pending repeats, so nothing else ends the wait. The
// abort must cancel job 42 and leave Aborted set until the next job.
TEST_F(PrinterTest, AbortFromAHandlerWhileSpoolingCancelsTheJob)
{
    ScriptedSpooler* spooler = Script();
    spooler->states = { { TPrintSpooler::JobState::Pending, "", {} } };
    // The handler captures this, so the window is destroyed while the printer still exists.
    HWND window = CreateMessageWindow([this](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        printer->Abort();
        return 0;
    });
    spooler->onStatus = [&] { PostMessage(window, WM_USER, 0, 0); };
    PrintSomething();
    DestroyWindow(window);
    EXPECT_TRUE(printer->Aborted());
    EXPECT_FALSE(printer->Printing());
    EXPECT_EQ(spooler->calls.back(), "Cancel office 42");
    // Cleared so the next job is not aborted as well.
    spooler->onStatus = nullptr;
    spooler->states = { { TPrintSpooler::JobState::Completed, "", {} } };
    PrintSomething();
    EXPECT_FALSE(printer->Aborted()) << "the next job clears it";
}

// With the PDF file printer, EndDoc without BeginDoc, a second BeginDoc, and changing orientation
// mid-job all raise. Abort ends the job, and an aborted job leaves no file behind.
TEST_F(PrinterTest, MisuseIsRefused)
{
    EXPECT_THROW(printer->EndDoc(), EPrinter);
    printer->BeginDoc();
    EXPECT_THROW(printer->BeginDoc(), EPrinter);
    EXPECT_THROW(printer->SetOrientation(poLandscape), EPrinter);
    printer->Abort();
    EXPECT_TRUE(printer->Aborted());
    EXPECT_FALSE(printer->Printing());
    // Drawing outside a job goes nowhere and does no harm.
    printer->Canvas()->FillRect(Rect(0, 0, 10, 10));
    fs::path folder = Root() / "Papers" / "Velmora Copier";
    EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder)) << "an aborted job writes no file";
}
