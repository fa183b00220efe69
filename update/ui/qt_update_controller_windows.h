// The windows of the standard update controller in a Qt application: the checking panel, alerts,
// error messages and the read-only-volume complaint. The update panel and the news post window
// are not part of this build: an available update is announced in an alert that opens its web
// page, and news posts stay unshown (and unhandled) for a later run.
//
// GUI thread only.
#pragma once

#include "update/standard_update_controller.h"
#include "update/ui/checking_panel.h"

#include <memory>

namespace ov {

class QtUpdateControllerWindows : public OVUpdateControllerWindows {
public:
    explicit QtUpdateControllerWindows(const QString& applicationName);

    int runCheckingPanel() override;
    [[nodiscard]] bool isCheckingPanelVisible() const override;
    void closeCheckingPanel() override;
    void showUpToDateInCheckingPanel() override;
    void showAlert(const std::string& message, const std::string& informativeText) override;
    void presentError(const OVError& error, bool offerSupportEmail) override;
    void showUpdatePanel(const std::shared_ptr<OVUpdateTrack>& releaseTrack,
                         const std::shared_ptr<OVUpdateTrack>& prereleaseTrack,
                         const std::shared_ptr<OVUpdate>& recommended,
                         bool runningVersionIsRelease) override;
    int showPosts(const OVUpdatePostList& posts, bool atQuit) override;
    bool confirmMoveFromReadOnlyVolume(const std::string& message,
                                       const std::string& informativeText) override;

private:
    QString m_applicationName;
    std::unique_ptr<OVUpdateCheckingPanel> m_checkingPanel;
};

} // namespace ov
