/*
 * Shows a short message in a translucent popup window beside a rectangle of a view. The
 * constructor settles the label's width and the colours; display() then sizes the popup, maps the
 * rectangle to global coordinates and lets placement() choose the position, which depends on that
 * size. paintEvent() draws the rounded background that the translucent window does not have by
 * itself. Closing deletes the popup, so a pointer from displayWithMessage is good only until then.
 */
#include "appkit/ovc_help_tip_popover.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace ov {

namespace {

constexpr int kMaxTextWidth = 260;
constexpr int kMargin = 12;
constexpr int kGap = 4;
constexpr qreal kCornerRadius = 6;

QRect besideEdge(QSize size, const QRect& anchor, RectEdge edge) {
    QRect rect(QPoint(), size);
    const QPoint center(anchor.left() + anchor.width() / 2, anchor.top() + anchor.height() / 2);
    switch (edge) {
    case RectEdge::minX:
        // QRect's right() and bottom() are the last pixel inside, so the extra 1 leaves exactly
        // kGap pixels free: for an anchor whose left is 100 the popup ends at 95, and 96 to 99
        // stay empty.
        rect.moveTopRight(QPoint(anchor.left() - kGap - 1, center.y() - size.height() / 2));
        break;
    case RectEdge::maxX:
        rect.moveTopLeft(QPoint(anchor.right() + kGap + 1, center.y() - size.height() / 2));
        break;
    case RectEdge::maxY: // the top edge
        rect.moveBottomLeft(QPoint(center.x() - size.width() / 2, anchor.top() - kGap - 1));
        break;
    case RectEdge::minY:
        rect.moveTopLeft(QPoint(center.x() - size.width() / 2, anchor.bottom() + kGap + 1));
        break;
    }
    return rect;
}

// Whether the rectangle fits on the screen along the axis that the edge decides.
bool fitsAcross(const QRect& rect, const QRect& screen, RectEdge edge) {
    // Overflow along the other axis is no reason to change sides; placement() slides the popup
    // back for that.
    if (edge == RectEdge::minX || edge == RectEdge::maxX)
        return rect.left() >= screen.left() && rect.right() <= screen.right();
    return rect.top() >= screen.top() && rect.bottom() <= screen.bottom();
}

RectEdge oppositeEdge(RectEdge edge) {
    switch (edge) {
    case RectEdge::minX:
        return RectEdge::maxX;
    case RectEdge::maxX:
        return RectEdge::minX;
    case RectEdge::minY:
        return RectEdge::maxY;
    case RectEdge::maxY:
        return RectEdge::minY;
    }
    return edge;
}

} // namespace

OVCHelpTipPopover* OVCHelpTipPopover::displayWithMessage(const QString& message,
                                                         const QRect& relativeToRect,
                                                         QWidget* ofView, RectEdge preferredEdge,
                                                         HelpTipAppearance appearance) {
    auto* tip = new OVCHelpTipPopover(message, relativeToRect, ofView, preferredEdge, appearance);
    tip->display();
    return tip;
}

OVCHelpTipPopover::OVCHelpTipPopover(const QString& message, const QRect& relativeToRect,
                                     QWidget* ofView, RectEdge preferredEdge,
                                     HelpTipAppearance appearance)
    : QWidget(ofView, Qt::Popup | Qt::FramelessWindowHint), m_destinationView(ofView),
      m_positioningRect(relativeToRect), m_preferredEdge(preferredEdge), m_appearance(appearance) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);

    m_textField = new QLabel(message);
    m_textField->setWordWrap(true);
    m_textField->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont small = m_textField->font();
    // Scales the label's default size, so 13 points become 11. The width below must be measured
    // with this same font.
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    m_textField->setFont(small);
    // The text's own width up to the limit, so a short tip stays narrow.
    const QRect needed = QFontMetrics(small).boundingRect(QRect(0, 0, kMaxTextWidth, 100000),
                                                          Qt::TextWordWrap, message);
    // A single word wider than the limit can push the measured width past it; the label still
    // stays at the limit.
    m_textField->setFixedWidth(std::min(kMaxTextWidth, needed.width() + 1));

    // A popup is a window of its own and would take the application's palette; it takes its
    // view's colours explicitly (setting each one marks it as the popup's own).
    const QPalette viewColours = ofView ? ofView->palette() : palette();
    QPalette colours;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            colours.setBrush(g, r, viewColours.brush(g, r));
        }
    }
    // Only the background and text colours are replaced, the two that paintEvent() reads; the
    // other roles stay the view's.
    if (appearance == HelpTipAppearance::light) {
        colours.setColor(QPalette::Window, Qt::white);
        colours.setColor(QPalette::WindowText, Qt::black);
    }
    setPalette(colours);
    m_textField->setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    // The label was made without a parent; adding it to the installed layout makes it the popup's
    // child, freed along with it.
    layout->addWidget(m_textField);
    // Holds the popup at the layout's size hint: a label 100 pixels wide gives a popup of 124 with
    // both margins.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString OVCHelpTipPopover::message() const {
    return m_textField->text();
}

QRect OVCHelpTipPopover::placement(QSize size, const QRect& anchor, RectEdge preferredEdge,
                                   const QRect& screen) {
    QRect rect = besideEdge(size, anchor, preferredEdge);
    if (!fitsAcross(rect, screen, preferredEdge)) {
        // The flip is taken only when the opposite side has room. If neither side fits, the
        // preferred one stays and the clamping below moves the popup, possibly over the anchor.
        const QRect flipped = besideEdge(size, anchor, oppositeEdge(preferredEdge));
        if (fitsAcross(flipped, screen, preferredEdge))
            rect = flipped;
    }
    // Keep it on the screen whatever happened above.
    rect.moveLeft(std::clamp(rect.left(), screen.left(),
                             std::max(screen.left(), screen.right() - rect.width() + 1)));
    // For a popup taller than the screen the upper bound would fall below the lower one, which
    // std::clamp does not allow; max() then aligns it with the top. On a screen from 0 to 1079 a
    // popup 100 high starts at 980 at most.
    rect.moveTop(std::clamp(rect.top(), screen.top(),
                            std::max(screen.top(), screen.bottom() - rect.height() + 1)));
    return rect;
}

void OVCHelpTipPopover::display() {
    adjustSize();
    QRect anchor = m_positioningRect;
    QRect screen;
    if (m_destinationView) {
        // Only the corner needs mapping, as the size stays the same. Without a view the rectangle
        // is taken as global already.
        anchor.moveTopLeft(m_destinationView->mapToGlobal(m_positioningRect.topLeft()));
        if (QScreen* where = m_destinationView->screen())
            screen = where->availableGeometry();
    }
    // With no screen geometry to go by, a 4000 by 4000 area around the anchor gives placement()
    // valid bounds.
    if (screen.isEmpty())
        screen = QRect(anchor.center() - QPoint(2000, 2000), QSize(4000, 4000));
    setGeometry(placement(size(), anchor, m_preferredEdge, screen));
    show();
}

void OVCHelpTipPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // Half a pixel inwards centres the 1-pixel pen on the outermost pixels, so the border is not
    // cut off at the widget's edge.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                           kCornerRadius);
    // The border is the text colour at a quarter opacity, so it follows either appearance.
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.25);
    painter.setPen(QPen(border, 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawPath(outline);
}

} // namespace ov
