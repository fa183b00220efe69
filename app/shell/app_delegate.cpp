/*
 * Carries the application from start-up to quit. applicationWillFinishLaunching() runs first: it
 * settles isFirstLaunch, registers the default preferences, starts the debug log and hooks up the
 * build engine. applicationDidFinishLaunching() then watches the open documents and calls
 * terminate() once none is left. Quitting is a chain of callbacks: stop the builds, review the
 * documents, ask applicationShouldTerminate(), then quit Qt. m_terminating spans that chain and
 * keeps a second quit from starting inside it.
 */
#include "app/shell/app_delegate.h"

#include "app/build/cratewright_usage_statistics.h"
#include "app/build/notarization_center.h"
#include "app/shell/about_window.h"
#include "app/shell/app_settings_window_controller.h"
#include "app/shell/desktop_build_notifier.h"
#include "app/shell/error_rewrite.h"
#include "app/shell/pi_doc_build_session.h"
#include "app/shell/pi_doc_window_controller.h"
#include "app/shell/system_profile.h"
#include "app/shell/tool_window.h"
#include "app/shell/update_hookup.h"
#include "appkit/document_controller.h"
#include "appkit/workspace.h"
#include "foundation/bundle.h"
#include "foundation/main_queue.h"
#include "foundation/preference.h"
#include "foundation/standard_paths.h"
#include "logging/ov_log.h"
#include "update/update_installer_client.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <string>

