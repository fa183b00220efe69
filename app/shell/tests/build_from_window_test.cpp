#include "app/build/build_error.h"
#include "app/build/build_process.h"
#include "app/build/build_working_tree.h"
#include "app/shell/build_progress_panel.h"
#include "app/shell/build_progress_view_controller.h"
#include "app/shell/pi_doc_build_log_view_controller.h"
#include "app/shell/pi_doc_toolbar_controller.h"
#include "app/shell/tests/document_window_test_support.h"
#include "appkit/tests/screenshot.h"
#include "appkit/tests/scripted_dialogs.h"
#include "foundation/child_process.h"
#include "foundation/main_queue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

namespace cw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Slot = PIDocMainContainerViewController::Slot;

const fs::path kExample = fs::path(CW_SOURCE_DIR) / "examples" / "Hello";

// The whole screen, as the X server shows it (sheets are windows of their own), saved as
// screenshots/<name>.png; returns the path.
QString screenshotOfScreen(const QString& name) {
    const QString path = screenshotPath(name);
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    return path;
}

class BuildFromWindowTest : public DocumentWindowTest {
protected:
    void SetUp() override {
        DocumentWindowTest::SetUp();
        useScriptedDialogs();
        m_dir = scratchFolder();
        fs::create_directories(m_dir / "tmp");
        fs::copy(kExample, m_dir / "Hello", fs::copy_options::recursive);
        // The builds' working trees go here, so the test can see them go.
        m_savedTemp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        ::setenv("TMPDIR", (m_dir / "tmp").c_str(), 1);
        ::setenv("CRATEWRIGHT_TOOLS_DIR", CW_TOOLS_OUTPUT_DIR, 1);
    }
    void TearDown() override {
        DocumentWindowTest::TearDown();
        if (m_savedTemp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", m_savedTemp.c_str(), 1);
        ::unsetenv("CRATEWRIGHT_TOOLS_DIR");
    }

    // Opens the example, as it comes, in its window.
    void openExample() {
        ASSERT_NO_THROW(
            m_document->readFrom(m_dir / "Hello" / "Hello.cratewright", PIDocument::kTypeName));
        openWindow();
    }
    void pressBuild() {
        auto* button = qobject_cast<QToolButton*>(m_window->toolbarController()->toolbarItemWith(
            QLatin1String(PIDocToolbarController::kBuildItem)));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
    }
    [[nodiscard]] bool buildEnded() const {
        BuildProcess* build = m_window->buildSession().buildProcess();
        return build && isFinal(build->status());
    }
    [[nodiscard]] std::vector<fs::path> workingTrees() const {
        std::vector<fs::path> trees;
        const fs::path folder = buildTreesFolder(m_dir / "tmp");
        if (fs::exists(folder)) {
            for (const auto& entry : fs::directory_iterator(folder))
                trees.push_back(entry.path());
        }
        return trees;
    }
    // A stopped build leaves its tree, lock released, for the next build to remove.
    [[nodiscard]] bool treeGoesWithTheNextBuild() const {
        const fs::path folder = buildTreesFolder(m_dir / "tmp");
        if (fs::exists(folder))
            removeAbandonedBuildTrees(folder);
        return workingTrees().empty();
    }

    fs::path m_dir;
    std::string m_savedTemp;
};

// What went wrong is on the sheet, not only in the log: a payload file that is gone is named with
// its path, and the log opens at a size that shows more than a few lines.
TEST_F(BuildFromWindowTest, AFailedBuildsSheetNamesTheMissingFile) {
    openExample();
    const fs::path missing = m_dir / "Hello" / "payload" / "bin" / "hello";
    fs::remove(missing);
    m_dialogs->answer(
        ov::ScriptedDialogs::SaveAnswer{QString::fromStdString((m_dir / "Hello.pkg").string())});
    pressBuild();
    BuildProgressPanel* panel = m_window->buildSession().buildProgressPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(settleUntil([this] { return buildEnded(); }));
    settle();
    ASSERT_EQ(m_window->buildSession().buildProcess()->status(), BuildProcessStatus::failed);
    const QString shown = panel->progressVC()->titleField()->text() + QLatin1Char('\n') +
                          panel->progressVC()->statusField()->text();
    EXPECT_TRUE(shown.contains(QString::fromStdString(missing.string()))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("unknown error"))) << shown.toStdString();

