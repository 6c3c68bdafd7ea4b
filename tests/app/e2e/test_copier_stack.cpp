// A stack in the document feeder, copied with one press of COPY: SANE's test
// backend with its feeder as the source (ten pages, then "out of documents"),
// the copier run as a user runs it, to the PDF file printer and to a queue of
// the tests' private print server.
#include "tests/app/e2e/CopierRun.h"
#include "tests/app/e2e/PrintServer.h"
#include <cctype>
#include <cstdio>
#include <set>

namespace {

// A small page: quick to scan, to write and to print.
const std::string kFeederPages
    = "source=Automatic Document Feeder;resolution=25;test-picture=Color pattern;tl-x=0;tl-y=0;br-x=50;br-y=50";

// Pages that take a moment to scan (the test device waits 200 ms before it
// hands over the page), so that Esc finds a page in the scanner.
const std::string kSlowPages = ";read-delay=1;read-delay-duration=200000";

// Far beyond what a stack here takes (about 20 s at the most): a run still
// going then hangs, and its threads are shown.
constexpr std::chrono::seconds kBound { 100 };

PrintServer g_server;

class CopierStack : public CopierRun {
protected:
    static void TearDownTestSuite()
    {
        if (g_server.Running())
            g_server.Stop();
    }

    void SetUp() override
    {
        CopierRun::SetUp();
        UseSaneTestScanner();
        environment["VEL_DRIVER_SETTINGS"] = kFeederPages;
    }

    // The copier prints to the private print server's queue.
    void UsePrintServer()
    {
        if (!g_server.Running())
            g_server.Start("stack");
        ASSERT_TRUE(g_server.Running()) << "the private print server did not start";
        for (const char* name : { "CUPS_SERVER", "DBUS_SYSTEM_BUS_ADDRESS" })
            environment[name] = g_server.Value(name);
    }

    // How much of each half of the first page of pdf is not white, in percent
    // (ghostscript at 20 dpi).
    static std::pair<double, double> InkInHalves(const fs::path& pdf)
    {
        std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r20 -dFirstPage=1 -dLastPage=1 "
                              "-sOutputFile=- '" + pdf.string() + "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return { -1, -1 };
        std::string pgm;
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            pgm.append(buffer, n);
        pclose(pipe);
        // "P5", width, height, depth, each after blanks and "#" comments; then one blank.
        size_t at = 0;
        auto token = [&] {
            for (;;) {
                while (at < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[at])))
                    ++at;
                if (at < pgm.size() && pgm[at] == '#')
                    at = pgm.find('\n', at);
                else
                    break;
            }
            size_t from = at;
            while (at < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[at])))
                ++at;
            return pgm.substr(from, at - from);
        };
        if (token() != "P5")
            return { -1, -1 };
        int width = std::atoi(token().c_str());
        int height = std::atoi(token().c_str());
        token();
        ++at;
        if (width <= 0 || height <= 0 || pgm.size() - std::min(at, pgm.size()) < size_t(width) * size_t(height))
            return { -1, -1 };
        const auto* gray = reinterpret_cast<const unsigned char*>(pgm.data() + at);
        // The long side across: a sheet of two pages is landscape.
        bool across = width >= height;
        size_t ink[2] = { 0, 0 }, all[2] = { 0, 0 };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int half = across ? (x >= width / 2) : (y >= height / 2);
                ++all[half];
                ink[half] += gray[size_t(y) * size_t(width) + size_t(x)] < 200;
            }
        return { 100.0 * double(ink[0]) / double(all[0]), 100.0 * double(ink[1]) / double(all[1]) };
    }
};

TEST_F(CopierStack, EveryPageOfTheFeederIsPrintedAsAJobOfItsOwn)
{
    auto seen = Run("stack 1", true, kBound);
    EXPECT_EQ(All(seen, "page").size(), 10u) << output;
    std::vector<std::string> printed = All(seen, "printed");
    ASSERT_EQ(printed.size(), 10u) << output;
    EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()).size(), 10u) << "each page a file of its own";
    EXPECT_EQ(Pdfs().size(), 10u);
    EXPECT_TRUE(All(seen, "box").empty()) << "an empty feeder after a page is the stack's end: " << output;
    EXPECT_EQ(First(seen, "status").rfind("10 pages printed.", 0), 0u) << First(seen, "status");
}

