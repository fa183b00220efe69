/*
 * Tests the installer's content preview against real files in a temporary folder. Each test writes
 * its files, passes a path to setURL and checks what shown() and the text view report. Changes
 * made to a file after setURL reach the view through the event loop, so the test that follows a
 * file waits for them, while the first load is checked at once. Each folder is declared before the
 * view, so the view is destroyed while its files still exist.
 */
#include "app/panes/installer/installer_content_preview_view.h"
#include "appkit/tests/screenshot.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

using Shown = cw::InstallerContentPreviewView::Shown;

// Rewrites the file in place, so the path keeps the same file, unlike saveAtomically. A failed
// open marks the test as failed but returns only from this helper.
void write(const QString& path, const QByteArray& contents) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// How saving editors write: a new file renamed over the old one.
void saveAtomically(const QString& path, const QByteArray& contents) {
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    // Only commit() renames the temporary file over the path; without it QSaveFile discards what
    // was written.
    ASSERT_TRUE(file.commit());
}

QString shownText(cw::InstallerContentPreviewView& view) {
    return view.textView()->toPlainText();
}

} // namespace

TEST(InstallerContentPreviewView, ShowsTextKindsAndNothingForOtherTypes) {
    QTemporaryDir folder;
    const QString rtf = folder.filePath("Welcome.rtf");
    const QString text = folder.filePath("ReadMe.txt");
    const QString markdown = folder.filePath("ReadMe.md");
    // The escape \'e9 is one byte in the ANSI code page, é, which the check below expects as the
    // UTF-8 bytes C3 A9.
    write(rtf, R"({\rtf1\ansi{\fonttbl\f0 Helvetica;}\f0 {\b Welcome} to caf\'e9})");
    write(text, "Plain <text>\n");
    write(markdown, "# Title\n");

    cw::InstallerContentPreviewView view;
    EXPECT_EQ(view.shown(), Shown::nothing);
    view.setURL(rtf);
    EXPECT_EQ(view.shown(), Shown::text);
    EXPECT_EQ(shownText(view), QString::fromUtf8("Welcome to caf\xC3\xA9"));
    EXPECT_TRUE(view.textView()->isVisibleTo(&view));
    view.setURL(text);
    // The angle brackets have to appear as typed, not be read as an HTML tag, and the file's final
    // newline is not shown.
    EXPECT_EQ(shownText(view), "Plain <text>");
    // Markdown only conforms to text; missing files and no file show nothing.
    for (const std::optional<QString>& url :
         {std::optional<QString>(markdown), std::optional<QString>(folder.filePath("gone.rtf")),
          std::optional<QString>()}) {
        view.setURL(url);
        EXPECT_EQ(view.shown(), Shown::nothing);
        EXPECT_FALSE(view.textView()->isVisibleTo(&view));
    }
    EXPECT_EQ(view.webView(), nullptr) << "text previews must not start the web engine";
}

TEST(InstallerContentPreviewView, FollowsTheFileThroughAtomicSavesDeletionAndRecreation) {
    QTemporaryDir folder;
    const QString path = folder.filePath("License.rtf");
    write(path, R"({\rtf1 first})");
    cw::InstallerContentPreviewView view;
    view.setURL(path);
    ASSERT_EQ(shownText(view), "first");

    write(path, R"({\rtf1 written in place})");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(view) == "written in place"; }, 30000));
    // Each atomic save replaces the file the watch was on; the watch must follow the new one.
    saveAtomically(path, R"({\rtf1 saved once})");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(view) == "saved once"; }, 30000));
    saveAtomically(path, R"({\rtf1 saved twice})");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(view) == "saved twice"; }, 30000));
    write(path, R"({\rtf1 then in place})");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(view) == "then in place"; }, 30000));

    QFile::remove(path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.shown() == Shown::nothing; }, 30000));
    // setURL is not called again, so the view itself has to notice that the file is back.
    write(path, R"({\rtf1 back})");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(view) == "back"; }, 30000));
}

TEST(InstallerContentPreviewView, ShowsAnRTFDWithItsPicture) {
    QTemporaryDir folder;
    const QString rtfd = folder.filePath("Conclusion.rtfd");
    QDir().mkpath(rtfd);
    QImage picture(120, 40, QImage::Format_RGB32);
    picture.fill(QColor(30, 110, 220));
    ASSERT_TRUE(picture.save(rtfd + "/badge.png"));
    // The RTF names the picture by its file name, relative to the folder; its 2400 by 800 twips
    // are the 120 by 40 image at 20 twips a pixel.
    write(rtfd + "/TXT.rtf",
          "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}{\\colortbl;\\red200\\green0\\blue0;}"
          "\\f0\\fs36 {\\b Thank you}\\par\\fs24 Installed {\\cf1\\i successfully}.\\par"
          "{{\\NeXTGraphic badge.png \\width2400 \\height800\n}\\'ac}}");

    cw::InstallerContentPreviewView view;
    view.resize(420, 220);
    view.setURL(rtfd);
    ASSERT_EQ(view.shown(), Shown::text);
    EXPECT_FALSE(
        view.textView()->loadResource(QTextDocument::ImageResource, QUrl("badge.png")).isNull())
        << "the picture is found in the RTFD folder";
    ov::test::saveScreenshot(view, "content_preview_rtfd");
}