    const int closedHeight = panel->height();
    panel->progressVC()->logDisclosureButton()->click();
    settle();
    QPlainTextEdit* log = panel->progressVC()->logTextView();
    EXPECT_GE(log->height(), log->fontMetrics().lineSpacing() * 12);
    EXPECT_GT(panel->height(), closedHeight);
    ov::test::saveScreenshot(*panel, QStringLiteral("build-sheet-failed-with-log"));
    const QPalette light = QApplication::palette();
    QApplication::setPalette(ov::test::darkPalette());
    settle();
    ov::test::saveScreenshot(*panel, QStringLiteral("build-sheet-failed-with-log-dark"));
    QApplication::setPalette(light);
}

TEST_F(BuildFromWindowTest, BuildingTheExampleMakesAPackageThatIsRevealedAndShowsTheLog) {
    openExample();
    const fs::path destination = m_dir / "out" / "Hello.pkg";
    fs::create_directories(destination.parent_path());
    m_dialogs->answer(ov::ScriptedDialogs::SaveAnswer{QString::fromStdString(destination)});
    pressBuild();
    ASSERT_EQ(m_dialogs->asked().size(), 1u);
    EXPECT_EQ(m_dialogs->asked()[0].kind, ov::ScriptedDialogs::Asked::Kind::savePanel);
    EXPECT_TRUE(m_dialogs->asked()[0].sheet);

    // The sheet: the log folded away, Cancel while the build runs.
    BuildProgressPanel* panel = m_window->buildSession().buildProgressPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(panel->progressVC()->logTextView()->isVisible());
    EXPECT_EQ(panel->progressVC()->buildActionButton()->text(), QStringLiteral("Cancel"));
    panel->progressVC()->logDisclosureButton()->click();
    EXPECT_TRUE(panel->progressVC()->logTextView()->isVisible());
    panel->progressVC()->logDisclosureButton()->click();
    EXPECT_FALSE(panel->progressVC()->logTextView()->isVisible());

    // The recorded destination is the new one; the document is not edited by it.
    EXPECT_EQ(m_document->installer().suggestedFilePath, destination.string());
    EXPECT_FALSE(m_document->isDocumentEdited());

    // 0.1 seconds later the build log is in front.
    ASSERT_TRUE(settleUntil([this] {
        return m_window->mainContainerViewController()->selectedPane() ==
               m_window->pane(Slot::buildLog);
    }));
    EXPECT_EQ(selectedRows(), std::vector<std::string>{"buildLog"});
    ov::test::saveScreenshot(*m_window, QStringLiteral("build-window-during"));

    ASSERT_TRUE(settleUntil([this] { return buildEnded(); }));
    settle();
    ASSERT_EQ(m_window->buildSession().buildProcess()->status(), BuildProcessStatus::done)
        << m_window->buildSession().buildProcess()->buildLog().output();
    BuildProgressViewController& sheetView = *panel->progressVC();
    EXPECT_EQ(sheetView.titleField()->text(),
              QStringLiteral("Building Installer Package Succeded"));
    // Done, with the time the build started, written as the build log writes its dates.
    EXPECT_EQ(sheetView.statusField()->text(),
              QStringLiteral("Done. ") +
                  QString::fromStdString(formattedDateTime(
                      m_window->buildSession().buildProcess()->buildStartTime())));
    EXPECT_EQ(sheetView.buildActionButton()->text(), QStringLiteral("Close"));
    EXPECT_FALSE(sheetView.isPolling());

    // The pane shows the same build and its whole log; it has no end-state action.
    auto* pane = dynamic_cast<PIDocBuildLogViewController*>(m_window->pane(Slot::buildLog));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(settleUntil(
        [&] {
            return pane->progressVC()->logTextView()->toPlainText().toStdString() ==
                   m_window->buildSession().buildProcess()->buildLog().output();
        },
        5s));
    EXPECT_EQ(pane->progressVC()->titleField()->text(),
              QStringLiteral("Building Installer Package Succeded"));
    EXPECT_FALSE(pane->progressVC()->buildActionButton()->isVisible());

    ASSERT_TRUE(fs::exists(destination));
    ov::ProcessOptions pkgutil;
    pkgutil.executable = (fs::path(CW_TOOLS_OUTPUT_DIR) / "pkgutil").string();
    pkgutil.arguments = {"--expand", destination.string(), (m_dir / "expanded").string()};
    const ov::ProcessResult expand = ov::runProcess(pkgutil);
    EXPECT_EQ(expand.status, 0) << expand.stderrText;
    EXPECT_TRUE(fs::exists(m_dir / "expanded" / "Distribution"));

    ASSERT_FALSE(m_workspace->requests().empty());
    EXPECT_EQ(m_workspace->requests().back().kind, QStringLiteral("reveal"));
    EXPECT_EQ(m_workspace->requests().back().first, QString::fromStdString(destination));
    // The status turns final before the operation has removed its working tree.
    m_window->buildSession().buildProcess()->waitUntilFinished();
    EXPECT_TRUE(workingTrees().empty());
    ov::test::saveScreenshot(*m_window, QStringLiteral("build-window-after"));

    sheetView.buildActionButton()->click();
    settle();
    EXPECT_EQ(m_window->buildSession().buildProgressPanel(), nullptr);
    // The pane keeps the finished build.
    EXPECT_EQ(pane->progressVC()->buildProcess(), m_window->buildSession().buildProcess());
}

