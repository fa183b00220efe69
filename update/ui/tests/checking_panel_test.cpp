/*
 * Runs the checking panel's modal loop and checks the value it returns, the texts it shows and how
 * it is drawn. runModal blocks, so the steps that act on a running panel are queued with a zero
 * timer beforehand and run inside the loop. Each step has to end the loop, through a button or
 * closePanel, or the test would hang.
 */
#include "appkit/tests/screenshot.h"
#include "update/ui/checking_panel.h"

#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using ov::OVUpdateCheckingPanel;

TEST(CheckingPanel, ResultSaysHowThePanelEnded) {
    OVUpdateCheckingPanel panel("Cratewright");
    // whileRunning acts on the panel inside its loop; expected is what runModal must then return.
    struct Case {
        const char* name;
        std::function<void()> whileRunning;
        int expected;
    };
    const Case cases[] = {
        {"the check finished", [&] { panel.closePanel(); }, OVUpdateCheckingPanel::kClosed},
        {"Cancel", [&] { panel.firstButton()->click(); }, OVUpdateCheckingPanel::kFirstButton},
        {"up to date, then OK",
         [&] {
             panel.showUpToDate();
             EXPECT_EQ(panel.titleText(), "Cratewright is up to date.");
             EXPECT_EQ(panel.messageText(), "You are running the latest version of Cratewright.");
             EXPECT_EQ(panel.firstButton()->text(), "OK");
             EXPECT_TRUE(panel.secondButton()->isHidden());
             EXPECT_TRUE(panel.isRunning()) << "the message does not end the loop";
             panel.firstButton()->click();
         },
         OVUpdateCheckingPanel::kFirstButton},
        {"pre-releases available, then show them",
         [&] {
             panel.showUpToDateButPrereleaseUpdatesAreAvailable();
             EXPECT_EQ(panel.secondButton()->text(), "Show Pre-Release Updates");
             panel.secondButton()->click();
         },
         OVUpdateCheckingPanel::kSecondButton},
    };
    for (const Case& c : cases) {
        // The lambda refers to c, which stays in place because runModal does not return until the
        // step has ended the loop.
        QTimer::singleShot(0, &panel, [&] {
            // One panel serves the cases in turn, so these two checks also show that the texts
            // left by an earlier result are reset when the panel runs again.
            EXPECT_EQ(panel.titleText(), "Checking for updates…") << c.name;
            EXPECT_EQ(panel.firstButton()->text(), "Cancel") << c.name;
            c.whileRunning();
        });
        EXPECT_EQ(panel.runModal(), c.expected) << c.name;
        EXPECT_FALSE(panel.isRunning()) << c.name;
        EXPECT_FALSE(panel.isVisible()) << c.name;
    }
    // Closing an idle panel does nothing.
    panel.closePanel();
    EXPECT_FALSE(panel.isVisible());
}

} // namespace

namespace {

TEST(CheckingPanel, ScreenshotsInLightAndDark) {
    for (const bool dark : {false, true}) {
        OVUpdateCheckingPanel panel("Cratewright");
        panel.setPalette(dark ? ov::test::darkPalette() : ov::test::lightPalette());
        QTimer::singleShot(0, &panel, [&] {
            panel.showUpToDate();
            panel.adjustSize();
            const QString saved = ov::test::saveScreenshot(panel, dark ? "checking-panel-dark"
                                                                       : "checking-panel-light");
            EXPECT_FALSE(saved.isEmpty());
            // The panel is drawn in the appearance's colours, with its button on it.
            const QImage image(saved);
            // A pixel near the corner shows the background. Lightness runs from 0 to 255, so below
            // 128 counts as dark.
            EXPECT_EQ(image.pixelColor(2, 2).lightness() < 128, dark);
            QWidget* button = panel.firstButton();
            // mapTo gives the button's place in the panel's coordinates even when it sits in a
            // nested widget.
            EXPECT_TRUE(
                panel.rect().contains(QRect(button->mapTo(&panel, QPoint()), button->size())));
            panel.closePanel();
        });
        panel.runModal();
    }
}

} // namespace
