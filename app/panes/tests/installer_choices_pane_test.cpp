/*
 * Drives the installer's choices pane in a document window and compares what its model and widgets
 * show with what the installer stores. Tests set components and a customisation, act by mouse,
 * keyboard or description field, and let endTurn close the undo group and run pending events
 * before they check. A description is stored when its field loses the focus, so tests end the
 * typing with leave or by moving to another row. The strings from modelReports tell which rows
 * changed, which catches a pane that updates more than it has to.
 */
#include "app/panes/installer/installer_choices_model.h"
#include "app/panes/installer/pi_doc_installer_choices_view_controller.h"
#include "app/panes/tests/installer_pane_test_support.h"
#include "appkit/tests/model_reports.h"
#include "appkit/tests/screenshot.h"
#include "foundation/notification_center.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

namespace cw::test {
namespace {

namespace fs = std::filesystem;
using Slot = PIDocMainContainerViewController::Slot;
using Pane = PIDocInstallerChoicesViewController;
using Customization = InstallChoiceCustomization;
using ov::test::modelReports;

// What the box of a component shows.
struct Box {
    QString text;
    // The tick on screen can differ from the stored selectedByDefault: when customisation is
    // never, a component stored as unselected still shows a ticked box.
    bool checked = false;
    bool enabled = false;
};

class InstallerChoicesPaneTest : public InstallerPaneTest {
protected:
    // An installer with components named after `uids`, customisation `customization`.
    Pane& paneWith(const std::vector<std::string>& uids, Customization customization) {
        // Components and customisation are in place before the pane opens, and setting them leaves
        // no undo step, which the tests that check canUndo rely on.
        std::vector<PkgComponent> components;
        for (const std::string& uid : uids)
            components.push_back(makeComponent(uid, {}));
        installer().setComponents(components);
        installer().options.installChoiceCustomization = customization;
        return showPane<Pane>(Slot::installerChoices, "choices");
    }
    QRadioButton& radio(Pane& pane, const char* name) { return control<QRadioButton>(pane, name); }
    // Takes a snapshot from the model, one entry per row; it does not follow later changes, so
    // tests call it again after a change.
    static std::vector<Box> boxes(Pane& pane) {
        std::vector<Box> shown;
        const QAbstractItemModel& model = pane.model();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, InstallerChoicesModel::checkboxColumn);
            shown.push_back({index.data().toString(),
                             index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked,
                             (index.flags() & Qt::ItemIsEnabled) != 0});
        }
        return shown;
    }
    // QString compares null and empty as equal, so this cannot tell a missing description from an
    // empty one; tests that care read the component instead.
    static QString description(Pane& pane, int row) {
        return pane.model().index(row, InstallerChoicesModel::descriptionColumn).data().toString();
    }
    // Clicks the box of `row` where the user sees it.
    static void clickBox(Pane& pane, int row) {
        QListView& view = *pane.standardInstallView();
        const QRect rect = view.visualRect(pane.model().index(row, 0));
        // Aims half a row height in from the left edge, at the square rather than its label: in a
        // row 20 pixels high starting at 0 the click lands at x 10.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() + rect.height() / 2, rect.center().y()));
        endTurn();
    }
    // Ends the editing of a description field, as moving the focus away does.
    void leave(QPlainTextEdit* field) {
        ASSERT_NE(field, nullptr);
        // Losing the focus makes the pane store the text; endTurn then closes the undo group, so
        // that the edit is an undo step of its own.
        field->clearFocus();
        endTurn();
    }
};

