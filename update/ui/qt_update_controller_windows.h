// The windows of the standard update controller in a Qt application: the checking panel, the
// update panel (one at a time, kept while shown), the news post window (the shared one while
// the application runs, one of its own for the posts shown at quit), alerts, error messages and
// the read-only-volume complaint.
//
// GUI thread (the process's main thread) only; every window call asserts it in debug builds.
// Alerts, error messages and the read-only-volume complaint are shown through the shared dialogs
// and return at once; the complaint's answer comes through its completion.
#pragma once

#include "update/standard_update_controller.h"
#include "update/ui/checking_panel.h"
#include "update/ui/update_panel.h"
#include "update/ui/update_post_window_controller.h"

#include <QPointer>
#include <memory>

namespace ov {

class QtUpdateControllerWindows : public OVUpdateControllerWindows {
public:
    explicit QtUpdateControllerWindows(const QString& applicationName);
    ~QtUpdateControllerWindows() override;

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
    void confirmMoveFromReadOnlyVolume(const std::string& message,
                                       const std::string& informativeText,
                                       std::function<void(bool move)> answered) override;

    // The update panel while it is shown.
    [[nodiscard]] OVUpdatePanel* updatePanel() const { return m_updatePanel; }

private:
    OVUpdateCheckingPanel& checkingPanel();

    QString m_applicationName;
    std::unique_ptr<OVUpdateCheckingPanel> m_checkingPanel;
    QPointer<OVUpdatePanel> m_updatePanel;
    std::unique_ptr<OVUpdatePostWindowController> m_postWindowAtQuit;
};

} // namespace ov
