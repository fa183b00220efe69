#include "foundation/child_process.h"
#include "testing/poll_until.h"
#include "update-helpers/tests/helper_test_support.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace cw::update_helpers::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kLauncher = std::string(CW_BIN_OUTPUT_DIR) + "/OVUpdateLauncher";

TEST(UpdateLauncher, StartsTheApplicationOnceAfterItsParentHasExited) {
    HelperTestFolder folder;
    const fs::path marker = folder.path() / "marker";
    const fs::path app = folder.makeBundle(folder.path(), "App", "7", "", marker);
    // The stand-in parent starts the launcher with its own pid and lives a little longer; the
    // application notes whether the parent was still there when it started.
    ov::ProcessOptions parent;
    parent.executable = "/bin/sh";
    parent.arguments = {"-c", R"("$0" $$ "$1" "" & sleep 0.5; echo parent-gone >> "$2")", kLauncher,
                        app.string(), marker.string()};
    const auto result = ov::runProcess(parent);
    EXPECT_EQ(result.status, 0);
    ASSERT_TRUE(
        cw::testing::pollUntil([&] { return readText(marker).find("\n7 ") != std::string::npos; }));
    // A second start would add a line; nothing signals that it will not come, so a short wait
    // gives it the chance before the lines are read.
    std::this_thread::sleep_for(300ms);
    const std::string lines = readText(marker);
    EXPECT_EQ(lines.rfind("parent-gone\n", 0), 0u) << lines;
    EXPECT_EQ(lines.find("7 ", lines.find("7 ") + 1), std::string::npos) << "started twice";
}

TEST(UpdateLauncher, WrongArgumentCountExitsWithOneAndStartsNothing) {
    HelperTestFolder folder;
    const fs::path marker = folder.path() / "marker";
    const fs::path app = folder.makeBundle(folder.path(), "App", "7", "", marker);
    ov::ProcessOptions options;
    options.executable = kLauncher;
    options.arguments = {"1", app.string()};
    EXPECT_EQ(ov::runProcess(options).status, 1);
    // A pid that is not running: no wait.
    options.arguments = {"not a number", app.string(), "debug"};
    EXPECT_EQ(ov::runProcess(options).status, 0);
    ASSERT_TRUE(cw::testing::pollUntil([&] { return !readText(marker).empty(); }));
    // As above: a short wait gives a second start the chance to show.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(readText(marker).find("7 ", 2), std::string::npos) << readText(marker);
}

} // namespace