TEST_F(CopierStack, PagesGoToTheQueueInOrderAsTheyAreScanned)
{
    ASSERT_NO_FATAL_FAILURE(UsePrintServer());
    size_t before = g_server.Received();
    auto seen = Run("stack 1", true, kBound);
    std::vector<std::string> jobs = All(seen, "job");
    ASSERT_EQ(jobs.size(), 10u) << output;
    for (size_t i = 1; i < jobs.size(); ++i)
        EXPECT_LT(std::stoi(jobs[i - 1]), std::stoi(jobs[i])) << "jobs in the order of the pages";
    // Printing follows the scanning: the first job went out before the last page was scanned.
    EXPECT_LT(output.find("job="), output.find("page=10 ")) << output;
    for (int i = 0; i < 200 && g_server.Received() < before + 10; ++i)
        usleep(50000);
    EXPECT_EQ(g_server.Received(), before + 10);
}

TEST_F(CopierStack, TwoPagesGoOnEachSheetAndAnOddLastPagePrintsAlone)
{
    environment["VEL_DRIVER_MODE"] = "2";
    auto seen = Run("stack 1", true, kBound);
    EXPECT_EQ(All(seen, "page").size(), 10u) << output;
    EXPECT_EQ(All(seen, "printed").size(), 5u) << output;
    EXPECT_TRUE(All(seen, "box").empty()) << "no prompt for page 2 while the feeder has pages: " << output;
    EXPECT_EQ(First(seen, "status").rfind("5 sheets printed.", 0), 0u) << First(seen, "status");
    for (const std::string& pdf : Pdfs()) {
        auto [left, right] = InkInHalves(Documents() / pdf);
        EXPECT_GT(left, 20) << pdf;
        EXPECT_GT(right, 20) << pdf;
    }

    // Esc while page 3 scans: it still comes through, alone on the last sheet.
    fs::remove_all(Documents());
    environment["VEL_DRIVER_STOP_AT"] = "3";
    environment["VEL_DRIVER_SETTINGS"] = kFeederPages + kSlowPages;
    seen = Run("stack 1", true, kBound);
    EXPECT_EQ(All(seen, "page").size(), 3u) << output;
    ASSERT_EQ(Pdfs().size(), 2u) << output;
    EXPECT_EQ(First(seen, "status").rfind("Stopped after 2 sheets printed.", 0), 0u) << First(seen, "status");
    auto [left, right] = InkInHalves(All(seen, "printed").back());
    EXPECT_GT(left, 20);
    EXPECT_LT(right, 0.5) << "the right half of the odd sheet stays blank";
}

TEST_F(CopierStack, EscEndsTheStackAfterThePageBeingScanned)
{
    environment["VEL_DRIVER_STOP_AT"] = "3";
    environment["VEL_DRIVER_SETTINGS"] = kFeederPages + kSlowPages;
    auto seen = Run("stack 1", true, kBound);
    EXPECT_EQ(All(seen, "page").size(), 3u) << output;
    EXPECT_EQ(All(seen, "printed").size(), 3u) << output;
    EXPECT_EQ(Pdfs().size(), 3u);
    EXPECT_EQ(First(seen, "status").rfind("Stopped after 3 pages printed.", 0), 0u) << First(seen, "status");
    EXPECT_TRUE(All(seen, "box").empty()) << output;
    EXPECT_EQ(First(seen, "usable"), "1") << "the window is usable again";
}

TEST_F(CopierStack, ClosingTheWindowMidStackLeavesOnlyWholeCopies)
{
    environment["VEL_DRIVER_STOP_AT"] = "3";
    environment["VEL_DRIVER_CLOSE"] = "1";
    environment["VEL_DRIVER_SETTINGS"] = kFeederPages + kSlowPages;
    auto seen = Run("stack 1", true, kBound);
    EXPECT_EQ(First(seen, "closing"), "1") << output;
    EXPECT_LE(All(seen, "page").size(), 3u) << output;
    EXPECT_TRUE(All(seen, "box").empty()) << output;
    // What was printed is whole; nothing half-written is left behind.
    std::vector<std::string> pdfs = Pdfs();
    EXPECT_GE(pdfs.size(), 1u);
    EXPECT_EQ(pdfs.size(), All(seen, "printed").size()) << output;
    for (const std::string& pdf : pdfs)
        EXPECT_TRUE(Complete(Documents() / pdf)) << pdf;
    EXPECT_EQ(Listing(Documents()).size(), pdfs.size()) << "no temporary file stays";
}