TEST_F(InstallerChoicesPaneTest, ASingleComponentOffersNoChoiceAndChangesNothing) {
    // The stored customisation is always, yet with one component the pane shows the not-allowed
    // button as chosen and leaves the stored value alone, as the last check confirms.
    Pane& pane = paneWith({"A"}, Customization::always);
    for (const char* name : {"installChoiceNotAllowedButton", "installChoiceAllowedButton",
                             "installChoiceRequiredButton"})
        EXPECT_FALSE(radio(pane, name).isEnabled()) << name;
    EXPECT_TRUE(radio(pane, "installChoiceNotAllowedButton").isChecked());
    EXPECT_TRUE(control<QLabel>(pane, "installChoiceDescriptionLabel")
                    .text()
                    .contains(QStringLiteral("single package")));
    const std::vector<Box> shown = boxes(pane);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].checked);
    EXPECT_FALSE(shown[0].enabled);
    EXPECT_EQ(shown[0].text, QStringLiteral("A"));
    // A click on the disabled box changes nothing.
    clickBox(pane, 0);
    EXPECT_TRUE(installer().component("A")->selectedByDefault);
    EXPECT_FALSE(m_document->undoManager().canUndo());
    EXPECT_TRUE(control<QWidget>(pane, "descriptionsContainerView").isHidden());
    EXPECT_TRUE(control<QWidget>(pane, "standardInstallDescriptionLabel").isHidden());
    EXPECT_EQ(installer().options.installChoiceCustomization, Customization::always);
}

TEST_F(InstallerChoicesPaneTest, CustomisationEnablesTheCheckboxesWithUndoAndRedo) {
    Pane& pane = paneWith({"A", "B"}, Customization::never);
    PkgComponent b = *installer().component("B");
    b.selectedByDefault = false;
    installer().update(b);
    settle();
    ASSERT_EQ(boxes(pane).size(), 2u);
    EXPECT_TRUE(radio(pane, "installChoiceNotAllowedButton").isChecked());
    EXPECT_TRUE(boxes(pane)[1].checked) << "without a choice everything is installed";
    EXPECT_FALSE(boxes(pane)[1].enabled);
    EXPECT_FALSE(control<QWidget>(pane, "descriptionsContainerView").isHidden());

    click(pane, "installChoiceAllowedButton");
    EXPECT_EQ(installer().options.installChoiceCustomization, Customization::allow);
    EXPECT_TRUE(boxes(pane)[1].enabled);
    // The box now follows the stored value: B was stored unselected, and the earlier tick came
    // only from the customisation never.
    EXPECT_FALSE(boxes(pane)[1].checked);
    // The button already on stores nothing.
    click(pane, "installChoiceAllowedButton");
    // One undo has to lead straight back to never; had the second click stored a step, the value
    // would still be allow here.
    undo();
    EXPECT_EQ(installer().options.installChoiceCustomization, Customization::never);
    EXPECT_TRUE(radio(pane, "installChoiceNotAllowedButton").isChecked());
    EXPECT_FALSE(boxes(pane)[1].enabled);
    redo();
    EXPECT_EQ(installer().options.installChoiceCustomization, Customization::allow);
    EXPECT_TRUE(radio(pane, "installChoiceAllowedButton").isChecked());
}

TEST_F(InstallerChoicesPaneTest, UncheckingStoresOneComponentAndPostsOnce) {
    Pane& pane = paneWith({"A", "B"}, Customization::always);
    int posts = 0;
    ov::ObservationToken token = ov::NotificationCenter::defaultCenter().addObserver(
        PkgInstaller::ComponentsDidChange(), &installer(), std::nullopt,
        [&](const ov::Notification&) { ++posts; });
    // Only the clicked row changes on screen.
    EXPECT_EQ(modelReports(pane.model(), [&] { clickBox(pane, 0); }), "~0");
    EXPECT_FALSE(installer().component("A")->selectedByDefault);
    EXPECT_TRUE(installer().component("B")->selectedByDefault);
    EXPECT_FALSE(boxes(pane)[0].checked);
    EXPECT_EQ(posts, 1);
    undo();
    EXPECT_TRUE(installer().component("A")->selectedByDefault);
    EXPECT_TRUE(boxes(pane)[0].checked);
}

