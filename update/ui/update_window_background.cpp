/*
 * Fills a window with a colour taken from its own palette, by writing that colour into the Base
 * role and making Base the background role.
 */
#include "update/ui/update_window_background.h"

#include "appkit/appearance.h"
#include "foundation/main_queue.h"

#include <QPalette>
#include <QWidget>

namespace ov {

QColor updateWindowBackgroundColor(const QWidget& window) {
    const QPalette& palette = window.palette();
    return appearanceOfPalette(palette) == Appearance::dark ? palette.color(QPalette::Window)
                                                            : QColor(Qt::white);
}

void applyUpdateWindowBackground(QWidget& window) {
    OV_ASSERT_MAIN_THREAD();
    // Each step below sends another palette change to the window, which calls this again.
    static bool applying = false;
    const QColor colour = updateWindowBackgroundColor(window);
    // All three must match to return early: a palette change that overwrote only Base still gets
    // the colour put back, with the fill and role already right.
    if (applying || (window.autoFillBackground() && window.backgroundRole() == QPalette::Base &&
                     window.palette().color(QPalette::Base) == colour))
        return;
    applying = true;
    QPalette colours = window.palette();
    colours.setColor(QPalette::Base, colour);
    window.setAutoFillBackground(true);
    window.setBackgroundRole(QPalette::Base);
    window.setPalette(colours);
    applying = false;
}

} // namespace ov
