#include "app/document/pi_document.h"
#include "app/panes/installer/installer_content_preview_view.h"
#include "app/panes/installer/pi_doc_content_file_view_controller.h"
#include "app/shell/pi_doc_main_container_view_controller.h"
#include "app/shell/pi_doc_pane_switcher.h"
#include "app/shell/pi_doc_window_controller.h"
#include "app/shell/release_notes_window.h"
#include "appkit/document_controller.h"
#include "appkit/main_queue_driver.h"
#include "appkit/tests/screenshot.h"
#include "appkit/web/html_view.h"
#include "appkit/workspace.h"
#include "foundation/bundle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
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

// The first web page a shown window gets must not make Qt re-create the window's native window:
// the X window would change under the window manager, and a maximised window would come back at
// its normal size. The project window, maximised, shows the HTML preview of its Introduction pane.
TEST(ProjectWindow, KeepsItsNativeWindowAndStateWhenTheFirstWebPageAppears) {
    ov::installQtMainQueueDriver();
    ov::Workspace::setShared(std::make_unique<ov::RecordingWorkspace>());
    auto& controller = ov::DocumentController::shared();
    cw::installProjectDocumentWindows();
    cw::registerProjectDocumentType(controller);
    controller.openUntitledDocument();
    cw::PIDocWindowController* window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<cw::PIDocWindowController*>(top);
                    found && found->isVisible())
                    window = found;
            return window != nullptr;
        },
        10000));
    window->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }, 5000));
    const WId before = window->winId();

    // The Introduction pane with an HTML file for English, as the user sets it up.
    window->paneSwitcher().switchToIntroduction();
    auto* pane = qobject_cast<cw::PIDocContentFileViewController*>(
        window->pane(cw::PIDocMainContainerViewController::Slot::contentWelcome));
    ASSERT_NE(pane, nullptr);
    cw::InstallerContentPreviewView* preview = pane->contentPreviewView();
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->webView(), nullptr) << "no web view before the first HTML file";
    QTemporaryDir folder;
    const QString page = folder.filePath("Welcome.html");
    QSaveFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><head><title>Welcome</title></head><body><h1>Welcome</h1></body></html>");
    ASSERT_TRUE(file.commit());
    pane->setLocalization("en", cw::PkgFileReference(page.toStdString()));
    ASSERT_NE(preview->webView(), nullptr);
    EXPECT_TRUE(preview->webView()->isVisible());
    ASSERT_TRUE(preview->webView()->rendersPages());
    QSignalSpy loaded(preview->webView(), &ov::HTMLView::loadFinished);
    ASSERT_TRUE(waitForLoad(loaded));
    EXPECT_EQ(preview->webView()->title(), "Welcome");
    EXPECT_TRUE(QTest::qWaitFor([&] { return ov::test::showsContent(*preview->webView()); }, 15000))
        << "the page is drawn";

    EXPECT_EQ(window->winId(), before) << "the window's native window was re-created";
    EXPECT_TRUE(window->isMaximized());
    ov::test::saveScreenshot(*window, "project_window_introduction_preview");

    // The window and its web view go before the web engine shuts down with the application.
    QPointer<cw::PIDocWindowController> closing(window);
    for (ov::Document* document : controller.documents())
        document->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 5000));
    ov::uninstallQtMainQueueDriver();
    ov::Workspace::setShared(nullptr);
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
