// The keyboard conventions of a Linux desktop that Qt leaves to the application: the Menu key and
// Shift+F10 open the focused widget's context menu (at its current item, or its middle), and
// Ctrl+W (the platform's Close key) closes any window that has no Close command of its own.
//
// Thread rules: GUI thread only; install once, after the QApplication exists. Nothing fails.
#pragma once

#include <QObject>

class QWidget;

namespace ov {

class KeyboardConventions : public QObject {
    Q_OBJECT

public:
    // Filters the application's key events from now until `this` goes.
    explicit KeyboardConventions(QObject* parent = nullptr);
    ~KeyboardConventions() override;

    // Sends `widget` the context-menu request the keyboard makes; true when it took it.
    static bool openContextMenu(QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ov
