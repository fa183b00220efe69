// The application delegate: start-up before the first window (first launch, default
// preferences, the debug log file switched by "debugLogging", the notarization store), the quit
// question and the work at quit, the user guide, and the rewrite of every presented error.
// The application quits when its last document closes, as Linux desktop applications do.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Failures: start-up
// steps that cannot be done (no defaults resource, preferences that cannot be written) are logged
// and start-up goes on; nothing is thrown to the caller.
#pragma once

#include "app/build/build_process.h"
#include "foundation/user_defaults.h"

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace cw {

class ToolWindow;
class UpdateHookup;

class AppDelegate : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kApplicationVersionAtLastLaunchKey =
        "applicationVersionAtLastLaunch";
    static constexpr const char* kDebugLoggingKey = "debugLogging";

    AppDelegate();
    ~AppDelegate() override;

    // The application's delegate; a fatal error when none exists.
    [[nodiscard]] static AppDelegate& shared();

    bool isFirstLaunch = true;
    [[nodiscard]] const std::optional<std::filesystem::path>& applicationOVLogFileURL() const {
        return m_applicationOVLogFileURL;
    }

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    [[nodiscard]] bool applicationShouldTerminate();
    void applicationWillTerminate();

    // Menu actions.
    void orderFrontAboutPanel();
    void showHelp();
    void checkForUpdate();
    // The settings window (made on first use) and the command-line tool window.
    void showPreferences();
    void showToolWindow();
    // Stops running builds and reviews every document (the user is asked about edited ones),
    // then quits when the user agrees. A quit already under way is not started again.
    void terminate();
    // True from a quit's start until it is cancelled.
    [[nodiscard]] bool isTerminating() const { return m_terminating; }

    // "~/Desktop/Cratewright Log.txt" (the XDG desktop folder).
    [[nodiscard]] static std::filesystem::path debugLogFile();
    // Applies the stored value of "debugLogging" (0 or none: no file; 1: level 5; 2: level 6;
    // other values change nothing).
    void applyDebugLoggingPreference();
    void switchDebugLogFile(const std::optional<std::filesystem::path>& file, std::int64_t level);

private:
    std::optional<std::filesystem::path> m_applicationOVLogFileURL;
    ov::UserDefaults::Observation m_prefsObservation_debugLogging;
    std::shared_ptr<BuildUserNotifier> m_buildNotifier;
    std::unique_ptr<UpdateHookup> m_updates;
    std::unique_ptr<ToolWindow> m_toolWindow;
    bool m_terminating = false;
};

} // namespace cw
