// FlippingClipView: a scroll area that keeps a document shorter than the visible area at its top
// instead of centring it; a taller document scrolls as in any scroll area.
//
// Main thread only.
#pragma once

#include <QScrollArea>

namespace ov {

class FlippingClipView : public QScrollArea {
    Q_OBJECT
public:
    explicit FlippingClipView(QWidget* parent = nullptr);
};

// A plain view that takes keyboard focus (by click and by Tab).
class NSViewAcceptingFirstResponder : public QWidget {
    Q_OBJECT
public:
    explicit NSViewAcceptingFirstResponder(QWidget* parent = nullptr);
};

} // namespace ov
