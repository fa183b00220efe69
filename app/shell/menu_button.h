// A button that opens its menu the moment the mouse goes down on it and stays drawn pressed
// while the menu is open. It never sends its clicked action, and a secondary click opens no
// context menu. A disabled button ignores the press.
//
// Thread rules: GUI thread only.
#pragma once

#include <QPushButton>

namespace cw {

class MenuButton : public QPushButton {
    Q_OBJECT

public:
    explicit MenuButton(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace cw
