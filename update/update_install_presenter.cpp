/*
 * Holds the pointer to the presenter in use and supplies the default behaviour when none is
 * installed. The default logs and runs the completion before returning, so callers must be ready
 * for an answer inside their own call. The pointer has no lock; it relies on main-thread use.
 */
#include "update/update_install_presenter.h"

#include "foundation/main_queue.h"
#include "logging/ov_log.h"

namespace ov {

namespace {

OVUpdateInstallPresenter gDefault;
OVUpdateInstallPresenter* gShared = nullptr;

} // namespace

OVUpdateInstallPresenter& OVUpdateInstallPresenter::shared() {
    OV_ASSERT_MAIN_THREAD();
    return gShared ? *gShared : gDefault;
}

void OVUpdateInstallPresenter::setShared(OVUpdateInstallPresenter* presenter) {
    OV_ASSERT_MAIN_THREAD();
    // Whoever installs a presenter must pass null before destroying it, or shared() would return a
    // dangling reference.
    gShared = presenter;
}

void OVUpdateInstallPresenter::presentNewVersionInDownloads(const std::filesystem::path& moved) {
    OV_ASSERT_MAIN_THREAD();
    OVLog(5, "OVUpdate: the new version is ready for you to install: %s", moved.c_str());
}

void OVUpdateInstallPresenter::presentAlert(const std::string& message,
                                            const std::string& informativeText,
                                            AlertCompletion answered) {
    OV_ASSERT_MAIN_THREAD();
    OVLog(5, "OVUpdate: %s %s", message.c_str(), informativeText.c_str());
    if (answered)
        answered();
}

void OVUpdateInstallPresenter::confirmMove(const std::string& message, const std::string&,
                                           MoveCompletion answered) {
    OV_ASSERT_MAIN_THREAD();
    OVLog(5, "OVUpdate: not offered: %s", message.c_str());
    // Declined but not suppressed, so the default never silences later offers.
    if (answered)
        answered(false, false);
}

} // namespace ov
