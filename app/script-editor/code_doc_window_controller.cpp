/*
 * Builds a script's window from a splitter and a toolbar; an install script gets a sidebar and a
 * sidebar button, other scripts get font and indentation controls. Font and indentation choices
 * are not applied to the editor here: they are written to the user defaults and announced, and the
 * editor panes read them back when the notification arrives. The theme choice goes straight to
 * this window's editor and is not saved. Construction order matters, because the toolbar and
 * configure() both need the editor that setUpItems() creates.
 */
#include "app/script-editor/code_doc_window_controller.h"

#include "app/script-editor/code_doc_editor_view_controller.h"
#include "app/script-editor/code_document.h"
#include "app/script-editor/editor_preferences.h"
#include "app/script-editor/is_sidebar_view_controller.h"
#include "app/script-editor/source_text_view.h"
#include "foundation/main_queue.h"
#include "foundation/notification_center.h"
#include "foundation/user_defaults.h"

#include <QAction>
#include <QComboBox>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ov {

namespace {

// A toolbar item: its control above its label.
QWidget* labelledItem(QWidget* control, const QString& label, const QString& identifier) {
    // Created without a parent; the toolbar takes ownership when the item is added, and the layout
    // makes the control and caption children of the item.
    auto* item = new QWidget;
    item->setObjectName(identifier);
    auto* layout = new QVBoxLayout(item);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    layout->addWidget(control, 0, Qt::AlignHCenter);
    auto* caption = new QLabel(label);
    QFont small = caption->font();
    // A caption in a 10 point font becomes 8.5 points.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    caption->setAlignment(Qt::AlignHCenter);
    layout->addWidget(caption, 0, Qt::AlignHCenter);
    return item;
}

QWidget* flexibleSpace() {
    auto* space = new QWidget;
    // The expanding policy takes up the toolbar's free width and so pushes the items after it to
    // the right.
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return space;
}

QToolButton* symbolButton(const QString& glyph, const QString& toolTip) {
    auto* button = new QToolButton;
    button->setText(glyph);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setMinimumSize(28, 24);
    return button;
}

} // namespace

CodeDocSplitViewController::CodeDocSplitViewController(QWidget* parent)
    : QSplitter(Qt::Horizontal, parent) {
    OV_ASSERT_MAIN_THREAD();
    setChildrenCollapsible(true);
}

void CodeDocSplitViewController::setUpItems(ISSidebarViewController* sidebar) {
    OV_ASSERT_MAIN_THREAD();
    // The items are set up once; a repeated call changes nothing.
    if (m_editor)
        return;
    m_editor = new CodeDocEditorViewController;
    addWidget(m_editor);
    // With stretch 1 here and 0 for the sidebar, widening the window widens the editor while the
    // sidebar keeps its width.
    setStretchFactor(0, 1);
    m_sidebar = sidebar;
    if (m_sidebar) {
        m_sidebar->setMinimumWidth(150);
        m_sidebar->setMaximumWidth(300);
        m_sidebar->setTextView(m_editor->textView());
        addWidget(m_sidebar);
        setStretchFactor(1, 0);
        // Overrides the constructor's general setting for the editor alone: dragging the divider
        // can collapse the sidebar but not the text.
        setCollapsible(0, false);
    }
}

void CodeDocSplitViewController::toggleInspector() {
    OV_ASSERT_MAIN_THREAD();
    if (m_sidebar)
        m_sidebar->setVisible(!m_sidebar->isVisible());
}

