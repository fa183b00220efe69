// The view of one build: a status image, a title, a one-line status, a progress bar, one action
// button (Cancel / Stop Waiting while the build runs, an end-state action afterwards) and the
// build's whole log.
//
// It follows the attached build process only through the build engine's status notification and
// reads of the process. The log shows the build's shared log document (BuildLogTextFeed): log
// additions are coalesced (at most one update per interval, whatever the number of additions),
// only the text added since the last update is read, and nothing is read while no view of the
// build is visible. The progress is polled every 0.05 seconds while the build runs.
//
// Thread rules: GUI thread only (the public members assert it in debug builds); the notification
// handlers run on the posting thread and only queue work onto the main queue. Nothing throws.
#pragma once

#include "app/build/build_process_status.h"
#include "app/shell/build_log_text_feed.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace ov {
class ObservationToken;
} // namespace ov

namespace cw {

class BuildProcess;

class BuildProgressViewController : public QWidget {
    Q_OBJECT

public:
    // How often the progress is polled, and the shortest time between two log updates.
    static constexpr int kPollingIntervalMilliseconds = 50;
    static constexpr double kLogUpdateInterval = BuildLogTextFeed::kUpdateInterval;

    // What the action button does once the build has ended; an unset action hides the button.
    struct EndStateAction {
        QString title;
        std::function<void()> action;
    };
    std::optional<EndStateAction> buildDoneBuildAction;
    std::optional<EndStateAction> buildFailedBuildAction;
    std::optional<EndStateAction> buildCancelledBuildAction;

    explicit BuildProgressViewController(QWidget* parent = nullptr);
    ~BuildProgressViewController() override;

    void attachBuildProcess(std::shared_ptr<BuildProcess> buildProcess);
    void detachBuildProcess();
    [[nodiscard]] BuildProcess* buildProcess() const { return m_buildProcess.get(); }

    // Refreshes every element from the attached build (or the no-build state).
    void updateStatusDisplay();
    // Refreshes the status line and the progress bar from the build's current progress.
    void updateProgressDisplay();

    // Sends cancel to the running build and disables the button.
    void buildCancel();
    // Shows the build's package in the file manager.
    void revealBuildInFinder();

    [[nodiscard]] QLabel* statusImageView() const { return m_statusImageView; }
    [[nodiscard]] QLabel* titleField() const { return m_titleField; }
    [[nodiscard]] QLabel* statusField() const { return m_statusField; }
    [[nodiscard]] QProgressBar* progressIndicator() const { return m_progressIndicator; }
    [[nodiscard]] QPushButton* buildActionButton() const { return m_buildActionButton; }
    [[nodiscard]] QPlainTextEdit* logTextView() const { return m_logTextView; }
    [[nodiscard]] bool isPolling() const { return m_pollingTimer != nullptr; }
    // How many times the log view has been changed since the view was made (a new build, text
    // appended); for tests.
    [[nodiscard]] int logViewUpdateCount() const { return m_logViewUpdateCount; }

    // The status image of a build status, tinted as the view shows it.
    [[nodiscard]] static QPixmap statusImage(BuildProcessStatus status);

protected:
    void showEvent(QShowEvent* event) override;
    // Where subclasses put controls of their own, between the status rows and the log.
    [[nodiscard]] QVBoxLayout* mainLayout() const { return m_layout; }

private:
    void setButton(const QString& title, std::function<void()> action, bool enabled);
    void applyEndStateAction(const std::optional<EndStateAction>& action);
    void showFailure();
    void setPolling(bool on);

    QVBoxLayout* m_layout;
    QLabel* m_statusImageView;
    QLabel* m_titleField;
    QLabel* m_statusField;
    QProgressBar* m_progressIndicator;
    QPushButton* m_buildActionButton;
    QPlainTextEdit* m_logTextView;
    std::function<void()> m_buttonAction;

    std::shared_ptr<BuildProcess> m_buildProcess;
    std::unique_ptr<ov::ObservationToken> m_buildProcessObserver;
    std::shared_ptr<BuildLogTextFeed> m_logFeed;
    QMetaObject::Connection m_logFeedConnection;
    // Blocks already handed to the main queue check it, so a controller that is gone (or that
    // now follows another build) ignores them.
    std::shared_ptr<int> m_attachment;
    QTimer* m_pollingTimer = nullptr;
    int m_logViewUpdateCount = 0;
};

} // namespace cw
