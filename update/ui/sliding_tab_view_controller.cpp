/*
 * Shows one child at a time and, for an animated switch, moves the old and new child onto a strip
 * that travels across the container while the container changes size. selectTabAtIndex sets the
 * slide up, applySlideFrame places the strip for each step, and finishSlide hands the new child to
 * installTab, which an immediate switch calls directly. While m_sliding is set, currentView is
 * null and a resize leaves the children alone.
 */
#include "update/ui/sliding_tab_view_controller.h"

#include "appkit/easing.h"
#include "appkit/ovc_animation.h"
#include "foundation/main_queue.h"

#include <QResizeEvent>

namespace ov {

namespace {

// The ease-in-ease-out timing curve of the desktop's own transitions.
double easeInEaseOut(double t) {
    return OVCubicBezierCurve(0.42, 0.0, 0.58, 1.0, t);
}

double interpolate(double from, double to, double progress) {
    return from + (to - from) * progress;
}

// The size a child asks for; a child that asks for nothing keeps the size it has.
QSize preferredSize(const QWidget& view) {
    QSize hint = view.sizeHint();
    if (!hint.isValid())
        return view.size();
    // The limits apply in this order, so the maximum wins over a larger hint or minimum.
    return hint.expandedTo(view.minimumSizeHint())
        .expandedTo(view.minimumSize())
        .boundedTo(view.maximumSize());
}

} // namespace

SlidingTabFrame slidingTabFrame(QSize oldSize, QSize newSize, bool forward, double progress) {
    // From 200x100 to 300x160 at progress 0.25, forward gives offset -50 and back gives -225; the
    // size is 225x115 both ways.
    const double start = forward ? 0.0 : -newSize.width();
    const double end = forward ? -oldSize.width() : 0.0;
    return {interpolate(start, end, progress),
            QSizeF(interpolate(oldSize.width(), newSize.width(), progress),
                   interpolate(oldSize.height(), newSize.height(), progress))};
}

SlidingTabViewController::SlidingTabViewController(QWidget* parent)
    : QWidget(parent), m_strip(new QWidget(this)),
      m_animation(new OVCAnimation(kSlideMilliseconds, this)) {
    OV_ASSERT_MAIN_THREAD();
    // Children outside the container's bounds (the strip mid-slide) are clipped by Qt itself.
    m_strip->setObjectName("stripContainerView");
    m_strip->hide();
}

SlidingTabViewController::~SlidingTabViewController() = default;

void SlidingTabViewController::addTabViewController(QWidget* child) {
    OV_ASSERT_MAIN_THREAD();
    child->setParent(this);
    child->hide();
    m_tabViewControllers.append(child);
    if (m_tabViewControllers.size() == 1)
        installTab(0);
}

bool SlidingTabViewController::isSliding() const {
    return m_sliding;
}

QWidget* SlidingTabViewController::currentView() const {
    if (m_sliding || m_selectedIndex >= m_tabViewControllers.size())
        return nullptr;
    return m_tabViewControllers[m_selectedIndex];
}

QSize SlidingTabViewController::sizeHint() const {
    // Both children sit in the strip during a slide, so a parent layout is told the current
    // frame's size instead of a child's.
    if (m_sliding)
        return size();
    const QWidget* view = currentView();
    return view ? view->sizeHint() : QWidget::sizeHint();
}

QSize SlidingTabViewController::minimumSizeHint() const {
    if (m_sliding)
        return size();
    const QWidget* view = currentView();
    return view ? view->minimumSizeHint() : QWidget::minimumSizeHint();
}

void SlidingTabViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (QWidget* view = currentView())
        view->setGeometry(rect());
}

void SlidingTabViewController::installTab(int index) {
    QWidget* view = m_tabViewControllers[index];
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
    // Lifts the fixed size that the last slide frame left, which would keep a layout from resizing
    // the container.
    releaseFixedSize();
    updateGeometry();
}

void SlidingTabViewController::releaseFixedSize() {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void SlidingTabViewController::selectTabAtIndex(int index, bool animated) {
    OV_ASSERT_MAIN_THREAD();
    // Comes before the index check because m_selectedIndex still names the old child during a
    // slide. While 0 slides to 1, a request for 0 would otherwise look like the child already
    // shown and be dropped; this way it slides back from 1.
    if (m_sliding) {
        m_animation->stopAnimation();
        finishSlide();
    }
    if (index < 0 || index >= m_tabViewControllers.size() || index == m_selectedIndex)
        return;

    QWidget* oldView = m_tabViewControllers[m_selectedIndex];
    QWidget* newView = m_tabViewControllers[index];
    const QSize oldSize = oldView->size();
    const QSize newSize = preferredSize(*newView);

    if (!animated) {
        oldView->hide();
        m_selectedIndex = index;
        installTab(index);
        emit selectedIndexChanged(index);
        return;
    }

    m_sliding = true;
    m_slide = {index, oldView, newView, oldSize, newSize, index > m_selectedIndex};
    QWidget* left = m_slide.forward ? oldView : newView;
    QWidget* right = m_slide.forward ? newView : oldView;
    const QSize leftSize = m_slide.forward ? oldSize : newSize;
    const QSize rightSize = m_slide.forward ? newSize : oldSize;
    // The strip is as high as its left view; the right view sits centred beside it.
    left->setParent(m_strip);
    left->setGeometry(0, 0, leftSize.width(), leftSize.height());
    right->setParent(m_strip);
    right->setGeometry(leftSize.width(), (leftSize.height() - rightSize.height()) / 2,
                       rightSize.width(), rightSize.height());
    // Changing the parent hides a widget, so both are shown again.
    left->show();
    right->show();
    m_strip->resize(leftSize.width() + rightSize.width(), leftSize.height());
    m_strip->show();
    m_strip->raise();
    applySlideFrame(0.0);
    m_animation->startAnimation([this](float progress) { applySlideFrame(progress); },
                                [this] { finishSlide(); });
}

void SlidingTabViewController::applySlideFrame(double linearProgress) {
    const SlidingTabFrame frame = slidingTabFrame(m_slide.oldSize, m_slide.newSize, m_slide.forward,
                                                  easeInEaseOut(linearProgress));
    const QSize size = frame.containerSize.toSize();
    // Minimum and maximum both become this frame's size, so a layout cannot pull the container to
    // another one mid-slide.
    setFixedSize(size);
    resize(size);
    // Centring the strip keeps the children level with the container. Going forward from height
    // 100 to 160, the last frame puts the strip at y 30, and the new child, at -30 within it,
    // lands at 0.
    m_strip->move(qRound(frame.stripOffset), (size.height() - m_strip->height()) / 2);
}

void SlidingTabViewController::finishSlide() {
    // Both selectTabAtIndex and the animation's completion call this; a call with no slide running
    // does nothing, so one slide ends once.
    if (!m_sliding)
        return;
    const Slide slide = m_slide;
    m_slide = {};
    slide.oldView->hide();
    slide.oldView->setParent(this);
    slide.newView->hide();
    m_strip->hide();
    m_selectedIndex = slide.index;
    // Cleared before the resize, so that resizeEvent finds the new child through currentView.
    m_sliding = false;
    // The new child is shown at its own size until the container's parent lays it out again.
    resize(slide.newSize);
    installTab(slide.index);
    emit selectedIndexChanged(slide.index);
}

} // namespace ov
