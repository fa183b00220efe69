// List and table views whose drops and key presses their controller decides: the controller sets
// the handlers, and the view asks them before (or instead of) its own handling. The whole view is
// the one drop target, wherever the pointer is.
//
// Thread rules: GUI thread only.
#pragma once

#include <QListView>
#include <QTableView>
#include <functional>

class QMimeData;

namespace cw {

// A view of kind `View` (an item view) with the handlers. Made for QListView and QTableView.
template <class View> class DropView : public View {
public:
    explicit DropView(QWidget* parent);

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

// A list over a model, its rows of one height.
class DropListView : public DropView<QListView> {
    Q_OBJECT

public:
    explicit DropListView(QWidget* parent = nullptr);
};

// A one-column table over a model, without headers or grid.
class DropTableView : public DropView<QTableView> {
    Q_OBJECT

public:
    explicit DropTableView(QWidget* parent = nullptr);
};

} // namespace cw
