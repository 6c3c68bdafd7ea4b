// Copies printed for real: through a private cupsd (when VEL_PRINT_STACK is
// set, the fixture script starts it) to two queues with a PostScript driver
// (A4 and Letter by default, uneven margins) that print into files and a
// driverless queue on an IPP printer simulator; or through the PDF file
// printer when there is no print system. What arrives is rasterised with
// ghostscript at the printer's resolution and each scan must lie where the
// layout put it on the printable area, to the device pixel.
#include "app/PrintLayout.h"
#include "platform/vcl/printers/TPrinterSetupDialog.h"
#include "tests/app/print/PrintForm.h"
#include "tests/print/fixtures/Shell.h"
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

bool WithPrintStack() { return std::getenv("VEL_PRINT_STACK") != nullptr; }

fs::path Prefix()
{
    const char* p = std::getenv("VELMORA_PREFIX");
    return p ? fs::path(p) : fs::path("/tmp/test_print_end_to_end");
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

std::map<std::string, std::string> ReadAssignments(const fs::path& file)
{
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// What a rasterised sheet shows: its size in pixels and where each colour
// lies. The document goes through ghostscript (PostScript from a driver, or
// PDF) at the printer's resolution, streamed, so no page image is kept.
struct Box {
    int left { INT32_MAX }, top { INT32_MAX }, right { -1 }, bottom { -1 }; // right, bottom exclusive
};

struct Sheet {
    int width { 0 }, height { 0 };
    Box red, blue;
};

Sheet Rasterise(const fs::path& document, int dpi)
{
    Sheet sheet;
    std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -dFirstPage=1 -dLastPage=1 -r"
        + std::to_string(dpi) + " -sOutputFile=- " + Quote(document) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return sheet;
    // P6 header: magic, width, height, maximum, each after white space or comments.
    auto number = [&]() {
        int c = fgetc(pipe);
        while (c == '#' || std::isspace(c)) {
            if (c == '#')
                while (c != '\n' && c != EOF)
                    c = fgetc(pipe);
            c = fgetc(pipe);
        }
        int value = 0;
        while (std::isdigit(c)) {
            value = value * 10 + (c - '0');
            c = fgetc(pipe);
        }
        return value;
    };
    if (fgetc(pipe) != 'P' || fgetc(pipe) != '6') {
        pclose(pipe);
        return sheet;
    }
    sheet.width = number();
    sheet.height = number();
    number(); // the last header number is followed by one white space character, consumed
    std::vector<uint8_t> row(static_cast<size_t>(sheet.width) * 3);
    auto near = [](const uint8_t* p, int r, int g, int b) {
        return std::abs(p[0] - r) < 60 && std::abs(p[1] - g) < 60 && std::abs(p[2] - b) < 60;
    };
    auto add = [](Box& box, int x, int y) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
    };
    for (int y = 0; y < sheet.height; ++y) {
        if (fread(row.data(), 1, row.size(), pipe) != row.size())
            break;
        for (int x = 0; x < sheet.width; ++x) {
            const uint8_t* p = &row[static_cast<size_t>(x) * 3];
            if (near(p, 255, 0, 0))
                add(sheet.red, x, y);
            else if (near(p, 0, 0, 255))
                add(sheet.blue, x, y);
        }
    }
    pclose(pipe);
    return sheet;
}

int PdfPages(const fs::path& pdf)
{
    std::istringstream info(Shell("pdfinfo " + Quote(pdf)));
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("Pages:", 0) == 0)
            return std::atoi(line.c_str() + 6);
    return 0;
}

// Where a placement on the printable area must show on the rasterised sheet,
// in device pixels: offset by the margins and cut to the printable area. A
// landscape page that arrives on an upright sheet was turned a quarter
// anticlockwise (its left edge along the sheet's bottom edge).
Box Expected(int left, int top, int width, int height, const TPrinterPage& page, const Sheet& sheet)
{
    double x0 = std::max(page.printableLeft, page.printableLeft + left);
    double y0 = std::max(page.printableTop, page.printableTop + top);
    double x1 = std::min(page.printableLeft + page.printableWidth, page.printableLeft + left + width);
    double y1 = std::min(page.printableTop + page.printableHeight, page.printableTop + top + height);
    bool turned = page.paperWidth > page.paperHeight && sheet.width < sheet.height;
    if (turned) {
        double sheetHeight = page.sheetWidth * double(page.dpiX) / 2540.0; // the page's width, upright
        double X0 = y0, X1 = y1, Y0 = sheetHeight - x1, Y1 = sheetHeight - x0;
        x0 = X0; x1 = X1; y0 = Y0; y1 = Y1;
    }
    return Box { int(std::lround(x0)), int(std::lround(y0)), int(std::lround(x1)), int(std::lround(y1)) };
}