TEST_F(BuildFromWindowTest,
       CancellingTheDestinationChangesNothingAndThePanelStartsInTheLastFolder) {
    openExample();
    const std::optional<std::string> before = m_document->installer().suggestedFilePath;
    // A saved document without edits is not written again; an edited one is saved first.
    const fs::path project = m_dir / "Hello" / "Hello.cratewright";
    const auto past = fs::last_write_time(project) - std::chrono::hours(1);
    fs::last_write_time(project, past);
    m_dialogs->answer(ov::ScriptedDialogs::SaveAnswer{std::nullopt});
    pressBuild();
    EXPECT_EQ(m_window->buildSession().buildProcess(), nullptr);
    EXPECT_EQ(m_window->buildSession().buildProgressPanel(), nullptr);
    EXPECT_EQ(m_document->installer().suggestedFilePath, before);
    EXPECT_EQ(fs::last_write_time(project), past);
    m_document->updateChangeCount(ov::Document::ChangeType::done);
    m_dialogs->answer(ov::ScriptedDialogs::SaveAnswer{std::nullopt});
    pressBuild();
    EXPECT_FALSE(m_document->isDocumentEdited());
    EXPECT_NE(fs::last_write_time(project), past);

    // The panel opens in the folder of the last destination, named after the installer.
    m_document->installer().suggestedFilePath = (m_dir / "elsewhere" / "Other.pkg").string();
    ov::SavePanelOptions seen;
    struct Spy final : ov::Dialogs {
        ov::SavePanelOptions* seen;
        void runOpenPanel(QWidget*, const ov::OpenPanelOptions&, PathsCompletion done) override {
            done({});
        }
        void runSavePanel(QWidget*, const ov::SavePanelOptions& options,
                          PathCompletion done) override {
            *seen = options;
            done(std::nullopt);
        }
        void runAlert(QWidget*, const ov::Alert&, AlertCompletion done) override { done(0); }
    };
    auto spy = std::make_unique<Spy>();
    spy->seen = &seen;
    ov::Dialogs::setShared(std::move(spy));
    pressBuild();
    EXPECT_EQ(seen.fileName, QString::fromStdString(m_document->installer().name() + ".pkg"));
    EXPECT_EQ(seen.directory, QString::fromStdString((m_dir / "elsewhere").string()));
    ov::Dialogs::setShared(nullptr);
}

