/*
 * Helpers for combo boxes, sliders, child widgets, model indexes and resize cursors. An
 * application-wide event filter records the kind of the latest input event, and
 * isSendingContinuousAction reads that record to tell whether a slider is changing under a press,
 * drag or key. The cursor functions look up an angle by image name, draw the arrow at that angle
 * and put the hot spot at its centre.
 */
#include "appkit/control_additions.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QModelIndex>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace ov {
namespace {

// Keeps the kind of the last input event the application dispatched, so that a control can ask
// what the event that changed it was.
enum class InputKind { none, leftMouseDown, leftMouseDragged, keyDown, pressure, other };

class InputEventRecorder : public QObject {
public:
    InputKind last = InputKind::none;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            last = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
                       ? InputKind::leftMouseDown
                       : InputKind::other;
            break;
        case QEvent::MouseMove:
            // A move event has no button of its own, so the set of held buttons is tested instead
            // of button().
            last = static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton
                       ? InputKind::leftMouseDragged
                       : InputKind::other;
            break;
        case QEvent::KeyPress:
            last = InputKind::keyDown;
            break;
        case QEvent::TabletPress:
        case QEvent::TabletMove:
            last = InputKind::pressure;
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::TabletRelease:
            last = InputKind::other;
            break;
        // Unlisted events leave the record alone, so a paint or timer event between a press and
        // the question does not erase the press.
        default: // including the hover events that accompany mouse moves
            break;
        }
        // The base filter returns false, so recording does not hold any event back from its
        // receiver.
        return QObject::eventFilter(watched, event);
    }
};

InputEventRecorder* g_recorder = nullptr;

void installInputEventRecorder() {
    if (g_recorder)
        return;
    g_recorder = new InputEventRecorder;
    QCoreApplication::instance()->installEventFilter(g_recorder);
    // Clearing the pointer with the application lets a later application object install a recorder
    // of its own.
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed,
                     [] { g_recorder = nullptr; });
}

} // namespace

// Runs when the application object is constructed, which is when the instance to filter first
// exists.
Q_COREAPP_STARTUP_FUNCTION(installInputEventRecorder)

void selectItemWithRepresentedObject(QComboBox& popUp, const QVariant& value) {
    for (int i = 0; i < popUp.count(); ++i) {
        const QVariant object = popUp.itemData(i, Qt::UserRole);
        // Items without data are skipped, so an invalid value matches nothing and clears the
        // selection. Among duplicates the first wins.
        if (object.isValid() && object == value) {
            popUp.setCurrentIndex(i);
            return;
        }
    }
    popUp.setCurrentIndex(-1);
}

std::optional<int> itemWithTag(const QComboBox& popUp, qint64 tag) {
    // findData gives -1 when no item carries the tag, and the first index when several do.
    const int index = popUp.findData(tag, kItemTagRole);
    return index < 0 ? std::nullopt : std::optional(index);
}

bool isSendingContinuousAction(const QAbstractSlider& slider) {
    // A slider without tracking does not report its value during a drag, and one whose window has
    // no native handle yet is not being operated by the user.
    if (!slider.hasTracking() || !slider.window()->windowHandle() || !g_recorder)
        return false;
    switch (g_recorder->last) {
    case InputKind::leftMouseDown:
    case InputKind::leftMouseDragged:
    case InputKind::keyDown:
    case InputKind::pressure:
        return true;
    default:
        return false;
    }
}

void removeAllSubviews(QWidget& view) {
    // The list is a copy, so deleting children does not disturb the loop. Deletion is immediate:
    // do not call this from an event handler of one of those children.
    const QList<QWidget*> children = view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        delete child;
}

bool itemDescendsFrom(const QModelIndex& item, const QModelIndex& ancestor) {
    // Starts at the parent, so an item is not its own descendant. An invalid ancestor, the model's
    // root, gives false because the walk stops before comparing it.
    for (QModelIndex parent = item.parent(); parent.isValid(); parent = parent.parent()) {
        if (parent == ancestor)
            return true;
    }
    return false;
}

namespace {

// A double-headed arrow through the centre of a 24-point image, black with a white rim so that
// it shows on any background, turned by `degrees` from the horizontal (counter-clockwise, as on
// screen with y growing downwards: 45 rises to the right).
QPixmap drawResizeArrow(double degrees) {
    const int side = 24;
    QPixmap image(side, side);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(side / 2.0, side / 2.0);
    // QPainter turns clockwise for positive angles, hence the minus sign. The origin was moved to
    // the centre first, so the arrow turns about its middle.
    painter.rotate(-degrees);
    QPainterPath arrow;
    arrow.moveTo(-10, 0);
    arrow.lineTo(-5, -5);
    arrow.lineTo(-5, -1.5);
    arrow.lineTo(5, -1.5);
    arrow.lineTo(5, -5);
    arrow.lineTo(10, 0);
    arrow.lineTo(5, 5);
    arrow.lineTo(5, 1.5);
    arrow.lineTo(-5, 1.5);
    arrow.lineTo(-5, 5);
    arrow.closeSubpath();
    // The pen is centred on the outline, so 0.75 of its width falls outside. The tips at 10 then
    // reach 10.75, within the 12 points from centre to edge.
    painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::black);
    painter.drawPath(arrow);
    return image;
}

QCursor cursorFromImage(const QString& name) {
    const QPixmap image = resizeCursorImage(name);
    // For the 24-point image the hot spot is (12, 12), the point the arrow is drawn around.
    return QCursor(image, static_cast<int>(image.width() * 0.5),
                   static_cast<int>(image.height() * 0.5));
}

} // namespace

QPixmap resizeCursorImage(const QString& name) {
    static const struct {
        const char* name;
        double degrees;
    } images[] = {
        {"CursorResize0", 0}, {"CursorResize1", 45}, {"CursorResize2", 90}, {"CursorResize3", 135}};
    for (const auto& image : images) {
        if (name == QLatin1String(image.name))
            return drawResizeArrow(image.degrees);
    }
    // An unknown name gives a null pixmap.
    return {};
}

QCursor glintcastResizeHorizontal() {
    return cursorFromImage("CursorResize0");
}
QCursor glintcastResizeForwardDiagonal() {
    return cursorFromImage("CursorResize1");
}
QCursor glintcastResizeVertical() {
    return cursorFromImage("CursorResize2");
}
QCursor glintcastResizeBackwardDiagonal() {
    return cursorFromImage("CursorResize3");
}

} // namespace ov
