/*
 * Two widgets configured once, in their constructors: one by its alignment, the other by its focus
 * policy.
 */
#include "appkit/flipping_clip_view.h"

namespace ov {

FlippingClipView::FlippingClipView(QWidget* parent) : QScrollArea(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

NSViewAcceptingFirstResponder::NSViewAcceptingFirstResponder(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

} // namespace ov
