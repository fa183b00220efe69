#include "appkit/tests/screenshot.h"
#include "appkit/web/html_view.h"
#include "appkit/workspace.h"
#include "foundation/notification_center.h"
#include "update/ui/update_post_window_controller.h"
#include "update/update_item.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using ov::OVUpdatePostWindowController;

// A page that waits a moment for the identifier, reports what it found to /report and then
// asks the window to close with the body named in its own query ("askLater" or another).
constexpr char kPostPage[] = R"(<html><head><title>News</title></head><body>
<h1>Cratewright 2.0</h1><p>Something new.</p>
<script>
  var body = new URLSearchParams(location.search).get('body');
  function report(tries) {
    var found = typeof OrvaneUpdateAnonymousUUID === 'undefined' ? 'none'
                                                                 : OrvaneUpdateAnonymousUUID;
    if (found === 'none' && tries < 30) { setTimeout(function () { report(tries + 1); }, 50); return; }
    fetch('/report?id=' + encodeURIComponent(found)).then(function () {
      window.webkit.messageHandlers.closeWindow.postMessage(body);
    });
  }
  report(0);
</script></body></html>)";

// A page that sends the window elsewhere by itself.
constexpr char kWanderingPage[] = R"(<html><body><script>
  location.href = new URLSearchParams(location.search).get('to');
</script></body></html>)";

// A post that only shows itself.
constexpr char kNewsPage[] = R"(<html><body style="font-family: sans-serif; margin: 24px">
<h2>Cratewright 2.0 is coming</h2><p>Notarization from Linux, faster builds and a new
look for the document window.</p></body></html>)";

// Serves /wander and /news, records the "id" values of /report and serves the post page at every
// other path; counts the requests.
class PostServer {
public:
    // The port is left to the system, and url() reads it back, so addresses can be built only
    // after this constructor has run.
    PostServer() {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { answer(*socket); });
        });
    }
    [[nodiscard]] QString url(const QString& host, const QString& path) const {
        return QString("http://%1:%2%3").arg(host).arg(m_server.serverPort()).arg(path);
    }
    // Holds what pages sent to /report, in order; a page that found no identifier sends "none".
    std::vector<QString> reports;
    int requests = 0;

private:
    // Takes the address from the first line of the request. "GET /report?id=ID-1234 HTTP/1.1"
    // splits into three words; the second gives the path /report and the id ID-1234. value(1)
    // gives an empty array for a malformed line, where indexing would fail.
    void answer(QTcpSocket& socket) {
        const QByteArray request = socket.readAll();
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        const QUrl target(QString::fromLatin1(line.value(1)));
        // Counts the /report calls too, so zero means that no page was fetched and no script
        // called back.
        ++requests;
        QByteArray body;
        if (target.path() == "/news")
            body = kNewsPage;
        else if (target.path() == "/report")
            reports.push_back(QUrlQuery(target).queryItemValue("id"));
        else if (target.path() == "/wander")
            body = kWanderingPage;
        else
            body = kPostPage;
        socket.write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                     "Content-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket.disconnectFromHost();
    }

    QTcpServer m_server;
};

std::shared_ptr<ov::OVUpdatePost> makePost(const QString& url, const std::string& title) {
    auto post = std::make_shared<ov::OVUpdatePost>();
    post->postURL = url.toStdString();
    post->title = title;
    return post;
}

// Shows the posts and answers the showing; a page that never answers closes the window after
// a while, so the test fails instead of hanging.
int showWithin(OVUpdatePostWindowController& window, bool quit) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &window, [&] {
        ADD_FAILURE() << "the page never closed the window";
        // Closing the window ends the modal call, so the recorded failure is reported and the test
        // goes on.
        window.closeWindow();
    });
    guard.start(20000);
    return window.showWindowModally(quit);
}

