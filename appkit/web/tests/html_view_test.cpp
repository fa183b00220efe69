#include "appkit/tests/screenshot.h"
#include "appkit/web/html_view.h"
#include "appkit/workspace.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Restores the desktop workspace when the test ends.
struct RecordingWorkspaceScope {
    RecordingWorkspaceScope() {
        auto recording = std::make_unique<ov::RecordingWorkspace>();
        workspace = recording.get();
        ov::Workspace::setShared(std::move(recording));
    }
    ~RecordingWorkspaceScope() { ov::Workspace::setShared(nullptr); }
    ov::RecordingWorkspace* workspace;
};

bool loadHtml(ov::HTMLView& view, const QString& html) {
    QSignalSpy finished(&view, &QWebEngineView::loadFinished);
    view.setHtml(html);
    return finished.wait(15000);
}

// Clicks the link laid out as a 100-point high block at index `row` of the page.
void clickRow(ov::HTMLView& view, int row) {
    QWidget* target = view.focusProxy() ? view.focusProxy() : &view;
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(40, row * 100 + 50));
}

} // namespace

// One WebEngine start for everything the view promises: scripts off, nothing fetched from the
// network, links handed to the workspace by scheme and never followed inside the view.
TEST(HTMLView, PreviewRunsNoScriptLoadsNothingRemoteAndHandsLinksOut) {
    RecordingWorkspaceScope scope;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int requests = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++requests;
            socket->write(
                "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    const QString remote = QString("http://127.0.0.1:%1/pixel.png").arg(server.serverPort());

    ov::HTMLView view;
    view.resize(480, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_FALSE(view.javaScriptEnabled());
    EXPECT_FALSE(view.remoteLoadsEnabled());

    const QString page = QString(R"(<html><head><title>Preview</title>
        <style>a { display: block; height: 100px; margin: 0; font: 24px sans-serif; }
               body { margin: 0; }</style></head><body>
        <a href="https://example.com/notes?a=1">Release notes</a>
        <a href="file:///etc/passwd">Local file</a>
        <a href="mailto:support@example.com">Write to us</a>
        <a href="ftp://example.com/file">Old protocol</a>
        <a href="https://example.com/new" target="_blank">New window</a>
        <img src="%1" width="1" height="1">
        <script>document.title = 'script ran';</script>
        </body></html>)")
                             .arg(remote);
    ASSERT_TRUE(loadHtml(view, page));
    const QUrl shown = view.url();
    EXPECT_EQ(view.title(), "Preview");
    QTest::qWait(300);
    EXPECT_EQ(requests, 0) << "a remote image was requested";

    QSignalSpy opened(&view, &ov::HTMLView::linkOpened);
    for (int row : {0, 1, 2, 3, 4}) {
        clickRow(view, row);
    }
    // Only the web and mail links leave the view; the _blank one arrives through a new page.
    for (int waited = 0; opened.count() < 3 && waited < 50; ++waited) {
        QTest::qWait(100);
    }
    QTest::qWait(300);
    ASSERT_EQ(scope.workspace->requests().size(), 3u);
    EXPECT_EQ(scope.workspace->requests()[0].kind, "open");
    EXPECT_EQ(scope.workspace->requests()[0].first, "https://example.com/notes?a=1");
    EXPECT_EQ(scope.workspace->requests()[1].first, "mailto:support@example.com");
    EXPECT_EQ(scope.workspace->requests()[2].first, "https://example.com/new");
    EXPECT_EQ(view.url(), shown) << "a clicked link navigated the view";
    EXPECT_EQ(view.title(), "Preview");
    ov::test::saveScreenshot(view, "html_view_preview");

    // Switched on, the same page runs its script and fetches its image.
    view.setJavaScriptEnabled(true);
    view.setRemoteLoadsEnabled(true);
    ASSERT_TRUE(loadHtml(view, page));
    EXPECT_EQ(view.title(), "script ran");
    for (int waited = 0; requests == 0 && waited < 50; ++waited) {
        QTest::qWait(100);
    }
    EXPECT_GT(requests, 0);
}

TEST(HTMLView, OpensOnlyWebAndMailLinks) {
    const struct {
        const char* url;
        bool openable;
    } cases[] = {
        {"http://example.com", true},   {"HTTPS://example.com/a#b", true},
        {"mailto:a@example.com", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false}, {"ftp://example.com", false},
        {"qrc:/notes.html", false},     {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ov::HTMLView::isExternallyOpenableLink(QUrl(c.url)), c.openable) << c.url;
    }
}