// The largest distance of an edge from where it belongs, per queue, for the report.
std::map<std::string, int> WorstError;

void ExpectNear(const Box& found, const Box& expected, const std::string& what, const std::string& queue)
{
    int worst = std::max({ std::abs(found.left - expected.left), std::abs(found.top - expected.top),
        std::abs(found.right - expected.right), std::abs(found.bottom - expected.bottom) });
    WorstError[queue] = std::max(WorstError[queue], worst);
    EXPECT_LE(worst, 1) << what << ": found " << found.left << "," << found.top << " - " << found.right << ","
                        << found.bottom << ", expected " << expected.left << "," << expected.top << " - "
                        << expected.right << "," << expected.bottom;
}

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Application->Initialize();
        fs::path home = Prefix() / "home";
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        if (!WithPrintStack())
            return;
        stack = Prefix() / "stack";
        const char* source = std::getenv("VEL_SOURCE_DIR");
        fs::path script = fs::path(source ? source : ".") / "tests/print/fixtures/print-stack.sh";
        Shell("sh " + Quote(script) + " stop " + Quote(stack) + " >/dev/null 2>&1");
        fs::remove_all(stack);
        std::string out = Shell("sh " + Quote(script) + " start " + Quote(stack) + " 2>&1");
        auto values = ReadAssignments(stack / "env");
        ASSERT_FALSE(values["CUPS_SERVER"].empty()) << "the print stack did not start:\n" << out;
        for (const auto& [key, value] : values)
            setenv(key.c_str(), value.c_str(), 1);
        started = true;
    }
    static void TearDownTestSuite()
    {
        for (const auto& [queue, worst] : WorstError)
            std::printf("Largest edge error on %s: %d device pixel(s)\n", queue.c_str(), worst);
        if (!started)
            return;
        const char* source = std::getenv("VEL_SOURCE_DIR");
        fs::path script = fs::path(source ? source : ".") / "tests/print/fixtures/print-stack.sh";
        Shell("sh " + Quote(script) + " stop " + Quote(stack) + " >/dev/null 2>&1");
    }
    void SetUp() override
    {
        if (WithPrintStack() && !started)
            GTEST_SKIP() << "no print stack";
        Log.clear();
        PrintingFlag = false;
        ClosingFlag = false;
        previous = SetPrinter(new TPrinter);
        form = MakeForm();
        form->Timer1->SetEnabled(false);
        DibOf(form)->DrawForReal = true;
    }
    void TearDown() override
    {
        delete form;
        delete SetPrinter(previous);
    }

    // The document the last job produced on queue, and the job's attributes
    // where the printer saw them (the simulator).
    fs::path Received(const std::string& queue, std::map<std::string, std::string>* attributes)
    {
        if (!WithPrintStack())
            return Printer()->LastFileName();
        if (queue != "sim") {
            // A driver's queue prints into a file; EndDoc waited for the job to complete.
            fs::path out = stack / "out" / (queue + ".ps");
            EXPECT_TRUE(fs::exists(out)) << "job " << Printer()->LastJobId() << " did not arrive";
            return out;
        }
        int job = Printer()->LastJobId();
        fs::path env;
        for (int i = 0; i < 200; ++i) {
            for (const auto& entry : fs::directory_iterator(stack / "received")) {
                if (entry.path().extension() == ".env") {
                    auto values = ReadAssignments(entry.path());
                    if (values["IPP_JOB_NAME"] == "Velmora Copier 1.2" && !values["IPP_JOB_ID"].empty()
                        && seen.insert(entry.path()).second)
                        env = entry.path();
                }
            }
            if (!env.empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_FALSE(env.empty()) << "job " << job << " did not arrive";
        if (env.empty())
            return {};
        *attributes = ReadAssignments(env);
        fs::path pdf = env;
        pdf.replace_extension(".pdf");
        return pdf;
    }

    // The queues to print on: a driver's queue with A4 and one with Letter, and
    // a driverless one; without a print system, the PDF file printer.
    static std::vector<std::string> Queues()
    {
        if (!WithPrintStack())
            return { TPrinter::FilePrinterName };
        return { "office", "letter", "sim" };
    }
    static void Choose(const std::string& queue, const std::string& media = {}, const std::string& tray = {})
    {
        if (queue == TPrinter::FilePrinterName)
            Printer()->SetDestination({ TPrinterDestination::Kind::File, queue, media, tray });
        else
            Printer()->SetDestination({ TPrinterDestination::Kind::Spooler, queue, media, tray });
    }
    // A small one-colour scan at 100 %, in copies copies.
    void SmallCopy(int copies)
    {
        Scan(form->Image2, 30, 40, clBlue);
        form->FScale = 100;
        form->CSpinEdit1->SetValue(copies);
    }
    void ClearOutput(const std::string& queue)
    {
        if (WithPrintStack())
            fs::remove(stack / "out" / (queue + ".ps"));
    }

    static inline fs::path stack;
    static inline bool started = false;
    static inline std::set<fs::path> seen;
    TPrinter* previous { nullptr };
    TForm1* form { nullptr };
};

} // namespace

