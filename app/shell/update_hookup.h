// The application's side of the update framework: the one update controller, its answers to the
// controller (release version, launch conditions, the weekly statistics as feed parameter), the
// "Check for Updates…" action, news shown once at the first quit, and the look for crash reports
// of an earlier run.
//
// At launch an application bundle outside the applications folder offers to move itself there
// (once per folder and version); the update framework's alerts are shown by the application.
//
// Crash reports: the application and the tool write their own (crash_reports.h); at launch, before
// the update set-up, a pending one is offered through "Email Support".
//
// GUI thread only. Nothing throws.
#pragma once

#include "update/standard_update_controller.h"
#include "update/ui/qt_update_controller_windows.h"
#include "update/ui/qt_update_install_presenter.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace cw {

class UpdateHookup : public ov::OVStandardUpdateControllerDelegate {
public:
    // `isFirstLaunch` is read when the controller asks for the launch conditions.
    explicit UpdateHookup(std::function<bool()> isFirstLaunch);
    ~UpdateHookup() override;

    // After launch: the offer of a pending crash report, the controller's set-up (first check;
    // none without an update feed), then, once the event loop runs, the offer to move into the
    // applications folder.
    void applicationDidFinishLaunching();
    // "Check for Updates…"; without a feed, an alert saying this build has none.
    void checkForUpdate();
    // Whether the build (or the user's defaults) names an update feed ("OVUpdateFeedURL").
    [[nodiscard]] static bool hasUpdateFeed();
    // At the first quit request only: the news marked for the quit.
    void showNewsAtFirstQuit();

    [[nodiscard]] ov::OVStandardUpdateController& controller() { return m_controller; }
    // The crash reports waiting in `folder` (regular ".crash" files, oldest first).
    [[nodiscard]] static std::vector<std::filesystem::path>
    pendingCrashReports(const std::filesystem::path& folder);

    bool updaterIsRunningInReleaseVersion(ov::OVStandardUpdateController&) override;
    std::optional<ov::OVUpdateCurrentConditions>
    currentConditionsForUpdating(ov::OVStandardUpdateController&) override;
    void updateInterfaceForUpdateControllerStatus(ov::OVStandardUpdateController&) override {}
    std::optional<ov::PlistValue::Dictionary>
    feedParametersForUpdating(ov::OVStandardUpdateController&) override;

private:
    std::function<bool()> m_isFirstLaunch;
    ov::QtUpdateInstallPresenter m_installPresenter;
    ov::QtUpdateControllerWindows m_windows;
    ov::OVStandardUpdateController m_controller;
    bool m_hasShownPostsOnQuit = false;
};

} // namespace cw
