/*
 * Drives the install presenter's three alerts and checks what is asked and what follows the
 * answer. Two tests replace the shared dialogs with scripted ones that give a prepared answer; the
 * plain alert runs with the shared dialogs reset to null and works on the message box found on
 * screen. The shared objects outlive a single test, so a test that replaces them sets null again
 * at its end.
 */
#include "appkit/tests/scripted_dialogs.h"
#include "appkit/workspace.h"
#include "update/ui/qt_update_install_presenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Scripted dialogs shared for one test.
class ScriptedDialogsInUse {
public:
    ScriptedDialogsInUse() {
        auto scripted = std::make_unique<ov::ScriptedDialogs>();
        // Kept before the move hands the object to the shared dialogs.
        dialogs = scripted.get();
        ov::Dialogs::setShared(std::move(scripted));
    }
    // Runs on the early return of a failed ASSERT too, so the next case does not inherit these
    // dialogs.
    ~ScriptedDialogsInUse() { ov::Dialogs::setShared(nullptr); }
    ov::ScriptedDialogs* dialogs;
};

// The offer is a sheet on the application's window, with its texts, its two buttons and its box;
// the answer reports the button and the box.
TEST(QtUpdateInstallPresenter, TheMoveOfferAnswersTheButtonAndTheBox) {
    // Has to be shown: the presenter takes the active window or, without one, a visible main
    // window as the parent.
    QMainWindow window;
    window.show();
    // tick is the state of the box and accepted the expected answer; the second row refuses the
    // move and ticks the box, giving {false, true}.
    const struct {
        const char* button;
        bool tick, accepted;
    } cases[] = {
        {"Move to Applications Folder", false, true},
        {"Do Not Move", true, false},
        {"Do Not Move", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        ScriptedDialogsInUse scripted;
        scripted.dialogs->answer(ov::ScriptedDialogs::AlertAnswer{c.button, c.tick});
        // Empty until the completion runs, so a missing answer differs from {false, false}.
        std::optional<std::pair<bool, bool>> answer;
        ov::QtUpdateInstallPresenter().confirmMove("Cratewright is not in the Applications folder.",
                                                   "Move it?",
                                                   [&answer](bool accepted, bool suppress) {
                                                       answer = {accepted, suppress};
                                                   });
        ASSERT_EQ(scripted.dialogs->asked().size(), 1u);
        const auto& asked = scripted.dialogs->asked()[0];
        EXPECT_EQ(asked.text, "Cratewright is not in the Applications folder.");
        EXPECT_EQ(asked.informativeText, "Move it?");
        EXPECT_EQ(asked.buttons, (QStringList{"Move to Applications Folder", "Do Not Move"}));
        EXPECT_EQ(asked.suppressionButtonTitle, "Do not show this message again");
        EXPECT_EQ(asked.parent, &window) << "in front of the application's window";
        EXPECT_TRUE(scripted.dialogs->unexpected().empty());
        EXPECT_EQ(answer, std::make_pair(c.accepted, c.tick));
    }
}

// A plain alert (Qt's own box here) returns at once and reports only its dismissal, which is
// what the caller waits for before going on.
TEST(QtUpdateInstallPresenter, APlainAlertAnswersOnceDismissed) {
    ov::Dialogs::setShared(nullptr);
    int answers = 0;
    ov::QtUpdateInstallPresenter().presentAlert("A copy is already running.", "Quit it first.",
                                                [&answers] { ++answers; });
    // The call gives back no handle, so the box is looked up among the visible top-level widgets.
    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QMessageBox*>(widget);
            candidate && candidate->isVisible())
            box = candidate;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "A copy is already running.");
    EXPECT_EQ(box->informativeText(), "Quit it first.");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    // Gives a premature answer the chance to arrive before the count is checked.
    QApplication::processEvents();
    EXPECT_EQ(answers, 0) << "answered while the alert is up";
    // The presenter names no buttons for this alert, so the box is expected to bring a single one
    // of its own.
    ASSERT_EQ(box->buttons().size(), 1);
    box->buttons().front()->click();
    QApplication::processEvents();
    EXPECT_EQ(answers, 1);
}

TEST(QtUpdateInstallPresenter, TheNewVersionInDownloadsIsRevealedOnceTheAlertIsAnswered) {
    auto scripted = std::make_unique<ov::ScriptedDialogs>();
    ov::ScriptedDialogs& dialogs = *scripted;
    ov::Dialogs::setShared(std::move(scripted));
    // Takes the reveal request in place of the real workspace, so that it can be read back below.
    auto recording = std::make_unique<ov::RecordingWorkspace>();
    ov::RecordingWorkspace& workspace = *recording;
    ov::Workspace::setShared(std::move(recording));
    dialogs.answer(ov::ScriptedDialogs::AlertAnswer{"Show New Version"});

    ov::QtUpdateInstallPresenter().presentNewVersionInDownloads(
        "/home/user/Downloads/Cratewright 2.1");

    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text, "The new version is ready for you to install.");
    EXPECT_EQ(dialogs.asked()[0].buttons, QStringList{"Show New Version"});
    EXPECT_TRUE(dialogs.unexpected().empty());
    // One request is expected, made from the alert's completion with the path that was passed in.
    ASSERT_EQ(workspace.requests().size(), 1u);
    EXPECT_EQ(workspace.requests()[0].kind, "reveal");
    EXPECT_EQ(workspace.requests()[0].first, "/home/user/Downloads/Cratewright 2.1");
    ov::Dialogs::setShared(nullptr);
    ov::Workspace::setShared(nullptr);
}

} // namespace
