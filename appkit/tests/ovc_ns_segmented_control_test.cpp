/*
 * Checks a segmented control's selection by index and by tag, and how a click finds its receiver.
 * Each segment may have its own target and action, and falls back to the control's when it has
 * none. A small receiver object records which slot was called, so the order of calls can be
 * compared.
 */
#include "appkit/ovc_ns_segmented_control.h"

#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ov {
namespace {

// Actions are given as slot names, so the receiver needs Q_OBJECT and real slots. As the class
// lives in a source file, the .moc include at the end is needed as well.
class Receiver : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> calls;
public slots:
    // One slot takes the sending control and the other takes nothing, so both forms of action are
    // covered.
    void segmentAction(ov::OVCNSSegmentedControl*) { calls.push_back("segment"); }
    void controlAction() { calls.push_back("control"); }
};

// Tags start at 10, so segment 1 has tag 11 and a mix-up of tag and index shows. The parent widget
// owns the control.
OVCNSSegmentedControl* makeControl(QWidget& parent, int count) {
    auto* control = new OVCNSSegmentedControl(&parent);
    control->setSegmentCount(count);
    for (int segment = 0; segment < count; ++segment) {
        control->setLabel(QString("S%1").arg(segment), segment);
        control->setTag(10 + segment, segment);
    }
    return control;
}

TEST(OVCNSSegmentedControl, SelectionByTag) {
    QWidget parent;
    OVCNSSegmentedControl* control = makeControl(parent, 3);
    EXPECT_TRUE(control->selectSegmentWithTag(11));
    EXPECT_EQ(control->selectedSegment(), 1);
    EXPECT_EQ(control->tagOfSelectedSegment(), 11);

    // A tag no segment has deselects everything in a select-one control.
    EXPECT_FALSE(control->selectSegmentWithTag(99));
    EXPECT_EQ(control->selectedSegment(), -1);
    EXPECT_EQ(control->tagOfSelectedSegment(), -1);

    // In other modes it changes nothing.
    control->setTrackingMode(OVCNSSegmentedControl::TrackingMode::selectAny);
    control->setSelected(true, 0);
    control->setSelected(true, 2);
    EXPECT_FALSE(control->selectSegmentWithTag(99));
    EXPECT_TRUE(control->isSelectedForSegment(0));
    EXPECT_TRUE(control->isSelectedForSegment(2));

    // The remembered segment counts only while it is selected.
    control->setSelected(false, 2);
    // Segment 0 is still selected, yet the answer is -1: the control does not fall back to another
    // selected segment.
    EXPECT_EQ(control->selectedSegment(), -1);
}

TEST(OVCNSSegmentedControl, SegmentsSendTheirOwnActions) {
    QWidget parent;
    Receiver receiver;
    OVCNSSegmentedControl* control = makeControl(parent, 4);
    control->setTarget(&receiver);
    control->setAction("controlAction");
    // Overrides the target and action for segment 2 only.
    control->setTarget(&receiver, 2);
    control->setAction("segmentAction", 2);

    auto buttons = control->findChildren<QToolButton*>();
    // Guards the indexing below; findChildren lists the buttons in the order they were added.
    ASSERT_EQ(buttons.size(), 4);
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    // Segment 2 uses its own action, segment 1 the control's.
    EXPECT_EQ(receiver.calls, (std::vector<std::string>{"segment", "control"}));
    EXPECT_EQ(control->selectedSegment(), 1);

    // Segments that go forget their target and action; grown again, they use the control's.
    control->setSegmentCount(2);
    // Index 2 is past the end while there are two segments, and still gets the control's action.
    EXPECT_EQ(control->actionForSegment(2), "controlAction");
    control->setSegmentCount(4);
    EXPECT_EQ(control->actionForSegment(2), "controlAction");
    EXPECT_EQ(control->targetForSegment(3), &receiver);

    // A target that goes away is not called.
    {
        // Destroyed at the end of this block while segment 0 still names it as its target.
        Receiver shortLived;
        control->setTarget(&shortLived, 0);
    }
    control->setSelectedSegment(0);
    EXPECT_EQ(control->targetForSegment(0), &receiver);
}

} // namespace
} // namespace ov

#include "ovc_ns_segmented_control_test.moc"
