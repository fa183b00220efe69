#include "appkit/tests/scripted_dialogs.h"
#include "appkit/workspace.h"
#include "update/ui/qt_update_install_presenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers the next modal alert by pressing the button with `title`, after ticking its check box
// when asked to.
void answerNextAlert(const QString& title, bool tick) {
    QTimer::singleShot(0, [title, tick] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (tick)
            box->checkBox()->setChecked(true);
        for (QAbstractButton* button : box->buttons())
            if (button->text() == title)
                button->click();
    });
}

TEST(QtUpdateInstallPresenter, TheMoveOfferAnswersTheButtonAndTheBox) {
    ov::QtUpdateInstallPresenter presenter("Cratewright");
    const struct {
        const char* button;
        bool tick, accepted;
    } cases[] = {
        {"Move to Applications Folder", false, true},
        {"Do Not Move", true, false},
        {"Do Not Move", false, false},
    };
    for (const auto& c : cases) {
        answerNextAlert(c.button, c.tick);
        bool suppress = !c.tick;
        EXPECT_EQ(presenter.confirmMove("Cratewright is not in the Applications folder.",
                                        "Move it?", suppress),
                  c.accepted)
            << c.button;
        EXPECT_EQ(suppress, c.tick) << c.button;
    }
}

TEST(QtUpdateInstallPresenter, TheNewVersionInDownloadsIsRevealedOnceTheAlertIsAnswered) {
    auto scripted = std::make_unique<ov::ScriptedDialogs>();
    ov::ScriptedDialogs& dialogs = *scripted;
    ov::Dialogs::setShared(std::move(scripted));
    auto recording = std::make_unique<ov::RecordingWorkspace>();
    ov::RecordingWorkspace& workspace = *recording;
    ov::Workspace::setShared(std::move(recording));
    dialogs.answer(ov::ScriptedDialogs::AlertAnswer{"Show New Version"});

    ov::QtUpdateInstallPresenter("Cratewright")
        .presentNewVersionInDownloads("/home/user/Downloads/Cratewright 2.1");

    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text, "The new version is ready for you to install.");
    EXPECT_EQ(dialogs.asked()[0].buttons, QStringList{"Show New Version"});
    EXPECT_TRUE(dialogs.unexpected().empty());
    ASSERT_EQ(workspace.requests().size(), 1u);
    EXPECT_EQ(workspace.requests()[0].kind, "reveal");
    EXPECT_EQ(workspace.requests()[0].first, "/home/user/Downloads/Cratewright 2.1");
    ov::Dialogs::setShared(nullptr);
    ov::Workspace::setShared(nullptr);
}

} // namespace
