/*
 * Runs whole builds through BuildProcess with fake packaging steps and checks the status, log,
 * progress, user notifications and leftover working tree of builds that succeed, fail, are
 * cancelled or do not pass validation. A test makes an installer, fills the step slots, starts the
 * process and then runs the main queue until the build has ended. Steps record what they saw in
 * fixture fields under a mutex, and the test reads them after runToEnd. The notifier and the
 * package counter are set on the BuildProcess class, so builds in one test share them and TearDown
 * has to clear them.
 */
#include "app/build/build_error.h"
#include "app/build/build_process.h"
#include "app/build/build_working_tree.h"
#include "build_test_support.h"
#include "foundation/main_queue.h"
#include "foundation/notification_center.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>

namespace cw {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// The names of the step banners in the log, in order.
std::vector<std::string> stepNames(const std::string& log) {
    std::vector<std::string> names;
    const std::string rule = std::string(55, '-') + "\n- ";
    // The match needs a full rule followed by a line starting with "- ", so the rule that closes a
    // banner does not count as a second step. Searching again from at + 1 cannot find the same
    // banner, because 54 dashes are left there and the pattern needs 55.
    for (std::size_t at = log.find(rule); at != std::string::npos; at = log.find(rule, at + 1)) {
        std::size_t start = at + rule.size();
        // If the log ends inside the name, find gives npos and the huge length is clipped by
        // substr to the end of the text.
        names.push_back(log.substr(start, log.find('\n', start) - start));
    }
    return names;
}

// Runs the main queue until the build has finished and every queued report has been handled.
void runToEnd(BuildProcess& process) {
    // The flag is shared because the posted block can outlive this call. Once the flag is false, a
    // timer that fires during a later test does nothing.
    auto running = std::make_shared<bool>(true);
    ov::MainQueue::postAfter(60s, [running] {
        if (*running) {
            ov::MainQueue::stop();
        }
    });
    while (*running && !isFinal(process.status())) {
        ov::MainQueue::runFor(20ms);
    }
    *running = false;
    process.waitUntilFinished();
    // This run comes after the wait, so blocks posted up to the very end of the build are handled
    // before the test looks at its results.
    ov::MainQueue::runFor(50ms);
}

// Joins title and body into one string, so a single comparison checks the text, the number and the
// order of the notifications.
struct RecordingNotifier : BuildUserNotifier {
    void postUserNotification(const std::string& title, const std::string& body) override {
        posted.push_back(title + " | " + body);
    }
    std::vector<std::string> posted;
};

// A project with fake packaging tools, a private temporary folder, and steps after staging that
// run the fake pkgbuild the way the component package step does.
class BuildProcessTest : public ::testing::Test {
protected:
    // The hooks are static and the recorder captures this fixture, so they must not stay set once
    // the test is over.
    void SetUp() override {
        writeFile(project / "Payload/tool", "binary");
        writeFile(project / "Scripts/post.sh", "echo post");
        writeFile(project / "Built.pkg", "xar!");
        // The fake tool appends its arguments as one line per run, so the file shows how often it
        // ran and with what. Its "packaged" goes to standard output, which the build log receives.
        writeScript(tools / "pkgbuild",
                    "echo \"$*\" >> \"" + (tools / "pkgbuild.log").string() + "\"\necho packaged");
        BuildProcess::setUserNotifier(notifier);
        BuildProcess::setPackageBuiltRecorder([this] { ++packagesBuilt; });
    }
    void TearDown() override {
        BuildProcess::setUserNotifier(nullptr);
        BuildProcess::setPackageBuiltRecorder(nullptr);
    }

    PkgFileReference ref(const std::string& path) { return PkgFileReference(path, project.path()); }

    // Component A has a file and a script to stage and is then packaged, which makes four steps. B
    // names a package that is already built, so it takes one copy step and never reaches pkgbuild.
    std::shared_ptr<PkgInstaller> twoComponentInstaller() {
        PkgComponent fromFiles = component("aaaaaaaaaa", "A");
        fromFiles.files = {PkgComponentFile("fileuidaaa", ref("Payload/tool"), "/usr/local/bin")};
        fromFiles.postInstallScript = ref("Scripts/post.sh");
        PkgComponent prebuilt = component("bbbbbbbbbb", "B");
        prebuilt.builtPackageFile = ref("Built.pkg");
        return installerWith({fromFiles, prebuilt});
    }