CodeDocWindowController::CodeDocWindowController(CodeDocument* document)
    : DocumentWindow(document) {
    OV_ASSERT_MAIN_THREAD();
    const bool installScript = document->kind() == CodeDocument::CodeDocumentKind::installScript;
    m_split = new CodeDocSplitViewController;
    // A null sidebar leaves the editor as the splitter's only item, and toggleInspector() then
    // does nothing.
    m_split->setUpItems(installScript ? new ISSidebarViewController : nullptr);
    setCentralWidget(m_split);
    if (installScript)
        m_split->setSizes({kWidth - 260, 260});

    resize(kWidth, kHeight);
    // primaryScreen() is null when there is no screen; the window then stays where the system puts
    // it. Subtracting half the size from the centre of the available area gives the top left
    // corner of a centred window.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(kWidth / 2, kHeight / 2));
    }
    // Runs after setUpItems(), since the theme pop-up takes its first selection from the editor.
    setUpToolbar(installScript);
    editor()->configure(*document);

    auto* shiftRight = new QAction(QStringLiteral("Shift Right"), this);
    shiftRight->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    connect(shiftRight, &QAction::triggered, this, [this] { textView()->shiftLinesRight(); });
    auto* shiftLeft = new QAction(QStringLiteral("Shift Left"), this);
    shiftLeft->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    connect(shiftLeft, &QAction::triggered, this, [this] { textView()->shiftLinesLeft(); });
    // The actions are in no menu or toolbar; adding them to the window is what makes their
    // shortcuts work.
    addActions({shiftRight, shiftLeft});
}

CodeDocEditorViewController* CodeDocWindowController::editor() const {
    OV_ASSERT_MAIN_THREAD();
    return m_split->scriptEditorViewController();
}

VXSourceTextView* CodeDocWindowController::textView() const {
    OV_ASSERT_MAIN_THREAD();
    return editor()->textView();
}

