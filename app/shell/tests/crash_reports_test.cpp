/*
 * Checks which crash reports are offered to the user, what the offer says and which reports are
 * passed over. Each fixture test writes report files, queues an answer if it expects an alert, and
 * then calls offerPendingReports, once for every launch it plays. Scripted dialogs supply the
 * answers and record the alerts, while a recording workspace catches the mail link instead of
 * opening it. Answers have to be queued before the call, since the alert is answered during it.
 * The version comparison is tested on plain strings and needs none of this.
 */
#include "app/shell/crash_reports.h"
#include "appkit/tests/scripted_dialogs.h"
#include "appkit/workspace.h"
#include "foundation/crash_report_writer.h"
#include "foundation/user_defaults.h"
#include "testing/scoped_environment.h"
#include "testing/temporary_folder.h"

#include <QUrlQuery>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>

namespace cw {
namespace {

namespace fs = std::filesystem;
using Dialogs = ov::ScriptedDialogs;

class CrashReportsTest : public ::testing::Test {
protected:
    // The raw pointers are taken before ownership moves to the shared slots, and are good only
    // while those objects stay installed. The defaults start from a known state: submitting is on,
    // and no check date is stored, so the tool's check behaves as on a first launch.
    void SetUp() override {
        auto dialogs = std::make_unique<Dialogs>();
        m_dialogs = dialogs.get();
        // setShared hands back the dialogs it replaces. They are kept so that TearDown can put
        // them back.
        m_previousDialogs = ov::Dialogs::setShared(std::move(dialogs));
        auto workspace = std::make_unique<ov::RecordingWorkspace>();
        m_workspace = workspace.get();
        ov::Workspace::setShared(std::move(workspace));
        ov::UserDefaults::standard().remove(CrashReports::kToolCrashCheckDateKey);
        ov::UserDefaults::standard().set(CrashReports::kShouldSubmitCrashesKey, true);
    }
    // The user defaults are shared by the whole process, so both keys are removed or they would
    // carry over into the next test. The recording objects are replaced here too, so m_dialogs and
    // m_workspace must not be used afterwards.
    void TearDown() override {
        ov::UserDefaults::standard().remove(CrashReports::kToolCrashCheckDateKey);
        ov::UserDefaults::standard().remove(CrashReports::kShouldSubmitCrashesKey);
        ov::Workspace::setShared(nullptr);
        ov::Dialogs::setShared(std::move(m_previousDialogs));
    }

    // Writes a report whose modification time lies `age` in the past: two hours makes it older
    // than one written with the default of zero. The time is set after the temporary stream has
    // closed, because writing would set it to now again.
    fs::path report(const std::string& identifier, const std::string& name, const std::string& text,
                    std::chrono::seconds age = {}) {
        const fs::path path = ov::crashReportsFolder(identifier) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
        return path;
    }
    [[nodiscard]] std::vector<QString> alerts() const {
        std::vector<QString> texts;
        for (const auto& asked : m_dialogs->asked())
            texts.push_back(asked.text);
        return texts;
    }

