/*
 * Opens whole document windows on a document and checks what the user gets from them: which pane
 * is in front, what the sidebar selects, where Tab goes, how the widths are shared, and what the
 * menus, the toolbar and its status display show. A test first prepares m_document, then calls
 * openWindow(), and from then on works through m_window; what the document holds before that call
 * is what the window starts with. Changes are made through the sidebar rows, the pane switcher,
 * menu actions or the document's editor, and settle() is called where the result is read after
 * pending work. The application palette is shared by the whole process, so a test that darkens it
 * keeps a copy and puts it back.
 */
#include "app/build/build_process.h"
#include "app/document/pi_doc_view_controller.h"
#include "app/panes/component/pi_doc_component_settings_view_controller.h"
#include "app/panes/installer/pi_doc_content_file_view_controller.h"
#include "app/shell/pi_doc_split_view_controller.h"
#include "app/shell/pi_doc_toolbar_controller.h"
#include "app/shell/pi_doc_toolbar_lcd_view.h"
#include "app/shell/tests/document_window_test_support.h"
#include "appkit/tests/screenshot.h"
#include "foundation/undo_manager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>

namespace cw::test {
namespace {

namespace fs = std::filesystem;
using Slot = PIDocMainContainerViewController::Slot;

// Adds short ways to the toolbar. Both go through m_window without a check, so openWindow() has to
// come first.
class WindowTest : public DocumentWindowTest {
protected:
    [[nodiscard]] PIDocToolbarController& toolbar() const { return *m_window->toolbarController(); }
    // Looks an entry up by the identifiers that defaultItemIdentifiers() lists. The result is a
    // plain QWidget, so a caller that needs the button casts it and checks the cast.
    [[nodiscard]] QWidget* item(const char* identifier) const {
        return toolbar().toolbarItemWith(QLatin1String(identifier));
    }
};

TEST_F(WindowTest, TheContainerMakesElevenPanesInOrderWithTheInstallerSettingsInFront) {
    openWindow();
    PIDocMainContainerViewController& container = *m_window->mainContainerViewController();
    // madePane() only looks, while pane() makes what is not there yet. The checks before the loop
    // therefore have to use madePane(), or they would create the panes they want to find absent.
    ASSERT_EQ(container.count(), 1);
    EXPECT_EQ(container.selectedPane(), container.madePane(Slot::installerSettings));
    // Asked for, each pane is made, attached to the window, in the sidebar's order.
    for (std::size_t slot = 0; slot < PIDocMainContainerViewController::kSlotCount; ++slot) {
        // The first round gets the installer settings pane that already exists, and the others are
        // made here. Asking in slot order is not what the index check is about: each pane must sit
        // at the index equal to its slot number.
        PIDocViewController* pane = container.pane(static_cast<Slot>(slot));
        ASSERT_NE(pane, nullptr) << slot;
        EXPECT_EQ(container.madePane(static_cast<Slot>(slot)), pane);
        EXPECT_EQ(container.indexOf(pane), static_cast<int>(slot));
        EXPECT_EQ(pane->docWindowController(), m_window);
    }
    ASSERT_EQ(container.count(), 11);
    // Making the other ten panes must not bring one of them to the front.
    EXPECT_EQ(container.selectedPane(), container.pane(Slot::installerSettings));
    auto* license =
        dynamic_cast<PIDocContentFileViewController*>(container.pane(Slot::contentLicense));
    ASSERT_NE(license, nullptr);
    EXPECT_EQ(license->contentIdentifier(), LocalizedContentFileIdentifier::license);

    // A pane not in the container changes nothing; replacing a pane puts the new one last.
    PIDocViewController stranger;
    // The stranger was never handed to the container, so selecting it has to leave the front pane
    // as it was.
    container.selectPane(&stranger);
    EXPECT_EQ(container.selectedPane(), container.pane(Slot::installerSettings));
    auto* replacement = new PIDocViewController;
    container.setPane(Slot::installerChoices, replacement);
    EXPECT_EQ(container.count(), 11);
    // The old pane leaves ten others at indexes 0 to 9, so the new one lands at 10 and the count
    // is 11 again. After a replacement an index no longer equals the slot number, so panes have to
    // be looked up by slot.
    EXPECT_EQ(container.indexOf(replacement), 10);
}

// A window makes the pane it shows and no other: a pane is made on its first showing, and then
// shows the document as it is by then, not as it was when the window opened.
TEST_F(WindowTest, APaneIsMadeOnItsFirstShowingWithTheDocumentsCurrentValues) {
    // This local copy is kept for the edit further down. Its first identifier, com.example.a, is
    // the value the undo has to bring back.
    PkgComponent component = makeComponent("A", {"a1"});
    component.identifier = "com.example.a";
    m_document->installer().setComponents({component});
    openWindow();
    PIDocMainContainerViewController& container = *m_window->mainContainerViewController();
    // Collects the slots whose pane exists without making one. The result is in slot order, not in
    // the order in which the panes were made, and the expected lists below are written the same
    // way.
    const auto made = [&container] {
        std::vector<Slot> found;
        for (std::size_t slot = 0; slot < PIDocMainContainerViewController::kSlotCount; ++slot) {
            if (container.madePane(static_cast<Slot>(slot)))
                found.push_back(static_cast<Slot>(slot));
        }
        return found;
    };
    EXPECT_EQ(made(), std::vector<Slot>{Slot::installerSettings});

    // Edits of what unmade panes show make none of them.
    ASSERT_TRUE(m_document->editor().setSetting(
        [](PkgInstaller& installer) -> bool& {
            return installer.windowOptions.backgroundImageDimmed;
        },
        false, "Undim"));
    // Closes the undo group so that the identifier edit below becomes a step of its own. The
    // single undo() later then takes back the identifier and leaves the image undimmed, which the
    // checkbox at the end relies on.
    ov::UndoManager::endAutomaticGroups();
    component.identifier = "com.example.edited";
    ASSERT_TRUE(m_document->editor().updateComponent(component, "Identifier"));
    ov::UndoManager::endAutomaticGroups();
    settle();
    EXPECT_EQ(made(), std::vector<Slot>{Slot::installerSettings});

    select("package(A)");
    settle();
    // Uses madePane() so that a null result would show that selecting the row did not make the
    // pane; pane() would hide that by making it.
    auto* package = dynamic_cast<PIDocComponentSettingsViewController*>(
        container.madePane(Slot::packageSettings));
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(container.selectedPane(), package);
    // The pane did not exist when the identifier was edited, so the edited text shows that it
    // fills itself from the document when it is made.
    EXPECT_EQ(package->identityIdentifierField()->text(), QStringLiteral("com.example.edited"));
    // From then on it follows the document: an undo shows at once.
    m_document->undoManager().undo();
    settle();
    EXPECT_EQ(package->identityIdentifierField()->text(), QStringLiteral("com.example.a"));

    // The View menu's switch makes the window settings pane, showing the image no longer dimmed.
    auto* view = m_window->findChild<QMenu*>(QStringLiteral("viewMenu"));
    ASSERT_NE(view, nullptr);
    // The slot number serves as the index into the menu, which works as long as the menu lists the
    // panes in the order of Slot and holds no separators.
    view->actions().at(static_cast<qsizetype>(Slot::windowSettings))->trigger();
    settle();
    PIDocViewController* window = container.madePane(Slot::windowSettings);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(container.selectedPane(), window);
    auto* dimmed = window->findChild<QCheckBox*>(QStringLiteral("dimmedCheckbox"));
    ASSERT_NE(dimmed, nullptr);
    EXPECT_FALSE(dimmed->isChecked());
    // The undo and the two showings made exactly these panes and no neighbours.
    EXPECT_EQ(made(), (std::vector<Slot>{Slot::installerSettings, Slot::packageSettings,
                                         Slot::windowSettings}));
}

// Tab goes from the sidebar into the pane in front and on to the toolbar, and Shift+Tab back,
// whichever pane it is and however late it was made.
TEST_F(WindowTest, TabGoesFromTheSidebarThroughThePaneInFrontToTheToolbar) {
    // The example is read before the window opens, so the sidebar has the rows that the table
    // below names.
    ASSERT_NO_THROW(m_document->readFrom(exampleDocument(), PIDocument::kTypeName));
    openWindow();
    // Pairs a sidebar row with the pane it brings to the front. The build log is left out too,
    // since without a build it has no row to select.
    const std::pair<std::string, Slot> rows[] = {
        {"installer", Slot::installerSettings},
        {"choices", Slot::installerChoices},
        {"script", Slot::installerScript},
        {"package(helloappcp)", Slot::packageSettings},
        // (The payload list takes no focus: its row's editor does, once a row is edited.)
        {"window", Slot::windowSettings},
        {"introduction", Slot::contentWelcome},
        {"readme", Slot::contentReadMe},
        {"license", Slot::contentLicense},
        {"summary", Slot::contentSummary},
    };
    QWidget* sidebar = m_window->mainSidebarViewController();
    for (const auto& [row, slot] : rows) {
        select(row);
        settle();
        PIDocViewController* pane = m_window->mainContainerViewController()->selectedPane();
        ASSERT_EQ(pane, m_window->pane(slot)) << row;
        // What Tab visits, in order, from the window's start: 0 the sidebar, 1 the pane in
        // front, 2 the rest.
        std::vector<int> visited;
        // The focus chain is a ring that leads back to the window, so the walk starts after the
        // window and ends on reaching it again.
        for (QWidget* widget = m_window->nextInFocusChain(); widget != m_window;
             widget = widget->nextInFocusChain()) {
            // Qt::TabFocus is one bit of the policy: StrongFocus contains it, ClickFocus does not,
            // hence the mask. isVisibleTo() asks about visibility relative to the window, which
            // drops the controls of panes that are hidden behind the front one.
            if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus ||
                !widget->isVisibleTo(m_window) || !widget->isEnabled())
                continue;
            // isAncestorOf() is false for the widget itself, so the sidebar or the pane would
            // count as 2 if it took the focus in its own right.
            visited.push_back(sidebar->isAncestorOf(widget) ? 0
                              : pane->isAncestorOf(widget)  ? 1
                                                            : 2);
        }
        // From the sidebar on: the sidebar, the pane, then the toolbar. (Controls a pane adds
        // for the document's rows as it fills itself come last, as they always did.)
        const auto first = std::find(visited.begin(), visited.end(), 0);
        ASSERT_NE(first, visited.end()) << row;
        // Turns the ring so that it starts at the sidebar, wherever the window's own start lies.
        // For example 1 1 2 0 0 becomes 0 0 1 1 2.
        std::rotate(visited.begin(), first, visited.end());
        const auto toolbar = std::find(visited.begin(), visited.end(), 2);
        ASSERT_NE(toolbar, visited.end()) << row;
        // The range ends with the first 2, so being sorted means sidebar stops first, then pane
        // stops, then the toolbar. In 0 0 1 1 2 2 1 the last 1 lies outside the range and is not
        // judged.
        EXPECT_TRUE(std::is_sorted(visited.begin(), toolbar + 1)) << row;
        // Without this, 0 0 2 would pass as sorted although Tab skipped the pane. The step back is
        // valid because the list begins with a 0, so the first 2 cannot be at the beginning.
        EXPECT_EQ(*(toolbar - 1), 1) << row;
    }
}

TEST_F(WindowTest, SwitchActionsBringTheirPanesAndBuildLogSelectsItsRow) {
    openWindow();
    PIDocWindowController& window = *m_window;
    // The installer settings come last because that pane is in front when the window opens; at the
    // end of the table its switch has to change something. The lambdas hold a reference to the
    // window and are used only within this test.
    const std::pair<std::function<void()>, Slot> actions[] = {
        {[&window] { window.paneSwitcher().switchToInstallerChoices(); }, Slot::installerChoices},
        {[&window] { window.paneSwitcher().switchToInstallerScript(); }, Slot::installerScript},
        {[&window] { window.paneSwitcher().switchToPackageSettings(); }, Slot::packageSettings},
        {[&window] { window.paneSwitcher().switchToFileList(); }, Slot::fileList},
        {[&window] { window.paneSwitcher().switchToWindowSettings(); }, Slot::windowSettings},
        {[&window] { window.paneSwitcher().switchToIntroduction(); }, Slot::contentWelcome},
        {[&window] { window.paneSwitcher().switchToReadMe(); }, Slot::contentReadMe},
        {[&window] { window.paneSwitcher().switchToLicense(); }, Slot::contentLicense},
        {[&window] { window.paneSwitcher().switchToSummary(); }, Slot::contentSummary},
        {[&window] { window.paneSwitcher().switchToInstallerSettings(); }, Slot::installerSettings},
    };
    for (const auto& [action, slot] : actions) {
        action();
        EXPECT_EQ(window.mainContainerViewController()->selectedPane(), window.pane(slot))
            << static_cast<int>(slot);
        // The sidebar keeps its selection.
        EXPECT_EQ(selectedRows(), std::vector<std::string>{"installer"});
    }
    // Without a build there is no row to select.
    m_window->paneSwitcher().switchToBuildLog();
    // The pane comes to the front even though the sidebar has no row for it, and the old selection
    // stays.
    EXPECT_EQ(m_window->mainContainerViewController()->selectedPane(),
              m_window->pane(Slot::buildLog));
    EXPECT_EQ(selectedRows(), std::vector<std::string>{"installer"});
    m_window->buildSession().setBuildProcess(
        BuildProcess::make(m_document->installer(), "/tmp/x.pkg"));
    // The build log is still in front from the check above, so another pane goes first and the
    // switch has to do its work again, this time with a row to select.
    m_window->paneSwitcher().switchToInstallerSettings();
    m_window->paneSwitcher().switchToBuildLog();
    EXPECT_EQ(selectedRows(), std::vector<std::string>{"buildLog"});
}

// Every pane is one key away: the View menu lists the eleven in the sidebar's order, each with its
// key, and every item of the menu bar has a mnemonic.
TEST_F(WindowTest, TheViewMenuSwitchesToEachPaneByItsKey) {
    openWindow();
    auto* view = m_window->findChild<QMenu*>(QStringLiteral("viewMenu"));
    ASSERT_NE(view, nullptr);
    // The keys run from 1 to 9, then 0 for the tenth pane, and the eleventh starts over at 1 with
    // Shift added.
    const std::pair<QKeySequence, Slot> expected[] = {
        {QKeySequence(QStringLiteral("Ctrl+1")), Slot::installerSettings},
        {QKeySequence(QStringLiteral("Ctrl+2")), Slot::buildLog},
        {QKeySequence(QStringLiteral("Ctrl+3")), Slot::installerChoices},
        {QKeySequence(QStringLiteral("Ctrl+4")), Slot::installerScript},
        {QKeySequence(QStringLiteral("Ctrl+5")), Slot::packageSettings},
        {QKeySequence(QStringLiteral("Ctrl+6")), Slot::fileList},
        {QKeySequence(QStringLiteral("Ctrl+7")), Slot::windowSettings},
        {QKeySequence(QStringLiteral("Ctrl+8")), Slot::contentWelcome},
        {QKeySequence(QStringLiteral("Ctrl+9")), Slot::contentReadMe},
        {QKeySequence(QStringLiteral("Ctrl+0")), Slot::contentLicense},
        {QKeySequence(QStringLiteral("Ctrl+Shift+1")), Slot::contentSummary},
    };
    const QList<QAction*> items = view->actions();
    // Asserted rather than expected, because the loop below indexes the menu by the table's
    // length. It also means the menu has no separators.
    ASSERT_EQ(items.size(), static_cast<qsizetype>(std::size(expected)));
    for (std::size_t index = 0; index < std::size(expected); ++index) {
        QAction* item = items[static_cast<qsizetype>(index)];
        EXPECT_EQ(item->shortcut(), expected[index].first) << item->text().toStdString();
        // From another pane, so that each switch shows.
        if (expected[index].second == Slot::installerSettings)
            m_window->paneSwitcher().switchToFileList();
        else
            m_window->paneSwitcher().switchToInstallerSettings();
        // Triggers the action directly instead of sending a key press, so the key itself is
        // covered by the comparison of shortcuts above.
        item->trigger();
        EXPECT_EQ(m_window->mainContainerViewController()->selectedPane(),
                  m_window->pane(expected[index].second))
            << item->text().toStdString();
    }
    auto* project = m_window->findChild<QMenu*>(QStringLiteral("projectMenu"));
    ASSERT_NE(project, nullptr);
    // The menu is not opened here, so the signal is sent by hand. Whatever is connected to it runs
    // before the screenshots and the check of the entries.
    emit project->aboutToShow();
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? ov::test::darkPalette() : light);
        settle();
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        ov::test::saveScreenshot(*view, QStringLiteral("view-menu") + suffix);
        ov::test::saveScreenshot(*project, QStringLiteral("project-menu") + suffix);
    }
    // Put back before anything else, since later tests in the same process would otherwise run
    // with the dark palette.
    QApplication::setPalette(light);
    for (QAction* menu : m_window->menuBar()->actions()) {
        // Qt marks the mnemonic letter by an '&' in front of it in the action's text.
        EXPECT_TRUE(menu->text().contains(QLatin1Char('&'))) << menu->text().toStdString();
        // Each action of the menu bar is expected to carry a menu; a plain action there would give
        // a null pointer here.
        for (QAction* entry : menu->menu()->actions()) {
            if (entry->isSeparator())
                continue;
            EXPECT_TRUE(entry->text().contains(QLatin1Char('&')))
                << menu->text().toStdString() << " > " << entry->text().toStdString();
        }
    }
}

