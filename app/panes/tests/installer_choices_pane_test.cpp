#include "app/panes/installer/pi_doc_installer_choices_view_controller.h"
#include "app/panes/tests/installer_pane_test_support.h"
#include "appkit/tests/screenshot.h"
#include "foundation/notification_center.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace cw::test {
namespace {

namespace fs = std::filesystem;
using Slot = PIDocMainContainerViewController::Slot;
using Pane = PIDocInstallerChoicesViewController;
using Customization = InstallChoiceCustomization;

class InstallerChoicesPaneTest : public InstallerPaneTest {
protected:
    // An installer with components named after `uids`, customisation `customization`.
    Pane& paneWith(const std::vector<std::string>& uids, Customization customization) {
        std::vector<PkgComponent> components;
        for (const std::string& uid : uids)
            components.push_back(makeComponent(uid, {}));
        installer().setComponents(components);
        installer().options.installChoiceCustomization = customization;
        return showPane<Pane>(Slot::installerChoices, "choices");
    }
    QRadioButton& radio(Pane& pane, const char* name) { return control<QRadioButton>(pane, name); }
    // Ends the editing of a description field, as moving the focus away does.
    void leave(QPlainTextEdit* field) {
        QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(field, &focusOut);
        endTurn();
    }
};

TEST_F(InstallerChoicesPaneTest, ASingleComponentOffersNoChoiceAndChangesNothing) {
    Pane& pane = paneWith({"A"}, Customization::always);
    for (const char* name : {"installChoiceNotAllowedButton", "installChoiceAllowedButton",
                             "installChoiceRequiredButton"})
        EXPECT_FALSE(radio(pane, name).isEnabled()) << name;
    EXPECT_TRUE(radio(pane, "installChoiceNotAllowedButton").isChecked());
    EXPECT_TRUE(control<QLabel>(pane, "installChoiceDescriptionLabel")
                    .text()
                    .contains(QStringLiteral("single package")));
    ASSERT_EQ(pane.standardInstallCheckboxes().size(), 1u);
    EXPECT_TRUE(pane.standardInstallCheckboxes()[0]->isChecked());
    EXPECT_FALSE(pane.standardInstallCheckboxes()[0]->isEnabled());
    EXPECT_EQ(pane.standardInstallCheckboxes()[0]->text(), QStringLiteral("A"));
    EXPECT_TRUE(control<QWidget>(pane, "descriptionsContainerView").isHidden());
    EXPECT_TRUE(control<QWidget>(pane, "standardInstallDescriptionLabel").isHidden());
    EXPECT_EQ(installer().options.installChoiceCustomization, Customization::always);
}

TEST_F(InstallerChoicesPaneTest, CustomisationEnablesTheCheckboxesWithUndoAndRedo) {
    Pane& pane = paneWith({"A", "B"}, Customization::never);
    PkgComponent b = *installer().component("B");
    b.selectedByDefault = false;
    installer().update(b);
    const auto& boxes = pane.standardInstallCheckboxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(radio(pane, "installChoiceNotAllowedButton").isChecked());
    EXPECT_TRUE(boxes[1]->isChecked()) << "without a choice everything is installed";
    EXPECT_FALSE(boxes[1]->isEnabled());
    EXPECT_FALSE(control<QWidget>(pane, "descriptionsContainerView").isHidden());

    click(pane, "installChoiceAllowedButton");
    EXPECT_EQ(installer().options.installChoiceCustomization, Customization::allow);
    EXPECT_TRUE(boxes[1]->isEnabled());
    EXPECT_FALSE(boxes[1]->isChecked());
    // The button already on stores nothing.
    click(pane, "installChoiceAllowedButton");
    undo();
    EXPECT_EQ(installer().options.installChoiceCustomization, Customization::never);
    EXPECT_TRUE(radio(pane, "installChoiceNotAllowedButton").isChecked());
    EXPECT_FALSE(boxes[1]->isEnabled());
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
    pane.standardInstallCheckboxes()[0]->click();
    endTurn();
    EXPECT_FALSE(installer().component("A")->selectedByDefault);
    EXPECT_TRUE(installer().component("B")->selectedByDefault);
    EXPECT_EQ(posts, 1);
    undo();
    EXPECT_TRUE(installer().component("A")->selectedByDefault);
    EXPECT_TRUE(pane.standardInstallCheckboxes()[0]->isChecked());
}

TEST_F(InstallerChoicesPaneTest, CommittingADescriptionKeepsTheFieldBeingTypedIn) {
    Pane& pane = paneWith({"A", "B"}, Customization::allow);
    std::vector<QPlainTextEdit*> fields = pane.descriptionFields();
    ASSERT_EQ(fields.size(), 2u);
    fields[0]->setPlainText(QStringLiteral("  The app itself\n"));
    // Typed, not yet committed.
    fields[1]->textCursor().insertText(QStringLiteral("half typed"));
    leave(fields[0]);
    EXPECT_EQ(installer().component("A")->description, "  The app itself\n");
    // The other row is the same field, with its text and cursor.
    EXPECT_EQ(pane.descriptionFields(), fields);
    EXPECT_EQ(fields[1]->toPlainText(), QStringLiteral("half typed"));
    EXPECT_EQ(fields[1]->textCursor().position(), 10);
    EXPECT_EQ(installer().component("B")->description, std::nullopt);

    // Renaming a component rebuilds the rows.
    PkgComponent b = *installer().component("B");
    b.name = "Tools";
    installer().update(b);
    settle();
    EXPECT_NE(pane.descriptionFields()[1], fields[1]);
    EXPECT_EQ(pane.standardInstallCheckboxes()[1]->text(), QStringLiteral("Tools"));

    undo();
    EXPECT_EQ(installer().component("A")->description, std::nullopt);
    EXPECT_EQ(pane.descriptionFields()[0]->toPlainText(), QString());
}

TEST_F(InstallerChoicesPaneTest, DescriptionsAreStoredExactlyAsTyped) {
    Pane& pane = paneWith({"A", "B"}, Customization::allow);
    // Focus passing through the empty field of a component without a description is no edit.
    leave(pane.descriptionFields()[0]);
    EXPECT_EQ(installer().component("A")->description, std::nullopt);
    EXPECT_FALSE(m_document->undoManager().canUndo());
    // Typing and then removing it all gives an empty description.
    pane.descriptionFields()[0]->textCursor().insertText(QStringLiteral("x"));
    pane.descriptionFields()[0]->textCursor().deletePreviousChar();
    leave(pane.descriptionFields()[0]);
    EXPECT_EQ(installer().component("A")->description, "");
    undo();
    EXPECT_EQ(installer().component("A")->description, std::nullopt);
    pane.descriptionFields()[0]->setPlainText(QStringLiteral("Hello"));
    leave(pane.descriptionFields()[0]);
    EXPECT_EQ(installer().component("A")->description, "Hello");
    EXPECT_EQ(m_document->undoManager().undoCount(), 1u);
    leave(pane.descriptionFields()[0]);
    EXPECT_EQ(m_document->undoManager().undoCount(), 1u);

    for (const char* text : {"", " \n ", "  Hello\n", "Hello"}) {
        pane.descriptionFields()[0]->setPlainText(QLatin1String(text));
        leave(pane.descriptionFields()[0]);
        EXPECT_EQ(installer().component("A")->description, text) << "\"" << text << "\"";
    }
    // The other component was never edited.
    EXPECT_EQ(installer().component("B")->description, std::nullopt);
}

TEST_F(InstallerChoicesPaneTest, FollowsOnlyItsOwnInstallersComponentList) {
    Pane& pane = paneWith({"A", "B"}, Customization::allow);
    PkgInstaller other;
    other.setComponents({makeComponent("X", {}), makeComponent("Y", {}), makeComponent("Z", {})});
    EXPECT_EQ(pane.standardInstallCheckboxes().size(), 2u);
    installer().setComponents(
        {makeComponent("A", {}), makeComponent("B", {}), makeComponent("C", {})});
    EXPECT_EQ(pane.standardInstallCheckboxes().size(), 3u);
}

TEST_F(InstallerChoicesPaneTest, ScreenshotWithTheExample) {
    ASSERT_NO_THROW(m_document->readFrom(exampleDocument(), PIDocument::kTypeName));
    ASSERT_EQ(installer().components().size(), 2u);
    Pane& pane = showPane<Pane>(Slot::installerChoices, "choices");
    m_window->resize(1000, 700);
    settle();
    EXPECT_FALSE(
        ov::test::saveScreenshot(*m_window, QStringLiteral("installer-choices-pane")).isEmpty());
    // What the picture shows: the user may choose, and each component has its ticked, enabled
    // box and its description, all on view.
    EXPECT_TRUE(radio(pane, "installChoiceAllowedButton").isChecked());
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("Hello App"), QStringLiteral("The Hello application.")},
        {QStringLiteral("Hello Command"), QStringLiteral("The hello command for the terminal.")},
    };
    ASSERT_EQ(pane.standardInstallCheckboxes().size(), 2u);
    ASSERT_EQ(pane.descriptionFields().size(), 2u);
    for (std::size_t row = 0; row < 2; ++row) {
        const QCheckBox& box = *pane.standardInstallCheckboxes()[row];
        EXPECT_EQ(box.text(), rows[row].first);
        EXPECT_TRUE(box.isChecked() && box.isEnabled()) << row;
        EXPECT_TRUE(shownWhole(box)) << row;
        EXPECT_EQ(pane.descriptionFields()[row]->toPlainText(), rows[row].second);
        EXPECT_TRUE(shownWhole(*pane.descriptionFields()[row])) << row;
    }
}

} // namespace
} // namespace cw::test
