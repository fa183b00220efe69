// The small panel shown while a check for updates that the user asked for runs: "Checking for
// updates…" with a spinning indicator and Cancel; then closed, or turned into an "up to date"
// message with OK (and optionally a second button).
//
// GUI thread (the process's main thread) only; making, running, changing and ending the panel
// assert it in debug builds. runModal() runs a modal loop and answers kClosed (close() after the
// check), kFirstButton (Cancel or OK) or kSecondButton ("Show All Updates" / "Show Pre-Release
// Updates").
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ov {

class OVUpdateCheckingPanel : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClosed = 0;
    static constexpr int kFirstButton = 1;
    static constexpr int kSecondButton = 2;

    // `applicationName` fills the up-to-date texts.
    explicit OVUpdateCheckingPanel(QString applicationName, QWidget* parent = nullptr);

    int runModal();
    [[nodiscard]] bool isRunning() const { return m_running; }
    // Ends the loop with kClosed; nothing when it does not run.
    void closePanel();
    void cancel();
    void showAllUpdates();

    void showUpToDate();
    void showUpToDateAndAllowShowAllUpdates();
    void showUpToDateButPrereleaseUpdatesAreAvailable();

    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString messageText() const;
    [[nodiscard]] QPushButton* firstButton() const { return m_button; }
    [[nodiscard]] QPushButton* secondButton() const { return m_secondButton; }

protected:
    void changeEvent(QEvent* event) override;
    void reject() override; // Escape is Cancel

private:
    void end(int code);
    void showUpToDateWith(const QString& message, const QString& secondTitle);

    QString m_applicationName;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_button = nullptr;
    QPushButton* m_secondButton = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_running = false;
};

} // namespace ov
