/*
 * Shows the bundle's release notes in a window whose web view lasts from one showing to the next
 * close. showWindow builds the view and loads the notes if there is no view, then brings the
 * window forward; closeEvent discards the view but keeps the window for reuse.
 */
#include "app/shell/release_notes_window.h"

#include "appkit/screens.h"
#include "appkit/web/html_view.h"
#include "foundation/bundle.h"
#include "foundation/main_queue.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QVBoxLayout>

namespace cw {

std::filesystem::path releaseNotesPath(const ov::Bundle& bundle) {
    return bundle.resourcesPath() / "Changes" / "ReleaseNotes.html";
}

// The bundle is kept by reference and read again when the notes are loaded, so it must outlive
// this window.
ReleaseNotesWindowController::ReleaseNotesWindowController(const ov::Bundle& bundle,
                                                           QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_bundle(bundle) {
    OV_ASSERT_MAIN_THREAD();
    setWindowTitle(tr("Release Notes"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(640, 560);
}

ReleaseNotesWindowController::~ReleaseNotesWindowController() = default;

ReleaseNotesWindowController& ReleaseNotesWindowController::shared() {
    // Made on the first call and never deleted, so the reference stays valid until the process
    // ends.
    static auto* controller = new ReleaseNotesWindowController(ov::Bundle::main());
    return *controller;
}

void ReleaseNotesWindowController::showWindow() {
    OV_ASSERT_MAIN_THREAD();
    // While the window is open the view is kept, without reloading; the window is just centred and
    // raised again.
    if (!m_webView) {
        m_webView = new ov::HTMLView(this);
        layout()->addWidget(m_webView);
        std::error_code error;
        const std::filesystem::path notes = releaseNotesPath(m_bundle);
        if (std::filesystem::is_regular_file(notes, error)) {
            m_webView->load(QUrl::fromLocalFile(QString::fromStdString(notes.string())));
        }
    }
    ov::centerOnScreen(*this);
    show();
    raise();
    activateWindow();
}

void ReleaseNotesWindowController::closeEvent(QCloseEvent* event) {
    if (m_webView) {
        // deleteLater: the close may come from inside the view's own event handling.
        m_webView->hide();
        m_webView->deleteLater();
        // Cleared at once, because the pointer would stay set until the deferred deletion runs,
        // and a showing before then would reuse the dying view.
        m_webView = nullptr;
    }
    QWidget::closeEvent(event);
}

} // namespace cw
