/*
 * Checks what the window controller passes to the shared dialogs for an error and for the
 * read-only-volume complaint. Each case installs scripted dialogs with one prepared answer, makes
 * the call on a temporary controller, then reads back what was asked. The tests run no event loop
 * of their own, so the alert and its answer have to be there when the call returns.
 */
#include "appkit/tests/scripted_dialogs.h"
#include "foundation/ov_error.h"
#include "update/ui/qt_update_controller_windows.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// An error message shows the error's description, then its reason, its suggestion and the support
// line when asked for, each as its own paragraph and none when empty.
TEST(QtUpdateControllerWindows, AnErrorShowsItsTextsInOneAlert) {
    // The rows cover reason with suggestion, suggestion alone, reason with the support line, and
    // nothing; an empty part must leave no blank paragraph behind.
    const struct {
        const char* reason;
        const char* suggestion;
        bool support;
        const char* informative;
    } cases[] = {
        {"The server did not answer.", "Try again later.", false,
         "The server did not answer.\n\nTry again later."},
        {"", "Try again later.", false, "Try again later."},
        {"The server did not answer.", "", true,
         "The server did not answer.\n\nIf the problem persists, contact support."},
        {"", "", false, ""},
    };
    for (const auto& c : cases) {
        auto scripted = std::make_unique<ov::ScriptedDialogs>();
        // Taken before the move gives the object away; the reference is used until the shared
        // dialogs are reset at the end of the case.
        ov::ScriptedDialogs& dialogs = *scripted;
        ov::Dialogs::setShared(std::move(scripted));
        dialogs.answer(ov::ScriptedDialogs::AlertAnswer{"OK"});
        ov::OVError error("OVUpdate", 0, "The update could not be downloaded.");
        error.setFailureReason(c.reason).setRecoverySuggestion(c.suggestion);

        ov::QtUpdateControllerWindows("Cratewright").presentError(error, c.support);

        // Ends the test when nothing was asked, since the next lines read element 0.
        ASSERT_EQ(dialogs.asked().size(), 1u) << c.informative;
        EXPECT_EQ(dialogs.asked()[0].text, "The update could not be downloaded.");
        EXPECT_EQ(dialogs.asked()[0].informativeText, c.informative);
        EXPECT_TRUE(dialogs.unexpected().empty());
        ov::Dialogs::setShared(nullptr);
    }
}

// The read-only-volume complaint offers the move; its answer comes through the completion.
TEST(QtUpdateControllerWindows, TheReadOnlyComplaintAnswersWhetherToMove) {
    const struct {
        const char* button;
        bool move;
    } cases[] = {{"Move to Applications Folder", true}, {"Cancel", false}};
    for (const auto& c : cases) {
        auto scripted = std::make_unique<ov::ScriptedDialogs>();
        ov::ScriptedDialogs& dialogs = *scripted;
        ov::Dialogs::setShared(std::move(scripted));
        // The first button has to come back as true and the second as false.
        dialogs.answer(ov::ScriptedDialogs::AlertAnswer{c.button});
        // Stays empty until the completion runs, so the Cancel case cannot pass merely because a
        // bool started out false.
        std::optional<bool> answer;
        ov::QtUpdateControllerWindows("Cratewright")
            .confirmMoveFromReadOnlyVolume("Cratewright is in a read-only volume.", "Copy it out.",
                                           [&answer](bool move) { answer = move; });
        ASSERT_EQ(dialogs.asked().size(), 1u) << c.button;
        EXPECT_EQ(dialogs.asked()[0].text, "Cratewright is in a read-only volume.");
        EXPECT_EQ(dialogs.asked()[0].informativeText, "Copy it out.");
        EXPECT_EQ(dialogs.asked()[0].buttons,
                  (QStringList{"Move to Applications Folder", "Cancel"}));
        EXPECT_TRUE(dialogs.unexpected().empty());
        EXPECT_EQ(answer, c.move) << c.button;
        ov::Dialogs::setShared(nullptr);
    }
}

} // namespace