void CodeDocWindowController::setUpToolbar(bool installScript) {
    m_toolbar = new QToolBar(QStringLiteral("CodeDocToolbar"), this);
    m_toolbar->setObjectName(QStringLiteral("CodeDocToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    // Together with the context menu policies, this keeps the user from hiding the toolbar, which
    // would leave no way to bring it back.
    m_toolbar->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    setContextMenuPolicy(Qt::NoContextMenu);

    // Keeps the identifiers in the order of the items. The list can be longer than the row of
    // widgets: an install script has four widgets but five identifiers, because the tracking
    // separator is recorded without one.
    const auto add = [this](QWidget* item, const QString& identifier) {
        m_toolbar->addWidget(item);
        m_itemIdentifiers << identifier;
    };
    if (installScript) {
        add(makeThemeItem(), QStringLiteral("CodeDoc.themeSelection"));
        add(flexibleSpace(), QStringLiteral("flexibleSpace"));
        // The sidebar's edge divides the toolbar; the split view draws that line itself.
        m_itemIdentifiers << QStringLiteral("inspectorTrackingSeparator");
        add(flexibleSpace(), QStringLiteral("flexibleSpace"));
        add(makeSidebarItem(), QStringLiteral("CodeDoc.sidebarToggler"));
    } else {
        add(makeFontItem(), QStringLiteral("CodeDoc.editorFont"));
        add(makeIndentationItem(), QStringLiteral("CodeDoc.editorIndenting"));
        add(makeThemeItem(), QStringLiteral("CodeDoc.themeSelection"));
        add(flexibleSpace(), QStringLiteral("flexibleSpace"));
    }
}

QWidget* CodeDocWindowController::makeThemeItem() {
    m_themePopup = new QComboBox;
    m_themePopup->addItems(
        {QStringLiteral("Auto"), QStringLiteral("Light"), QStringLiteral("Dark")});
    m_themePopup->setFixedSize(120, 26);
    // The enum value serves directly as the index, so the titles above must stay in the order
    // automatic 0, light 1, dark 2. themePopupChanged() casts the index back the same way.
    m_themePopup->setCurrentIndex(
        static_cast<int>(editor() ? editor()->themeMode() : CodeDocEditorThemeMode::automatic));
    connect(m_themePopup, &QComboBox::activated, this, &CodeDocWindowController::themePopupChanged);
    return labelledItem(m_themePopup, QStringLiteral("Theme"),
                        QStringLiteral("CodeDoc.themeSelection"));
}

QWidget* CodeDocWindowController::makeFontItem() {
    auto* segments = new QWidget;
    auto* layout = new QHBoxLayout(segments);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QStringList glyphs = {QStringLiteral("Aa"), QStringLiteral("\u2212"),
                                QStringLiteral("+")};
    const QStringList tips = {QStringLiteral("Change editor font and size"),
                              QStringLiteral("Smaller"), QStringLiteral("Larger")};
    // The position is the segment number that fontSegmentChanged() switches on: 0 opens the font
    // panel, 1 shrinks and 2 enlarges. Reordering the glyphs means reordering those cases and the
    // tips.
    for (int segment = 0; segment < glyphs.size(); ++segment) {
        QToolButton* button = symbolButton(glyphs[segment], tips[segment]);
        button->setAutoRaise(false);
        connect(button, &QToolButton::clicked, this,
                [this, segment] { fontSegmentChanged(segment); });
        layout->addWidget(button);
    }
    segments->setToolTip(QStringLiteral("Change editor font and size"));
    return labelledItem(segments, QStringLiteral("Font"), QStringLiteral("CodeDoc.editorFont"));
}

QWidget* CodeDocWindowController::makeIndentationItem() {
    m_indentationMenu = new QMenu(QStringLiteral("Indenting"), this);
    QAction* useTabs = m_indentationMenu->addAction(QStringLiteral("Use Tabs"));
    useTabs->setCheckable(true);
    useTabs->setObjectName(QStringLiteral("toggleUseTabs"));
    // triggered comes from the user's choice and not from setChecked(), so menuWillOpen() can
    // update the marks without saving a preference.
    connect(useTabs, &QAction::triggered, this, &CodeDocWindowController::toggleUseTabs);
    m_indentationMenu->addSeparator();
    QMenu* widths = m_indentationMenu->addMenu(QStringLiteral("Tab Width"));
    widths->setObjectName(QStringLiteral("Tab Width"));
    for (int width : kCodeEditorTabWidths) {
        QAction* entry = widths->addAction(QStringLiteral("%1 Spaces").arg(width));
        entry->setCheckable(true);
        // menuWillOpen() compares this number with the stored width to place the check mark.
        entry->setData(width);
        connect(entry, &QAction::triggered, this, [this, width] { setTabWidth(width); });
    }
    // The preferences are shared by the script windows, so the marks are read again each time the
    // menu opens; another window may have changed them since.
    connect(m_indentationMenu, &QMenu::aboutToShow, this, &CodeDocWindowController::menuWillOpen);
    menuWillOpen();

    QToolButton* button =
        symbolButton(QStringLiteral("\u21E5"), QStringLiteral("Tabs/spaces and tab width"));
    button->setAccessibleDescription(QStringLiteral("Indenting"));
    button->setMenu(m_indentationMenu);
    button->setPopupMode(QToolButton::InstantPopup);
    return labelledItem(button, QStringLiteral("Indent"),
                        QStringLiteral("CodeDoc.editorIndenting"));
}

QWidget* CodeDocWindowController::makeSidebarItem() {
    QToolButton* button =
        symbolButton(QStringLiteral("\u25E8"), QStringLiteral("Show or hide the sidebar"));
    connect(button, &QToolButton::clicked, this, &CodeDocWindowController::toggleSidebar);
    return labelledItem(button, QStringLiteral("Sidebar"),
                        QStringLiteral("CodeDoc.sidebarToggler"));
}

void CodeDocWindowController::themePopupChanged(int index) {
    OV_ASSERT_MAIN_THREAD();
    // Rejects -1, the index for no selection, and other values that name no mode before the cast.
    if (index < 0 || index > 2)
        return;
    editor()->setThemeMode(static_cast<CodeDocEditorThemeMode>(index));
    editor()->updateTheme();
}

void CodeDocWindowController::toggleSidebar() {
    OV_ASSERT_MAIN_THREAD();
    m_split->toggleInspector();
}

void CodeDocWindowController::fontSegmentChanged(int segment) {
    OV_ASSERT_MAIN_THREAD();
    switch (segment) {
    case 0: {
        // open() returns at once, so the panel lives on the heap and deletes itself when closed.
        // fontSelected is emitted only when the user accepts, and cancelling saves nothing. Only
        // the family and the size of the chosen font are passed on, not its weight or style.
        auto* panel = new QFontDialog(editorFontFromPreferences(), this);
        panel->setOption(QFontDialog::MonospacedFonts, false);
        panel->setAttribute(Qt::WA_DeleteOnClose);
        connect(panel, &QFontDialog::fontSelected, this, [this](const QFont& font) {
            saveAndAnnounce([&] { saveEditorFont(editorFont(font.family(), font.pointSizeF())); });
        });
        panel->open();
        break;
    }
    case 1:
        changeFontSize(-1);
        break;
    case 2:
        changeFontSize(1);
        break;
    default:
        break;
    }
}

void CodeDocWindowController::changeFontSize(double step) {
    OV_ASSERT_MAIN_THREAD();
    const QFont current = editorFontFromPreferences();
    // At either limit the step has no effect: a size already at kMaximumFontSize stays there when
    // enlarged, and is saved and announced again all the same.
    const double size = std::clamp(current.pointSizeF() + step, kMinimumFontSize, kMaximumFontSize);
    saveAndAnnounce([&] { saveEditorFont(editorFont(current.family(), size)); });
}

void CodeDocWindowController::toggleUseTabs() {
    OV_ASSERT_MAIN_THREAD();
    // Inverts the stored preference rather than reading the action's check mark, so a mark that is
    // out of date cannot decide the result.
    const bool useTabs = !useTabsFromPreferences();
    saveAndAnnounce(
        [&] { UserDefaults::standard().set(kCodeEditorUseTabsKey, PlistValue(useTabs)); });
}

void CodeDocWindowController::setTabWidth(int width) {
    OV_ASSERT_MAIN_THREAD();
    saveAndAnnounce([&] {
        UserDefaults::standard().set(kCodeEditorTabWidthKey,
                                     PlistValue(static_cast<std::int64_t>(width)));
    });
}

// Writes first and posts afterwards, because the observers read the new values back from the
// defaults; posting earlier would make them apply the old ones. The callers' lambdas may capture
// locals by reference, since write runs before this returns. When it throws OVError, nothing is
// announced.
void CodeDocWindowController::saveAndAnnounce(const std::function<void()>& write) {
    try {
        write();
    } catch (const OVError&) {
        // The preferences file cannot be written: the editors keep what they show.
        return;
    }
    NotificationCenter::defaultCenter().post(kCodeEditorPrefsDidChange);
}

void CodeDocWindowController::menuWillOpen() {
    OV_ASSERT_MAIN_THREAD();
    // The menu is made only with the indentation item, which an install script's toolbar does not
    // have.
    if (!m_indentationMenu)
        return;
    const bool useTabs = useTabsFromPreferences();
    const int width = tabWidthFromPreferences();
    for (QAction* action : m_indentationMenu->actions()) {
        // The object name and the submenu title tested here must match those set in
        // makeIndentationItem(), or the marks stop following the preferences.
        if (action->objectName() == QLatin1String("toggleUseTabs")) {
            action->setChecked(useTabs);
        } else if (QMenu* submenu = action->menu();
                   submenu && submenu->title() == QLatin1String("Tab Width")) {
            // Checks the entry equal to the stored width and unchecks the rest. A stored width
            // that is not among the entries leaves them all unchecked.
            for (QAction* entry : submenu->actions())
                entry->setChecked(entry->data().toInt() == width);
        }
    }
}

} // namespace ov