// At the window's first size every pane fits its width: nothing scrolls sideways.
TEST_F(WindowTest, EveryPaneFitsTheFirstWindowSizeWithoutScrollingSideways) {
    ASSERT_NO_THROW(m_document->readFrom(exampleDocument(), PIDocument::kTypeName));
    openWindow();
    // The fit is judged at this width alone, so the test stops if the window opens at another
    // size.
    ASSERT_EQ(m_window->size(), QSize(1120, 700));
    PIDocMainContainerViewController& container = *m_window->mainContainerViewController();
    for (std::size_t slot = 0; slot < PIDocMainContainerViewController::kSlotCount; ++slot) {
        PIDocViewController* pane = container.pane(static_cast<Slot>(slot));
        // The pane is brought to the front and settled before it is measured, because its width
        // and scroll bars mean little until it is laid out and visible.
        container.selectPane(pane);
        settle();
        for (QAbstractScrollArea* area : pane->findChildren<QAbstractScrollArea*>()) {
            // Lists and text editors may scroll their own contents sideways, so they are skipped.
            // What remains is mainly the scroll areas that hold a pane's form.
            if (!area->isVisible() || qobject_cast<QAbstractItemView*>(area) ||
                qobject_cast<QPlainTextEdit*>(area) || qobject_cast<QTextEdit*>(area))
                continue;
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
                << "pane " << slot << " (" << pane->metaObject()->className()
                << ") scrolls sideways";
        }
        // Catches what the scroll bars do not show: a pane whose layout needs more width than it
        // was given is squeezed or cut off without any bar appearing.
        EXPECT_LE(pane->minimumSizeHint().width(), pane->width())
            << "pane " << slot << " (" << pane->metaObject()->className() << ")";
    }
    container.selectPane(container.pane(Slot::contentWelcome));
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? ov::test::darkPalette() : light);
        settle();
        EXPECT_TRUE(
            m_window->grab().save(screenshotPath(dark ? QStringLiteral("introduction-pane-dark")
                                                      : QStringLiteral("introduction-pane"))));
    }
    QApplication::setPalette(light);
}

