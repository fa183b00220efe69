/*
 * Shows the title, build state and file path of whichever window holds the view. It stores no such
 * state: updateContents and menuNeedsUpdate read it afresh from the window each time. A refresh
 * comes from a build notification, from a title or modified event of the window caught by the
 * event filter, or from the view being reparented or shown. The last two events also move the
 * filter to the current window, so the view needs no setup call from its owner.
 */
#include "app/shell/pi_doc_toolbar_lcd_view.h"

#include "app/build/build_process.h"
#include "app/document/named_image.h"
#include "app/document/pi_document.h"
#include "app/shell/pi_doc_build_session.h"
#include "app/shell/pi_doc_window_controller.h"
#include "appkit/appearance.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace cw {

namespace fs = std::filesystem;

namespace {

// The title as the desktop shows it: the edited mark placeholder filled in.
QString shownTitle(const QWidget& window) {
    // Qt keeps the placeholder in windowTitle(), so "Demo[*]" has to become "Demo*" for a modified
    // window and "Demo" otherwise.
    QString title = window.windowTitle();
    title.replace(QStringLiteral("[*]"),
                  window.isWindowModified() ? QStringLiteral("*") : QString());
    return title;
}

} // namespace

// For /home/a/demo the result is /home/a/demo, /home/a, /home; the root has no relative part,
// which ends the loop. Normalising works on the text alone: /home/a/../b becomes /home/b without a
// look at the disk. An empty path gives no entries.
std::vector<fs::path> pathMenuEntries(const fs::path& file) {
    std::vector<fs::path> entries;
    fs::path path = file.lexically_normal();
    // A path that ends in a separator has an empty file name; /home/a/ is cut to /home/a so that
    // the folder is not listed twice.
    if (!path.has_filename())
        path = path.parent_path();
    while (path.has_relative_path()) {
        entries.push_back(path);
        path = path.parent_path();
    }
    return entries;
}

// The label texts set here are placeholders until the first updateContents. The button and the
// labels get their parent from the layout below, the menu gets its parent at once.
PIDocToolbarLCDView::PIDocToolbarLCDView(QWidget* parent)
    : QWidget(parent), m_iconView(new QToolButton), m_pathMenu(new QMenu(this)),
      m_windowTitleField(new QLabel(QStringLiteral("Window title"))),
      m_buildStatusField(new QLabel(QStringLiteral("build status"))) {
    OV_ASSERT_MAIN_THREAD();
    const QIcon face = namedImage(QStringLiteral("LCD_Installer_16"));
    Q_ASSERT_X(!face.isNull(), "PIDocToolbarLCDView", "the image LCD_Installer_16 is missing");
    m_iconView->setIcon(face);
    m_iconView->setIconSize(QSize(16, 16));
    m_iconView->setFixedSize(20, 20);
    m_iconView->setAutoRaise(true);
    m_iconView->setPopupMode(QToolButton::InstantPopup);
    // No menu arrow: the icon alone is the button's face.
    m_iconView->setStyleSheet(
        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"
                       "QToolButton { border: none; padding: 0; }"));
    m_iconView->setMenu(m_pathMenu);
    // Filling the menu on each opening keeps it right after the document is saved under another
    // path.
    connect(m_pathMenu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(); });

    QFont titleFont = m_windowTitleField->font();
    titleFont.setPixelSize(13);
    m_windowTitleField->setFont(titleFont);
    // Ignored lets a long title be cut short instead of claiming width from the status. Of the 480
    // pixels, the margins (24), icon (20) and gaps (8 and 20) leave 408; the status takes what its
    // text needs and the title gets the rest.
    m_windowTitleField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_windowTitleField->setMinimumWidth(0);
    QFont statusFont = m_buildStatusField->font();
    statusFont.setPixelSize(11);
    m_buildStatusField->setFont(statusFont);
    m_buildStatusField->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(0);
    layout->addWidget(m_iconView);
    layout->addSpacing(8);
    layout->addWidget(m_windowTitleField, 1);
    layout->addSpacing(20);
    layout->addWidget(m_buildStatusField);
    setFixedSize(kWidth, kHeight);

    // The null object means builds of any window; updateContents then reads only this window's
    // build. The main queue keeps the label changes on the GUI thread. The callback holds a bare
    // this, so the observation must not outlive the view, and its token is a member.
    m_statusObservation = ov::NotificationCenter::defaultCenter().addObserver(
        BuildProcess::BuildProcessStatusDidChange, nullptr, ov::ObserverQueue::main(),
        [this](const ov::Notification&) { updateContents(); });
}

