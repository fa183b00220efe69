/*
 * Puts a build's progress view into a window-modal sheet, with a button that folds the log in and
 * out and resizes the sheet to match. beginSheet attaches the build, folds the log and opens the
 * dialog; buildPanelClose ends it, and the finished handler calls the completion and then detaches
 * the build. The Close actions are set in the constructor, before a build is attached, because the
 * progress view looks them up when it displays an ended build.
 */
#include "app/shell/build_progress_panel.h"

#include "app/build/build_process.h"
#include "foundation/main_queue.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace cw {

BuildProgressPanelViewController::BuildProgressPanelViewController(QWidget* parent)
    : BuildProgressViewController(parent), m_logDisclosureButton(new QToolButton) {
    OV_ASSERT_MAIN_THREAD();
    m_logDisclosureButton->setObjectName(QStringLiteral("logDisclosureButton"));
    m_logDisclosureButton->setCheckable(true);
    m_logDisclosureButton->setChecked(false);
    m_logDisclosureButton->setArrowType(Qt::RightArrow);
    m_logDisclosureButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_logDisclosureButton->setAutoRaise(true);
    m_logDisclosureButton->setText(tr("Show Log"));
    connect(m_logDisclosureButton, &QToolButton::toggled, this, [this] { updateLogVisibility(); });
    // Between the status rows and the log.
    mainLayout()->insertWidget(mainLayout()->count() - 1, m_logDisclosureButton, 0, Qt::AlignLeft);
}

void BuildProgressPanelViewController::updateLogVisibility() {
    OV_ASSERT_MAIN_THREAD();
    const bool on = m_logDisclosureButton->isChecked();
    m_logDisclosureButton->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    logTextView()->setVisible(on);
    // An open log shows a readable stretch of lines, and the sheet grows to hold it; a closed
    // one gives the room back.
    constexpr int kShownLogLines = 16;
    // Room for the frame on both sides plus 8 pixels: with a frame width of 1 and a line spacing
    // of 15, the minimum is 16 * 15 + 10 = 250.
    const int frame = 2 * logTextView()->frameWidth() + 8;
    logTextView()->setMinimumHeight(
        on ? logTextView()->fontMetrics().lineSpacing() * kShownLogLines + frame : 0);
    QWidget* sheet = window();
    // Without an enclosing window, window() returns this widget itself, and there is no sheet to
    // resize.
    if (sheet == this || !sheet->isWindow())
        return;
    int height = sheet->sizeHint().height();
    // The height is capped at nine tenths of the usable screen: 900 of 1000 pixels.
    if (const QScreen* screen = sheet->screen())
        height = std::min(height, screen->availableGeometry().height() * 9 / 10);
    // Opening the log never shrinks a sheet the user has made taller.
    sheet->resize(sheet->width(), on ? std::max(height, sheet->height()) : height);
}

BuildProgressPanel::BuildProgressPanel(QWidget* parent)
    : QDialog(parent), m_progressVC(new BuildProgressPanelViewController) {
    OV_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("buildProgressPanel"));
    setWindowTitle(tr("Build"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_progressVC);
    const BuildProgressViewController::EndStateAction close{tr("Close"),
                                                            [this] { buildPanelClose(); }};
    m_progressVC->buildDoneBuildAction = close;
    m_progressVC->buildFailedBuildAction = close;
    m_progressVC->buildCancelledBuildAction = close;
}

void BuildProgressPanel::beginSheet(std::shared_ptr<BuildProcess> buildProcess,
                                    std::function<void(int)> completionHandler) {
    OV_ASSERT_MAIN_THREAD();
    m_progressVC->attachBuildProcess(std::move(buildProcess));
    m_progressVC->logDisclosureButton()->setChecked(false);
    // Called directly because setChecked(false) emits nothing when the button is already off. It
    // also changes the sheet's height, so the fixed starting size is set after it.
    m_progressVC->updateLogVisibility();
    resize(kSheetWidth, kSheetHeight);
    QPointer<BuildProgressPanel> weakSelf(this);
    // The completion runs while the build is still attached. It may delete the panel, hence the
    // guarded pointer.
    connect(this, &QDialog::finished, this,
            [weakSelf, completionHandler = std::move(completionHandler)](int result) {
                if (completionHandler)
                    completionHandler(result);
                if (weakSelf)
                    weakSelf->m_progressVC->detachBuildProcess();
            });
    open();
}

void BuildProgressPanel::buildPanelClose() {
    OV_ASSERT_MAIN_THREAD();
    if (isVisible())
        done(1);
    // A panel that is not visible emits no finished signal, so the build is detached here too.
    m_progressVC->detachBuildProcess();
}

// Closes through buildPanelClose, so the result is 1 and not QDialog's usual 0 for a rejection.
void BuildProgressPanel::reject() {
    OV_ASSERT_MAIN_THREAD();
    BuildProcess* build = m_progressVC->buildProcess();
    if (!build || isFinal(build->status()))
        buildPanelClose();
}

} // namespace cw