TEST_F(WindowTest, TheSidebarStaysBetween250And350PixelsAndOnlyTheFirstDividerMoves) {
    openWindow();
    PIDocSplitViewController& split = *m_window->mainSplitViewController();
    const int sidebar = split.sizes().at(0);
    EXPECT_EQ(sidebar, 250);
    // The extra 200 pixels have to go to the panes, with the sidebar staying at its 250.
    m_window->resize(m_window->width() + 200, m_window->height());
    settle();
    EXPECT_EQ(split.sizes().at(0), sidebar);
    QWidget& sidebarView = *m_window->mainSidebarViewController();
    // Asks for more and then for less than the limits allow: 600 is held at 350 and 100 is raised
    // to 250. The sidebar's real width is read, not the sizes that were asked for.
    split.setSizes({600, 400});
    EXPECT_EQ(sidebarView.width(), 350);
    split.setSizes({100, 900});
    EXPECT_EQ(sidebarView.width(), 250);

    // Three children give two dividers, 0 and 1, so the rule can be tried on a divider that is not
    // the first.
    PIDocSplitViewController three;
    for (int i = 0; i < 3; ++i)
        three.addWidget(new QWidget);
    EXPECT_TRUE(three.isDividerDraggable(0));
    EXPECT_FALSE(three.isDividerDraggable(1));
}

