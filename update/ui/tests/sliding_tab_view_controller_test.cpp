/*
 * Checks the sliding container with three children of known, different sizes, so that geometry can
 * be compared as exact numbers. The frame arithmetic is tested on its own, without widgets; the
 * container tests switch at once or with a real animation, whose end they await in the event loop.
 * Right after an animated selectTabAtIndex the slide stands at progress 0, which is why its
 * starting geometry can be checked there.
 */
#include "appkit/tests/screenshot.h"
#include "update/ui/sliding_tab_view_controller.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ov::SlidingTabViewController;

// A child that asks for a fixed size, so the sizes in the tests are the children's own.
class FixedChild : public QLabel {
public:
    FixedChild(const QString& text, QSize size) : QLabel(text), m_size(size) {}
    [[nodiscard]] QSize sizeHint() const override { return m_size; }
    [[nodiscard]] QSize minimumSizeHint() const override { return m_size; }

private:
    QSize m_size;
};

// The children are made without a parent; addTabViewController gives them to the container, which
// deletes them with itself. The container starts at 200x100, the size the first child asks for.
struct Tabs {
    SlidingTabViewController container;
    FixedChild* first = new FixedChild("first", {200, 100});
    FixedChild* second = new FixedChild("second", {300, 160});
    FixedChild* third = new FixedChild("third", {120, 80});

    Tabs() {
        container.addTabViewController(first);
        container.addTabViewController(second);
        container.addTabViewController(third);
        container.resize(container.sizeHint());
        container.show();
    }
};

// False when the slide has not ended after 5 seconds, far more than the 300 milliseconds it is
// meant to take.
bool waitForSlideEnd(const SlidingTabViewController& container) {
    return QTest::qWaitFor([&] { return !container.isSliding(); }, 5000);
}

TEST(SlidingTabViewController, FirstChildShownAndOutOfRangeOrSameIndexChangesNothing) {
    Tabs tabs;
    EXPECT_EQ(tabs.container.tabViewControllers(),
              (QList<QWidget*>{tabs.first, tabs.second, tabs.third}));
    EXPECT_EQ(tabs.container.selectedIndex(), 0);
    EXPECT_TRUE(tabs.first->isVisible());
    EXPECT_FALSE(tabs.second->isVisible());
    EXPECT_EQ(tabs.container.sizeHint(), QSize(200, 100));
    // Just below the range, the child already shown, just past the last index 2, and far outside.
    for (const int index : {-1, 0, 3, 42}) {
        for (const bool animated : {false, true}) {
            tabs.container.selectTabAtIndex(index, animated);
            EXPECT_FALSE(tabs.container.isSliding()) << "index " << index;
            EXPECT_EQ(tabs.container.selectedIndex(), 0) << "index " << index;
            EXPECT_TRUE(tabs.first->isVisible()) << "index " << index;
            EXPECT_EQ(tabs.first->geometry(), tabs.container.rect()) << "index " << index;
        }
    }
}

TEST(SlidingTabViewController, SwitchWithoutAnimationShowsTheNewChildAtOnce) {
    Tabs tabs;
    tabs.container.selectTabAtIndex(2, false);
    EXPECT_EQ(tabs.container.selectedIndex(), 2);
    EXPECT_FALSE(tabs.first->isVisible());
    EXPECT_TRUE(tabs.third->isVisible());
    EXPECT_EQ(tabs.third->parentWidget(), &tabs.container);
    // An immediate switch does not resize the container itself; what changes is the size it asks
    // for.
    EXPECT_EQ(tabs.container.sizeHint(), QSize(120, 80)) << "the new child's size decides";
    tabs.container.resize(400, 300);
    EXPECT_EQ(tabs.third->geometry(), QRect(0, 0, 400, 300)) << "the child fills the container";
}