// The copier's promise: at 100 % the copy fills the printable area of the
// sheet in the printer, at 50 % it is centred on it; on a driver's queue
// whatever its paper, on a driverless one, in either orientation and mode.
TEST_F(EndToEnd, CopiesFillThePrintableAreaOfTheQueuesOwnSheet)
{
    struct Case { bool twoPages; bool landscape; int scale; };
    const Case cases[] = {
        { false, false, 100 }, { false, false, 50 }, { false, true, 100 }, { true, true, 100 }, { true, true, 50 },
    };
    for (const std::string& queue : Queues()) {
        Choose(queue);
        for (const Case& c : cases) {
            std::string what = queue + (c.twoPages ? " 2 -> 1 " : " 1 -> 1 ") + (c.landscape ? "landscape " : "portrait ")
                + std::to_string(c.scale) + "%";
            SCOPED_TRACE(what);
            ClearOutput(queue);
            form->FScale = c.scale;
            form->CSpinEdit1->SetValue(1);
            (c.landscape ? form->RadioButton4 : form->RadioButton3)->SetChecked(true);
            PrintingFlag = false;
            if (c.twoPages) {
                Scan(form->Image5, 60, 80, clRed);
                Scan(form->Image6, 60, 80, clBlue);
                form->PrintTwoPages();
            } else {
                // Red above blue, so a page printed upside down shows.
                Scan(form->Image2, 120, 170, clBlue);
                form->Image2->Picture()->Bitmap()->Canvas()->Brush()->SetColor(clRed);
                form->Image2->Picture()->Bitmap()->Canvas()->FillRect(Rect(0, 0, 120, 85));
                form->PrintOnePage();
            }
            TPrinterPage page = Printer()->Page();
            EXPECT_EQ(page.paperWidth > page.paperHeight, c.landscape);
            std::map<std::string, std::string> job;
            fs::path document = Received(queue, &job);
            ASSERT_FALSE(document.empty());
            Sheet sheet = Rasterise(document, page.dpiX);
            ASSERT_GT(sheet.width, 0) << "ghostscript could not read " << document;
            // The sheet that comes out is the queue's own (either way up).
            EXPECT_NEAR(std::max(sheet.width, sheet.height), std::max(page.paperWidth, page.paperHeight), 2);
            EXPECT_NEAR(std::min(sheet.width, sheet.height), std::min(page.paperWidth, page.paperHeight), 2);
            if (c.twoPages) {
                TTwoPageLayout placed = TwoPageLayout(c.scale, page.printableWidth, page.printableHeight);
                ExpectNear(sheet.red, Expected(placed.Left.Left, placed.Left.Top, placed.Left.Width, placed.Left.Height, page, sheet),
                    what + ": the left page", queue);
                ExpectNear(sheet.blue, Expected(placed.Right.Left, placed.Right.Top, placed.Right.Width, placed.Right.Height, page, sheet),
                    what + ": the right page", queue);
            } else {
                TPrintPlacement placed = OnePageLayout(c.scale, page.printableWidth, page.printableHeight);
                int half = placed.Height / 2;
                ExpectNear(sheet.red, Expected(placed.Left, placed.Top, placed.Width, half, page, sheet),
                    what + ": the upper half", queue);
                ExpectNear(sheet.blue, Expected(placed.Left, placed.Top + half, placed.Width, placed.Height - half, page, sheet),
                    what + ": the lower half", queue);
            }
        }
    }
}