TEST_F(WindowTest, ToolbarHoldsNineEntriesInOrderWithTheStatusCentred) {
    openWindow();
    // The flexible spaces on both sides of lcdView share the free width, and the separator ties
    // the entries before it to the sidebar's edge. The positions that result are checked further
    // down.
    EXPECT_EQ(PIDocToolbarController::defaultItemIdentifiers(),
              (std::vector<QString>{"flexibleSpace", "add", "remove", "sidebarTrackingSeparator",
                                    "help", "flexibleSpace", "lcdView", "flexibleSpace", "build"}));
    for (const char* identifier : {"add", "remove", "help", "build"}) {
        auto* button = qobject_cast<QToolButton*>(item(identifier));
        ASSERT_NE(button, nullptr) << identifier;
        EXPECT_FALSE(button->text().isEmpty()) << identifier;
        EXPECT_EQ(button->toolTip(), button->text()) << identifier;
        EXPECT_FALSE(button->icon().isNull()) << identifier;
    }
    EXPECT_EQ(qobject_cast<QToolButton*>(item("add"))->menu()->objectName(),
              QStringLiteral("toolbarAdd"));
    // An identifier the toolbar does not know gives no widget instead of an empty button.
    EXPECT_EQ(toolbar().makeItem(QStringLiteral("print")), nullptr);
    ASSERT_NE(toolbar().lcdView(), nullptr);

    // Left to right: Add and Remove end at the sidebar's edge, Help follows it, the status
    // display is in the middle of the window and Build at its right end.
    const auto left = [this](const char* identifier) {
        QWidget* widget = item(identifier);
        return widget->mapTo(m_window, QPoint(0, 0)).x();
    };
    // One past the item's last pixel. A strict comparison with the next item's left edge thus asks
    // for a gap of at least one pixel.
    const auto right = [&](const char* identifier) {
        return left(identifier) + item(identifier)->width();
    };
    const int sidebarEdge = m_window->mainSidebarViewController()->width();
    EXPECT_LT(right("add"), left("remove"));
    EXPECT_LE(right("remove"), sidebarEdge);
    // Together with the line above, this lets Remove end at most 12 pixels before the sidebar's
    // edge and never beyond it.
    EXPECT_GE(right("remove"), sidebarEdge - 12);
    EXPECT_GT(left("help"), sidebarEdge);
    EXPECT_LT(right("help"), left("lcdView"));
    // Halves with 2.0 so that odd widths keep their half pixel, and allows one pixel of rounding.
    // In a window 1120 wide, a display 321 wide at x 400 has its centre at 560.5 against 560 and
    // passes.
    EXPECT_NEAR(left("lcdView") + item("lcdView")->width() / 2.0, m_window->width() / 2.0, 1.0);
    EXPECT_LT(right("lcdView"), left("build"));
    EXPECT_GE(right("build"), m_window->width() - 12);

    // Dragging the divider moves the sidebar's items with it.
    m_window->mainSplitViewController()->setSizes({320, m_window->width() - 320});
    settle();
    EXPECT_GT(left("help"), 320);
    EXPECT_LE(right("remove"), 320);
}

