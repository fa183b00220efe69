#include "app/panes/installer/installer_content_preview_view.h"
#include "app/shell/release_notes_window.h"
#include "appkit/tests/screenshot.h"
#include "appkit/web/html_view.h"
#include "foundation/bundle.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

bool waitForLoad(QSignalSpy& finished) {
    return !finished.isEmpty() || finished.wait(15000);
}

} // namespace

TEST(ReleaseNotesWindow, LoadsTheNotesOnceWhileOpenAndAgainAfterClosing) {
    const std::filesystem::path resources = CW_SOURCE_DIR "/app/shell/resources";
    const ov::Bundle bundle("/nowhere/Cratewright.app", resources, ov::PlistValue());
    cw::ReleaseNotesWindowController window(bundle);
    EXPECT_EQ(window.webView(), nullptr);

    window.showWindow();
    ov::HTMLView* first = window.webView();
    ASSERT_NE(first, nullptr);
    QSignalSpy loaded(first, &ov::HTMLView::loadFinished);
    ASSERT_TRUE(waitForLoad(loaded));
    EXPECT_EQ(first->title(), "Cratewright Release Notes");
    EXPECT_FALSE(first->javaScriptEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ov::test::showsContent(*first); }, 15000))
        << "the notes are drawn";
    ov::test::saveScreenshot(window, "release_notes_window");

    // Shown again while open: the same page, not loaded again.
    window.showWindow();
    EXPECT_EQ(window.webView(), first);
    // Proves that no second load starts: there is no event for "never", so the events run for a
    // short while to give one its chance.
    QTest::qWait(200);
    EXPECT_EQ(loaded.count(), 1);

    window.close();
    EXPECT_EQ(window.webView(), nullptr);
    window.showWindow();
    ASSERT_NE(window.webView(), nullptr);
    QSignalSpy reloaded(window.webView(), &ov::HTMLView::loadFinished);
    ASSERT_TRUE(waitForLoad(reloaded));
    EXPECT_EQ(window.webView()->title(), "Cratewright Release Notes");
    window.close();
}

TEST(InstallerContentPreviewView, ShowsHTMLAndFollowsItsChanges) {
    QTemporaryDir folder;
    const QString path = folder.filePath("Welcome.html");
    auto save = [&](const QByteArray& html) {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html);
        ASSERT_TRUE(file.commit());
    };
    save("<html><head><title>First</title></head><body><h1>Welcome</h1>"
         "<p>This installs <b>Example</b>. <a href='https://example.com'>Learn more</a></p>"
         "<script>document.title = 'script ran'</script></body></html>");

    cw::InstallerContentPreviewView view;
    view.resize(460, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setURL(path);
    ASSERT_EQ(view.shown(), cw::InstallerContentPreviewView::Shown::web);
    ASSERT_NE(view.webView(), nullptr);
    QSignalSpy loaded(view.webView(), &ov::HTMLView::loadFinished);
    ASSERT_TRUE(waitForLoad(loaded));
    EXPECT_EQ(view.webView()->title(), "First");
    EXPECT_TRUE(QTest::qWaitFor([&] { return ov::test::showsContent(*view.webView()); }, 15000))
        << "the page is drawn";
    ov::test::saveScreenshot(view, "content_preview_html");

    loaded.clear();
    save("<html><head><title>Second</title></head><body>changed</body></html>");
    ASSERT_TRUE(waitForLoad(loaded));
    EXPECT_EQ(view.webView()->title(), "Second");

    // Another kind of file hides the web view.
    const QString text = folder.filePath("ReadMe.txt");
    QSaveFile plain(text);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("plain");
    ASSERT_TRUE(plain.commit());
    view.setURL(text);
    EXPECT_FALSE(view.webView()->isVisibleTo(&view));
    EXPECT_EQ(view.shown(), cw::InstallerContentPreviewView::Shown::text);
}

// A content file that is a FIFO is never opened, whatever its name says: the preview stays empty
// at once instead of waiting for a writer that never comes.
TEST(InstallerContentPreviewView, NeverOpensAFIFO) {
    QTemporaryDir folder;
    cw::InstallerContentPreviewView view;
    for (const char* name : {"Welcome.txt", "Welcome.rtf", "Welcome.html"}) {
        const QString path = folder.filePath(name);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << name;
        view.setURL(path);
        EXPECT_EQ(view.shown(), cw::InstallerContentPreviewView::Shown::nothing) << name;
    }
    // An RTFD whose text is a FIFO, likewise.
    const QString rtfd = folder.filePath("ReadMe.rtfd");
    ASSERT_TRUE(QDir().mkpath(rtfd));
    ASSERT_EQ(::mkfifo(QFile::encodeName(rtfd + "/TXT.rtf").constData(), 0600), 0);
    view.setURL(rtfd);
    EXPECT_EQ(view.shown(), cw::InstallerContentPreviewView::Shown::nothing);
}