TEST_F(InstallerChoicesPaneTest, CommittingADescriptionKeepsTheFieldBeingTypedIn) {
    Pane& pane = paneWith({"A", "B"}, Customization::allow);
    QPlainTextEdit* field = pane.descriptionField(0);
    ASSERT_NE(field, nullptr);
    field->setPlainText(QStringLiteral("  The app itself\n"));
    leave(field);
    EXPECT_EQ(installer().component("A")->description, "  The app itself\n");
    EXPECT_EQ(description(pane, 0), QStringLiteral("  The app itself\n"));

    // B's field is typed in, not yet committed, while A's description changes elsewhere: the
    // field keeps its text and cursor, and only A's row changes.
    field = pane.descriptionField(1);
    ASSERT_NE(field, nullptr);
    field->textCursor().insertText(QStringLiteral("half typed"));
    PkgComponent a = *installer().component("A");
    a.description = "Changed elsewhere";
    EXPECT_EQ(modelReports(pane.model(),
                           [&] {
                               // The event loop runs inside the measured call, so row changes that
                               // arrive late are counted as well.
                               installer().update(a);
                               settle();
                           }),
              "~0");
    EXPECT_EQ(description(pane, 0), QStringLiteral("Changed elsewhere"));
    // The same pointer means the open field was kept, not closed and made again with equal text.
    EXPECT_EQ(pane.descriptionField(1), field);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("half typed"));
    // "half typed" has 10 characters, so the cursor is still at its end; setting the text again
    // would have moved it to 0.
    EXPECT_EQ(field->textCursor().position(), 10);
    EXPECT_EQ(installer().component("B")->description, std::nullopt);

    // Renaming a component changes its row alone; the field being typed in stays.
    PkgComponent b = *installer().component("B");
    // This copy of B was taken while the typed text was not yet stored, so update() writes back a
    // missing description; the field must still hold its text and commit it on leaving.
    b.name = "Tools";
    EXPECT_EQ(modelReports(pane.model(),
                           [&] {
                               installer().update(b);
                               settle();
                           }),
              "~1");
    EXPECT_EQ(boxes(pane)[1].text, QStringLiteral("Tools"));
    EXPECT_EQ(pane.descriptionField(1), field);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("half typed"));
    leave(field);
    EXPECT_EQ(installer().component("B")->description, "half typed");
    undo();
    EXPECT_EQ(installer().component("B")->description, std::nullopt);
    EXPECT_EQ(description(pane, 1), QString());
}

