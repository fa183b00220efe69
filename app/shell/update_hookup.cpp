/*
 * Ties the update framework to the application. The constructor registers the install presenter in
 * a shared slot, and the destructor empties it. After launch the crash report offer comes first,
 * then this object becomes the controller's delegate, then set-up runs if a feed is known. From
 * there the controller calls back for its launch conditions and feed parameters, which are worked
 * out afresh at each call.
 */
#include "app/shell/update_hookup.h"

#include "app/build/cratewright_usage_statistics.h"
#include "app/shell/crash_reports.h"
#include "appkit/dialogs.h"
#include "foundation/bundle.h"
#include "foundation/crash_report_writer.h"
#include "foundation/standard_paths.h"
#include "logging/ov_log.h"
#include "update/update_app_mover.h"
#include "update/update_host.h"
#include "update/updater.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>

namespace cw {

namespace fs = std::filesystem;

// Members are initialised in declaration order, so m_windows must stay declared before
// m_controller, which is given it here.
UpdateHookup::UpdateHookup(std::function<bool()> isFirstLaunch)
    : m_isFirstLaunch(std::move(isFirstLaunch)),
      m_windows(QString::fromStdString(ov::OVUpdateHost::host().name())),
      m_controller(m_windows, ov::OVUpdateHost::host().isRunningOnReadOnlyVolume()) {
    ov::OVUpdateInstallPresenter::setShared(&m_installPresenter);
}

UpdateHookup::~UpdateHookup() {
    // The destructor body runs before the members are destroyed, so the shared pointer is cleared
    // while m_installPresenter still exists.
    ov::OVUpdateInstallPresenter::setShared(nullptr);
}

std::vector<fs::path> UpdateHookup::pendingCrashReports(const fs::path& folder) {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code error;
    // With an error code passed, a folder that is missing or cannot be opened gives an end
    // iterator, so the result is an empty list.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && entry.path().extension() == ov::kCrashReportExtension)
            found.emplace_back(entry.last_write_time(ignored), entry.path());
    }
    // Pairs compare by time, then by path, so reports written at the same time still come in a
    // fixed order.
    std::sort(found.begin(), found.end());
    std::vector<fs::path> reports;
    for (auto& [time, path] : found)
        reports.push_back(std::move(path));
    return reports;
}

void UpdateHookup::applicationDidFinishLaunching() {
    CrashReports::offerPendingReports();
    // Set before setup() so that questions asked during set-up already find their delegate.
    m_controller.setDelegate(this);
    // A build made without a feed address has nothing to ask: no check at start-up.
    if (hasUpdateFeed())
        m_controller.setup();
    else
        OVLog(5, "This build has no update feed; updates are not checked.");
    // The offer to move comes once the event loop runs, so that it is a sheet on the document
    // window opened at launch rather than hidden behind it; it returns at once and holds nothing
    // back. A move quits the application itself.
    QTimer::singleShot(0, [] { ov::OVUpdateAppMover::moveToApplicationsFolderIfNecessary(); });
}

bool UpdateHookup::hasUpdateFeed() {
    return ov::OVUpdater::sharedUpdater().feedURL().has_value();
}

void UpdateHookup::checkForUpdate() {
    if (!hasUpdateFeed()) {
        ov::Alert alert;
        alert.text = QStringLiteral("%1 can\u2019t check for updates.")
                         .arg(QString::fromStdString(ov::OVUpdateHost::host().name()));
        alert.informativeText = QStringLiteral(
            "This build has no update feed. Updates come from wherever you installed it.");
        ov::Dialogs::shared().runAlert(QApplication::activeWindow(), alert, [](int) {});
        return;
    }
    m_controller.checkForUpdateAndShowChecking(true, true);
}

void UpdateHookup::showNewsAtFirstQuit() {
    if (m_hasShownPostsOnQuit)
        return;
    // Set before the posts are shown, so a second quit request arriving meanwhile does not show
    // them again.
    m_hasShownPostsOnQuit = true;
    m_controller.showPostsAtQuit();
}

bool UpdateHookup::updaterIsRunningInReleaseVersion(ov::OVStandardUpdateController&) {
    return true;
}

std::optional<ov::OVUpdateCurrentConditions>
UpdateHookup::currentConditionsForUpdating(ov::OVStandardUpdateController&) {
    ov::OVUpdateCurrentConditions conditions;
    // Not a running count: 1 stands for the first launch and 2 for any later one.
    conditions.launch = m_isFirstLaunch() ? 1 : 2;
    return conditions;
}

std::optional<ov::PlistValue::Dictionary>
UpdateHookup::feedParametersForUpdating(ov::OVStandardUpdateController&) {
    const auto text = CratewrightUsageStatistics::weeklyStatsFeedParameter();
    // Without statistics the answer is an empty dictionary, not an absent one.
    if (!text)
        return ov::PlistValue::Dictionary{};
    return ov::PlistValue::Dictionary{{"weeklyStats", *text}};
}

} // namespace cw
