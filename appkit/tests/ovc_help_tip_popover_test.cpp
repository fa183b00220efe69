/*
 * Checks where a help tip is placed, how it sizes itself to its text, how long it lives and how it
 * is coloured. Placement is tested as plain geometry without a window; the other tests show real
 * tips anchored to a button in a small window. Tips are created by a static call and delete
 * themselves after closing, so the tests close them rather than delete them.
 */
#include "appkit/ovc_help_tip_popover.h"
#include "screenshot.h"

#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace ov {
namespace {

const QString kLongMessage =
    "The installer script runs before the installation starts. It can check the machine and "
    "refuse to install, for example when a required application is missing.";

// The expected rectangles centre the tip on the anchor and leave a gap of 4. For "below", x is 400
// + 10 - 50 = 360 and y is 300 + 20 + 4 = 324; for "above", y is 300 - 40 - 4 = 256.
TEST(OVCHelpTipPopover, PlacedOnThePreferredEdgeAndKeptOnScreen) {
    const QRect screen(0, 0, 1000, 800);
    const QSize size(100, 40);
    struct Case {
        const char* name;
        QRect anchor;
        RectEdge edge;
        QRect expected;
    };
    // The last three rows do not fit on the preferred edge. "Above" at y 10 would start at -34, so
    // it flips to 10 + 20 + 4 = 34. In the corner, "below" would end at 834 on a screen 800 high,
    // so it flips up to 770 - 40 - 4 = 726, and x is moved from -40 to 0.
    const std::vector<Case> cases = {
        {"below", {400, 300, 20, 20}, RectEdge::minY, {360, 324, 100, 40}},
        {"above", {400, 300, 20, 20}, RectEdge::maxY, {360, 256, 100, 40}},
        {"left", {400, 300, 20, 20}, RectEdge::minX, {296, 290, 100, 40}},
        {"right", {400, 300, 20, 20}, RectEdge::maxX, {424, 290, 100, 40}},
        {"above flips below at the top", {400, 10, 20, 20}, RectEdge::maxY, {360, 34, 100, 40}},
        {"right flips left at the edge", {950, 300, 20, 20}, RectEdge::maxX, {846, 290, 100, 40}},
        {"below kept on screen at the corner", {0, 770, 20, 20}, RectEdge::minY, {0, 726, 100, 40}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OVCHelpTipPopover::placement(size, c.anchor, c.edge, screen), c.expected)
            << "case " << c.name;
}

class HelpTipTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(500, 300);
        // The window owns the button, so the fixture never deletes it.
        button = new QPushButton("?", &window);
        button->setGeometry(200, 130, 30, 30);
        window.show();
        // A fatal failure here makes GoogleTest skip the test body, which needs a window on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    QPushButton* button = nullptr;
};

TEST_F(HelpTipTest, LongTextWrapsAtTheLimitAndShortTextStaysNarrow) {
    auto* tip = OVCHelpTipPopover::displayWithMessage(kLongMessage, button->rect(), button,
                                                      RectEdge::minY, HelpTipAppearance::light);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
    // The text may be 260 wide, with a margin of 12 on either side: 284 at most.
    EXPECT_LE(tip->width(), 260 + 2 * 12);
    // The lower bounds show that the text fills the allowed width and wraps to several lines,
    // instead of becoming a narrow column or one cut-off line.
    EXPECT_GT(tip->width(), 200);
    EXPECT_GT(tip->height(), 3 * tip->fontMetrics().height());
    // Below the button.
    EXPECT_GE(tip->geometry().top(), button->mapToGlobal(button->rect().bottomLeft()).y());

    auto* shortTip = OVCHelpTipPopover::displayWithMessage(
        "Short.", button->rect(), button, RectEdge::minY, HelpTipAppearance::light);
    // Measured without waiting for the tip to appear, so its size must be settled when
    // displayWithMessage returns.
    EXPECT_LT(shortTip->width(), 120);
    EXPECT_GE(shortTip->width(), 2 * 12);
    shortTip->close();
    tip->close();
}

TEST_F(HelpTipTest, EachTipLivesUntilItCloses) {
    // QPointer turns null when its object is destroyed, which lets the test tell a deleted tip
    // from a merely hidden one.
    QPointer<OVCHelpTipPopover> first = OVCHelpTipPopover::displayWithMessage(
        "First", button->rect(), button, RectEdge::minY, HelpTipAppearance::light);
    QPointer<OVCHelpTipPopover> second = OVCHelpTipPopover::displayWithMessage(
        "Second", button->rect(), button, RectEdge::maxX, HelpTipAppearance::light);
    second->close();
    // Deferred deletions normally wait for the event loop; sending them by hand makes the deletion
    // happen before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    // Closing the second tip must leave the first one alone, even though both belong to the same
    // button.
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->message(), "First");
    // Escape closes it too.
    QTest::keyClick(first.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST_F(HelpTipTest, LightIsWhiteAndDarkKeepsThePaletteBackground) {
    for (const auto& [name, appearance, palette] :
         {std::tuple("help_tip_light", HelpTipAppearance::light, test::lightPalette()),
          std::tuple("help_tip_dark", HelpTipAppearance::dark, test::darkPalette())}) {
        // Only the window gets the palette; the tip is given none directly, yet the dark case
        // expects that palette's window colour.
        window.setPalette(palette);
        auto* tip = OVCHelpTipPopover::displayWithMessage(kLongMessage, button->rect(), button,
                                                          RectEdge::minY, appearance);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
        const QImage image = tip->grab().toImage();
        // Inside the margin, clear of the rounded corners and the text.
        const QColor background = image.pixelColor(image.width() / 2, 4);
        const QColor expected = appearance == HelpTipAppearance::light
                                    ? QColor(Qt::white)
                                    : palette.color(QPalette::Window);
        // Compares plain RGB values, because QColor's own comparison also takes the colour model
        // and alpha into account.
        EXPECT_EQ(background.rgb(), expected.rgb()) << name;
        EXPECT_FALSE(test::saveScreenshot(*tip, name).isEmpty());
        tip->close();
    }
}

} // namespace
} // namespace ov