TEST_F(InstallerChoicesPaneTest, AtMostOneDescriptionFieldIsLive) {
    Pane& pane = paneWith({"A", "B", "C", "D", "E"}, Customization::allow);
    // The lists are as tall as their rows: the pane scrolls, not they.
    EXPECT_EQ(pane.standardInstallView()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(pane.descriptionsView()->verticalScrollBar()->maximum(), 0);
    QPlainTextEdit* first = pane.descriptionField(0);
    ASSERT_NE(first, nullptr);
    first->setPlainText(QStringLiteral("First"));
    // Moving to another row ends the editing of the first, which commits it.
    QPlainTextEdit* third = pane.descriptionField(2);
    ASSERT_NE(third, nullptr);
    endTurn();
    EXPECT_EQ(installer().component("A")->description, "First");
    int live = 0;
    // Only visible fields are counted, as a closed editor can stay a child of the viewport until
    // its deferred deletion.
    for (const QPlainTextEdit* field :
         pane.descriptionsView()->viewport()->findChildren<QPlainTextEdit*>())
        live += field->isVisible() ? 1 : 0;
    EXPECT_EQ(live, 1);
    EXPECT_TRUE(third->hasFocus());

    // Tab ends the editing and goes on to the next row's field, Shift+Tab back.
    third->setPlainText(QStringLiteral("Third"));
    QTest::keyClick(third, Qt::Key_Tab);
    endTurn();
    EXPECT_EQ(installer().component("C")->description, "Third");
    // indexWidget only looks up the widget a row has now and gives null if there is none, so a
    // field found this way was opened by the key press and not by the test.
    const auto fieldOf = [&pane](int row) {
        return pane.descriptionsView()->indexWidget(
            pane.model().index(row, InstallerChoicesModel::descriptionColumn));
    };
    ASSERT_NE(fieldOf(3), nullptr);
    EXPECT_TRUE(fieldOf(3)->hasFocus());
    QTest::keyClick(fieldOf(3), Qt::Key_Backtab, Qt::ShiftModifier);
    endTurn();
    ASSERT_NE(fieldOf(2), nullptr);
    EXPECT_TRUE(fieldOf(2)->hasFocus());
    leave(qobject_cast<QPlainTextEdit*>(fieldOf(2)));
}

TEST_F(InstallerChoicesPaneTest, DescriptionsAreStoredExactlyAsTyped) {
    Pane& pane = paneWith({"A", "B"}, Customization::allow);
    // Focus passing through the empty field of a component without a description is no edit.
    leave(pane.descriptionField(0));
    EXPECT_EQ(installer().component("A")->description, std::nullopt);
    EXPECT_FALSE(m_document->undoManager().canUndo());
    // Typing and then removing it all gives an empty description.
    pane.descriptionField(0)->textCursor().insertText(QStringLiteral("x"));
    pane.descriptionField(0)->textCursor().deletePreviousChar();
    leave(pane.descriptionField(0));
    EXPECT_EQ(installer().component("A")->description, "");
    undo();
    EXPECT_EQ(installer().component("A")->description, std::nullopt);
    pane.descriptionField(0)->setPlainText(QStringLiteral("Hello"));
    leave(pane.descriptionField(0));
    EXPECT_EQ(installer().component("A")->description, "Hello");
    // The undo above took the only step off the stack and storing "Hello" put one back. Leaving
    // the field again without a change must keep the count at 1.
    EXPECT_EQ(m_document->undoManager().undoCount(), 1u);
    leave(pane.descriptionField(0));
    EXPECT_EQ(m_document->undoManager().undoCount(), 1u);

    // Each text differs from the one stored before it, starting from "Hello", so each pass makes a
    // real edit; the last goes from "  Hello\n" back to "Hello" and would fail if the two were
    // treated as equal.
    for (const char* text : {"", " \n ", "  Hello\n", "Hello"}) {
        pane.descriptionField(0)->setPlainText(QLatin1String(text));
        leave(pane.descriptionField(0));
        EXPECT_EQ(installer().component("A")->description, text) << "\"" << text << "\"";
    }
    // The other component was never edited.
    EXPECT_EQ(installer().component("B")->description, std::nullopt);
}

TEST_F(InstallerChoicesPaneTest, FollowsOnlyItsOwnInstallersComponentList) {
    Pane& pane = paneWith({"A", "B"}, Customization::allow);
    // A second installer gets three components; a pane that followed the changes of other
    // installers too would show 3 boxes and not 2.
    PkgInstaller other;
    other.setComponents({makeComponent("X", {}), makeComponent("Y", {}), makeComponent("Z", {})});
    EXPECT_EQ(boxes(pane).size(), 2u);
    // A component added and one removed arrive as that row alone.
    EXPECT_EQ(modelReports(pane.model(),
                           [&] {
                               // A, B and C are all built anew, but A and B keep their rows:
                               // "+2-2" is an insertion from row 2 to row 2, and "-0-0" below a
                               // removal of row 0 alone.
                               installer().setComponents({makeComponent("A", {}),
                                                          makeComponent("B", {}),
                                                          makeComponent("C", {})});
                           }),
              "+2-2");
    EXPECT_EQ(boxes(pane).size(), 3u);
    EXPECT_EQ(boxes(pane)[2].text, QStringLiteral("C"));
    EXPECT_EQ(modelReports(
                  pane.model(),
                  [&] {
                      installer().setComponents({makeComponent("B", {}), makeComponent("C", {})});
                  }),
              "-0-0");
    EXPECT_EQ(boxes(pane)[0].text, QStringLiteral("B"));
}

TEST_F(InstallerChoicesPaneTest, ScreenshotWithTheExample) {
    ASSERT_NO_THROW(m_document->readFrom(exampleDocument(), PIDocument::kTypeName));
    ASSERT_EQ(installer().components().size(), 2u);
    Pane& pane = showPane<Pane>(Slot::installerChoices, "choices");
    m_window->resize(1000, 700);
    settle();
    EXPECT_FALSE(
        ov::test::saveScreenshot(*m_window, QStringLiteral("installer-choices-pane")).isEmpty());
    // The same on a dark desktop: the description fields keep a field's colours.
    const QPalette light = QApplication::palette();
    // The palette belongs to the whole application, so it has to be put back for the tests that
    // follow. Only EXPECT checks stand in between, because an ASSERT would return with the dark
    // palette still set.
    QApplication::setPalette(ov::test::darkPalette());
    settle();
    EXPECT_FALSE(ov::test::saveScreenshot(*m_window, QStringLiteral("installer-choices-pane-dark"))
                     .isEmpty());
    QApplication::setPalette(light);
    settle();
    // What the picture shows: the user may choose, and each component has its ticked, enabled
    // box and its description, all on view.
    EXPECT_TRUE(radio(pane, "installChoiceAllowedButton").isChecked());
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("Hello App"), QStringLiteral("The Hello application.")},
        {QStringLiteral("Hello Command"), QStringLiteral("The hello command for the terminal.")},
    };
    const std::vector<Box> shown = boxes(pane);
    ASSERT_EQ(shown.size(), 2u);
    // shownWhole vouches for the viewports only; the loop then checks that each row lies inside
    // its viewport, and both together mean that the rows are on view.
    EXPECT_TRUE(shownWhole(*pane.standardInstallView()->viewport()));
    EXPECT_TRUE(shownWhole(*pane.descriptionsView()->viewport()));
    // The lists are as tall as their rows: the pane scrolls, not they.
    EXPECT_EQ(pane.standardInstallView()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(pane.descriptionsView()->verticalScrollBar()->maximum(), 0);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(shown[row].text, rows[row].first);
        EXPECT_TRUE(shown[row].checked && shown[row].enabled) << row;
        EXPECT_EQ(description(pane, row), rows[row].second);
        // The list is as tall as its rows: none is cut off.
        const QRect boxRect = pane.standardInstallView()->visualRect(pane.model().index(row, 0));
        EXPECT_TRUE(pane.standardInstallView()->viewport()->rect().contains(boxRect)) << row;
        const QRect fieldRect = pane.descriptionsView()->visualRect(
            pane.model().index(row, InstallerChoicesModel::descriptionColumn));
        EXPECT_TRUE(pane.descriptionsView()->viewport()->rect().contains(fieldRect)) << row;
    }
}

TEST_F(InstallerChoicesPaneTest, AWindowThatGoesWhileADescriptionIsTypedInGoesQuietly) {
    Pane& pane = paneWith({"A", "B"}, Customization::allow);
    QPlainTextEdit* field = pane.descriptionField(0);
    ASSERT_NE(field, nullptr);
    // A widget has the focus only in the active window. The check of hasFocus is an ASSERT, as
    // without focus there would be no edit in progress and the test would prove nothing.
    m_window->activateWindow();
    field->setFocus();
    field->textCursor().insertText(QStringLiteral("typed"));
    ASSERT_TRUE(field->hasFocus());
    // The document and its window go with the field still holding the focus.
    m_document.reset();
    // Runs the events and deletions still queued. Getting through them without a crash is the
    // test's whole check; the references to the pane and the field must not be used from here on.
    settle();
}

} // namespace
} // namespace cw::test
