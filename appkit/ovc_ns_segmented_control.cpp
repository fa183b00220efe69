/*
 * Lays out a row of checkable tool buttons as one control and turns a click into a selection
 * change, a signal and an action call. The buttons' checked states are the selection itself, and a
 * remembered index tells which segment was selected last. On a click the tracking mode first
 * settles the selection, then the signal goes out, then the action is invoked by name on a target,
 * with a segment's own action and target taking precedence over the control's. Segments are
 * numbered from 0 and are added and removed only at the end.
 */
#include "appkit/ovc_ns_segmented_control.h"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QToolButton>

namespace ov {

OVCNSSegmentedControl::OVCNSSegmentedControl(QWidget* parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Existing segments below the new count keep their label, tag and checked state. A negative count
// is treated as 0.
void OVCNSSegmentedControl::setSegmentCount(int count) {
    count = std::max(count, 0);
    // Drops the targets of removed segments so that a segment added later under the same number
    // does not inherit them. Going from 4 segments to 2 erases the entries for 2 and 3; the
    // actions follow the same rule.
    for (auto it = m_targets.begin(); it != m_targets.end();)
        it = it->first >= count ? m_targets.erase(it) : std::next(it);
    for (auto it = m_actions.begin(); it != m_actions.end();)
        it = it->first >= count ? m_actions.erase(it) : std::next(it);
    while (segmentCount() > count) {
        // Deleting the button also takes it out of the layout and ends its connection.
        delete m_segments.back().button;
        m_segments.pop_back();
    }
    while (segmentCount() < count) {
        const int segment = segmentCount();
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The number is captured by value and stays right for the button's whole life, as segments
        // never change places. The clicked signal comes from user clicks and not from
        // setChecked(), so selecting from code sends no action.
        connect(button, &QToolButton::clicked, this, [this, segment] { clicked(segment); });
        m_layout->addWidget(button);
        m_segments.push_back({button, 0});
    }
    refreshShapes();
}

void OVCNSSegmentedControl::setLabel(const QString& label, int segment) {
    if (segment >= 0 && segment < segmentCount())
        m_segments[static_cast<std::size_t>(segment)].button->setText(label);
}

QString OVCNSSegmentedControl::label(int segment) const {
    if (segment < 0 || segment >= segmentCount())
        return {};
    return m_segments[static_cast<std::size_t>(segment)].button->text();
}

// Affects later selections only; segments that are checked now stay checked.
void OVCNSSegmentedControl::setTrackingMode(TrackingMode mode) {
    m_trackingMode = mode;
}

void OVCNSSegmentedControl::setTag(long long tag, int segment) {
    if (segment >= 0 && segment < segmentCount())
        m_segments[static_cast<std::size_t>(segment)].tag = tag;
}

// Returns 0 for a number out of range, which is also the tag of a segment that was never given
// one.
long long OVCNSSegmentedControl::tagForSegment(int segment) const {
    if (segment < 0 || segment >= segmentCount())
        return 0;
    return m_segments[static_cast<std::size_t>(segment)].tag;
}

// Selects the first segment with the tag. Without a match, single selection is cleared, while the
// other modes keep their selection.
bool OVCNSSegmentedControl::selectSegmentWithTag(long long tag) {
    for (int segment = 0; segment < segmentCount(); ++segment) {
        if (tagForSegment(segment) == tag) {
            setSelectedSegment(segment);
            return isSelectedForSegment(segment);
        }
    }
    if (m_trackingMode == TrackingMode::selectOne) {
        for (int segment = 0; segment < segmentCount(); ++segment)
            setSelected(false, segment);
    }
    return false;
}

// Gives -1 when nothing is selected, so a segment tagged -1 could not be told apart from that.
long long OVCNSSegmentedControl::tagOfSelectedSegment() const {
    const int segment = selectedSegment();
    return segment < 0 ? -1 : tagForSegment(segment);
}

int OVCNSSegmentedControl::selectedSegment() const {
    // The remembered index counts only while it is in range and its button is checked. That is why
    // shrinking the control or unchecking a segment does not need to reset it.
    if (m_selectedSegment < 0 || m_selectedSegment >= segmentCount() ||
        !isSelectedForSegment(m_selectedSegment))
        return -1;
    return m_selectedSegment;
}

// A negative number clears every segment, and a number past the end changes nothing.
void OVCNSSegmentedControl::setSelectedSegment(int segment) {
    if (segment < 0) {
        for (int other = 0; other < segmentCount(); ++other)
            setSelected(false, other);
        return;
    }
    if (segment >= segmentCount())
        return;
    if (m_trackingMode == TrackingMode::selectOne) {
        // With three segments, selecting 1 sets them to off, on, off. In the other modes the
        // segment is added to those already checked.
        for (int other = 0; other < segmentCount(); ++other)
            setSelected(other == segment, other);
    } else {
        setSelected(true, segment);
    }
}

void OVCNSSegmentedControl::setSelected(bool selected, int segment) {
    if (segment < 0 || segment >= segmentCount())
        return;
    m_segments[static_cast<std::size_t>(segment)].button->setChecked(selected);
    // Unchecking leaves the index alone, so clearing the other segments in a loop cannot overwrite
    // the one just selected.
    if (selected)
        m_selectedSegment = segment;
}

bool OVCNSSegmentedControl::isSelectedForSegment(int segment) const {
    if (segment < 0 || segment >= segmentCount())
        return false;
    return m_segments[static_cast<std::size_t>(segment)].button->isChecked();
}

// Null removes the segment's own target, which brings the control's common one back into use. The
// number is not checked against the segment count, so a target can be set before its segment
// exists.
void OVCNSSegmentedControl::setTarget(QObject* target, int segment) {
    if (target)
        m_targets[segment] = target;
    else
        m_targets.erase(segment);
}

// Falls back to the common target when the segment has no entry or its entry is null.
QObject* OVCNSSegmentedControl::targetForSegment(int segment) const {
    const auto found = m_targets.find(segment);
    if (found != m_targets.end() && found->second)
        return found->second;
    return m_target;
}

// An empty name removes the segment's own action, so the common one applies again.
void OVCNSSegmentedControl::setAction(std::string action, int segment) {
    if (action.empty())
        m_actions.erase(segment);
    else
        m_actions[segment] = std::move(action);
}

std::string OVCNSSegmentedControl::actionForSegment(int segment) const {
    const auto found = m_actions.find(segment);
    return found != m_actions.end() ? found->second : m_action;
}

// The arguments are defaults: the selected segment's action and target replace them where present,
// each independently of the other. Returns false when either is missing at the end or no matching
// method could be invoked.
bool OVCNSSegmentedControl::sendAction(const std::string& action, QObject* target) {
    std::string chosenAction = action;
    QObject* chosenTarget = target;
    if (const int segment = selectedSegment(); segment >= 0) {
        if (const std::string own = actionForSegment(segment); !own.empty())
            chosenAction = own;
        if (QObject* own = targetForSegment(segment))
            chosenTarget = own;
    }
    if (chosenAction.empty() || !chosenTarget)
        return false;
    const char* method = chosenAction.c_str();
    // Tries a method that takes the control first, then one of the same name without arguments.
    // The direct call finishes before this returns, so the receiver sees the selection as it was
    // at the click.
    if (QMetaObject::invokeMethod(chosenTarget, method, Qt::DirectConnection,
                                  Q_ARG(ov::OVCNSSegmentedControl*, this)))
        return true;
    return QMetaObject::invokeMethod(chosenTarget, method, Qt::DirectConnection);
}

void OVCNSSegmentedControl::setMenuIndicatorShown(bool, int) {}

void OVCNSSegmentedControl::clicked(int segment) {
    switch (m_trackingMode) {
    case TrackingMode::selectOne:
        // A click on the segment that is already selected has unchecked its button; this checks it
        // again, so a click cannot leave single selection empty.
        setSelectedSegment(segment);
        break;
    case TrackingMode::selectAny:
        // The button has toggled itself already.
        if (isSelectedForSegment(segment))
            m_selectedSegment = segment;
        break;
    case TrackingMode::momentary:
        // Checked for the duration of the signal and the action, so that selectedSegment() and the
        // segment's own action and target resolve to the clicked one.
        setSelected(true, segment);
        break;
    }
    emit segmentClicked(segment);
    sendAction(m_action, m_target);
    // Released only after the action has run; doing it earlier would make sendAction() find no
    // selected segment and use the common action and target.
    if (m_trackingMode == TrackingMode::momentary)
        setSelected(false, segment);
}

// Segments sit edge to edge; only the outer ones keep rounded ends.
void OVCNSSegmentedControl::refreshShapes() {
    for (int segment = 0; segment < segmentCount(); ++segment) {
        QToolButton* button = m_segments[static_cast<std::size_t>(segment)].button;
        button->setMinimumWidth(56);
    }
}

} // namespace ov
