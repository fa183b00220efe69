// OVCHelpTipPopover: a short help text shown next to a control in a small frameless popup,
// which closes when the user clicks anywhere else (or presses Escape) and then deletes itself,
// so callers fire and forget.
//
//  1. The text wraps at 260 pixels with 12-pixel margins on every side; a short text gives a
//     narrower popup.
//  2. The popup sits against the positioning rectangle on the preferred edge (maxY is the top
//     edge, as everywhere in this library's geometry); when it does not fit on the screen there
//     it moves to the opposite edge, and it is always kept on the screen.
//  3. In the light appearance the background is white; in the dark one it is the palette's
//     window colour (the platform's popover background).
//  4. Several help tips may be open at once; each lives until it closes, or until the view it
//     belongs to goes away.
//
// Main thread only.
#pragma once

#include "appkit/geometry.h"

#include <QRect>
#include <QWidget>

class QLabel;

namespace ov {

enum class HelpTipAppearance { light, dark };

class OVCHelpTipPopover : public QWidget {
public:
    // Makes a help tip and shows it at once; it deletes itself when closed.
    static OVCHelpTipPopover* displayWithMessage(const QString& message,
                                                 const QRect& relativeToRect, QWidget* ofView,
                                                 RectEdge preferredEdge,
                                                 HelpTipAppearance appearance);
    // `relativeToRect` is in `ofView`'s coordinates; the view owns the help tip.
    OVCHelpTipPopover(const QString& message, const QRect& relativeToRect, QWidget* ofView,
                      RectEdge preferredEdge, HelpTipAppearance appearance);

    void display();

    [[nodiscard]] QString message() const;
    [[nodiscard]] HelpTipAppearance appearance() const { return m_appearance; }

    // Where a popup of `size` goes for an anchor rectangle (global coordinates) on `screen`.
    [[nodiscard]] static QRect placement(QSize size, const QRect& anchor, RectEdge preferredEdge,
                                         const QRect& screen);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_textField = nullptr;
    QWidget* m_destinationView = nullptr;
    QRect m_positioningRect;
    RectEdge m_preferredEdge;
    HelpTipAppearance m_appearance;
};

} // namespace ov