TEST_F(BuildFromWindowTest, ClosingTheWindowDuringABuildAsksThenStopsItAndWaits) {
    // pkgbuild sleeps; every other tool is ours.
    const fs::path tools = toolsWithPkgbuild(m_dir / "slow-tools", "exec sleep 60\n");
    ::setenv("CRATEWRIGHT_TOOLS_DIR", tools.c_str(), 1);

    openExample();
    m_dialogs->answer(
        ov::ScriptedDialogs::SaveAnswer{QString::fromStdString((m_dir / "Hello.pkg").string())});
    pressBuild();
    ASSERT_TRUE(settleUntil([this] { return !workingTrees().empty(); }, 30s));
    ASSERT_TRUE(m_window->buildSession().isBuilding());

    // Keeping the build keeps the window.
    m_dialogs->answer(ov::ScriptedDialogs::AlertAnswer{QStringLiteral("Cancel")});
    m_window->close();
    settle();
    ASSERT_FALSE(m_dialogs->asked().empty());
    EXPECT_EQ(m_dialogs->asked().back().text, QStringLiteral("A build is still running."));
    EXPECT_TRUE(m_window->buildSession().isBuilding());

    std::weak_ptr<BuildProcess> build = m_window->buildSession().sharedBuildProcess();
    m_dialogs->answer(ov::ScriptedDialogs::AlertAnswer{QStringLiteral("Stop Build")});
    const auto start = std::chrono::steady_clock::now();
    m_window->close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_TRUE(treeGoesWithTheNextBuild());
    EXPECT_TRUE(m_dialogs->unexpected().empty());
    settle();
    m_document.reset();
    settle();
    EXPECT_TRUE(build.expired());
    EXPECT_FALSE(fs::exists(m_dir / "Hello.pkg"));
}

// On a real X server (ctest runs it as app_build_screenshots, under xvfb-run): the screen while
// the build runs, with its sheet, and once it has ended.
TEST_F(BuildFromWindowTest, ScreenshotsOfABuildOnAnXServer) {
    if (qEnvironmentVariableIsEmpty("CW_XVFB"))
        GTEST_SKIP() << "needs an X server (ctest -R app_build_screenshots)";
    // pkgbuild waits a moment before doing its work, so the running build can be photographed.
    const fs::path tools = toolsWithPkgbuild(
        m_dir / "waiting-tools",
        "sleep 2\nexec '" + (fs::path(CW_TOOLS_OUTPUT_DIR) / "pkgbuild").string() + "' \"$@\"\n");
    ::setenv("CRATEWRIGHT_TOOLS_DIR", tools.c_str(), 1);

    openExample();
    m_window->move(20, 20);
    m_dialogs->answer(
        ov::ScriptedDialogs::SaveAnswer{QString::fromStdString((m_dir / "Hello.pkg").string())});
    pressBuild();
    ASSERT_TRUE(settleUntil([this] { return !workingTrees().empty(); }, 30s));
    // Let the sheet and the log pane paint.
    const auto pause = [](std::chrono::milliseconds length) {
        const auto end = std::chrono::steady_clock::now() + length;
        (void)settleUntil([end] { return std::chrono::steady_clock::now() > end; });
    };
    pause(500ms);
    ASSERT_TRUE(m_window->buildSession().isBuilding());
    const QString during = screenshotOfScreen(QStringLiteral("xvfb-build-during"));
    ASSERT_TRUE(settleUntil([this] { return buildEnded(); }));
    pause(300ms);
    EXPECT_EQ(m_window->buildSession().buildProcess()->status(), BuildProcessStatus::done)
        << m_window->buildSession().buildProcess()->buildLog().output();
    const QString after = screenshotOfScreen(QStringLiteral("xvfb-build-after"));
    // Both show something, and not the same thing.
    const QImage duringImage(during);
    const QImage afterImage(after);
    ASSERT_FALSE(duringImage.isNull());
    ASSERT_FALSE(afterImage.isNull());
    EXPECT_NE(duringImage, afterImage);
    std::cout << "screenshots: " << during.toStdString() << ", " << after.toStdString() << "\n";
}

