/*
 * Keeps one progress view attached to the build that the window's session currently holds. Showing
 * the pane connects to the session's change signal and then applies the current build; hiding it
 * drops the connection and leaves the view's build alone.
 */
#include "app/shell/pi_doc_build_log_view_controller.h"

#include "app/shell/build_progress_view_controller.h"
#include "app/shell/pi_doc_build_session.h"
#include "app/shell/pi_doc_window_controller.h"
#include "foundation/main_queue.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace cw {

PIDocBuildLogViewController::PIDocBuildLogViewController(QWidget* parent)
    : PIDocViewController(parent), m_progressVC(new BuildProgressViewController) {
    OV_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("buildLogPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_progressVC);
}

PIDocBuildLogViewController::~PIDocBuildLogViewController() = default;

void PIDocBuildLogViewController::viewWillAppear() {
    if (PIDocWindowController* window = docWindowControllerOf(*this)) {
        // Drops an earlier connection first, so being shown twice without a hide between cannot
        // leave two connections of which just the newest could be removed.
        QObject::disconnect(m_viewObserver);
        m_viewObserver = connect(&window->buildSession(), &PIDocBuildSession::buildProcessChanged,
                                 this, [this] { applyWindowBuildProcess(); });
    }
    // Picks up a build that replaced the old one while the pane was hidden and not connected.
    applyWindowBuildProcess();
}

void PIDocBuildLogViewController::viewDidDisappear() {
    QObject::disconnect(m_viewObserver);
}

void PIDocBuildLogViewController::applyWindowBuildProcess() {
    PIDocWindowController* window = docWindowControllerOf(*this);
    const std::shared_ptr<BuildProcess> build =
        window ? window->buildSession().sharedBuildProcess() : std::shared_ptr<BuildProcess>();
    // The same build, or none on both sides, is not attached again.
    if (build.get() != m_progressVC->buildProcess())
        m_progressVC->attachBuildProcess(build);
}

} // namespace cw