PIDocToolbarLCDView::~PIDocToolbarLCDView() = default;

QSize PIDocToolbarLCDView::sizeHint() const {
    OV_ASSERT_MAIN_THREAD();
    return {kWidth, kHeight};
}

QString PIDocToolbarLCDView::statusText(BuildProcessStatus status) {
    // A build that has not begun yet reads the same as a running one. There is no default case, so
    // a compiler that checks enum switches can point here when a status is added; a value outside
    // the enum gives an empty text.
    switch (status) {
    case BuildProcessStatus::initial:
    case BuildProcessStatus::building:
        return tr("Building\u2026");
    case BuildProcessStatus::waitingForAppleToNotarize:
        return tr("Waiting for Apple to Notarize\u2026");
    case BuildProcessStatus::done:
        return tr("Build Succeeded");
    case BuildProcessStatus::failed:
        return tr("Build Failed");
    case BuildProcessStatus::cancelled:
        return tr("Build Cancelled");
    }
    return {};
}

void PIDocToolbarLCDView::updateContents() {
    OV_ASSERT_MAIN_THREAD();
    // For a view without a parent, window() is the view itself: the cast then gives null and both
    // texts become empty.
    QWidget* window = this->window();
    const auto* controller = qobject_cast<PIDocWindowController*>(window);
    const BuildProcess* build = controller ? controller->buildSession().buildProcess() : nullptr;
    m_buildStatusField->setText(build ? statusText(build->status()) : QString());
    m_windowTitleField->setText(window && window != this ? shownTitle(*window) : QString());
}

void PIDocToolbarLCDView::menuNeedsUpdate() {
    OV_ASSERT_MAIN_THREAD();
    // The first entry of a pull-down is its face; every entry is made afresh.
    m_pathMenu->clear();
    const auto* controller = qobject_cast<PIDocWindowController*>(window());
    if (!controller || !controller->document().filePath())
        return;
    ov::Workspace& workspace = ov::Workspace::shared();
    for (const fs::path& entry : pathMenuEntries(*controller->document().filePath())) {
        const QString path = QString::fromStdString(entry.string());
        // The entry shows only the last part of the path; the full path is kept in the action's
        // data and by the handler.
        QAction* action = m_pathMenu->addAction(QString::fromStdString(entry.filename().string()));
        action->setData(path);
        action->setIcon(workspace.iconForFile(path));
        // The path is captured by value because the handler runs long after this loop has ended.
        connect(action, &QAction::triggered, this,
                [path] { ov::Workspace::shared().revealFile(path); });
    }
}

// Moves the event filter to the window that holds the view now. A view that is its own window
// watches nothing. Taking the filter off the old window first keeps that window's title changes
// from refreshing this view.
void PIDocToolbarLCDView::watchWindow() {
    QWidget* window = this->window();
    if (window == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = window != this ? window : nullptr;
    if (m_watchedWindow)
        m_watchedWindow->installEventFilter(this);
}

bool PIDocToolbarLCDView::event(QEvent* event) {
    // ParentChange reaches a widget only when its own parent changes. If the strip or toolbar
    // around the view is put into a window instead, Show is the event that reveals the new window.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        watchWindow();
        updateContents();
    }
    return QWidget::event(event);
}

bool PIDocToolbarLCDView::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees all events of the window but reacts to these two, and the base class's
    // result lets the window handle them too.
    if (watched == m_watchedWindow &&
        (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ModifiedChange))
        updateContents();
    return QWidget::eventFilter(watched, event);
}

void PIDocToolbarLCDView::paintEvent(QPaintEvent*) {
    // A faint panel: black at 6 % on a light window, white at 6 % on a dark one.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Read from the palette at each paint, so a switch between light and dark shows with the next
    // repaint.
    const bool dark = ov::appearanceOfPalette(palette()) == ov::Appearance::dark;
    QColor fill = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    fill.setAlphaF(0.06);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 9, 9);
    painter.fillPath(panel, fill);
}

} // namespace cw