TEST_F(CopierStack, APrinterFailingMidStackLetsGoOfThePageInTheScanner)
{
    ASSERT_NO_FATAL_FAILURE(UsePrintServer());
    environment["VEL_DRIVER_SETTINGS"] = kFeederPages + kSlowPages;
    environment["VEL_DRIVER_DURING"] = g_server.On("cupsdisable sim") + " >/dev/null 2>&1";
    auto seen = Run("stack 1", true, kBound);
    Shell(g_server.On("cupsenable sim") + " >/dev/null 2>&1");
    std::vector<std::string> boxes = All(seen, "box");
    ASSERT_EQ(boxes.size(), 1u) << output;
    EXPECT_NE(boxes[0].find("\"sim\""), std::string::npos) << boxes[0];
    // The stack ended there: the page that was scanning was stopped, no more were taken.
    EXPECT_LE(All(seen, "page").size(), 2u) << output;
    EXPECT_EQ(Shell(g_server.On("lpstat -o sim 2>/dev/null")), "") << "no job stays behind";
}

TEST_F(CopierStack, AnEmptyFeederIsSaidAndNothingIsPrinted)
{
    environment["VEL_DRIVER_SETTINGS"] = kFeederPages + ";read-return-value=SANE_STATUS_NO_DOCS";
    auto seen = Run("stack 1", true, kBound);
    std::vector<std::string> boxes = All(seen, "box");
    ASSERT_EQ(boxes.size(), 1u) << output;
    EXPECT_EQ(boxes[0].rfind("The document feeder is empty.", 0), 0u) << boxes[0];
    EXPECT_EQ(boxes[0].find("jam"), std::string::npos) << boxes[0];
    EXPECT_TRUE(All(seen, "printed").empty()) << output;
    EXPECT_TRUE(Pdfs().empty());
}

TEST_F(CopierStack, AJamMidStackKeepsWhatWasPrintedAndTheNextCopyGoesOn)
{
    environment["VEL_DRIVER_JAM_AT"] = "4";
    auto seen = Run("stack 2", true, kBound);
    std::vector<std::string> boxes = All(seen, "box");
    ASSERT_EQ(boxes.size(), 1u) << output;
    EXPECT_NE(boxes[0].find("paper jam"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("page 4 of the stack: pages 1 to 3 were printed"), std::string::npos) << boxes[0];
    std::vector<std::string> status = All(seen, "status");
    ASSERT_EQ(status.size(), 2u) << output;
    EXPECT_EQ(All(seen, "usable"), std::vector<std::string>({ "1", "1" })) << "usable after the jam and after the rest";
    // The second press takes the pages left: the feeder was not started again.
    size_t second = output.find("press=2");
    ASSERT_NE(second, std::string::npos);
    size_t printedAfter = 0;
    for (size_t at = output.find("printed=", second); at != std::string::npos; at = output.find("printed=", at + 1))
        ++printedAfter;
    EXPECT_EQ(printedAfter, 6u) << output;
    EXPECT_EQ(Pdfs().size(), 9u);
}

TEST_F(CopierStack, SavedPagesAreNumberedOnFromTheNameChosenWithoutOverwriting)
{
    fs::path folder = root / "pictures";
    fs::create_directories(folder);
    // A file of that series is there already: it is passed over.
    std::ofstream(folder / "scan-004.jpg") << "keep";
    environment["VEL_DRIVER_SAVE"] = (folder / "scan-001.jpg").string();
    auto seen = Run("stack 1", true, kBound);
    EXPECT_TRUE(All(seen, "box").empty()) << output;
    std::vector<std::string> expected;
    for (int n : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }) {
        char name[32];
        std::snprintf(name, sizeof name, "scan-%03d.jpg", n);
        expected.push_back(name);
    }
    EXPECT_EQ(Listing(folder), expected) << output;
    std::ifstream kept(folder / "scan-004.jpg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    for (const std::string& file : Listing(folder)) {
        if (file == "scan-004.jpg")
            continue;
        std::ifstream in(folder / file, std::ios::binary);
        char magic[2] = {};
        in.read(magic, 2);
        EXPECT_EQ(uint8_t(magic[0]), 0xFF) << file;
        EXPECT_EQ(uint8_t(magic[1]), 0xD8) << file;
    }
    EXPECT_EQ(First(seen, "status").rfind("10 pages saved.", 0), 0u) << First(seen, "status");
    EXPECT_TRUE(Pdfs().empty()) << "saved, not printed";
}

}
