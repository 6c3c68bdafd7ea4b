// The print queue changed under a running job: stopped, rejecting jobs, or
// deleted while the copy's job spools. Each is said in a box, the job does not
// stay behind to block the queue, and once the queue is back the next copy
// prints. Through the tests' private print server (cupsd and an IPP printer
// simulator, tests/print/fixtures/print-stack.sh).
#include "tests/app/e2e/CopierRun.h"
#include "tests/app/e2e/PrintServer.h"

namespace {

PrintServer g_server;

class QueueFaults : public CopierRun {
protected:
    static void SetUpTestSuite() { g_server.Start("queue-faults"); }
    static void TearDownTestSuite() { g_server.Stop(); }

    void SetUp() override
    {
        CopierRun::SetUp();
        ASSERT_TRUE(g_server.Running()) << "the private print server did not start";
        for (const char* name : { "CUPS_SERVER", "DBUS_SYSTEM_BUS_ADDRESS" })
            environment[name] = g_server.Value(name);
    }

    std::string OnServer(const std::string& command) const { return g_server.On(command); }
    size_t Received() const { return g_server.Received(); }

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
    std::string again = "lpadmin -p sim -E -v ipp://localhost:" + g_server.Value("EVE_PORT")
        + "/ipp/print -m everywhere && " + OnServer("lpadmin -d sim");
    CopyThroughFault("lpadmin -x sim", again);
}

}
