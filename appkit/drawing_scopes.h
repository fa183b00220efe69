// Drawing scopes: the painter's state saved on entry and restored on exit, a painter on an image
// for the length of a scope (optionally flipped so that y grows upwards, as the library's
// geometry does), and transactions: a group of changes to a window's widgets that shows as one,
// optionally with the library's animations turned off so that each change lands at once.
//
// The painter and image scopes: the thread that owns the painter or image. Transactions: main
// thread only. Nothing fails.
#pragma once

#include <QImage>
#include <QPainter>
#include <utility>

class QWidget;

namespace ov {

class PainterStateScope {
public:
    explicit PainterStateScope(QPainter& painter) : m_painter(painter) { m_painter.save(); }
    ~PainterStateScope() { m_painter.restore(); }
    PainterStateScope(const PainterStateScope&) = delete;
    PainterStateScope& operator=(const PainterStateScope&) = delete;

private:
    QPainter& m_painter;
};

class ImagePainterScope {
public:
    ImagePainterScope(QImage& image, bool flipped) : m_painter(&image) {
        if (flipped) {
            m_painter.translate(0, image.deviceIndependentSize().height());
            m_painter.scale(1, -1);
        }
    }
    ImagePainterScope(const ImagePainterScope&) = delete;
    ImagePainterScope& operator=(const ImagePainterScope&) = delete;
    [[nodiscard]] QPainter& painter() { return m_painter; }

private:
    QPainter m_painter;
};

// Holds the repaints of `root` and its children for the scope's length and lets them happen
// together when it ends; a scope inside another one leaves the outer scope in charge. With
// `disableActions`, animations started inside the scope (OVCAnimation) jump to their end at once,
// as do those of any scope nested in it. `root` may be null: then only the animation rule
// applies.
class TransactionScope {
public:
    explicit TransactionScope(QWidget* root, bool disableActions = false);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

private:
    QWidget* m_root;
    bool m_heldUpdates = false;
    bool m_disabledActions = false;
};

// True while a scope that turned animations off is open (main thread).
[[nodiscard]] bool actionsDisabled();

// Runs `change` once inside a transaction on `root`.
template <class Change> void transaction(QWidget* root, Change&& change) {
    TransactionScope scope(root);
    std::forward<Change>(change)();
}

// Runs `change` once inside a transaction on `root` with animations turned off.
template <class Change> void withDisabledActions(QWidget* root, Change&& change) {
    TransactionScope scope(root, true);
    std::forward<Change>(change)();
}

// Runs `draw` once between a save and a restore of the painter's state.
template <class Draw> void withState(QPainter& painter, Draw&& draw) {
    PainterStateScope scope(painter);
    std::forward<Draw>(draw)();
}

// Runs `draw` once with a painter on `image`; the painter ends with the scope.
template <class Draw> void withImage(QImage& image, bool flipped, Draw&& draw) {
    ImagePainterScope scope(image, flipped);
    std::forward<Draw>(draw)(scope.painter());
}

} // namespace ov
