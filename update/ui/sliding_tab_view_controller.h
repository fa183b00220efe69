// SlidingTabViewController: a container that shows one of several child widgets at a time and
// switches between them either at once or with a horizontal slide of 0.3 seconds, during which
// its own size goes smoothly from the old child's size to the new child's.
//
// Guarantees:
// 1. The container owns its children; the one shown fills the container, and the container asks
//    for the size that child asks for.
// 2. A slide moves forward (to a greater index) by sliding the content left by the old child's
//    width, and back by sliding it right, starting one new width to the left.
// 3. selectedIndex() changes when a slide has finished, not before; a switch asked for during a
//    slide first completes the running slide.
//
// GUI thread (the process's main thread) only; making, adding and selecting assert it in debug
// builds. Nothing fails: an index out of range or the one already shown changes nothing.
#pragma once

#include <QList>
#include <QSize>
#include <QWidget>

namespace ov {

class OVCAnimation;

// Where a slide stands at `progress` (0 to 1, already eased): the strip's horizontal offset from
// the container's leading edge and the container's size.
struct SlidingTabFrame {
    double stripOffset = 0;
    QSizeF containerSize;
};
[[nodiscard]] SlidingTabFrame slidingTabFrame(QSize oldSize, QSize newSize, bool forward,
                                              double progress);

class SlidingTabViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMilliseconds = 300;

    explicit SlidingTabViewController(QWidget* parent = nullptr);
    ~SlidingTabViewController() override;

    // Takes ownership of `child` and appends it; the first child is shown at once.
    void addTabViewController(QWidget* child);
    [[nodiscard]] QList<QWidget*> tabViewControllers() const { return m_tabViewControllers; }
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    void selectTabAtIndex(int index, bool animated);

    [[nodiscard]] bool isSliding() const;
    // The hidden strip that carries both children during a slide.
    [[nodiscard]] QWidget* stripContainerView() const { return m_strip; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    // After every switch, once the new child is shown and fills the container.
    void selectedIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Slide {
        int index = 0;
        QWidget* oldView = nullptr;
        QWidget* newView = nullptr;
        QSize oldSize;
        QSize newSize;
        bool forward = true;
    };

    void installTab(int index);
    void applySlideFrame(double linearProgress);
    void finishSlide();
    void releaseFixedSize();
    [[nodiscard]] QWidget* currentView() const;

    int m_selectedIndex = 0;
    QList<QWidget*> m_tabViewControllers;
    QWidget* m_strip;
    OVCAnimation* m_animation;
    Slide m_slide;
    bool m_sliding = false;
};

} // namespace ov
