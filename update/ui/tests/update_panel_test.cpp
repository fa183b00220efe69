#include "appkit/tests/screenshot.h"
#include "appkit/tests/scripted_dialogs.h"
#include "appkit/web/html_view.h"
#include "appkit/workspace.h"
#include "update/ui/qt_update_controller_windows.h"
#include "update/ui/update_panel.h"
#include "update/update.h"
#include "update/update_track.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ov::OVUpdatePanel;

// Declare this first in a test: locals are destroyed in reverse order, so the panels are gone
// before the shared workspace and dialogs are taken away.
struct TestDoubles {
    TestDoubles() {
        auto recording = std::make_unique<ov::RecordingWorkspace>();
        // The plain pointer is taken before the move, which empties the unique_ptr. The shared
        // slot owns the object from then on, and the pointer is for reading what was recorded.
        workspace = recording.get();
        ov::Workspace::setShared(std::move(recording));
        auto scripted = std::make_unique<ov::ScriptedDialogs>();
        dialogs = scripted.get();
        ov::Dialogs::setShared(std::move(scripted));
    }
    // The shared slots outlive the test, so they are reset here; otherwise the next test would
    // find this one's recordings and queued answers.
    ~TestDoubles() {
        ov::Workspace::setShared(nullptr);
        ov::Dialogs::setShared(nullptr);
    }
    ov::RecordingWorkspace* workspace;
    ov::ScriptedDialogs* dialogs;
};

// These updates have a fileURL, so the panel offers to download them. One that is just a web page
// is built by hand where it is needed.
std::shared_ptr<ov::OVUpdate> makeUpdate(const std::string& track, const std::string& build,
                                         const std::string& display, const QString& notes) {
    auto update = std::make_shared<ov::OVUpdate>();
    update->trackName = track;
    update->version = build;
    update->displayVersion = display;
    update->dateString = "2026-12-01 10:00:00";
    update->fileURL = "https://updates.example.com/Cratewright-" + build + ".tar.xz";
    update->releaseNotesURL = notes.toStdString();
    return update;
}

// `relevant` says how many updates at the front of the list are newer than the running version, so
// the list must be newest first and the number must not exceed its size. With {140, 130, 120, 110,
// 100} and 4, build 100 stays out.
std::shared_ptr<ov::OVUpdateTrack> makeTrack(const std::string& name, ov::OVUpdateList updates,
                                             std::size_t relevant) {
    ov::OVUpdateList newer(updates.begin(), updates.begin() + relevant);
    return std::make_shared<ov::OVUpdateTrack>(name, updates, newer, ov::OVUpdatePostList{});
}

constexpr char kNotes[] = R"(<html><body style="font-family: sans-serif">
    <h2>What's new in Cratewright 1.1</h2>
    <ul><li>Packages build faster.</li><li>Notarization shows its progress.</li></ul>
    <p><a href="https://example.com/details">All the details</a></p></body></html>)";

