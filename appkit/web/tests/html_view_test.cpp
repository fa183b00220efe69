#include "appkit/tests/screenshot.h"
#include "appkit/web/html_view.h"
#include "appkit/workspace.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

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
    QSignalSpy finished(&view, &ov::HTMLView::loadFinished);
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
    // Proves that the image is never asked for: there is no event for "never", so the events run
    // for a short while to give a request its chance.
    QTest::qWait(300);
    EXPECT_EQ(requests, 0) << "a remote image was requested";

    QSignalSpy opened(&view, &ov::HTMLView::linkOpened);
    for (int row : {0, 1, 2, 3, 4}) {
        clickRow(view, row);
    }
    // Only the web and mail links leave the view; the _blank one arrives through a new page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.count() >= 3; }, 30000));
    // Proves that no other link leaves: the events run a little longer to give a late one its
    // chance.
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests > 0; }, 30000));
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
        EXPECT_EQ(ov::Workspace::isOpenableURL(QUrl(c.url)), c.openable) << c.url;
    }
}

namespace {

// Answers every request with red content of the asked kind (a page, a style sheet or a picture),
// so that anything fetched from it would show, and counts the connections made to it.
class RedServer {
public:
    RedServer() {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [socket] { answer(*socket); });
            }
        });
    }
    [[nodiscard]] QString base() const {
        return QString("http://127.0.0.1:%1/").arg(m_server.serverPort());
    }
    int connections = 0;

private:
    static void answer(QTcpSocket& socket) {
        const QByteArray request = socket.readAll();
        const QByteArray path = request.left(request.indexOf("\r\n")).split(' ').value(1);
        QByteArray type = "text/html";
        QByteArray body = "<html><body style='background: red'></body></html>";
        if (path.endsWith(".css")) {
            type = "text/css";
            body = "body { background: red !important; }";
        } else if (path.endsWith(".png")) {
            type = "image/png";
            body = redPng();
        }
        socket.write("HTTP/1.1 200 OK\r\nContent-Type: " + type +
                     "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\n\r\n" + body);
        socket.disconnectFromHost();
    }

public:
    static QByteArray png(const QColor& colour) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    static QByteArray redPng() { return png(Qt::red); }

private:
    QTcpServer m_server;
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// How many pixels of the view are close to `colour`.
int pixelsOf(ov::HTMLView& view, const QColor& colour) {
    const QImage image = view.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < 40 &&
                std::abs(pixel.green() - colour.green()) < 40 &&
                std::abs(pixel.blue() - colour.blue()) < 40) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