namespace cw {

namespace {

// Not owned: the constructor stores the newest delegate here, and the destructor clears it.
AppDelegate* g_delegate = nullptr;

constexpr std::int64_t kDebugLevel = 5;
constexpr std::int64_t kVerboseLevel = 6;
// Passed along with "no file"; switchDebugLogFile() returns before it would use the level.
constexpr std::int64_t kUnusedLevel = 2;

// Start-up and quit steps report through this and carry on. The problem's text goes in as an
// argument, so a percent sign in it is not read as a format.
void logProblem(const char* what, const std::exception& problem) {
    OVLog(1, "%s: %s", what, problem.what());
}

} // namespace

// The update hookup gets a callback rather than a value, because isFirstLaunch is still its
// default of true here and is settled only in applicationWillFinishLaunching().
AppDelegate::AppDelegate()
    : m_updates(std::make_unique<UpdateHookup>([this] { return isFirstLaunch; })) {
    OV_ASSERT_MAIN_THREAD();
    g_delegate = this;
    // An update that hands over to the installer quits like the user would: edited documents
    // are reviewed first.
    ov::OVUpdateInstallerClient::sharedInstance().setTerminationRequest([this] { terminate(); });
}

AppDelegate::~AppDelegate() {
    // The stored request captures a raw this, so it is taken back before the delegate goes away.
    ov::OVUpdateInstallerClient::sharedInstance().setTerminationRequest({});
    // Another delegate may have registered since; its pointer must stay.
    if (g_delegate == this)
        g_delegate = nullptr;
}

AppDelegate& AppDelegate::shared() {
    if (!g_delegate) {
        OVLog(-1, "The application has no delegate.");
        std::abort();
    }
    return *g_delegate;
}

void AppDelegate::applicationWillFinishLaunching() {
    OV_ASSERT_MAIN_THREAD();
    // 1-2. The first launch on this account, then the version of this one.
    const ov::OptionalPref<std::string> lastLaunch(kApplicationVersionAtLastLaunchKey);
    // Must be read before the line below stores a version, or no launch would ever count as the
    // first.
    isFirstLaunch = !lastLaunch.value().has_value();
    try {
        lastLaunch.setValue(ov::Bundle::main().bundleVersion());
    } catch (const std::exception& problem) {
        logProblem("Cannot record the launch", problem);
    }

    // 3. The default preferences.
    try {
        ov::Prefs::registerDefaults();
    } catch (const std::exception& problem) {
        logProblem("Cannot register the default preferences", problem);
    }

    // 4. The debug log follows "debugLogging"; a value stored by an earlier run applies now.
    QPointer<AppDelegate> weakSelf(this);
    // The callback holds a weak pointer and reads the preference afresh in
    // applyDebugLoggingPreference(), so the value handed to it is ignored.
    m_prefsObservation_debugLogging =
        ov::OptionalPref<std::int64_t>(kDebugLoggingKey)
            .addObservation(ov::UserDefaults::kObserveInitial, [weakSelf](const auto&) {
                if (weakSelf)
                    weakSelf->applyDebugLoggingPreference();
            });

    // 5. The notarization accounts, read before any window needs them.
    (void)NotarizationCenter::sharedCenter();

    // The build engine shows the end of each build and counts packages built.
    m_buildNotifier = makeDesktopBuildNotifier();
    BuildProcess::setUserNotifier(m_buildNotifier);
    BuildProcess::setPackageBuiltRecorder([] { CratewrightUsageStatistics::recordPackageBuilt(); });

    ov::setErrorRewrite(presentableError);
}

void AppDelegate::applicationDidFinishLaunching() {
    OV_ASSERT_MAIN_THREAD();
    // Without a document there is no window and no menu to quit from: the last document to
    // close ends the application. Checked once the closing has returned.
    QApplication::setQuitOnLastWindowClosed(false);
    auto& controller = ov::DocumentController::shared();
    // Only a change in the documents triggers the check, so starting with none open does not quit
    // by itself.
    connect(&controller, &ov::DocumentController::documentsChanged, this, [this] {
        QTimer::singleShot(0, this, [this] {
            // Both conditions are read when the timer fires: a document opened in the meantime
            // keeps the application running, and a quit under way, which closes documents itself,
            // is left to finish.
            if (!m_terminating && ov::DocumentController::shared().documents().empty())
                terminate();
        });
    });
    m_updates->applicationDidFinishLaunching();
}

// terminate() calls this after the builds have stopped and the documents are reviewed, so the news
// appears only when nothing else holds up the quit.
bool AppDelegate::applicationShouldTerminate() {
    OV_ASSERT_MAIN_THREAD();
    // Shown once per process, even when a later part of the quit is cancelled.
    m_updates->showNewsAtFirstQuit();
    return true;
}

void AppDelegate::checkForUpdate() {
    OV_ASSERT_MAIN_THREAD();
    m_updates->checkForUpdate();
}

void AppDelegate::showPreferences() {
    OV_ASSERT_MAIN_THREAD();
    AppSettingsWindowController::shared().showWindow();
}

void AppDelegate::showToolWindow() {
    OV_ASSERT_MAIN_THREAD();
    if (!m_toolWindow)
        m_toolWindow = std::make_unique<ToolWindow>();
    // The window is made on first use and then kept, so later calls show the same one.
    m_toolWindow->showToolWindow();
}

void AppDelegate::applicationWillTerminate() {
    OV_ASSERT_MAIN_THREAD();
    // A failed save is logged and does not hold up the quit.
    try {
        NotarizationCenter::sharedCenter().save();
    } catch (const std::exception& problem) {
        logProblem("Cannot save the notarization accounts", problem);
    }
}

void AppDelegate::orderFrontAboutPanel() {
    OV_ASSERT_MAIN_THREAD();
    AboutWindowController::shared().showWindow();
}

void AppDelegate::showHelp() {
    OV_ASSERT_MAIN_THREAD();
    // Without the guide among the resources, nothing happens.
    if (auto guide = ov::Bundle::main().pathForResource("User Guide", "pdf"))
        ov::Workspace::shared().openURL(
            QUrl::fromLocalFile(QString::fromStdString(guide->string())));
}

void AppDelegate::terminate() {
    OV_ASSERT_MAIN_THREAD();
    if (m_terminating)
        return;
    // Set before any question is shown, since the answers may arrive later; each path that gives
    // up the quit while the delegate lives must reset it, or the application could not be quit
    // again.
    m_terminating = true;
    QPointer<AppDelegate> weakSelf(this);
    // Running builds first: quitting stops them, and waits until each has cleaned up.
    std::vector<PIDocWindowController*> windows;
    std::vector<PIDocBuildSession*> builds;
    for (ov::Document* document : ov::DocumentController::shared().documents()) {
        // Documents with another kind of window, or none, have no build session to stop; they are
        // still reviewed below.
        if (auto* window = qobject_cast<PIDocWindowController*>(document->window())) {
            windows.push_back(window);
            builds.push_back(&window->buildSession());
        }
    }
    PIDocBuildSession::confirmStoppingBuilds(
        builds, windows.empty() ? nullptr : windows.front(), [weakSelf](bool stopped) {
            if (!weakSelf)
                return;
            if (!stopped) {
                weakSelf->m_terminating = false;
                return;
            }
            // Every document closes (asking first when edited), so no window is left to refuse
            // the quit.
            ov::DocumentController::shared().reviewUnsavedDocuments([weakSelf](bool mayQuit) {
                if (!weakSelf)
                    return;
                if (mayQuit && weakSelf->applicationShouldTerminate()) {
                    QApplication::quit();
                    return;
                }
                weakSelf->m_terminating = false;
            });
        });
}

std::filesystem::path AppDelegate::debugLogFile() {
    return ov::desktopFolder() / "Cratewright Log.txt";
}

void AppDelegate::applyDebugLoggingPreference() {
    OV_ASSERT_MAIN_THREAD();
    const std::optional<std::int64_t> value =
        ov::OptionalPref<std::int64_t>(kDebugLoggingKey).value();
    // A value such as 3 matches no branch, so a log file already open stays open.
    if (!value || *value == 0)
        switchDebugLogFile(std::nullopt, kUnusedLevel);
    else if (*value == 1)
        switchDebugLogFile(debugLogFile(), kDebugLevel);
    else if (*value == 2)
        switchDebugLogFile(debugLogFile(), kVerboseLevel);
}

void AppDelegate::switchDebugLogFile(const std::optional<std::filesystem::path>& file,
                                     std::int64_t level) {
    OV_ASSERT_MAIN_THREAD();
    // Covers "no file" twice as well: at start-up without the preference, both sides are empty and
    // nothing is opened or closed.
    if (file == m_applicationOVLogFileURL)
        return;
    // The old file is closed before the new one is recorded, so m_applicationOVLogFileURL names
    // the file being written, or nothing.
    if (m_applicationOVLogFileURL) {
        OVLogStopWritingToFile(m_applicationOVLogFileURL->c_str());
        m_applicationOVLogFileURL.reset();
    }
    if (!file)
        return;
    m_applicationOVLogFileURL = file;
    OVLogStartWritingToFile(file->c_str(), level, false);
    const std::string version = ov::Bundle::main().bundleVersion().value_or("???");
    OVLog_swift(5, ("Cratewright " + version).c_str());
    OVLog_swift(5, formattedDateTime(std::chrono::system_clock::now()).c_str());
    OVLog_swift(5, systemProfileText().c_str());
}

} // namespace cw