TEST_F(WindowTest, StatusDisplayShowsTheTitleAndEveryBuildStatus) {
    ASSERT_NO_THROW(m_document->readFrom(exampleDocument(), PIDocument::kTypeName));
    openWindow();
    PIDocToolbarLCDView& display = *toolbar().lcdView();
    EXPECT_EQ(display.windowTitleField()->text(), QStringLiteral("Hello"));
    EXPECT_EQ(display.buildStatusField()->text(), QString());

    auto build = BuildProcess::make(m_document->installer(), "/tmp/x.pkg");
    m_window->buildSession().setBuildProcess(build);
    // Refreshes the display by hand after the build is attached. The loop below does without this
    // call and so checks that the display follows status changes by itself.
    display.updateContents();
    // A build that was just made reads as building before any status is set on it.
    EXPECT_EQ(display.buildStatusField()->text(), QStringLiteral("Building\u2026"));
    // The order matters at the end: the last status, cancelled, stays in force, and the check with
    // the second window expects its text here.
    const std::pair<BuildProcessStatus, QString> cases[] = {
        {BuildProcessStatus::building, QStringLiteral("Building\u2026")},
        {BuildProcessStatus::waitingForAppleToNotarize,
         QStringLiteral("Waiting for Apple to Notarize\u2026")},
        {BuildProcessStatus::done, QStringLiteral("Build Succeeded")},
        {BuildProcessStatus::failed, QStringLiteral("Build Failed")},
        {BuildProcessStatus::cancelled, QStringLiteral("Build Cancelled")},
    };
    for (const auto& [status, text] : cases) {
        build->setStatus(status);
        settle();
        EXPECT_EQ(display.buildStatusField()->text(), text) << static_cast<int>(status);
    }

    // Another window's build leaves this display showing its own.
    PIDocument other;
    // Declared after its document, so that it is destroyed first and does not outlive the document
    // it points to.
    PIDocWindowController otherWindow(&other);
    auto otherBuild = BuildProcess::make(other.installer(), "/tmp/y.pkg");
    otherWindow.buildSession().setBuildProcess(otherBuild);
    // The change of status comes from the other build; a display that listened to builds in
    // general would now read as building here too.
    otherBuild->setStatus(BuildProcessStatus::building);
    settle();
    EXPECT_EQ(display.buildStatusField()->text(), QStringLiteral("Build Cancelled"));
    EXPECT_EQ(otherWindow.toolbarController()->lcdView()->buildStatusField()->text(),
              QStringLiteral("Building\u2026"));

    // An edit marks the title at once.
    m_document->updateChangeCount(ov::Document::ChangeType::done);
    settle();
    EXPECT_EQ(display.windowTitleField()->text(), QStringLiteral("Hello*"));
}

