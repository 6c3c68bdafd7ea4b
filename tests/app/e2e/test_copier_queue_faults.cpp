// The print queue changed under a running job: stopped, rejecting jobs, or
// deleted while the copy's job spools. Each is said in a box, the job does not
// stay behind to block the queue, and once the queue is back the next copy
// prints. Through the tests' private print server (cupsd and an IPP printer
// simulator, tests/print/fixtures/print-stack.sh).
#include "tests/app/e2e/CopierRun.h"
#include "tests/print/fixtures/Shell.h"

namespace {

std::map<std::string, std::string> g_stack; // the print server's environment
fs::path g_stackFolder;

std::string Script()
{
    const char* source = std::getenv("VEL_SOURCE_DIR");
    return "sh '" + (fs::path(source ? source : ".") / "tests/print/fixtures/print-stack.sh").string() + "'";
}

class QueueFaults : public CopierRun {
protected:
    static void SetUpTestSuite()
    {
        g_stackFolder = fs::temp_directory_path() / ("velmora-queue-faults-" + std::to_string(getpid()));
        fs::remove_all(g_stackFolder);
        fs::create_directories(g_stackFolder);
        fs::permissions(g_stackFolder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        Shell(Script() + " start '" + g_stackFolder.string() + "' >/dev/null 2>&1");
        std::ifstream in(g_stackFolder / "env");
        std::string line;
        while (std::getline(in, line))
            if (auto eq = line.find('='); eq != std::string::npos)
                g_stack[line.substr(0, eq)] = line.substr(eq + 1);
    }
    static void TearDownTestSuite()
    {
        Shell(Script() + " stop '" + g_stackFolder.string() + "' >/dev/null 2>&1");
        fs::remove_all(g_stackFolder);
    }

    void SetUp() override
    {
        CopierRun::SetUp();
        ASSERT_FALSE(g_stack["CUPS_SERVER"].empty()) << "the private print server did not start";
        for (const char* name : { "CUPS_SERVER", "DBUS_SYSTEM_BUS_ADDRESS" })
            environment[name] = g_stack[name];
    }

    // A command on the print server.
    std::string OnServer(const std::string& command) const
    {
        return "CUPS_SERVER=" + g_stack.at("CUPS_SERVER") + " " + command;
    }

    size_t Received() const
    {
        size_t count = 0;
        for (const std::string& name : Listing(g_stack.at("RECEIVED")))
            count += name.size() > 4 && name.compare(name.size() - 4, 4, ".env") == 0;
        return count;
    }

    // Copy 1 meets the fault while its job spools, then the queue is put
    // right and copy 2 prints.
    void CopyThroughFault(const std::string& fault, const std::string& repair)
    {
        size_t before = Received();
        environment["VEL_DRIVER_DURING"] = OnServer(fault) + " >/dev/null 2>&1";
        environment["VEL_DRIVER_BETWEEN"] = OnServer(repair) + " >/dev/null 2>&1";
        auto seen = Run("copies 2");
        std::vector<std::string> boxes = All(seen, "box");
        ASSERT_EQ(boxes.size(), 1u) << output;
        EXPECT_NE(boxes[0].find("\"sim\""), std::string::npos) << boxes[0];
        std::vector<std::string> jobs = All(seen, "job");
        ASSERT_EQ(jobs.size(), 2u) << output;
        EXPECT_NE(jobs[1], "-") << "the next copy is printed";
        // Only the second copy's job reaches the printer; none is left queued.
        for (int i = 0; i < 100 && Received() < before + 1; ++i)
            usleep(50000);
        EXPECT_EQ(Received(), before + 1);
        EXPECT_EQ(Shell(OnServer("lpstat -o sim 2>/dev/null")), "");
    }
};

TEST_F(QueueFaults, AQueueStoppedWhileTheJobSpools)
{
    CopyThroughFault("cupsdisable sim", "cupsenable sim");
}

TEST_F(QueueFaults, AQueueRejectingJobsWhileTheJobSpools)
{
    CopyThroughFault("cupsreject sim", "cupsaccept sim");
}

TEST_F(QueueFaults, AQueueDeletedWhileTheJobSpools)
{
    std::string again = "lpadmin -p sim -E -v ipp://localhost:" + g_stack["EVE_PORT"]
        + "/ipp/print -m everywhere && " + OnServer("lpadmin -d sim");
    CopyThroughFault("lpadmin -x sim", again);
}

}