    cw::testing::TemporaryFolder m_state{"cw-crash-reports"};
    // Declared after m_state because it needs that folder's path. Members are destroyed in
    // reverse, so the variable is restored before the folder goes.
    cw::testing::ScopedEnvironment m_stateHome{"XDG_STATE_HOME", m_state.path().string()};
    Dialogs* m_dialogs = nullptr;
    std::unique_ptr<ov::Dialogs> m_previousDialogs;
    ov::RecordingWorkspace* m_workspace = nullptr;
};

// The application's newest report is offered once; "Email Support" opens a mail to support that
// holds the report and names its file.
TEST_F(CrashReportsTest, TheApplicationsNewestReportIsOfferedOnceByMail) {
    report("com.orvanegroup.cratewright", "Cratewright-old.crash", "old", std::chrono::hours(2));
    const fs::path newest = report("com.orvanegroup.cratewright", "Cratewright-new.crash",
                                   "Process: Cratewright\nVersion: 100000\nSignal: 11 (SIGSEGV)\n");
    m_dialogs->answer(Dialogs::AlertAnswer{QStringLiteral("Email Support")});
    CrashReports::offerPendingReports();
    EXPECT_EQ(alerts(), std::vector<QString>{QStringLiteral("Cratewright quit unexpectedly.")});
    ASSERT_EQ(m_dialogs->asked().size(), 1u);
    EXPECT_EQ(m_dialogs->asked()[0].buttons, QStringList{QStringLiteral("Email Support")});
    ASSERT_EQ(m_workspace->requests().size(), 1u);
    const QUrl mail(m_workspace->requests()[0].first);
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    // The mail's text is percent-encoded inside the link. Full decoding restores its spaces and
    // line breaks, so it can be compared with the report as written.
    const QString body = QUrlQuery(mail).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.contains(QStringLiteral("Signal: 11 (SIGSEGV)"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QString::fromStdString(newest.string()))) << body.toStdString();

    // Offered: neither report comes back at the next launch.
    CrashReports::offerPendingReports();
    // No second answer was queued, so a repeated offer would show up as a higher count or as an
    // unexpected dialog.
    EXPECT_EQ(m_dialogs->asked().size(), 1u);
    EXPECT_TRUE(m_dialogs->unexpected().empty());
}

TEST_F(CrashReportsTest, WithSubmittingTurnedOffTheApplicationsReportIsNotOffered) {
    ov::UserDefaults::standard().set(CrashReports::kShouldSubmitCrashesKey, false);
    report("com.orvanegroup.cratewright", "Cratewright-1.crash", "Version: 1\n");
    CrashReports::offerPendingReports();
    EXPECT_TRUE(m_dialogs->asked().empty());
}

// The tool's reports: the first launch only notes when it looked; later, a report of another
// version than the application's is offered, one of the same version is not.
TEST_F(CrashReportsTest, TheToolsReportIsOfferedFromTheSecondLaunchUnlessItIsThisVersion) {
    // This report exists before the first check and is the only one when the second offers it, so
    // the first check must not mark it as seen.
    report(CrashReports::kToolIdentifier, "cratewright-a.crash", "Version: 99999\n");
    CrashReports::offerPendingReports();
    EXPECT_TRUE(m_dialogs->asked().empty()) << "the first check sets the starting point";
    EXPECT_TRUE(ov::UserDefaults::standard().object(CrashReports::kToolCrashCheckDateKey));

    m_dialogs->answer(Dialogs::AlertAnswer{QStringLiteral("Email Support")});
    CrashReports::offerPendingReports();
    EXPECT_EQ(alerts(), std::vector<QString>{QStringLiteral(
                            "The cratewright command-line tool quit unexpectedly.")});

    // The count staying at 1 shows two things: this report is passed over for its version, and the
    // earlier one is not offered again.
    report(CrashReports::kToolIdentifier, "cratewright-b.crash", "Version: 100000\n");
    CrashReports::offerPendingReports();
    EXPECT_EQ(m_dialogs->asked().size(), 1u) << "a crash of this version is not offered";
}

TEST(CrashReportVersion, OnlyAOneWordVersionLineOfTheSameVersionMatches) {
    struct Case {
        const char* log;
        bool fromVersion;
    };
    // A tab after the colon and a missing final newline are accepted. "1.0 (100000)" fails
    // although it contains the number, because the value has two words, and "Short Version:" does
    // not count as the version line. With 99 on the first version line, a matching second line
    // changes nothing.
    const Case cases[] = {
        {"Process: cratewright\nVersion: 100000\n", true},
        {"Version:\t100000", true},
        {"Version: 100001\n", false},
        {"Version: 1.0 (100000)\n", false},
        {"Short Version: 100000\n", false},
        {"no version at all", false},
        {"Version: 99\nVersion: 100000\n", false}, // the first line counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrashReports::isFromVersion(c.log, "100000"), c.fromVersion) << c.log;
}

} // namespace
} // namespace cw