TEST(BuildProgressView, ALongLogReachesTheViewInFewUpdatesAndWhole) {
    PkgInstaller installer;
    std::shared_ptr<BuildProcess> build = BuildProcess::make(installer, "/tmp/never.pkg");
    build->buildLog().setOutputToConsole(false);
    BuildProgressViewController view;
    view.show();
    view.attachBuildProcess(build);
    const int before = view.logViewUpdateCount();

    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> written = false;
    std::thread writer([&build, &written] {
        for (int line = 0; line < 20000; ++line)
            build->buildLog().log("line " + std::to_string(line));
        written = true;
    });
    const bool whole = settleUntil(
        [&] {
            return written &&
                   view.logTextView()->toPlainText().toStdString() == build->buildLog().output();
        },
        60s);
    writer.join();
    ASSERT_TRUE(whole);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int updates = view.logViewUpdateCount() - before;
    // About one update per interval (plus the edges), far fewer than the 20,000 additions. Qt's
    // coarse timers may fire a little early, and a loaded machine runs late turns back to back,
    // so the bound allows twice the intervals: what it catches is updates that follow additions.
    EXPECT_LE(updates,
              2 * static_cast<int>(seconds / BuildProgressViewController::kLogUpdateInterval) + 3);
    EXPECT_LT(updates, 20000);
}

TEST(BuildProgressView, ViewsOfOneBuildShareOneLogThatIsReadOnlyWhileOneIsVisible) {
    PkgInstaller installer;
    std::shared_ptr<BuildProcess> build = BuildProcess::make(installer, "/tmp/never.pkg");
    build->buildLog().setOutputToConsole(false);
    BuildProgressViewController pane;
    BuildProgressViewController sheet;
    pane.attachBuildProcess(build);
    sheet.attachBuildProcess(build);
    EXPECT_EQ(pane.logTextView()->document(), sheet.logTextView()->document());

    // Neither is shown: the log is not read.
    build->buildLog().log("first");
    settleUntil([] { return true; });
    EXPECT_TRUE(pane.logTextView()->toPlainText().isEmpty());

    // One appears: it catches up, and later additions reach both.
    sheet.show();
    EXPECT_EQ(sheet.logTextView()->toPlainText(), QStringLiteral("first\n"));
    build->buildLog().log("caf\xC3\xA9");
    ASSERT_TRUE(settleUntil(
        [&] { return pane.logTextView()->toPlainText() == QStringLiteral("first\ncaf\u00e9\n"); },
        10s));

    // A view that leaves the build gets an empty log of its own; the other keeps the build's.
    pane.detachBuildProcess();
    EXPECT_TRUE(pane.logTextView()->toPlainText().isEmpty());
    EXPECT_EQ(sheet.logTextView()->toPlainText(), QStringLiteral("first\ncaf\u00e9\n"));
}