TEST_F(EndToEnd, TheQueuesDefaultPaperAndMarginsMakeThePage)
{
    if (!WithPrintStack())
        GTEST_SKIP() << "the PDF file printer's paper is the locale's";
    // At 600 dpi, from the drivers' own sizes (595 by 842 and 612 by 792
    // points) and margins (18, 24, 12, 36 points left, top, right, bottom),
    // and the simulator's A4 with 12, 16, 24, 20.
    struct Case { const char* queue; const char* media; int paperWidth, paperHeight, left, top, width, height; };
    const Case cases[] = {
        { "office", "iso_a4_210x297mm", 4958, 7017, 150, 200, 4958 - 150 - 100, 7017 - 200 - 300 },
        { "letter", "na_letter_8.5x11in", 5100, 6600, 150, 200, 5100 - 150 - 100, 6600 - 200 - 300 },
        { "sim", "iso_a4_210x297mm", 4961, 7016, 100, 133, 4961 - 100 - 200, 7016 - 133 - 167 },
    };
    for (const Case& c : cases) {
        Choose(c.queue);
        TPrinterPage page = Printer()->Page();
        EXPECT_EQ(page.mediaName, c.media) << c.queue;
        EXPECT_NEAR(page.paperWidth, c.paperWidth, 1) << c.queue;
        EXPECT_NEAR(page.paperHeight, c.paperHeight, 1) << c.queue;
        EXPECT_NEAR(page.printableLeft, c.left, 1) << c.queue;
        EXPECT_NEAR(page.printableTop, c.top, 1) << c.queue;
        EXPECT_NEAR(page.printableWidth, c.width, 1) << c.queue;
        EXPECT_NEAR(page.printableHeight, c.height, 1) << c.queue;
    }
    // A paper chosen in the settings wins over the queue's default.
    Choose("letter", "iso_a4_210x297mm");
    EXPECT_EQ(Printer()->Page().mediaName, "iso_a4_210x297mm");
    EXPECT_NEAR(Printer()->Page().paperHeight, 7017, 1);
}

TEST_F(EndToEnd, TheChosenPaperAndTrayReachTheDriver)
{
    if (!WithPrintStack())
        GTEST_SKIP() << "needs a driver";
    SmallCopy(1);
    struct Case { const char* tray; const char* code; };
    // The driver's own codes for its trays ("Upper" is its default).
    const Case cases[] = { { "", "*InputSlot Upper" }, { "bottom", "*InputSlot Lower" }, { "top", "*InputSlot Upper" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tray);
        Choose("letter", "iso_a4_210x297mm", c.tray);
        ClearOutput("letter");
        PrintingFlag = false;
        form->PrintOnePage();
        std::map<std::string, std::string> job;
        fs::path ps = Received("letter", &job);
        ASSERT_FALSE(ps.empty());
        EXPECT_NE(Shell("grep -a -c -F " + Quote(c.code) + " " + Quote(ps)), "0\n");
        // The page sets the sheet's size on the printer: A4 on a Letter queue.
        EXPECT_EQ(Shell("grep -a -c -F '%%PageBoundingBox: 0 0 595 842' " + Quote(ps)), "1\n");
    }
}

TEST_F(EndToEnd, CopiesMultiply)
{
    SmallCopy(3);
    bool queueMakesCopies = !std::getenv("VEL_MAX_COPIES");
    for (const std::string& queue : Queues()) {
        SCOPED_TRACE(queue);
        Choose(queue);
        ClearOutput(queue);
        PrintingFlag = false;
        form->PrintOnePage();
        std::map<std::string, std::string> job;
        fs::path document = Received(queue, &job);
        ASSERT_FALSE(document.empty());
        if (queue == TPrinter::FilePrinterName) {
            EXPECT_EQ(PdfPages(document), 3) << "a file makes no copies: they are pages";
        } else if (queue == "sim") {
            EXPECT_EQ(job["IPP_COPIES"].empty() ? "1" : job["IPP_COPIES"], queueMakesCopies ? "3" : "1");
            EXPECT_EQ(PdfPages(document), queueMakesCopies ? 1 : 3);
        } else {
            std::string ps = Shell("grep -a -c '^%%Page:' " + Quote(document));
            std::string copies = Shell("grep -a -o 'numcopies([0-9]*)' " + Quote(document));
            if (queueMakesCopies) {
                EXPECT_EQ(copies, "numcopies(3)\n") << "the copies reach the job";
                EXPECT_EQ(ps, "1\n");
            } else {
                EXPECT_EQ(ps, "3\n") << "the copies are pages of the document";
            }
        }
    }
}