    // Every slot filled: the package step runs the fake tool, the others write their banner.
    BuildSteps allSteps() {
        BuildSteps steps;
        steps.createComponentPackage = [](BuildInstallerOperation& op, const PkgComponent& c) {
            op.logStep("Creating Component Package: " + c.name);
            // The path names the system's pkgbuild, but the fake one runs because
            // CRATEWRIGHT_TOOLS_DIR points at the tools folder.
            auto result =
                op.execute("/usr/bin/pkgbuild", {"--root", op.componentRootFolderURL(c).string()},
                           {.log = &op.log()});
            // A tool ended by a cancel also comes back with a nonzero status, so this throw
            // happens in the cancelled build too and puts its message in the log.
            if (result.status != 0) {
                throw BuildError::taskError(
                    "Building the component package \"" + c.name + "\" failed.", result);
            }
            op.finishStep();
        };
        // Writes no banner and reports no progress itself. The log test still expects "Copying
        // Component Package: B" and its unit of progress, so both come from the operation.
        steps.copyBuiltComponentPackage = [this](BuildInstallerOperation&, const PkgComponent& c) {
            // Two builds in one test share this fixture, so their steps may append at the same
            // time.
            std::lock_guard lock(m_mutex);
            copied.push_back(c.name);
        };
        // Makes a step that is worth one unit of progress. Capturing the bare pointer is fine
        // because the names are string literals.
        auto unit = [](const char* name) {
            return [name](BuildInstallerOperation& op) {
                op.logStep(name);
                op.finishStep();
            };
        };
        steps.copyWindowContentFiles = unit("Copying Window Content Files");
        steps.createDistributionFile = unit("Creating Distribution");
        steps.createInstallerPackage = unit("Creating Installer Package");
        steps.insertRTFDIntoPackage = unit("Inserting RTFD into Package");
        steps.codeSignPackage = unit("Code Signing Package");
        // Four increments and finishStep make the five units that the progress total sets aside
        // for notarization.
        steps.notarize = [](BuildInstallerOperation& op) {
            op.logStep("Getting credentials for notarization\u2026");
            for (int i = 0; i < 4; ++i) {
                op.incrementProgress();
            }
            op.finishStep();
        };
        // Counts one unit but writes no banner, so verification is missing from the expected step
        // names.
        steps.verifyPackage = [](BuildInstallerOperation& op) { op.incrementProgress(); };
        steps.setBackgroundImage = [this](BuildInstallerOperation& op) {
            op.logStep("Setting Background Image");
            std::lock_guard lock(m_mutex);
            // Kept so that tests can compare the path given to the tool and check that this very
            // tree is gone afterwards.
            trees.push_back(op.temporaryFolderURL());
            // The cancel arrives while the step is running. The step still finishes normally, so
            // the build stops between steps and no exception is involved.
            if (cancelAtBackground) {
                op.cancel();
            }
            op.finishStep();
        };
        return steps;
    }

    std::shared_ptr<BuildProcess> makeProcess(const PkgInstaller& installer, BuildSteps steps) {
        auto process = BuildProcess::make(installer, destination / "Demo.pkg");
        process->buildLog().setOutputToConsole(false);
        process->setSteps(std::move(steps));
        return process;
    }

    [[nodiscard]] fs::path treesFolder() const { return buildTreesFolder(temporary.path()); }
    [[nodiscard]] bool noTreeLeft() const {
        // The folder may never have been made, as after a failed validation, and is_empty would
        // throw on a missing path, so existence is tested first.
        return !fs::exists(treesFolder()) || fs::is_empty(treesFolder());
    }
    // A cancelled build leaves its tree, lock released, for the next build to remove.
    [[nodiscard]] bool treeGoesWithTheNextBuild() const {
        // Does the next build's removal directly, so this check changes the disk although it is
        // const.
        removeAbandonedBuildTrees(treesFolder());
        return noTreeLeft();
    }