TEST(UpdatePostWindowController, ThePageClosesTheWindowAndOnlyTheFeedHostLearnsTheIdentifier) {
    PostServer server;
    // The window gets the feed's address and a function that supplies the identifier; pages on
    // that address's host can read what the function returns.
    OVUpdatePostWindowController window(
        {QUrl(server.url("127.0.0.1", "/feed.json")), [] { return std::string("ID-1234"); }});
    int closes = 0;
    int notifications = 0;
    window.setOnCloseHandler([&] { ++closes; });
    const auto token = ov::NotificationCenter::defaultCenter().addObserver(
        ov::OVUpdatePostWindowDidCloseNotificationName, nullptr, std::nullopt,
        [&](const ov::Notification&) { ++notifications; });

    // A post from the feed's host reads the identifier and asks to be shown later.
    window.setPosts({makePost(server.url("127.0.0.1", "/post?body=askLater"), "")});
    EXPECT_EQ(window.windowTitle(), "News") << "an untitled post";
    // The body "askLater" gives 1. The flag passed as true is what names the button "Quit"; the
    // second showing passes false and gets "Close".
    EXPECT_EQ(showWithin(window, true), 1);
    EXPECT_EQ(window.closeButton()->text(), "Quit");
    EXPECT_FALSE(window.isVisible());
    // One report with the real identifier shows that the page ran once and that the value reached
    // its script.
    EXPECT_EQ(server.reports, (std::vector<QString>{"ID-1234"}));
    EXPECT_EQ(closes, 1);
    // One closing means one call of the handler and one notification, even though the page and not
    // the user closed the window.
    EXPECT_EQ(notifications, 1);

    // Any other body answers 0.
    server.reports.clear();
    window.setPosts({makePost(server.url("127.0.0.1", "/post?body=done"), "Version 2")});
    EXPECT_EQ(window.windowTitle(), "Version 2");
    EXPECT_EQ(showWithin(window, false), 0);
    EXPECT_EQ(window.closeButton()->text(), "Close");
    EXPECT_EQ(server.reports, (std::vector<QString>{"ID-1234"}));
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(notifications, 2);
}

// Only pages of the feed's origin show: a post on another host, over another scheme or in a
// local file leaves the window empty, and nothing of it is fetched or read.
TEST(UpdatePostWindowController, APostElsewhereIsNotShown) {
    PostServer server;
    QTemporaryDir folder;
    const QString local = folder.filePath("post.html");
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><head><title>Local</title></head><body>secret</body></html>");
    file.close();
    OVUpdatePostWindowController window(
        {QUrl(server.url("127.0.0.1", "/feed.json")), [] { return std::string("ID-1234"); }});
    // The first address leads to the running server, so a fetch would raise its request count. The
    // file exists and would show its title "Local" if it were read.
    const QString elsewhere[] = {
        server.url("localhost", "/post?body=done"),
        QUrl::fromLocalFile(local).toString(),
        "ftp://127.0.0.1/post",
    };
    for (const QString& url : elsewhere) {
        window.setPosts({makePost(url, "Elsewhere")});
        // Queued before the blocking call, so it runs inside the window's own event loop. Placed
        // after showWithin() it would come too late to click the button.
        QTimer::singleShot(0, &window, [&] {
            QSignalSpy loaded(window.webView(), &ov::HTMLView::loadFinished);
            // The view reports a finished load even when the post is refused, which gives a
            // definite moment to close the window and look at it.
            EXPECT_TRUE(loaded.count() > 0 || loaded.wait(15000)) << url.toStdString();
            window.closeButton()->click();
        });
        EXPECT_EQ(showWithin(window, false), 0) << url.toStdString();
        EXPECT_NE(window.webView()->url(), QUrl(url)) << url.toStdString();
        EXPECT_NE(window.webView()->title(), "Local") << url.toStdString();
        // The count is never reset in the loop, so it has to stay zero across all three addresses.
        EXPECT_EQ(server.requests, 0) << url.toStdString();
    }
}

