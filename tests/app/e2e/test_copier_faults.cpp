// Faults in the middle of a copy, with the copier run as a user runs it: each
// is said in a box, nothing is lost (no half-written file under a final name,
// no temporary file left, the settings store intact) and the next copy works.
// Also two copiers at once, and a session of many copies.
#include "tests/app/e2e/CopierRun.h"
#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <sys/mount.h>
#include <thread>

namespace {

// A small page of SANE's test backend: it fits the backend's pipe, so a read
// that fails never leaves the backend's reader in the middle of the page.
const std::string kSmallPage = "resolution=25;test-picture=Color pattern;tl-x=0;tl-y=0;br-x=50;br-y=50";

class CopierFaults : public CopierRun {
protected:
    void TearDown() override
    {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            umount2(it->c_str(), MNT_DETACH);
        CopierRun::TearDown();
    }

    // A tmpfs of its own at folder (made first); false where mounting is not allowed.
    bool MountSmallDisk(const fs::path& folder, const std::string& options)
    {
        fs::create_directories(folder);
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return false;
        mounts.push_back(folder);
        return true;
    }

    // The run's two copies: the first failed and printed nothing, the second
    // printed. The second one's file.
    std::string FailedThenPrinted(const std::multimap<std::string, std::string>& seen)
    {
        std::vector<std::string> printed = All(seen, "printed");
        EXPECT_EQ(printed.size(), 2u) << output;
        if (printed.size() != 2)
            return {};
        EXPECT_EQ(printed[0], "-") << "the failed copy printed nothing";
        EXPECT_TRUE(fs::exists(printed[1])) << output;
        return printed[1];
    }

    std::vector<fs::path> mounts;
};

TEST_F(CopierFaults, AScannerFailingMidPageIsReportedAndTheNextCopyPrints)
{
    UseSaneTestScanner();
    const char* failures[] = { "SANE_STATUS_IO_ERROR", "SANE_STATUS_JAMMED", "SANE_STATUS_COVER_OPEN",
                               "SANE_STATUS_NO_DOCS" };
    // A good page, then each failure followed by a good page.
    std::string settings = kSmallPage;
    for (const char* failure : failures)
        settings += "|" + kSmallPage + ";read-return-value=" + failure + "|" + kSmallPage;
    environment["VEL_DRIVER_SETTINGS"] = settings;
    auto seen = Run("copies 9");
    std::vector<std::string> printed = All(seen, "printed");
    ASSERT_EQ(printed.size(), 9u) << output;
    for (size_t i = 0; i < printed.size(); ++i) {
        SCOPED_TRACE(i);
        if (i % 2)
            EXPECT_EQ(printed[i], "-") << "a failed scan prints nothing";
        else
            EXPECT_TRUE(fs::exists(printed[i])) << output;
    }
    // Each failure in plain words, in the order they came.
    std::vector<std::string> boxes = All(seen, "box");
    ASSERT_EQ(boxes.size(), 4u) << output;
    const char* said[] = { "stopped answering while it read the page", "reports a paper jam",
                           "reports that its cover is open", "The document feeder is empty." };
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_NE(boxes[i].find(said[i]), std::string::npos) << boxes[i];
        EXPECT_NE(boxes[i].find("Nothing was printed or saved."), std::string::npos) << boxes[i];
    }
    EXPECT_EQ(Pdfs().size(), 5u);
}

