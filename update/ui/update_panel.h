// OVUpdatePanel: the window that offers updates: the versions of the release and pre-release
// tracks grouped into new, installed and older versions, the release notes of the selected
// version beside them, and the buttons that download, install or relaunch, or close the panel.
// Downloading and installing are the update's own operations; the panel starts them and shows
// their progress.
//
// Result codes (runModal(), the completion of showWindow()): kClosed (Cancel, Not Now, Close, or
// after an installation attempt), kContinues (the download goes on in the background, or the
// update's web page was opened), kRelaunch (the application relaunches into the installed
// update).
//
// The release notes show only when they are an https page of the update feed's own origin (http
// too when the feed itself is http); notes elsewhere, local files included, leave the notes area
// empty. Links in the notes, and any navigation of the notes off that origin, open in the user's
// browser or mail program (http, https and mailto only); the notes view never follows them.
//
// GUI thread (the process's main thread) only; making, filling, showing, closing, the commands
// and the download and installation callbacks assert it in debug builds. Nothing throws: download
// and installation errors are presented to the user.
#pragma once

#include "update/ui/update_panel_model.h"

#include <QDialog>
#include <QUrl>
#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;

namespace ov {

class HTMLView;

class OVUpdatePanel : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClosed = 0;
    static constexpr int kContinues = 1;
    static constexpr int kRelaunch = 3;

    // `feedURL`: the update feed, whose origin alone may provide release notes.
    explicit OVUpdatePanel(
        OVUpdatePanelRunningApplication running = OVUpdatePanelRunningApplication::fromHost(),
        QWidget* parent = nullptr, const QUrl& feedURL = feedURLOfUpdater());
    ~OVUpdatePanel() override;

    void showReleaseTrack(std::shared_ptr<OVUpdateTrack> releaseTrack,
                          std::string releaseDisplayName,
                          std::shared_ptr<OVUpdateTrack> prereleaseTrack,
                          std::string prereleaseDisplayName, bool showingOnlyNewUpdates,
                          bool forcesShowingAllUpdates, std::shared_ptr<OVUpdate> recommendedUpdate,
                          bool runningVersionIsRelease);
    void setAllowsDownloadingInBackground(bool allows) { m_allowsDownloadingInBackground = allows; }

    // Runs the panel in a modal loop; answers the result code.
    int runModal();
    // Shows the panel as a floating window; `completion` receives the result code once.
    void showWindow(std::function<void(int code)> completion);

    void install();
    void cancel();
    void changeDisplayMode(OVUpdatePanelDisplayMode mode);
    void changeChosenUpdate(std::shared_ptr<OVUpdate> update);
    void closeWithCode(int code);

    [[nodiscard]] const OVUpdatePanelModel& model() const { return m_model; }
    // The update of the selected row, if any.
    [[nodiscard]] std::shared_ptr<OVUpdate> selectedUpdate() const;

    // The controls, for tests and screenshots.
    [[nodiscard]] QPushButton* installButton() const { return m_installButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }
    [[nodiscard]] QLabel* titleField() const { return m_titleField; }
    [[nodiscard]] QLabel* infoField() const { return m_infoField; }
    [[nodiscard]] QLabel* statusField() const { return m_statusField; }
    [[nodiscard]] QWidget* sidebarContainer() const { return m_sidebarContainer; }
    [[nodiscard]] QListWidget* versionsTableView() const { return m_versionsTableView; }
    [[nodiscard]] HTMLView* webView() const { return m_webView; }

    // The shared updater's feed URL; empty without one.
    [[nodiscard]] static QUrl feedURLOfUpdater();

protected:
    void changeEvent(QEvent* event) override;
    void reject() override; // Escape or the window's close: Cancel

private:
    void willDisplay();
    void updateUIForSelectionAndDisplayMode();
    void updateUIForCurrentStatus();
    void reloadTableView();
    void displaySelectedUpdate(const std::shared_ptr<OVUpdate>& update);
    void selectionChanged();
    void presentError(const OVError& error);
    void applyNotesColourScheme();
    [[nodiscard]] QWidget* makeCell(const std::shared_ptr<OVUpdate>& update);

    OVUpdatePanelModel m_model;
    bool m_allowsDownloadingInBackground = false;
    bool m_displayedAsModal = false;
    bool m_closed = false;
    std::function<void(int)> m_completionHandler;
    std::vector<std::shared_ptr<OVUpdate>> m_rowUpdates; // by row; null for section headers
    bool m_reloading = false;

    QSplitter* m_mainSplitView;
    QWidget* m_sidebarContainer;
    QComboBox* m_displayModePopupButton;
    QListWidget* m_versionsTableView;
    QLabel* m_noUpdatesAvailableLabel;
    QLabel* m_titleField;
    QLabel* m_infoField;
    QLabel* m_secondaryField;
    QLabel* m_prereleaseField;
    HTMLView* m_webView;
    QLabel* m_installVersionLabel;
    QLabel* m_statusField;
    QProgressBar* m_progressIndicator;
    QPushButton* m_cancelButton;
    QPushButton* m_installButton;
    QTimer* m_progressTimer;
};

} // namespace ov