TEST_F(WindowTest, PathMenuListsTheFileAndItsFoldersUpToTheRoot) {
    // The entries run from the file upwards and leave the root out, so a file directly below it
    // gives one entry and the root itself none. The path is tidied first: in the third case "."
    // and "b/.." fall away before the folders are listed.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"/Users/me/Work/Example.cratewright",
         {"/Users/me/Work/Example.cratewright", "/Users/me/Work", "/Users/me", "/Users"}},
        {"/Doc.cratewright", {"/Doc.cratewright"}},
        {"/a/./b/../Doc.cratewright", {"/a/Doc.cratewright", "/a"}},
        {"/", {}},
    };
    for (const auto& [file, expected] : cases) {
        std::vector<std::string> entries;
        for (const fs::path& entry : pathMenuEntries(file))
            entries.push_back(entry.string());
        EXPECT_EQ(entries, expected) << file;
    }

    // An untitled document has no entries.
    openWindow();
    PIDocToolbarLCDView& display = *toolbar().lcdView();
    display.menuNeedsUpdate();
    EXPECT_TRUE(display.pathMenu()->actions().isEmpty());
    // From here on the test uses a new document and window, and fetches the display anew; the
    // reference to the first display must not be used any more.
    m_document = std::make_unique<PIDocument>();
    ASSERT_NO_THROW(m_document->readFrom(exampleDocument(), PIDocument::kTypeName));
    openWindow();
    PIDocToolbarLCDView& saved = *toolbar().lcdView();
    // Updates twice because the menu is refilled on each update. If the old entries were not
    // removed first, the second round would find twice as many.
    for (int time = 0; time < 2; ++time) {
        saved.menuNeedsUpdate();
        const QList<QAction*> actions = saved.pathMenu()->actions();
        // Asserted because entries 0 and 1 are read next, and entry 1 is triggered after the loop.
        ASSERT_EQ(static_cast<std::size_t>(actions.size()),
                  pathMenuEntries(exampleDocument()).size());
        EXPECT_EQ(actions.at(0)->text(), QStringLiteral("Hello.cratewright"));
        EXPECT_EQ(actions.at(1)->text(), QStringLiteral("Hello"));
    }
    saved.pathMenu()->actions().at(1)->trigger();
    // The workspace of the test records requests, so the folder can be checked here. A count of
    // one also shows that filling the menu asked for nothing.
    ASSERT_EQ(m_workspace->requests().size(), 1u);
    EXPECT_EQ(m_workspace->requests()[0].kind, QStringLiteral("reveal"));
    // Entry 1 is the folder that holds the file. The expected path is normalised in the same way
    // as the menu's entries.
    EXPECT_EQ(m_workspace->requests()[0].first,
              QString::fromStdString(exampleDocument().lexically_normal().parent_path().string()));
    EXPECT_FALSE(saved.iconView()->icon().isNull());
}