// The update feed's server: answers every path with the page given, as HTML.
class NotesServer {
public:
    explicit NotesServer(QByteArray page) : m_page(std::move(page)) {
        // No port is given, so the system picks a free one and tests running side by side do not
        // collide. The addresses from url() are valid only after this call.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied until it returns null.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The request is read and dropped, since the answer does not depend on the
                    // path.
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                  "Connection: close\r\nContent-Length: " +
                                  QByteArray::number(m_page.size()) + "\r\n\r\n" + m_page);
                    // Qt closes the socket once the pending bytes are written, so the page is not
                    // cut short.
                    socket->disconnectFromHost();
                });
        });
    }
    [[nodiscard]] QString url(const QString& path) const {
        return QString("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    [[nodiscard]] QUrl feed() const { return QUrl(url("/feed.json")); }

private:
    QByteArray m_page;
    QTcpServer m_server;
};

// Call this before the load can finish: the spy records signals from its creation on, so a load
// that was already done would run out the 15 seconds and give false.
bool waitForNotes(OVUpdatePanel& panel) {
    QSignalSpy finished(panel.webView(), &ov::HTMLView::loadFinished);
    return finished.count() > 0 || finished.wait(15000);
}

TEST(UpdatePanel, OneNewUpdateShowsItsNotesAndNotNowClosesWithZero) {
    TestDoubles doubles;
    NotesServer server(kNotes);
    const QString notes = server.url("/notes.html");
    auto update = makeUpdate("release", "110", "1.1", notes);

    // The last argument is the feed's address; it shares its origin with the notes, which is what
    // lets them be shown.
    OVUpdatePanel panel({"Cratewright", "100", "1.0"}, nullptr, server.feed());
    panel.setPalette(ov::test::lightPalette());
    panel.setAllowsDownloadingInBackground(true);
    panel.showReleaseTrack(makeTrack("release", {update}, 1), "Release", nullptr, "Pre-Release",
                           true, false, update, true);
    // A list instead of a single number, so that a callback that ran twice would be noticed too.
    std::vector<int> codes;
    // showWindow() returns while the panel is open, and the code comes later through the callback.
    panel.showWindow([&](int code) { codes.push_back(code); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_FALSE(panel.sidebarContainer()->isVisible()) << "a single update needs no list";
    EXPECT_EQ(panel.width(), 750);
    EXPECT_EQ(panel.titleField()->text(), "Cratewright Updates");
    EXPECT_EQ(panel.infoField()->text(),
              "You are running Cratewright 1.0. Version 1.1 is now available.");
    EXPECT_EQ(panel.installButton()->text(), "Download Update");
    EXPECT_EQ(panel.cancelButton()->text(), "Not Now");
    EXPECT_TRUE(waitForNotes(panel));
    EXPECT_EQ(panel.webView()->url(), QUrl(notes));
    // A finished load does not mean that pixels are on the screen, so the view is polled until it
    // has content. The screenshot depends on this.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ov::test::showsContent(*panel.webView()); }, 15000))
        << "the notes are drawn";
    ov::test::saveScreenshot(panel, "update-panel-light");

    panel.cancelButton()->click();
    EXPECT_EQ(codes, std::vector<int>{OVUpdatePanel::kClosed});
    EXPECT_FALSE(panel.isVisible());
    // One update behind does not bring up the reminder that the next test expects.
    EXPECT_TRUE(doubles.dialogs->asked().empty());
}

TEST(UpdatePanel, ManyVersionsInDarkAndTheUsersChoices) {
    TestDoubles doubles;
    NotesServer server(kNotes);
    const QString notes = server.url("/notes.html");
    // Four release updates and one pre-release ahead of the running 1.0.
    auto r140 = makeUpdate("release", "140", "1.4", notes);
    auto r130 = makeUpdate("release", "130", "1.3", notes);
    auto r120 = makeUpdate("release", "120", "1.2", notes);
    auto r110 = makeUpdate("release", "110", "1.1", notes);
    auto r100 = makeUpdate("release", "100", "1.0", notes);
    auto p150 = makeUpdate("prerelease", "150", "1.5b1", notes);
    // Four of the five are newer than build 100, and this number is what the reminder repeats
    // further down.
    auto release = makeTrack("release", {r140, r130, r120, r110, r100}, 4);
    auto prerelease = makeTrack("prerelease", {p150}, 1);

    OVUpdatePanel panel({"Cratewright", "100", "1.0"}, nullptr, server.feed());
    panel.setPalette(ov::test::darkPalette());
    panel.showReleaseTrack(release, "Release", prerelease, "Pre-Release", true, false, r140, true);
    std::vector<int> codes;
    panel.showWindow([&](int code) { codes.push_back(code); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_TRUE(panel.sidebarContainer()->isVisible());
    EXPECT_EQ(panel.infoField()->text(),
              "1.5b1 (Pre-Release) is available. You are using 1.0 (Release).");
    // The selection follows the recommendation, although the info line names the newer 1.5b1.
    EXPECT_EQ(panel.selectedUpdate(), r140) << "the recommended update is selected";
    // Headers and rows: NEW UPDATES, 1.5b1, 1.4, 1.3, 1.2, 1.1.
    EXPECT_EQ(panel.versionsTableView()->count(), 6);
    // The model's section title is "New Updates"; the list shows it in capitals.
    EXPECT_EQ(panel.versionsTableView()->item(0)->text(), "NEW UPDATES");
    EXPECT_TRUE(waitForNotes(panel));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ov::test::showsContent(*panel.webView()); }, 15000))
        << "the notes are drawn";
    ov::test::saveScreenshot(panel, "update-panel-dark");

    // Choosing the pre-release changes what Install acts on.
    panel.changeChosenUpdate(p150);
    EXPECT_EQ(panel.installButton()->text(), "Download Pre-Release");
    EXPECT_EQ(panel.selectedUpdate(), p150);
    panel.changeDisplayMode(ov::OVUpdatePanelDisplayMode::all);
    EXPECT_EQ(panel.titleField()->text(), "Cratewright Versions");
    // Two headers and six versions: "new updates" with five rows and the installed 1.0 with one.
    // Nothing is older than 100, so there is no third header.
    EXPECT_EQ(panel.versionsTableView()->count(), 8) << "new updates and the installed version";

    // More than three updates behind: Not Now reminds the user before closing.
    doubles.dialogs->answer(ov::ScriptedDialogs::AlertAnswer{"OK"});
    panel.cancelButton()->click();
    ASSERT_EQ(doubles.dialogs->asked().size(), 1u);
    EXPECT_EQ(doubles.dialogs->asked()[0].text, "Consider updating soon.");
    // The count covers the release track: 140, 130, 120 and 110. The pre-release 150 is left out
    // for a user who runs a release.
    EXPECT_TRUE(doubles.dialogs->asked()[0].informativeText.startsWith(
        "The version of Cratewright you have is 4 updates behind."));
    EXPECT_EQ(codes, std::vector<int>{OVUpdatePanel::kClosed});

    // An update offered only as a web page: Show Update opens it and closes with 1.
    auto page = std::make_shared<ov::OVUpdate>();
    page->trackName = "release";
    page->version = "160";
    page->displayVersion = "1.6";
    page->linkURL = "https://example.com/cratewright-1.6";
    OVUpdatePanel second({"Cratewright", "100", "1.0"});
    second.showReleaseTrack(makeTrack("release", {page}, 1), "Release", nullptr, "", true, false,
                            page, true);
    // The second panel adds to the same list, so the check below sees the codes of both panels in
    // order.
    second.showWindow([&](int code) { codes.push_back(code); });
    EXPECT_EQ(second.installButton()->text(), "Show Update");
    second.installButton()->click();
    EXPECT_EQ(codes, (std::vector<int>{OVUpdatePanel::kClosed, OVUpdatePanel::kContinues}));
    // The first panel opened nothing in the browser, so the single request belongs to this click.
    ASSERT_EQ(doubles.workspace->requests().size(), 1u);
    EXPECT_EQ(doubles.workspace->requests()[0].first, "https://example.com/cratewright-1.6");
}

} // namespace

namespace {

TEST(UpdatePanel, ALinkInTheNotesOpensInTheBrowserAndTheNotesStay) {
    TestDoubles doubles;
    // Without a margin and with blocks 100 pixels high, the web link covers y 0 to 100 and the
    // local link y 100 to 200. The clicks at y 50 and y 150 rely on this layout.
    NotesServer server(R"(<html><body style="margin: 0">
        <a href="https://example.com/details" style="display: block; height: 100px">Details</a>
        <a href="file:///etc/passwd" style="display: block; height: 100px">Local</a>
        </body></html>)");
    const QString notes = server.url("/links.html");
    auto update = makeUpdate("release", "110", "1.1", notes);
    OVUpdatePanel panel({"Cratewright", "100", "1.0"}, nullptr, server.feed());
    panel.showReleaseTrack(makeTrack("release", {update}, 1), "Release", nullptr, "", true, false,
                           update, true);
    panel.showWindow([](int) {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_TRUE(waitForNotes(panel));
    // A busy machine may drop clicks that come before the page takes input, so both links are
    // clicked again until one leaves the panel.
    int rounds = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The counter advances while nothing has been requested, so the clicks go out on
            // rounds 0, 50, 100 and so on. That leaves the page time to react before it is clicked
            // again.
            if (doubles.workspace->requests().empty() && rounds++ % 50 == 0) {
                // Mouse events must reach the widget that takes the input, which is the focus
                // proxy when the view has one.
                QWidget* view =
                    panel.webView()->focusProxy() ? panel.webView()->focusProxy() : panel.webView();
                QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(30, 150));
                QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(30, 50));
            }
            return !doubles.workspace->requests().empty();
        },
        30000));
    // Proves that the local link never leaves: its click was sent first, and the events run a
    // little longer to give a late request its chance.
    QTest::qWait(300);
    // Without a request the loop below would check nothing and pass.
    ASSERT_FALSE(doubles.workspace->requests().empty());
    // Repeated clicks may open the link more than once, so the addresses are compared and not
    // their number.
    for (const auto& request : doubles.workspace->requests())
        EXPECT_EQ(request.first, "https://example.com/details") << "only the web link leaves";
    EXPECT_EQ(panel.webView()->url(), QUrl(notes));
    panel.cancelButton()->click();
}

