/*
 * Shows the focused widget, its ancestors and the application in a small panel and keeps that list
 * current by polling. Showing the panel emits shown(), which refreshes at once and starts the
 * timer; hiding it stops the timer. Each refresh builds a new chain and compares it with the
 * stored one, and only a difference rebuilds the list and emits responderChainChanged().
 */
#include "appkit/ovc_responder_chain_window_controller.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ov {
namespace {

// Name and address are kept as text, so an entry remains usable after its object is gone.
ResponderEntry entryFor(const QObject* object) {
    return {QString::fromLatin1(object->metaObject()->className()),
            QString::asprintf("%p", static_cast<const void*>(object))};
}

} // namespace

// The flags and attributes together keep the panel from taking activation or focus, which would
// alter the chain being inspected.
OVCResponderChainPanel::OVCResponderChainPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QObject::tr("Responder Chain"));
}

void OVCResponderChainPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit shown();
}

void OVCResponderChainPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit hidden();
}

OVCResponderChainWindowController& OVCResponderChainWindowController::sharedInstance() {
    // Kept for the life of the process.
    static auto* controller = new OVCResponderChainWindowController;
    return *controller;
}

OVCResponderChainWindowController::OVCResponderChainWindowController() {
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &OVCResponderChainWindowController::refresh);
}

OVCResponderChainPanel* OVCResponderChainWindowController::window() {
    if (m_window)
        return m_window;
    m_window = new OVCResponderChainPanel;
    // Closing only hides the panel, so the hidden signal stops the timer and the same panel can be
    // shown again.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->resize(420, 320);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QTreeWidget(m_window);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({tr("Class"), tr("Address")});
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(m_list);
    // Polling runs while the window is shown, and starts again each time it is shown.
    connect(m_window, &OVCResponderChainPanel::shown, this, [this] {
        refresh();
        m_timer.start();
    });
    connect(m_window, &OVCResponderChainPanel::hidden, this, [this] { m_timer.stop(); });
    return m_window;
}

void OVCResponderChainWindowController::showWindow() {
    window()->show();
}

void OVCResponderChainWindowController::refresh() {
    std::vector<ResponderEntry> chain;
    // Where the platform activates the panel anyway, the chain stays that of the window that
    // was active before it.
    QWidget* active = QApplication::activeWindow();
    // m_inspected is a QPointer, so a window destroyed in the meantime reads as null and leaves
    // only the application in the chain.
    if (active && active == m_window.data())
        active = m_inspected;
    else
        m_inspected = active;
    if (active) {
        // parentWidget() also leads from a dialog to the window that owns it, so the chain can run
        // past the active window.
        for (QWidget* responder = active->focusWidget(); responder;
             responder = responder->parentWidget())
            chain.push_back(entryFor(responder));
    }
    if (QCoreApplication* application = QCoreApplication::instance())
        chain.push_back(entryFor(application));
    const bool changed = chain != m_chain;
    m_chain = std::move(chain);
    // The list is left alone while nothing changes, which keeps its selection and scroll position
    // between polls.
    if (m_list && changed) {
        m_list->clear();
        for (const ResponderEntry& entry : m_chain)
            new QTreeWidgetItem(m_list, {entry.className, entry.pointer});
    }
    if (changed)
        emit responderChainChanged();
}

} // namespace ov