TEST_F(CopierFaults, APageThatCannotFitIsRefusedBeforeScanning)
{
    UseSaneTestScanner();
    // 1200 dpi over the whole bed needs some 600 MB; the process may have 300 MB more.
    environment["VEL_DRIVER_ROOM_MB"] = "300";
    environment["VEL_DRIVER_SETTINGS"] = "resolution=1200;test-picture=Color pattern|" + kSmallPage;
    auto seen = Run("copies 2");
    std::string printed = FailedThenPrinted(seen);
    std::vector<std::string> boxes = All(seen, "box");
    ASSERT_FALSE(boxes.empty()) << output;
    EXPECT_EQ(boxes[0].rfind("The page is too large to copy: 9448 x 9448 pixels need about", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("Choose a lower resolution or a smaller area"), std::string::npos) << boxes[0];
}

TEST_F(CopierFaults, AReadOnlyDocumentsFolderIsReportedAndNothingIsLeftInIt)
{
    if (!MountSmallDisk(Documents(), "size=1m,ro"))
        GTEST_SKIP() << "mounting a file system is not allowed here";
    // After the first copy the folder becomes writable again.
    environment["VEL_DRIVER_BETWEEN"] = "mount -o remount,rw '" + Documents().string() + "'";
    auto seen = Run("copies 2");
    std::string printed = FailedThenPrinted(seen);
    std::vector<std::string> boxes = All(seen, "box");
    ASSERT_EQ(boxes.size(), 1u) << output;
    EXPECT_NE(boxes[0].find("Read-only file system"), std::string::npos) << boxes[0];
    EXPECT_EQ(Listing(Documents()), std::vector<std::string> { fs::path(printed).filename().string() });
}

TEST_F(CopierFaults, AFullDiskLeavesNoPartialOrTemporaryFile)
{
    if (!MountSmallDisk(Documents(), "size=16k"))
        GTEST_SKIP() << "mounting a file system is not allowed here";
    UseSaneTestScanner();
    // The first page's PDF is larger than the disk; the second is small and fits
    // once the first one's remains are gone.
    environment["VEL_DRIVER_SETTINGS"] = "resolution=300;test-picture=Color pattern|" + kSmallPage;
    environment["VEL_DRIVER_BETWEEN"] = "ls -A '" + Documents().string() + "' | sed 's/^/left=/'";
    auto seen = Run("copies 2");
    std::string printed = FailedThenPrinted(seen);
    std::vector<std::string> boxes = All(seen, "box");
    ASSERT_EQ(boxes.size(), 1u) << output;
    EXPECT_NE(boxes[0].find("Cannot write the print file"), std::string::npos) << boxes[0];
    // Listed after each copy: after the failed one nothing, not even a temporary file.
    EXPECT_EQ(All(seen, "left"), std::vector<std::string> { fs::path(printed).filename().string() }) << output;
    EXPECT_EQ(Listing(Documents()), std::vector<std::string> { fs::path(printed).filename().string() });
    EXPECT_TRUE(Complete(printed));
}

TEST_F(CopierFaults, KilledMidCopyTheSettingsStoreAndEveryFinishedFileAreIntact)
{
    std::mt19937 random(12345);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The driver presses plus (the store is written) and COPY in turns.
        Child child = Spawn("churn");
        ASSERT_GT(child.pid, 0);
        char line[4096];
        int copies = 0;
        while (fgets(line, sizeof line, child.out))
            if (std::string(line).rfind("copying=", 0) == 0 && ++copies == 2 + round)
                break;
        // A moment into the copy: scanning, printing or writing the file.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 120)(random)));
        kill(child.pid, SIGKILL);
        std::string all;
        std::multimap<std::string, std::string> seen;
        int status = Finish(child, all, seen);
        EXPECT_TRUE(WIFSIGNALED(status)) << all;
    }
    auto seen = Run("show");
    EXPECT_EQ(seen.count("box"), 0u) << output; // the store was not set aside
    int scale = std::stoi(First(seen, "scale"));
    EXPECT_GT(scale, 100) << "pressed before the first copy, so stored";
    EXPECT_LE(scale, 200);
    EXPECT_FALSE(Pdfs().empty());
    for (const std::string& pdf : Pdfs())
        EXPECT_TRUE(Complete(Documents() / pdf)) << pdf;
}

TEST_F(CopierFaults, TheWindowClosedWhileAJobPrintsLeavesAWholeFileOrNone)
{
    auto seen = Run("closeprint");
    EXPECT_EQ(First(seen, "closing"), "1") << output;
    for (const std::string& name : Listing(Documents())) {
        EXPECT_NE(name[0], '.') << "a temporary file left: " << name;
        EXPECT_TRUE(Complete(Documents() / name)) << name;
    }
}

TEST_F(CopierFaults, TwoCopiersAtOnceBothCopyIntoDistinctFiles)
{
    Child first = Spawn("copies 3");
    Child second = Spawn("copies 3");
    std::set<std::string> files;
    size_t printed = 0;
    for (Child child : { first, second }) {
        std::string all;
        std::multimap<std::string, std::string> seen;
        EXPECT_EQ(Finish(child, all, seen), 0) << all;
        for (const std::string& file : All(seen, "printed")) {
            ++printed;
            files.insert(file);
        }
        EXPECT_EQ(seen.count("box"), 0u) << all;
    }
    EXPECT_EQ(printed, 6u);
    EXPECT_EQ(files.size(), 6u) << "every copy its own file";
    EXPECT_EQ(Pdfs().size(), 6u);
    auto seen = Run("show");
    EXPECT_EQ(seen.count("box"), 0u) << output;
    EXPECT_EQ(First(seen, "scale"), "100");
}

TEST_F(CopierFaults, TwentyCopiesInOneSessionKeepDescriptorsAndThreadsAndLeaveNoTemporaryFiles)
{
    fs::create_directories(root / "tmp");
    environment["TMPDIR"] = (root / "tmp").string();
    auto seen = Run("copies 20");
    std::vector<std::string> copies = All(seen, "copy");
    ASSERT_EQ(copies.size(), 20u) << output;
    auto field = [](const std::string& line, const std::string& name) {
        size_t at = line.find(" " + name + "=");
        return at == std::string::npos ? std::string() : line.substr(at + name.size() + 2, line.find(' ', at + 1) == std::string::npos ? std::string::npos : line.find(' ', at + 1) - at - name.size() - 2);
    };
    for (size_t i = 2; i < copies.size(); ++i) {
        SCOPED_TRACE(copies[i]);
        EXPECT_EQ(field(copies[i], "fds"), field(copies[1], "fds"));
        EXPECT_EQ(field(copies[i], "threads"), field(copies[1], "threads"));
    }
    std::set<std::string> files;
    for (const std::string& file : All(seen, "printed"))
        files.insert(file);
    EXPECT_EQ(files.size(), 20u);
    EXPECT_EQ(Pdfs().size(), 20u);
    EXPECT_EQ(Listing(Documents()).size(), 20u) << "no temporary file beside them";
    EXPECT_TRUE(Listing(root / "tmp").empty());
}

}