// Notes that are not pages of the feed's origin are not shown; notes that move off it go to the
// browser and the notes area stays where it was.
TEST(UpdatePanel, NotesElsewhereAreNotShownAndNotesThatMoveAwayGoToTheBrowser) {
    TestDoubles doubles;
    NotesServer server(R"(<html><head><title>Moving</title></head><body><script>
        location.href = 'https://example.com/elsewhere';</script></body></html>)");
    // The local file really exists and has a title of its own. If it were missing, a failed load
    // would look the same as notes that were refused.
    QTemporaryDir folder;
    const QString local = folder.filePath("notes.html");
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><head><title>Local</title></head><body>secret</body></html>");
    file.close();
    // The second address reaches the same server under another host name, so it would load if the
    // origin were not compared. The accepted case must stay last: the recorded requests are shared
    // by the whole loop, and the cases before it expect none.
    const struct {
        QString notes;
        bool shown;
    } cases[] = {
        {QUrl::fromLocalFile(local).toString(), false},
        {server.url("/notes.html").replace("127.0.0.1", "localhost"), false},
        {server.url("/notes.html"), true},
    };
    for (const auto& c : cases) {
        auto update = makeUpdate("release", "110", "1.1", c.notes);
        OVUpdatePanel panel({"Cratewright", "100", "1.0"}, nullptr, server.feed());
        panel.showReleaseTrack(makeTrack("release", {update}, 1), "Release", nullptr, "", true,
                               false, update, true);
        panel.showWindow([](int) {});
        // The view reports a finished load for refused notes as well, so this wait holds for all
        // three cases.
        ASSERT_TRUE(waitForNotes(panel)) << c.notes.toStdString();
        if (c.shown) {
            // The page's script moves away by itself, so the browser request is awaited and not
            // expected right after the load.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return !doubles.workspace->requests().empty(); }, 15000));
            ASSERT_EQ(doubles.workspace->requests().size(), 1u);
            EXPECT_EQ(doubles.workspace->requests()[0].first, "https://example.com/elsewhere");
            // The address and the title still belong to the notes: the page was shown, and its
            // move did not replace it.
            EXPECT_EQ(panel.webView()->url(), QUrl(c.notes));
            EXPECT_EQ(panel.webView()->title(), "Moving");
        } else {
            // Address and title are both checked, so notes that loaded under a different address
            // would still be caught by their title.
            EXPECT_NE(panel.webView()->url(), QUrl(c.notes)) << c.notes.toStdString();
            EXPECT_NE(panel.webView()->title(), "Local") << c.notes.toStdString();
            EXPECT_TRUE(doubles.workspace->requests().empty()) << c.notes.toStdString();
        }
        panel.cancelButton()->click();
    }
}

// The controller's windows keep one update panel while it is shown and drop it once closed.
TEST(QtUpdateControllerWindows, OneUpdatePanelWhileShown) {
    TestDoubles doubles;
    auto update = makeUpdate("release", "110", "1.1", "about:blank");
    auto release = makeTrack("release", {update}, 1);
    ov::QtUpdateControllerWindows windows("Cratewright");
    windows.showUpdatePanel(release, nullptr, update, true);
    // QPointer becomes null when the panel is destroyed, so the test can watch its end without
    // touching freed memory.
    QPointer<OVUpdatePanel> panel = windows.updatePanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    windows.showUpdatePanel(release, nullptr, update, true);
    EXPECT_EQ(windows.updatePanel(), panel) << "brought forward, not made again";
    panel->cancelButton()->click();
    // The panel is deleted after the click has returned, from the event loop, so its end has to be
    // waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.isNull(); }, 5000));
    EXPECT_EQ(windows.updatePanel(), nullptr);
}

} // namespace