TEST_F(WindowTest, ScreenshotsOfTheExample) {
    ASSERT_NO_THROW(m_document->readFrom(exampleDocument(), PIDocument::kTypeName));
    openWindow();
    select("file(helloappcp/appfilehel)");
    settle();
    EXPECT_TRUE(m_window->grab().save(screenshotPath(QStringLiteral("document-window"))));

    // A dark desktop, with a finished build.
    const QPalette light = QApplication::palette();
    // Set before the second document and its window are made, so the window is built with the dark
    // colours from the start.
    QApplication::setPalette(ov::test::darkPalette());
    auto dark = std::make_unique<PIDocument>();
    ASSERT_NO_THROW(dark->readFrom(exampleDocument(), PIDocument::kTypeName));
    dark->showWindows();
    auto* window = static_cast<PIDocWindowController*>(dark->window());
    window->buildSession().setBuildProcess(BuildProcess::make(dark->installer(), "/tmp/x.pkg"));
    // The status is set by hand, so the picture shows a finished build without waiting for one.
    window->buildSession().buildProcess()->setStatus(BuildProcessStatus::done);
    settle();
    EXPECT_TRUE(window->grab().save(screenshotPath(QStringLiteral("document-window-dark"))));
    // Ends the second document, and with it the use of `window`, before the light palette returns
    // for the tests that follow.
    dark.reset();
    QApplication::setPalette(light);
}

} // namespace
} // namespace cw::test
