/*
 * Checks how an error's description, failure reason and recovery suggestion become the texts and
 * buttons of an alert, and what its second button opens. Table cases pass through
 * presentableError, and the results are compared with the expected strings. A separate test parses
 * the support mail URL, then runs the recoveryAttempter against a recording workspace and reads
 * back the request. That workspace is shared state, so the test removes it at the end.
 */
#include "app/shell/error_rewrite.h"
#include "appkit/tests/scripted_dialogs.h"
#include "appkit/workspace.h"

#include <QUrlQuery>
#include <gtest/gtest.h>
#include <ostream>

namespace cw {
namespace {

// The first three fields go into the error; the last two are what the alert must show.
struct Case {
    const char* description;
    const char* reason;
    const char* suggestion;
    const char* shownDescription;
    const char* shownInformativeText;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Case's namespace. It
// makes a failing case print its three inputs.
void PrintTo(const Case& c, std::ostream* out) {
    *out << '"' << c.description << "\" \"" << c.reason << "\" \"" << c.suggestion << '"';
}

class ErrorRewriteCase : public ::testing::TestWithParam<Case> {};

TEST_P(ErrorRewriteCase, ShowsTheReasonOnce) {
    const Case& c = GetParam();
    ov::OVError error("Test", 7, c.description);
    error.setFailureReason(c.reason).setRecoverySuggestion(c.suggestion);
    const ov::PresentableError shown = presentableError(error);
    EXPECT_EQ(shown.text.toStdString(), c.shownDescription);
    EXPECT_EQ(shown.informativeText.toStdString(), c.shownInformativeText);
    // The order matters: recoveryAttempter takes the index of the chosen option, so Email Support
    // must stay at 1.
    EXPECT_EQ(shown.recoveryOptions,
              (QStringList{QStringLiteral("OK"), QStringLiteral("Email Support")}));
    // The reason has been folded into the other texts; left in place it could be shown a second
    // time.
    EXPECT_TRUE(rewriteErrorTexts(error).failureReason.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ErrorRewriteCase,
    ::testing::Values(
        Case{"", "", "", "Whoops. An error occurred.", "Contact Orvane support if needed."},
        Case{"Saving failed.", "The disk is full.", "", "Saving failed.", "The disk is full."},
        Case{"Saving failed.", "The disk is full.", "Free some space.", "Saving failed.",
             "Free some space.\n\nThe disk is full."},
        Case{"Saving failed.", "", "Try again.", "Saving failed.", "Try again."}));

TEST(ErrorRewrite, EmailSupportWritesToTheBundlesSupportAddress) {
    ov::OVError error("Test", 42, "A & B = broken?");
    error.setFailureReason("Because.");
    const QUrl url = supportEmailURL(ov::Bundle::main(), error);
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("support@orvanegroup.com"));
    const QUrlQuery query(url);
    // An unescaped ampersand in the description would split the subject and give three items here.
    ASSERT_EQ(query.queryItems().size(), 2);
    const QString subject = query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(subject.endsWith(QStringLiteral(": A & B = broken?"))) << subject.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Test 42"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Because.")));

    // The second option opens it; the first does nothing.
    auto workspace = std::make_unique<ov::RecordingWorkspace>();
    // Taken before the move gives the workspace away; not to be used once setShared(nullptr) has
    // run.
    ov::RecordingWorkspace* recording = workspace.get();
    ov::Workspace::setShared(std::move(workspace));
    const ov::PresentableError shown = presentableError(error);
    shown.recoveryAttempter(0);
    EXPECT_TRUE(recording->requests().empty());
    shown.recoveryAttempter(1);
    ASSERT_EQ(recording->requests().size(), 1u);
    EXPECT_EQ(recording->requests()[0].kind, QStringLiteral("open"));
    EXPECT_TRUE(recording->requests()[0].first.startsWith(QStringLiteral("mailto:support@")));
    ov::Workspace::setShared(nullptr);
}

TEST(ErrorRewrite, OnlySafeURLsOpen) {
    EXPECT_TRUE(ov::Workspace::isOpenableURL(QUrl(QStringLiteral("https://example.com/x"))));
    EXPECT_TRUE(ov::Workspace::isOpenableURL(QUrl(QStringLiteral("mailto:a@b.c"))));
    EXPECT_FALSE(ov::Workspace::isOpenableURL(QUrl::fromLocalFile(QStringLiteral("/"))));
    EXPECT_FALSE(ov::Workspace::isOpenableURL(QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_FALSE(ov::Workspace::isOpenableURL(QUrl(QStringLiteral("smb://host/share"))));
}

} // namespace
} // namespace cw