TEST(UpdatePostWindowController, APageThatLeavesForAnotherHostGoesToTheBrowser) {
    auto recording = std::make_unique<ov::RecordingWorkspace>();
    ov::RecordingWorkspace* workspace = recording.get();
    // The workspace is shared by the whole program, so it is replaced here and set back at the end
    // of the test. Otherwise the request would go to the real browser.
    ov::Workspace::setShared(std::move(recording));
    PostServer server;
    OVUpdatePostWindowController window(
        {QUrl(server.url("127.0.0.1", "/feed.json")), [] { return std::string("ID-1234"); }});
    const QString elsewhere = server.url("localhost", "/post?body=done");
    // The target has a query of its own, so it is percent-encoded to remain a single value of
    // "to".
    window.setPosts({makePost(
        server.url("127.0.0.1", "/wander?to=" + QUrl::toPercentEncoding(elsewhere)), "Moving")});
    QTimer::singleShot(0, &window, [&] {
        // The page moves by itself some time after it has loaded, so the button is pressed once
        // the request has been recorded.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !workspace->requests().empty(); }, 15000));
        window.closeButton()->click();
    });
    EXPECT_EQ(showWithin(window, false), 0);
    ASSERT_EQ(workspace->requests().size(), 1u);
    EXPECT_EQ(workspace->requests()[0].first, elsewhere);
    // The target would have answered with the page that calls /report, so an empty list shows that
    // it did not run here.
    EXPECT_TRUE(server.reports.empty()) << "the page elsewhere never ran in the window";
    ov::Workspace::setShared(nullptr);
}

TEST(UpdatePostWindowController, NavigatesBetweenPostsAndKnowsTheFeedHost) {
    OVUpdatePostWindowController window(
        {QUrl("https://updates.example.com/feed.json"), [] { return std::string("ID"); }});
    // The fragments give three different addresses that need no server.
    window.setPosts({makePost("about:blank#1", "One"), makePost("about:blank#2", "Two"),
                     makePost("about:blank#3", "Three")});
    // Gives back and forward as a pair, read anew on each call, so it follows the moves below.
    const auto enabled = [&] {
        return std::make_pair(window.backButton()->isEnabled(),
                              window.forwardButton()->isEnabled());
    };
    EXPECT_EQ(enabled(), std::make_pair(false, true));
    window.goNext();
    EXPECT_EQ(window.windowTitle(), "Two");
    EXPECT_EQ(enabled(), std::make_pair(true, true));
    // From the second post the first call reaches the third and the next one has nowhere to go:
    // the index stays at 2 and does not wrap round.
    window.goNext();
    window.goNext();
    EXPECT_EQ(window.currentPostIndex(), 2u);
    EXPECT_EQ(enabled(), std::make_pair(true, false));
    window.goPrevious();
    EXPECT_EQ(window.windowTitle(), "Two");
    // New posts start again at the first one. With a single post there is nothing on either side,
    // so both buttons are disabled.
    window.setPosts({makePost("about:blank", "Only")});
    EXPECT_EQ(enabled(), std::make_pair(false, false));

    // Scheme, host and port must all match the feed's. Letter case in the host does not matter,
    // and :443 equals the default port of https, while http or port 8443 differs. The host has to
    // match as a whole: a name that merely begins with it, or its parent domain, is refused.
    const struct {
        const char* url;
        bool feedHost;
    } cases[] = {
        {"https://updates.example.com/news/1.html", true},
        {"https://UPDATES.example.com:443/x", true},
        {"http://updates.example.com/x", false},
        {"https://updates.example.com:8443/x", false},
        {"https://example.com/x", false},
        {"https://updates.example.com.evil.test/x", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window.isFeedHost(QUrl(c.url)), c.feedHost) << c.url;
}

} // namespace

namespace {

TEST(UpdatePostWindowController, ScreenshotAndTheCloseButton) {
    PostServer server;
    // The identifier function is left empty here, and the window still shows its post; the news
    // page does not ask for one.
    OVUpdatePostWindowController window({QUrl(server.url("127.0.0.1", "/feed.json")), {}});
    window.setPosts(
        {makePost(server.url("127.0.0.1", "/news"), "What's new"), makePost("about:blank", "")});
    int closes = 0;
    window.setOnCloseHandler([&] { ++closes; });
    // The window is visible only during the modal call, so the wait, the picture and the click all
    // happen in this callback.
    QTimer::singleShot(0, &window, [&] {
        QSignalSpy loaded(window.webView(), &ov::HTMLView::loadFinished);
        EXPECT_TRUE(loaded.wait(15000));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return ov::test::showsContent(*window.webView()); }, 15000))
            << "the news is drawn";
        ov::test::saveScreenshot(window, "news-window");
        window.closeButton()->click();
    });
    EXPECT_EQ(showWithin(window, false), 0);
    EXPECT_EQ(closes, 1);
    // Closing again must not call the handler, because its owner may already have acted on the
    // first close.
    window.closeWindow();
    EXPECT_EQ(closes, 1) << "a closed window closes once";
}

} // namespace
