/*
 * Checks a panel that asks for one line of text, run either as a window-modal sheet with a
 * callback or as a blocking modal call. Both ways end with 1 for OK and 0 for cancel. The tests
 * type into whichever field is visible, since the panel switches between a plain and a password
 * field for secure entry. They also cover who deletes the panel and when changed labels take
 * effect.
 */
#include "appkit/ovc_input_panel.h"
#include "screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace ov {
namespace {

// The text field the user would type into now.
QLineEdit* visibleField(OVCInputPanel& panel) {
    // The panel holds more than one line edit, and the hidden ones must be passed over.
    // isVisibleTo asks whether a field would show along with the panel, so this also works before
    // the panel is on screen. Null means no field is showing.
    for (QLineEdit* field : panel.findChildren<QLineEdit*>()) {
        if (field->isVisibleTo(&panel))
            return field;
    }
    return nullptr;
}

class InputPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(500, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

TEST_F(InputPanelTest, SheetEndsWithOneAfterOkAndZeroAfterCancel) {
    for (const auto& [key, expected] :
         {std::pair(Qt::Key_Return, 1), std::pair(Qt::Key_Escape, 0)}) {
        // Made with new and deleted at the end of the round, unlike panels made by title, which
        // delete themselves.
        auto* panel = new OVCInputPanel;
        panel->setTitle("Add Localization");
        panel->setMessage("Enter the language code:");
        std::optional<int> result;
        QString entered;
        // The callback reads the panel's text, so the panel must still be alive and hold its value
        // when the sheet ends.
        panel->beginSheetModalForWindow(&window, [&](int code) {
            result = code;
            entered = panel->stringValue();
        });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        // The panel was created without a parent; starting the sheet attaches it to the window.
        EXPECT_EQ(panel->parentWidget(), &window);
        QTest::keyClicks(visibleField(*panel), "fr");
        QTest::keyClick(visibleField(*panel), key);
        // No events are run after the key press, so the callback must have been called by then. A
        // result that was never set also fails this comparison.
        EXPECT_EQ(result, expected) << "key " << key;
        // The typed text can still be read after a cancel; only the code tells the two endings
        // apart.
        EXPECT_EQ(entered, "fr");
        delete panel;
    }
}

TEST_F(InputPanelTest, ModalRunReturnsTheSameCodes) {
    OVCInputPanel panel;
    // runModal blocks, so the ending is queued beforehand and fires once the modal loop runs. The
    // second round shows that a panel can be run again.
    QTimer::singleShot(0, &panel, [&] { panel.ok(); });
    EXPECT_EQ(panel.runModal(), 1);
    QTimer::singleShot(0, &panel, [&] { panel.cancel(); });
    EXPECT_EQ(panel.runModal(), 0);
}

TEST_F(InputPanelTest, PanelsMadeByTitleGoAwayOnceEnded) {
    QPointer<OVCInputPanel> panel = OVCInputPanel::inputPanelWithTitle("Name", &window);
    int calls = 0;
    panel->beginSheetModalForWindow(&window, [&](int) { ++calls; });
    panel->ok();
    // The panel deletes itself through a deferred deletion, which is delivered here by hand so
    // that the pointer can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(panel.isNull());
}

TEST_F(InputPanelTest, EmptyTitleAndMessageAreHiddenAtLayout) {
    OVCInputPanel panel;
    panel.layoutFields();
    auto labelShown = [&](const QString& text) {
        for (QLabel* label : panel.findChildren<QLabel*>()) {
            // Labels with a picture are skipped, as their text is empty too and would match a
            // search for "".
            if (label->text() == text && label->pixmap().isNull())
                return label->isVisibleTo(&panel);
        }
        // A text found on no label counts as not shown.
        return false;
    };
    EXPECT_FALSE(labelShown(""));
    panel.setMessage("Explained");
    EXPECT_FALSE(labelShown("Explained")); // only the next layout shows it
    panel.layoutFields();
    EXPECT_TRUE(labelShown("Explained"));
    panel.setTitle(QString());
    EXPECT_EQ(panel.title(), "");
}

TEST_F(InputPanelTest, SecureEntryShowsAndHidesTheSameText) {
    OVCInputPanel panel;
    panel.setIsSecure(true);
    // An empty callback is allowed when the result does not matter.
    panel.beginSheetModalForWindow(&window, {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QLineEdit* hidden = visibleField(panel);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->echoMode(), QLineEdit::Password);
    QTest::keyClicks(hidden, "secret");
    EXPECT_EQ(panel.stringValue(), "secret");

    // Showing the typing swaps in a second field and carries the text over, so `hidden` stays
    // valid but is no longer the one being edited.
    panel.setShowsTyping(true);
    QLineEdit* plain = visibleField(panel);
    ASSERT_NE(plain, hidden);
    EXPECT_EQ(plain->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(plain->text(), "secret");
    QTest::keyClicks(plain, "2");
    EXPECT_EQ(panel.stringValue(), "secret2");
    panel.setShowsTyping(false);
    // Text typed in the plain field is copied back: "secret" plus "2" must be in the password
    // field once it returns.
    EXPECT_EQ(hidden->text(), "secret2");
    EXPECT_EQ(panel.stringValue(), "secret2");

    // Setting the value while typing is shown sets what the user sees, and hiding the typing
    // again keeps that newer value.
    panel.setShowsTyping(true);
    panel.setStringValue("newer");
    EXPECT_EQ(plain->text(), "newer");
    EXPECT_EQ(panel.stringValue(), "newer");
    panel.setShowsTyping(false);
    EXPECT_EQ(panel.stringValue(), "newer");
    // Ends the sheet before the panel, a local variable, is destroyed.
    panel.cancel();
}

TEST_F(InputPanelTest, ScreenshotsInLightAndDark) {
    for (const auto& [name, palette] : {std::pair("input_panel_light", test::lightPalette()),
                                        std::pair("input_panel_dark", test::darkPalette())}) {
        // Each palette gets its own owner window, so nothing carries over from the light round to
        // the dark one.
        QWidget owner;
        owner.setPalette(palette);
        owner.resize(600, 400);
        owner.show();
        auto* panel = new OVCInputPanel;
        panel->setPalette(palette);
        panel->setTitle("Add Localization");
        panel->setMessage(
            "Enter the code of the language to add, for example \"fr\" or \"pt-BR\".");
        panel->setStringValue("de");
        panel->beginSheetModalForWindow(&owner, {});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        EXPECT_FALSE(test::saveScreenshot(*panel, name).isEmpty());
        // Switches to the password field while the sheet is already open, then gives it a new
        // value for the second picture.
        panel->setIsSecure(true);
        panel->setStringValue("hunter2");
        EXPECT_FALSE(test::saveScreenshot(*panel, QString(name) + "_secure").isEmpty());
        panel->cancel();
        // Deleted while its owner still exists, since the owner would otherwise delete it as a
        // child.
        delete panel;
    }
}

} // namespace
} // namespace ov
