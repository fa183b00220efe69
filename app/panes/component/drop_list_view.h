// A list view whose drops and key presses its controller decides: the controller sets the
// handlers, and the view asks them before (or instead of) its own handling.
//
// Thread rules: GUI thread only.
#pragma once

#include <QListWidget>
#include <functional>

class QMimeData;

namespace cw {

class DropListView : public QListWidget {
    Q_OBJECT

public:
    explicit DropListView(QWidget* parent = nullptr);

    // Whether a drag over the view would be taken; without a handler nothing is.
    std::function<bool(const QMimeData&)> validateDrop;
    // Takes the drop; answers whether it was taken.
    std::function<bool(const QMimeData&)> acceptDrop;
    // Answers true when it consumed the key press.
    std::function<bool(const QKeyEvent&)> keyDown;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace cw
