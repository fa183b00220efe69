// Drawing scopes: the painter's state saved on entry and restored on exit, and a painter on an
// image for the length of a scope (optionally flipped so that y grows upwards, as the library's
// geometry does).
//
// The thread that owns the painter or image. Nothing fails.
#pragma once

#include <QImage>
#include <QPainter>
#include <utility>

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
