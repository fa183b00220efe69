/*
 * Builds a document window's toolbar as one strip widget inside a fixed QToolBar and connects its
 * buttons to the window's parts. The constructor walks the default identifiers, makes an item for
 * each custom one and adds the strip to the window. An item's object name is its identifier, and
 * later lookups depend on that. An event filter on the sidebar keeps the strip aligned with the
 * divider below it. The window's sidebar must exist before the controller is made, and the edit
 * commands and the build session before a button is used.
 */
#include "app/shell/pi_doc_toolbar_controller.h"

#include "app/document/named_image.h"
#include "app/shell/app_delegate.h"
#include "app/shell/pi_doc_build_session.h"
#include "app/shell/pi_doc_edit_commands.h"
#include "app/shell/pi_doc_main_sidebar_view_controller.h"
#include "app/shell/pi_doc_toolbar_lcd_view.h"
#include "app/shell/pi_doc_window_controller.h"
#include "app/shell/toolbar_strip.h"
#include "foundation/main_queue.h"

#include <QEvent>
#include <QLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace cw {

namespace {

// Returns a button without a parent; whoever places it in a layout or another widget passes on its
// ownership.
QToolButton* makeButton(const QString& identifier, const QIcon& icon, const QString& label,
                        bool bordered) {
    auto* button = new QToolButton;
    button->setObjectName(identifier);
    // The images are shapes; they take the button's text colour.
    QIcon tinted;
    const QPalette& palette = button->palette();
    // One pixmap per mode for normal and for double-density screens. Without the disabled pixmaps
    // Qt would derive its own greyed image instead of using the palette's disabled text colour.
    for (const qreal ratio : {1.0, 2.0}) {
        tinted.addPixmap(
            tintedPixmap(icon, QSize(20, 20), ratio, palette.color(QPalette::ButtonText)),
            QIcon::Normal);
        tinted.addPixmap(tintedPixmap(icon, QSize(20, 20), ratio,
                                      palette.color(QPalette::Disabled, QPalette::ButtonText)),
                         QIcon::Disabled);
    }
    button->setIcon(tinted);
    button->setIconSize(QSize(20, 20));
    button->setText(label);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(!bordered);
    // Tab reaches the toolbar's buttons like any other; a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedSize(bordered ? QSize(38, 28) : QSize(28, 28));
    return button;
}

} // namespace

PIDocToolbarController::PIDocToolbarController(PIDocWindowController* windowController)
    : m_docWindowController(windowController) {
    OV_ASSERT_MAIN_THREAD();
    Q_ASSERT(windowController);
    m_toolbar = new QToolBar;
    m_toolbar->setObjectName(QLatin1String(kToolbarIdentifier));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Fixed in place: it cannot be moved, torn off, hidden or rearranged.
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->toggleViewAction()->setEnabled(false);
    m_toolbar->setContentsMargins(0, 0, 0, 0);
    m_toolbar->layout()->setContentsMargins(0, 0, 0, 0);
    m_toolbar->setStyleSheet(QStringLiteral("QToolBar { border: none; padding: 0; spacing: 0; }"));

    QWidget* sidebar = windowController->mainSidebarViewController();
    // With the sidebar's right edge at x = 240 in the window and the strip starting at x = 10, the
    // result is 230. Until the toolbar is added below, the two are in different windows, mapTo
    // would have no common ancestor to map to, and the edge counts as 0. The QPointer covers a
    // sidebar that is deleted before the strip.
    m_strip = new ToolbarStrip([sidebar = QPointer<QWidget>(sidebar)](const QWidget& strip) {
        // The sidebar's right edge, in the strip's coordinates.
        if (!sidebar || sidebar->window() != strip.window())
            return 0;
        return sidebar->mapTo(sidebar->window(), QPoint(sidebar->width(), 0)).x() -
               strip.mapTo(strip.window(), QPoint(0, 0)).x();
    });
    m_strip->setCenteredItemIdentifier(QLatin1String(kStatusItem));
    // makeItem returns null for the flexible spaces and the separator; the strip gets those
    // entries by identifier alone.
    for (const QString& identifier : defaultItemIdentifiers())
        m_strip->addEntry(identifier, makeItem(identifier));
    m_toolbar->addWidget(m_strip);
    // Only after m_strip is set, because eventFilter uses it unchecked.
    sidebar->installEventFilter(this);

    // The window becomes the toolbar's parent and so its owner; from here the strip and the
    // sidebar share a window.
    windowController->addToolBar(Qt::TopToolBarArea, m_toolbar);
    windowController->setUnifiedTitleAndToolBarOnMac(true);
    validateVisibleItems();
}