    TempDir project;
    TempDir tools;
    TempDir temporary;
    TempDir destination;
    // Declared after the folders because it takes its value from one of them. Members are
    // destroyed in reverse order, so the environment overrides go before the folders they name.
    ScopedEnvironment toolsDir{"CRATEWRIGHT_TOOLS_DIR", tools.path().string()};
    ScopedEnvironment tmpdir{"TMPDIR", temporary.path().string()};
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    int packagesBuilt = 0;
    bool cancelAtBackground = false;
    // Guards copied and trees, which the steps write.
    std::mutex m_mutex;
    std::vector<std::string> copied;
    std::vector<fs::path> trees;
};

TEST_F(BuildProcessTest, RunsEveryStepInOrderAndSucceeds) {
    auto installer = twoComponentInstaller();
    auto process = makeProcess(*installer, allSteps());
    EXPECT_EQ(process->installer().uid(), installer->uid());

    std::vector<std::string> events;
    auto observation = ov::NotificationCenter::defaultCenter().addObserver(
        BuildProcess::BuildProcessStatusDidChange, process.get(), std::nullopt,
        [&](const ov::Notification&) {
            events.push_back("status " + std::to_string(static_cast<int>(process->status())));
        });
    process->setProcessDidFinishHandler([&](BuildProcess&) { events.push_back("handler"); });

    BuildProcessProgress before = process->currentProgress();
    EXPECT_EQ(before.progressStatus, "Waiting to Start");
    EXPECT_EQ(before.progressMaxValue, 0);
    process->start();
    // Read before the main queue has run, which shows that the total is known as soon as the build
    // starts.
    BuildProcessProgress during = process->currentProgress();
    EXPECT_EQ(during.status, BuildProcessStatus::building);
    // Validation, the tree, A's four steps, B's copy, six product steps, five of notarization and
    // one of verification.
    EXPECT_EQ(during.progressMaxValue, 2 + 4 + 1 + 6 + 5 + 1);
    runToEnd(*process);

    ASSERT_EQ(process->status(), BuildProcessStatus::done) << process->buildLog().output();
    const std::string log = process->buildLog().output();
    // With a start position of 0, rfind can match just at the beginning, so this tests that the
    // log starts with the title.
    EXPECT_EQ(log.rfind(std::string(79, '=') + "\n== Building Installer Package\n", 0), 0u);
    EXPECT_EQ(
        stepNames(log),
        (std::vector<std::string>{
            "Validating Installer", "Creating Temporary Directories", "Copying Component Files",
            "Copying Scripts", "Copying Extra Files", "Creating Component Package: A",
            "Copying Component Package: B", "Setting Background Image",
            "Copying Window Content Files", "Creating Distribution", "Creating Installer Package",
            "Inserting RTFD into Package", "Code Signing Package",
            "Getting credentials for notarization\u2026", "Cleaning Up"}));
    EXPECT_EQ(copied, std::vector<std::string>{"B"});
    ASSERT_EQ(trees.size(), 1u);
    // Comparing the whole file also proves that the tool ran once, for A and not for B.
    EXPECT_EQ(readFile(tools / "pkgbuild.log"),
              "--root " + (trees[0] / "Components/aaaaaaaaaa/Root").string() + "\n");
    EXPECT_NE(log.find("packaged\n"), std::string::npos);

    EXPECT_NE(log.find("== Build Result: Demo.pkg\n" + std::string(79, '=') + "\n"),
              std::string::npos);
    EXPECT_NE(log.find("\n" + (destination / "Demo.pkg").string() + "\n"), std::string::npos);
    EXPECT_NE(log.find("###\n### Build Succeeded\n###\n"), std::string::npos) << log;

    // Status 1 is building and 3 is done. The finish handler runs before the change to done is
    // announced.
    EXPECT_EQ(events, (std::vector<std::string>{"status 1", "handler", "status 3"}));
    EXPECT_EQ(packagesBuilt, 1);
    EXPECT_EQ(notifier->posted,
              std::vector<std::string>{"Build Succeeded | Finished building Demo.pkg"});
    // The operation keeps its count of 19 units, while the process reports a finished build as 1
    // of 1.
    EXPECT_EQ(process->buildOperation()->progress(), during.progressMaxValue);
    BuildProcessProgress after = process->currentProgress();
    EXPECT_EQ(after.progressStatus, "Succeeded");
    EXPECT_EQ(after.progressValue, 1);
    EXPECT_EQ(after.progressMaxValue, 1);
    EXPECT_TRUE(process->buildFinishTime().has_value());
    EXPECT_FALSE(fs::exists(trees[0]));
    EXPECT_TRUE(noTreeLeft());
}

TEST_F(BuildProcessTest, AFailingToolFailsTheBuildAndCleansUp) {
    // Replaces the working script from SetUp with one that prints a message and fails.
    writeScript(tools / "pkgbuild", "echo 'pkgbuild: cannot package'; exit 1");
    auto process = makeProcess(*twoComponentInstaller(), allSteps());
    process->start();
    runToEnd(*process);

    ASSERT_EQ(process->status(), BuildProcessStatus::failed);
    ASSERT_TRUE(process->error());
    // The error is held as an exception pointer, so it has to be rethrown to look at its kind.
    // Another exception type would escape the handler and fail the test.
    try {
        std::rethrow_exception(process->error());
    } catch (const BuildError& error) {
        EXPECT_EQ(error.kind(), BuildError::Kind::taskError);
    }
    const std::string log = process->buildLog().output();
    const std::string notice =
        "###\n### The build failed.\n### Building the component package \"A\" failed.\n###\n";
    std::size_t noticeAt = log.find(notice);
    ASSERT_NE(noticeAt, std::string::npos) << log;
    // The order in the log must be the tool's own output, then the notice, then the cleanup.
    EXPECT_LT(log.find("pkgbuild: cannot package"), noticeAt);
    EXPECT_GT(log.find("- Cleaning Up"), noticeAt);
    EXPECT_NE(log.find("== Build Result\n"), std::string::npos);
    EXPECT_NE(log.find("###\n### Build Failed\n###\n"), std::string::npos) << log;
    // Only a successful build logs where it went.
    EXPECT_EQ(log.find((destination / "Demo.pkg").string()), std::string::npos);
    EXPECT_EQ(stepNames(log).back(), "Cleaning Up");
    EXPECT_EQ(packagesBuilt, 0);
    EXPECT_EQ(notifier->posted,
              std::vector<std::string>{"Build Failed | Failed to build Demo.pkg"});
    EXPECT_TRUE(noTreeLeft());
}

TEST_F(BuildProcessTest, CancellingWhileAToolRunsEndsCancelled) {
    // With exec the sleep takes over the shell's process, so ending the tool ends the sleep as
    // well and leaves no child behind.
    writeScript(tools / "pkgbuild", "echo started; exec sleep 30");
    auto process = makeProcess(*twoComponentInstaller(), allSteps());
    process->start();
    auto started = std::chrono::steady_clock::now();
    // Cancelling before the tool has printed could hit an earlier step, so the test waits for its
    // output, for at most 20 seconds.
    while (process->buildLog().output().find("started\n") == std::string::npos &&
           std::chrono::steady_clock::now() - started < 20s) {
        ov::MainQueue::runFor(20ms);
    }
    process->buildOperation()->cancel();
    runToEnd(*process);

    ASSERT_EQ(process->status(), BuildProcessStatus::cancelled);
    // The sleep lasts 30 seconds, so finishing within 20 shows that the tool was stopped and did
    // not run out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    const std::string log = process->buildLog().output();
    // The cancel is noted first, then the stopped tool makes its step throw, and cleanup comes
    // last.
    std::size_t cancelling = log.find("### Cancelling\u2026\n");
    std::size_t failure = log.find("### Building the component package \"A\" failed.\n");
    std::size_t cleaning = log.find("- Cleaning Up\n");
    ASSERT_NE(cancelling, std::string::npos) << log;
    ASSERT_NE(failure, std::string::npos) << log;
    EXPECT_LT(cancelling, failure);
    EXPECT_LT(failure, cleaning);
    EXPECT_NE(log.find("###\n### Build Cancelled\n###\n"), std::string::npos) << log;
    EXPECT_EQ(notifier->posted,
              std::vector<std::string>{"Build Cancelled | Stopped building Demo.pkg"});
    EXPECT_TRUE(treeGoesWithTheNextBuild());
}

TEST_F(BuildProcessTest, CancellingBetweenStepsWritesNoFailureNotice) {
    cancelAtBackground = true;
    auto process = makeProcess(*twoComponentInstaller(), allSteps());
    process->start();
    runToEnd(*process);

    ASSERT_EQ(process->status(), BuildProcessStatus::cancelled);
    const std::string log = process->buildLog().output();
    EXPECT_EQ(log.find("The build failed."), std::string::npos) << log;
    EXPECT_EQ(stepNames(log).back(), "Cleaning Up");
    std::vector<std::string> names = stepNames(log);
    // Cleanup directly follows the step that cancelled, so no later product step was started.
    EXPECT_EQ(names[names.size() - 2], "Setting Background Image");
    EXPECT_TRUE(treeGoesWithTheNextBuild());
}

TEST_F(BuildProcessTest, AValidationFailureMakesNoTreeButStillCleansUp) {
    auto installer = twoComponentInstaller();
    // An empty name is enough to fail validation, the first step of a build.
    installer->setName("");
    auto process = makeProcess(*installer, allSteps());
    process->start();
    runToEnd(*process);

    ASSERT_EQ(process->status(), BuildProcessStatus::failed);
    const std::string log = process->buildLog().output();
    EXPECT_EQ(stepNames(log), (std::vector<std::string>{"Validating Installer", "Cleaning Up"}));
    EXPECT_NE(log.find("### The build could not start.\n"), std::string::npos);
    // Stricter than noTreeLeft, which would also accept an empty folder.
    EXPECT_FALSE(fs::exists(treesFolder()));
}

TEST_F(BuildProcessTest, TwoBuildsOfOneProjectAtOnceBothSucceed) {
    auto installer = twoComponentInstaller();
    auto first = makeProcess(*installer, allSteps());
    auto second = makeProcess(*installer, allSteps());
    first->start();
    second->start();
    // Running the main queue for the first build also handles reports from the second, so the
    // second wait may be short.
    runToEnd(*first);
    runToEnd(*second);

    EXPECT_EQ(first->status(), BuildProcessStatus::done) << first->buildLog().output();
    EXPECT_EQ(second->status(), BuildProcessStatus::done) << second->buildLog().output();
    ASSERT_EQ(trees.size(), 2u);
    // The builds share a project and its uid, so separate trees are what keeps them from
    // overwriting each other's files.
    EXPECT_NE(trees[0], trees[1]);
    EXPECT_EQ(first->installer().uid(), second->installer().uid());
    EXPECT_EQ(packagesBuilt, 2);
    EXPECT_TRUE(noTreeLeft());
}

// Empty slots are skipped and left out of the total: 2 units for validation and the tree plus 3
// for staging A give 5, with nothing for B.
TEST_F(BuildProcessTest, RunsWithTheStepsThatExist) {
    auto process = makeProcess(*twoComponentInstaller(), BuildSteps{});
    process->start();
    // Validation, the tree and A's three staging steps.
    EXPECT_EQ(process->currentProgress().progressMaxValue, 5);
    runToEnd(*process);
    EXPECT_EQ(process->status(), BuildProcessStatus::done) << process->buildLog().output();
    EXPECT_EQ(process->buildOperation()->progress(), 5);
    // Without a finish handler the package is still counted.
    EXPECT_EQ(packagesBuilt, 1);
}

TEST(BuildProcessStatus, IsMadeOnlyFromItsSixValues) {
    // Besides the neighbours of the range, 1 << 40 has 32 low bits of zero. Narrowing it to a
    // 32-bit int before the range check would turn it into the valid value 0.
    for (long long raw : {-1LL, 6LL, 1LL << 40}) {
        EXPECT_FALSE(buildProcessStatusFromRaw(raw).has_value()) << raw;
    }
    for (long long raw = 0; raw <= 5; ++raw) {
        ASSERT_TRUE(buildProcessStatusFromRaw(raw).has_value()) << raw;
        EXPECT_EQ(static_cast<long long>(*buildProcessStatusFromRaw(raw)), raw);
    }
}

} // namespace
} // namespace cw
