// A process whose web view plugin cannot be loaded: every view says so in plain text, loads
// nothing, and the reason is logged once. Its own binary: the plugin is looked for once per
// process.
#include "appkit/web/html_view.h"
#include "logging/ov_log.h"
#include "testing/temporary_folder.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(HTMLViewWithoutPlugin, ShowsAPlainMessageLoadsNothingAndLogsWhy) {
    cw::testing::TemporaryFolder folder;
    const std::string log = (folder.path() / "web.log").string();
    ASSERT_TRUE(OVLogStartWritingToFile(log.c_str(), 2, true));
    // One candidate that is no plugin at all, one that is missing.
    const QString notAPlugin = QString::fromStdString((folder.path() / "libfake.so").string());
    QFile fake(notAPlugin);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("not a library");
    fake.close();
    ov::HTMLView::setPluginCandidatesForTesting(
        {notAPlugin, QString::fromStdString((folder.path() / "missing.so").string())});

    for (int view = 0; view < 2; ++view) {
        ov::HTMLView html({.javaScript = true});
        html.resize(400, 300);
        html.show();
        EXPECT_FALSE(html.rendersPages());
        auto* message = html.findChild<QLabel*>();
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->isVisible());
        EXPECT_EQ(message->text(), "This page cannot be shown: the web view is not installed.");
        QSignalSpy finished(&html, &ov::HTMLView::loadFinished);
        html.load(QUrl("https://example.com/"));
        html.setHtml("<p>hello</p>");
        ASSERT_EQ(finished.count(), 2);
        EXPECT_FALSE(finished.at(0).at(0).toBool());
        EXPECT_TRUE(html.url().isEmpty());
        EXPECT_TRUE(html.javaScriptEnabled());
    }

    OVLogStopWritingToFile(log.c_str());
    QFile written(QString::fromStdString(log));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_EQ(text.count("Web pages cannot be shown"), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(notAPlugin)) << text.toStdString();
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