TEST_F(EndToEnd, PrinterTroubleIsReportedInWordsAndTheNextCopyPrints)
{
    if (!WithPrintStack())
        GTEST_SKIP() << "the PDF file printer has no trouble of this kind";
    SmallCopy(1);
    auto copyFails = [&](const std::string& queue, const std::string& expected) {
        SCOPED_TRACE(queue + ": " + expected);
        Choose(queue);
        PrintingFlag = false;
        try {
            form->PrintOnePage();
            ADD_FAILURE() << "the trouble should reach the user";
        } catch (const EPrinter& e) {
            EXPECT_NE(e.Message().find(expected), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(Printer()->Printing());
        if (queue != "annex") {
            EXPECT_EQ(Shell("lpstat -o " + queue + " 2>&1"), "") << "no job may stay to block the queue";
        }
    };
    auto copyPrints = [&](const std::string& queue) {
        Choose(queue);
        ClearOutput(queue);
        PrintingFlag = false;
        form->PrintOnePage();
        std::map<std::string, std::string> job;
        EXPECT_FALSE(Received(queue, &job).empty());
    };

    Shell("cupsdisable office");
    copyFails("office", "The printer \"office\" is stopped.");
    Shell("cupsenable office");
    copyPrints("office");

    Shell("cupsreject office");
    copyFails("office", "The printer \"office\" is not accepting jobs.");
    Shell("cupsaccept office");
    copyPrints("office");

    // A device that cannot be written: the print system stops the queue.
    Shell("lpadmin -p broken -E -v file:///nonexistent/folder/out.ps -P " + Quote(stack / "drivers" / "office-a4.ppd") + " 2>/dev/null");
    copyFails("broken", "The printer \"broken\" stopped the copy");
    Shell("lpadmin -x broken");

    // Chosen, then removed before COPY.
    Shell("lpadmin -p annex -E -v file:///dev/null -P " + Quote(stack / "drivers" / "office-a4.ppd") + " 2>/dev/null");
    Choose("annex");
    Shell("lpadmin -x annex");
    copyFails("annex", "The printer \"annex\" is no longer available.");

    copyPrints("sim");
}

TEST_F(EndToEnd, ACopyWaitingForPaperStaysQueuedAndPrintsOnceRefilled)
{
    if (!WithPrintStack())
        GTEST_SKIP() << "the PDF file printer needs no paper";
    SmallCopy(1);
    Choose("sim");
    fs::path empty = stack / "out-of-paper";
    std::ofstream(empty).put('\n');
    try {
        form->PrintOnePage();
        ADD_FAILURE() << "the user should hear of it";
    } catch (const EPrinter& e) {
        EXPECT_EQ(e.Message(), "The printer \"sim\" is out of paper. The copy will print once paper is loaded.");
    }
    EXPECT_FALSE(Printer()->Printing()) << "the copier does not wait for the paper";
    EXPECT_NE(Shell("lpstat -o sim 2>&1"), "") << "the copy stays in the queue";
    // Paper loaded: the waiting copy prints, and so does the next one.
    fs::remove(empty);
    std::map<std::string, std::string> job;
    EXPECT_FALSE(Received("sim", &job).empty());
    PrintingFlag = false;
    form->PrintOnePage();
    EXPECT_FALSE(Received("sim", &job).empty());
}

TEST_F(EndToEnd, ThePrinterPickedInTheSettingsDialogBecomesTheCurrentPrinter)
{
    if (!WithPrintStack())
        GTEST_SKIP() << "needs a print system queue to pick";
    Choose(TPrinter::FilePrinterName);
    QStringList offered;
    QTimer::singleShot(0, [&] {
        auto pick = [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return false;
            for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
                if (box->objectName() != "printers")
                    continue;
                for (int i = 0; i < box->count(); ++i)
                    offered << box->itemData(i).toString();
                int sim = box->findData("sim");
                if (sim >= 0)
                    box->setCurrentIndex(sim);
            }
            dialog->accept();
            return true;
        };
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, pick] {
            if (pick()) {
                poll->stop();
                poll->deleteLater();
            }
        });
        poll->start(20);
    });
    TPrinterSetupDialog dialog;
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(offered.contains("sim")) << offered.join(", ").toStdString();
    EXPECT_EQ(Printer()->Destination().kind, TPrinterDestination::Kind::Spooler);
    EXPECT_EQ(Printer()->Destination().name, "sim");
}