// Deletes no widget: the toolbar and the strip inside it belong to the window.
PIDocToolbarController::~PIDocToolbarController() = default;

std::vector<QString> PIDocToolbarController::defaultItemIdentifiers() {
    // The first space pushes Add and Remove to the right, up to the separator. The flexible space
    // occurs three times, so its identifier does not name a single entry.
    return {QLatin1String(kFlexibleSpaceItem), QLatin1String(kAddItem),
            QLatin1String(kRemoveItem),        QLatin1String(kSidebarTrackingSeparatorItem),
            QLatin1String(kHelpItem),          QLatin1String(kFlexibleSpaceItem),
            QLatin1String(kStatusItem),        QLatin1String(kFlexibleSpaceItem),
            QLatin1String(kBuildItem)};
}

// Makes a new widget without a parent on each call and names it after the identifier, which is how
// toolbarItemWith finds it. The click handlers use this controller as their context, so they stop
// working once it is destroyed, and they look up the window's parts at the click rather than now.
QWidget* PIDocToolbarController::makeItem(const QString& identifier) {
    OV_ASSERT_MAIN_THREAD();
    if (identifier == QLatin1String(kAddItem)) {
        QToolButton* button =
            makeButton(identifier, namedImage(QStringLiteral("Toolbar_Add_20")), tr("Add"), true);
        auto* menu = new QMenu(button);
        menu->setObjectName(QStringLiteral("toolbarAdd"));
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setFixedSize(QSize(48, 28));
        // The window fills the menu with its add commands each time it opens.
        connect(menu, &QMenu::aboutToShow, this,
                [this, menu] { m_docWindowController->editCommands().fillAddMenu(*menu); });
        return button;
    }
    if (identifier == QLatin1String(kRemoveItem)) {
        QToolButton* button = makeButton(
            identifier, namedImage(QStringLiteral("Toolbar_Delete_20")), tr("Remove"), true);
        connect(button, &QToolButton::clicked, this,
                [this] { m_docWindowController->mainSidebarViewController()->deleteSelection(); });
        return button;
    }
    if (identifier == QLatin1String(kStatusItem)) {
        // Needs no link to the window: the view finds its window itself when it is reparented or
        // shown.
        auto* view = new PIDocToolbarLCDView;
        view->setObjectName(identifier);
        return view;
    }
    if (identifier == QLatin1String(kHelpItem)) {
        QToolButton* button = makeButton(
            identifier, namedImage(QStringLiteral("questionmark.circle")), tr("Help"), false);
        connect(button, &QToolButton::clicked, this, [] { AppDelegate::shared().showHelp(); });
        return button;
    }
    if (identifier == QLatin1String(kBuildItem)) {
        QToolButton* button = makeButton(identifier, namedImage(QStringLiteral("Toolbar_Build_20")),
                                         tr("Build"), true);
        connect(button, &QToolButton::clicked, this,
                [this] { m_docWindowController->buildSession().build(); });
        return button;
    }
    return nullptr;
}

QWidget* PIDocToolbarController::toolbarItemWith(const QString& identifier) const {
    OV_ASSERT_MAIN_THREAD();
    for (QWidget* item : m_strip->items()) {
        if (item->objectName() == identifier)
            return item;
    }
    return nullptr;
}

PIDocToolbarLCDView* PIDocToolbarController::lcdView() const {
    OV_ASSERT_MAIN_THREAD();
    return qobject_cast<PIDocToolbarLCDView*>(toolbarItemWith(QLatin1String(kStatusItem)));
}

// The constructor calls this once and nothing else in the class does, so a later change of the
// sidebar's selection shows on Remove only after another call.
void PIDocToolbarController::validateVisibleItems() {
    OV_ASSERT_MAIN_THREAD();
    if (QWidget* item = toolbarItemWith(QLatin1String(kRemoveItem)))
        item->setEnabled(m_docWindowController->mainSidebarViewController()->canDeleteSelection());
    // Build is always there; while a build runs its sheet keeps the window's controls away.
    if (QWidget* item = toolbarItemWith(QLatin1String(kBuildItem)))
        item->setEnabled(true);
}

bool PIDocToolbarController::eventFilter(QObject* watched, QEvent* event) {
    // The sidebar already has its new geometry when these events arrive, so the strip reads the
    // right edge. The event then goes on to the sidebar as usual.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        m_strip->relayout();
    return QObject::eventFilter(watched, event);
}

} // namespace cw