// A document that reaches beyond itself: every way an HTML page can make the view load another
// document, frame or resource, aimed at a file outside the document's folder and at a web
// server. Nothing of it may load or be contacted; a picture beside the document still shows.
TEST(HTMLView, ADocumentLoadsNothingButItselfAndThePicturesBesideIt) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString content = root.filePath("content");
    const QString outside = root.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(content));
    ASSERT_TRUE(QDir().mkpath(outside));
    writeFile(content + "/beside.png", RedServer::png(Qt::green));
    writeFile(outside + "/secret.html", "<html><body style='background: red'>secret</body></html>");
    writeFile(outside + "/secret.css", "body { background: red !important; }");
    writeFile(outside + "/secret.png", RedServer::redPng());
    ASSERT_TRUE(QFile::link(outside + "/secret.png", content + "/link.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(content + "/fifo.png").constData(), 0600), 0);
    RedServer server;

    ov::HTMLView preview;
    ov::HTMLView scripted(ov::HTMLView::Options{.javaScript = true});
    for (ov::HTMLView* view : {&preview, &scripted}) {
        view->resize(480, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    }

    const QString local = QUrl::fromLocalFile(outside + "/").toString();
    const struct {
        const char* name;
        const char* markup; // %1: where the secret lives
        const char* target; // what the page asks for, after %1
        bool scripts = false;
        bool submit = false; // the form's button is clicked
    } cases[] = {
        {"meta refresh", "<meta http-equiv='refresh' content='0; url=%1secret.html'>",
         "secret.html"},
        {"form action",
         "<form action='%1secret.html'><input type='submit' value='Go' style='position: absolute;"
         " left: 0; top: 300px; width: 200px; height: 60px'></form>",
         "secret.html", false, true},
        {"iframe", "<iframe src='%1secret.html' width='300' height='200'></iframe>", "secret.html"},
        {"object",
         "<object data='%1secret.html' type='text/html' width='300' height='200'>"
         "</object>",
         "secret.html"},
        {"embed", "<embed src='%1secret.html' type='text/html' width='300' height='200'>",
         "secret.html"},
        {"link prefetch", "<link rel='prefetch' href='%1secret.html'>", "secret.html"},
        {"link preconnect", "<link rel='preconnect' href='%1'>", ""},
        {"link icon", "<link rel='icon' href='%1secret.png'>", "secret.png"},
        {"css import", "<style>@import url('%1secret.css');</style>", "secret.css"},
        {"css url",
         "<div style='width: 300px; height: 200px; background: url(%1secret.png)'>"
         "</div>",
         "secret.png"},
        {"svg image",
         "<svg width='300' height='200'><image href='%1secret.png' width='300' "
         "height='200'/></svg>",
         "secret.png"},
        {"img", "<img src='%1secret.png' width='300' height='200'>", "secret.png"},
        {"window.location", "<script>window.location = '%1secret.html';</script>", "secret.html",
         true},
    };
    int pageNumber = 0;
    for (const QString& where : {local, server.base()}) {
        for (const auto& c : cases) {
            const std::string label = std::string(c.name) + " to " + where.toStdString();
            const QString page = QString("%1/case%2.html").arg(content).arg(++pageNumber);
            writeFile(page, QString("<html><head><title>Case</title></head><body style='margin: "
                                    "0; background: white'><img src='beside.png' width='80' "
                                    "height='80'>%1</body></html>")
                                .arg(QString(c.markup).arg(where))
                                .toUtf8());
            ov::HTMLView& view = c.scripts ? scripted : preview;
            QSignalSpy refused(&view, &ov::HTMLView::refused);
            QSignalSpy finished(&view, &ov::HTMLView::loadFinished);
            const QUrl document = QUrl::fromLocalFile(page);
            view.load(document);
            ASSERT_TRUE(finished.wait(15000)) << label;
            // The picture beside the document shows once the page is drawn.
            EXPECT_TRUE(QTest::qWaitFor([&] { return pixelsOf(view, Qt::green) > 100; }, 10000))
                << label;
            if (c.submit) {
                QWidget* target = view.focusProxy() ? view.focusProxy() : &view;
                QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(100, 330));
            }
            const QUrl asked(where + c.target);
            (void)QTest::qWaitFor(
                [&] {
                    for (const auto& arguments : refused) {
                        if (arguments.at(0).toUrl().adjusted(QUrl::StripTrailingSlash) ==
                            asked.adjusted(QUrl::StripTrailingSlash)) {
                            return true;
                        }
                    }
                    return false;
                },
                3000);
            EXPECT_EQ(view.url(), document) << label;
            EXPECT_EQ(view.title(), "Case") << label;
            EXPECT_EQ(pixelsOf(view, Qt::red), 0) << label;
            EXPECT_EQ(server.connections, 0) << label;
        }
    }

    // A link inside the folder that points out of it, and a FIFO: neither is read.
    const QString page = content + "/inside.html";
    writeFile(page, "<html><body style='margin: 0; background: white'><img src='beside.png' "
                    "width='80' height='80'><img src='link.png' width='300' height='200'>"
                    "<img src='fifo.png' width='300' height='200'></body></html>");
    QSignalSpy refused(&preview, &ov::HTMLView::refused);
    QSignalSpy finished(&preview, &ov::HTMLView::loadFinished);
    preview.load(QUrl::fromLocalFile(page));
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.count() >= 2; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixelsOf(preview, Qt::green) > 100; }, 10000));
    EXPECT_EQ(pixelsOf(preview, Qt::red), 0);
    ov::test::saveScreenshot(preview, "html_view_inside_folder");

    // A FIFO as the document itself is never opened: the view stays empty.
    finished.clear();
    preview.load(QUrl::fromLocalFile(content + "/fifo.png"));
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_NE(preview.url(), QUrl::fromLocalFile(content + "/fifo.png"));
    EXPECT_EQ(pixelsOf(preview, Qt::green), 0);
}