TEST(SlidingTabViewController, SlideFramesMoveTheStripAndBlendTheSizes) {
    const QSize oldSize(200, 100), newSize(300, 160);
    struct Case {
        bool forward;
        double progress;
        double offset;
        QSizeF size;
    };
    // Forward, the offset runs from 0 to minus the old width, 200; back, it runs from minus the
    // new width, 300, to 0. The size takes the same path both ways and is 250x130 halfway.
    const Case cases[] = {
        {true, 0.0, 0, {200, 100}},     {true, 0.5, -100, {250, 130}},
        {true, 1.0, -200, {300, 160}},  {false, 0.0, -300, {200, 100}},
        {false, 0.5, -150, {250, 130}}, {false, 1.0, 0, {300, 160}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const ov::SlidingTabFrame frame =
            ov::slidingTabFrame(oldSize, newSize, c.forward, c.progress);
        EXPECT_DOUBLE_EQ(frame.stripOffset, c.offset) << "case " << i;
        EXPECT_EQ(frame.containerSize, c.size) << "case " << i;
    }
}

TEST(SlidingTabViewController, AnimatedSwitchesSlideBothChildrenAndInstallTheNewOne) {
    Tabs tabs;
    QList<int> changes;
    QObject::connect(&tabs.container, &SlidingTabViewController::selectedIndexChanged,
                     [&](int index) { changes.append(index); });
    QWidget* strip = tabs.container.stripContainerView();

    // Forward: the old child on the left, the new one beside it, nothing moved yet.
    tabs.container.selectTabAtIndex(1, true);
    ASSERT_TRUE(tabs.container.isSliding());
    EXPECT_EQ(tabs.container.selectedIndex(), 0) << "changes only when the slide has finished";
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(tabs.first->parentWidget(), strip);
    EXPECT_EQ(tabs.second->parentWidget(), strip);
    EXPECT_EQ(tabs.first->geometry(), QRect(0, 0, 200, 100));
    // The strip is 100 high, like its left child, so y is (100 - 160) / 2 = -30.
    EXPECT_EQ(tabs.second->geometry(), QRect(200, -30, 300, 160)) << "centred on the strip";
    EXPECT_EQ(strip->x(), 0);
    EXPECT_EQ(tabs.container.size(), QSize(200, 100)) << "starts at the old child's size";
    // The maximum equals the size because a slide frame fixes it; the end of the slide lifts this
    // again.
    EXPECT_EQ(tabs.container.maximumSize(), QSize(200, 100));

    // Midway the size lies between the two children's sizes.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tabs.container.width() > 200 || !tabs.container.isSliding(); }, 5000));
    ASSERT_TRUE(waitForSlideEnd(tabs.container));
    EXPECT_EQ(tabs.container.selectedIndex(), 1);
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(tabs.second->parentWidget(), &tabs.container);
    // The old child goes back under the container, hidden, ready for a later switch.
    EXPECT_EQ(tabs.first->parentWidget(), &tabs.container);
    EXPECT_FALSE(tabs.first->isVisible());
    EXPECT_EQ(tabs.container.size(), QSize(300, 160));
    EXPECT_EQ(tabs.second->geometry(), tabs.container.rect());
    EXPECT_EQ(tabs.container.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
        << "the size is no longer fixed";

    // Back: the new child on the left, one new width left of the container.
    tabs.container.selectTabAtIndex(0, true);
    ASSERT_TRUE(tabs.container.isSliding());
    EXPECT_EQ(tabs.first->geometry(), QRect(0, 0, 200, 100));
    // The strip now stands at x -200 and y (160 - 100) / 2 = 30, so the old child still covers the
    // container from its top left corner.
    EXPECT_EQ(tabs.second->geometry(), QRect(200, -30, 300, 160));
    EXPECT_EQ(strip->x(), -200);
    // A switch asked for mid-slide completes the running slide first.
    tabs.container.selectTabAtIndex(2, true);
    // This call finished the slide back to 0, so 0 is selected while the next slide, from 0 to 2,
    // is running.
    EXPECT_EQ(tabs.container.selectedIndex(), 0);
    EXPECT_EQ(tabs.third->parentWidget(), strip);
    ASSERT_TRUE(waitForSlideEnd(tabs.container));
    EXPECT_EQ(tabs.container.selectedIndex(), 2);
    EXPECT_EQ(tabs.container.size(), QSize(120, 80));
    EXPECT_TRUE(tabs.third->isVisible());
    EXPECT_FALSE(tabs.first->isVisible());
    EXPECT_FALSE(tabs.second->isVisible());
    // One signal for each finished switch, including the slide back to 0 that was cut short.
    EXPECT_EQ(changes, (QList<int>{1, 0, 2}));
}

} // namespace
