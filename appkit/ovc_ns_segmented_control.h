// OVCNSSegmentedControl: a row of segments (buttons) of which one, any or none stay selected,
// where every segment may have its own target and action, segments can be selected by tag, and
// the selected segment is reported only while it really is selected.
//
// Targets are not kept alive: a target that is destroyed is forgotten. Actions are the names of
// a target's slots or invokable methods, called with the control when they take it, else with
// nothing. Main thread only. Nothing fails; a segment number out of range is ignored.
#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

namespace ov {

class OVCNSSegmentedControl : public QWidget {
    Q_OBJECT
public:
    enum class TrackingMode { selectOne = 0, selectAny = 1, momentary = 2 };

    explicit OVCNSSegmentedControl(QWidget* parent = nullptr);

    [[nodiscard]] int segmentCount() const { return static_cast<int>(m_segments.size()); }
    // Forgets the targets and actions of the segments that go.
    void setSegmentCount(int count);
    void setLabel(const QString& label, int segment);
    [[nodiscard]] QString label(int segment) const;
    void setTrackingMode(TrackingMode mode);
    [[nodiscard]] TrackingMode trackingMode() const { return m_trackingMode; }

    void setTag(long long tag, int segment);
    [[nodiscard]] long long tagForSegment(int segment) const;
    // Selects the first segment with the tag and answers whether it is now selected. Without
    // such a segment a select-one control deselects every segment; NO.
    bool selectSegmentWithTag(long long tag);
    // The tag of selectedSegment(), or -1.
    [[nodiscard]] long long tagOfSelectedSegment() const;

    // The last segment selected, while it is in range and still selected; else -1.
    [[nodiscard]] int selectedSegment() const;
    // Selects one segment (in a select-one control, deselecting the others); -1 deselects all.
    void setSelectedSegment(int segment);
    void setSelected(bool selected, int segment);
    [[nodiscard]] bool isSelectedForSegment(int segment) const;

    // The control's own target and action, used by segments without their own.
    void setTarget(QObject* target) { m_target = target; }
    [[nodiscard]] QObject* target() const { return m_target; }
    void setAction(std::string action) { m_action = std::move(action); }
    [[nodiscard]] const std::string& action() const { return m_action; }
    // Null or an empty action removes the segment's own.
    void setTarget(QObject* target, int segment);
    [[nodiscard]] QObject* targetForSegment(int segment) const;
    void setAction(std::string action, int segment);
    [[nodiscard]] std::string actionForSegment(int segment) const;

    // Sends the selected segment's action to its target (each falling back to the given ones);
    // whether a method was called.
    bool sendAction(const std::string& action, QObject* target);

    // Segments show no menu indicator on this platform; the call is accepted and ignored.
    void setMenuIndicatorShown(bool shown, int segment);

signals:
    void segmentClicked(int segment);

private:
    void clicked(int segment);
    void refreshShapes();

    struct Segment {
        QToolButton* button = nullptr;
        long long tag = 0;
    };
    std::vector<Segment> m_segments;
    std::map<int, QPointer<QObject>> m_targets;
    std::map<int, std::string> m_actions;
    QPointer<QObject> m_target;
    std::string m_action;
    TrackingMode m_trackingMode = TrackingMode::selectOne;
    int m_selectedSegment = -1;
    QHBoxLayout* m_layout;
};

} // namespace ov
