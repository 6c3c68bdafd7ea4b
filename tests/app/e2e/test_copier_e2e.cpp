// The copier as a user runs it: its real start-up, components, data sources,
// hive and printer, on a private prefix and home folder. The driver plays a
// script on the window and reports what it showed.
#include "platform/vcl/registry/TRegistry.h"
#include "tests/app/e2e/CopierRun.h"

namespace {

using CopierEndToEnd = CopierRun;

}

TEST_F(CopierEndToEnd, TheScaleSurvivesARestart)
{
    auto first = Run("plus");
    EXPECT_EQ(First(first, "display"), "101%");
    auto second = Run("show");
    EXPECT_EQ(First(second, "scale"), "101");
    EXPECT_EQ(First(second, "display"), "101%");
    EXPECT_EQ(First(second, "trackbar"), "101");

    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\Velmora Copier"));
    EXPECT_EQ(registry.ReadString("Scale"), "101");
}

TEST_F(CopierEndToEnd, AOnePageCopyFromTheVirtualScannerPrintsToAPdfFile)
{
    auto seen = Run("copy");
    ASSERT_FALSE(First(seen, "printed").empty());
    fs::path pdf = First(seen, "printed");
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_EQ(pdf.parent_path(), root / "home" / "Documents" / "Velmora Copier");
    EXPECT_GT(fs::file_size(pdf), 1000u);
    EXPECT_EQ(seen.count("box"), 0u) << First(seen, "box");
}

TEST_F(CopierEndToEnd, ATwoPageCopyAsksForThe2ndPageAndPrintsOnce)
{
    auto seen = Run("copy2");
    EXPECT_EQ(First(seen, "box"), "Please now insert Page 2 to the scanner!");
    EXPECT_TRUE(fs::exists(First(seen, "printed")));
    EXPECT_EQ(First(seen, "mode"), "1");
}
