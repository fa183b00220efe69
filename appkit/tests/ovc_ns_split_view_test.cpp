/*
 * Checks a split view together with the delegate that shares out resizes and collapses panes, and
 * then how dividers are painted. A helper shows a view with known pane sizes, so expected sizes
 * can be worked out exactly. The delegate is attached after that first layout and acts on later
 * resizes and double clicks. Drawing is checked by reading single pixels from a grabbed divider.
 */
#include "appkit/ovc_ns_split_view.h"
#include "appkit/ovc_ns_split_view_delegate.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace ov {
namespace {

// A split view of two or three panes laid out at the given sizes, shown.
class SplitWindow {
public:
    // The window is made just wide enough for the panes plus 9 for each divider: {100, 300} gives
    // 409.
    explicit SplitWindow(QList<int> sizes) {
        view.setDividerThickness(9);
        for (int i = 0; i < sizes.size(); ++i) {
            auto* pane = new QWidget;
            // Lets a pane shrink to nothing, so that only the delegate's limits hold it back.
            pane->setMinimumSize(0, 0);
            view.addWidget(pane);
        }
        int total = 9 * (static_cast<int>(sizes.size()) - 1);
        for (const int size : sizes)
            total += size;
        view.resize(total, 80);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Set once the view is on screen, so that the first layout cannot change the sizes again.
        view.setSizes(sizes);
    }
    OVCNSSplitView view;
};

TEST(OVCNSSplitView, DelegateSharesOutResizes) {
    SplitWindow w({100, 300});
    OVCNSSplitViewDelegate delegate(&w.view);
    // From 409 to 449 there are 40 more to share in the ratio 100 to 300, so the panes grow by 10
    // and 30.
    w.view.resize(449, 80);
    EXPECT_EQ(w.view.sizes(), (QList<int>{110, 330}));

    // Shrinking far does not take a pane below zero or its minimum.
    delegate.setMinSize(60, 0);
    // Only 91 is left for both panes after the divider, so the first must stop at its minimum
    // while the second takes what remains.
    w.view.resize(100, 80);
    EXPECT_GE(w.view.sizes()[0], 60);
    EXPECT_GE(w.view.sizes()[1], 0);

    SplitWindow three({100, 100, 100});
    OVCNSSplitViewDelegate priority(&three.view);
    priority.setResizingStyle(SplitResizingStyle::priority);
    priority.setPriorityIndexes({1, 0});
    priority.setMaxSize(120, 1);
    // Pane 1 comes first in the priority list but may only grow by 20 to its maximum of 120. The
    // other 30 go to pane 0, giving 130; pane 2 is not listed and keeps 100.
    three.view.resize(three.view.width() + 50, 80);
    EXPECT_EQ(three.view.sizes(), (QList<int>{130, 120, 100}));
}

TEST(OVCNSSplitView, DoubleClickCollapsesTheChosenPane) {
    SplitWindow w({100, 100, 100});
    OVCNSSplitViewDelegate delegate(&w.view);
    delegate.setCanCollapse(true, 1);
    delegate.setCanCollapse(true, 2);
    // Double-clicking divider 1 collapses pane 2, not pane 1, although both may collapse.
    delegate.setCollapseSubview(2, 1);
    delegate.setHidesDivider(1, true);
    EXPECT_TRUE(delegate.shouldCollapseSubview(2, 1));
    EXPECT_FALSE(delegate.shouldCollapseSubview(1, 1));
    EXPECT_TRUE(delegate.shouldCollapseSubview(0, 0)) << "no pane set: any pane";
    EXPECT_EQ(delegate.subviewToCollapseForDoubleClickOnDivider(0), std::nullopt);

    // QSplitter counts an unused handle before the first pane, so the delegate's divider 1 is
    // handle 2 here.
    QSplitterHandle* divider = w.view.handle(2);
    QTest::mouseDClick(divider, Qt::LeftButton, {}, divider->rect().center());
    EXPECT_EQ(w.view.sizes()[2], 0);
    // The neighbour across the divider takes the whole 100 that was freed.
    EXPECT_EQ(w.view.sizes()[1], 200);
    EXPECT_TRUE(divider->isHidden()) << "the divider hides with its collapsed pane";
    EXPECT_TRUE(delegate.canCollapseSubview(w.view.widget(2)));
    EXPECT_FALSE(delegate.canCollapseSubview(w.view.widget(0)));
}

TEST(OVCNSSplitView, DividerDrawing) {
    SplitWindow w({100, 100});
    w.view.setDividerColor(QColor(255, 0, 0));
    w.view.setDividerStyle(OVCNSSplitView::DividerStyle::thin);
    QSplitterHandle* divider = w.view.handle(1);
    QImage picture = divider->grab().toImage();
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(255, 0, 0));

    w.view.setDividerStyle(OVCNSSplitView::DividerStyle::thick);
    // Without the handle mark the centre shows plain background, so only the line along the edge
    // can be red.
    w.view.setDrawsDividerHandle(false);
    w.view.setLineEdge(static_cast<int>(OVCNSSplitView::LineEdge::minX));
    picture = divider->grab().toImage();
    EXPECT_EQ(picture.pixelColor(0, picture.height() / 2), QColor(255, 0, 0));
    EXPECT_NE(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(255, 0, 0));

    // The line at the left edge, red a moment ago, must be gone too.
    w.view.setDrawsDivider(false);
    picture = divider->grab().toImage();
    EXPECT_NE(picture.pixelColor(0, picture.height() / 2), QColor(255, 0, 0));
}

} // namespace
} // namespace ov