TEST(BuildProgressView, ALongBacklogGoesInOverSeveralTurnsWholeLinesInOrder) {
    PkgInstaller installer;
    std::shared_ptr<BuildProcess> build = BuildProcess::make(installer, "/tmp/never.pkg");
    build->buildLog().setOutputToConsole(false);
    // A log far longer than one turn takes in, written while no view is visible; its last line
    // unfinished, as a tool that is still writing leaves it.
    std::string lines;
    for (int line = 0; line < 200000; ++line)
        lines += "pkgbuild: processing line " + std::to_string(line) + "\n";
    build->buildLog().logRaw(lines);
    build->buildLog().logRaw("unfinished");
    BuildProgressViewController view;
    view.attachBuildProcess(build);

    // Showing takes in a first slice at once, whole lines only, and leaves the rest for later
    // turns.
    view.show();
    const QString first = view.logTextView()->toPlainText();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_LT(first.size(), static_cast<qsizetype>(lines.size()));
    EXPECT_TRUE(first.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(QString::fromStdString(lines).startsWith(first));

    // Text that arrives meanwhile goes in after the backlog, and the view ends up with all of it.
    build->buildLog().logRaw(" line\nlast\n");
    const std::string whole = build->buildLog().output();
    ASSERT_TRUE(
        settleUntil([&] { return view.logTextView()->toPlainText().toStdString() == whole; }, 60s));
    EXPECT_EQ(view.logTextView()->document()->blockCount(), 200000 + 3);
}

TEST(BuildProgressView, StatesOfTheDisplay) {
    PkgInstaller installer;
    BuildProgressViewController view;
    // No build.
    EXPECT_EQ(view.titleField()->text(), QStringLiteral("No Build"));
    EXPECT_TRUE(view.buildActionButton()->isHidden());
    EXPECT_TRUE(view.statusField()->isHidden());

    // A build that has not started: Cancel, disabled; no poll yet.
    std::shared_ptr<BuildProcess> build = BuildProcess::make(installer, "/tmp/never.pkg");
    view.attachBuildProcess(build);
    EXPECT_EQ(view.titleField()->text(), QStringLiteral("Building Installer Package"));
    EXPECT_EQ(view.buildActionButton()->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(view.buildActionButton()->isEnabled());
    EXPECT_FALSE(view.isPolling());

    // Failures: title and message from the error.
    struct Case {
        std::exception_ptr error;
        QString title;
        QString message;
    };
    ov::OVError withReason("x", 2, "Cannot write.");
    withReason.setFailureReason("The disk is full").setRecoverySuggestion("Free some space.");
    ov::OVError withPeriod("x", 2, "Cannot write.");
    withPeriod.setFailureReason("The disk is full.");
    withPeriod.addUnderlyingError(ov::OVError("y", 3, "Inner").setFailureReason("Quota"));
    const ov::OVError missing("x", 2, "No such file or directory", "/tmp/project/payload.txt");
    ov::OVError missingWithReason("x", 2, "Cannot read.", "/tmp/project/Info.plist");
    missingWithReason.setFailureReason("The file is not a property list.");
    const ExecuteResult productbuild{1, "output\n",
                                     "productbuild: warning\nNo code signing identity "
                                     "is set for signing.\n\n"};
    const Case cases[] = {
        {std::make_exception_ptr(BuildError::cancelled()), "The build was cancelled.", ""},
        {std::make_exception_ptr(missing), "No such file or directory",
         "/tmp/project/payload.txt: No such file or directory"},
        {std::make_exception_ptr(missingWithReason), "Cannot read.",
         "/tmp/project/Info.plist: The file is not a property list."},
        {std::make_exception_ptr(
             BuildError::taskError("Building the installer package failed.", productbuild)),
         "The build failed.",
         "Building the installer package failed.\n\nNo code signing identity is set for signing."},
        {std::make_exception_ptr(BuildError::fileDoesNotExist("a.txt", "component file")),
         "The build failed.", "The component file named \"a.txt\" could not be found."},
        {std::make_exception_ptr(BuildError::validationError("x")), "The build could not start.",
         "There are issues that must be resolved. See the build log for more information."},
        {std::make_exception_ptr(BuildError::notarizationToolError("Sum", "Detail", "Expl")), "Sum",
         "Expl\n\nDetail"},
        {std::make_exception_ptr(withReason), "Cannot write.",
         "The disk is full. Free some space."},
        {std::make_exception_ptr(withPeriod), "Cannot write.", "The disk is full.\n\nQuota"},
    };
    for (const Case& c : cases) {
        std::shared_ptr<BuildProcess> failed = BuildProcess::make(installer, "/tmp/never.pkg");
        failed->buildDidFail(c.error);
        view.attachBuildProcess(failed);
        EXPECT_EQ(view.titleField()->text(), c.title);
        EXPECT_EQ(view.statusField()->text(), c.message);
        EXPECT_EQ(view.statusField()->isHidden(), c.message.isEmpty()) << c.title.toStdString();
        // No end-state action: the button goes.
        EXPECT_TRUE(view.buildActionButton()->isHidden());
        EXPECT_FALSE(view.progressIndicator()->isVisible());
    }
    std::shared_ptr<BuildProcess> noTool = BuildProcess::make(installer, "/tmp/never.pkg");
    noTool->buildDidFail(std::make_exception_ptr(BuildError::notaryToolUnavailable()));
    view.attachBuildProcess(noTool);
    EXPECT_FALSE(view.statusField()->text().contains(QStringLiteral("Xcode")));
    EXPECT_TRUE(view.statusField()->text().contains(QStringLiteral("CRATEWRIGHT_TOOLS_DIR")));

    view.detachBuildProcess();
    EXPECT_EQ(view.titleField()->text(), QStringLiteral("No Build"));
    EXPECT_TRUE(view.logTextView()->toPlainText().isEmpty());
    settleUntil([] { return true; });
}

} // namespace
} // namespace cw::test
