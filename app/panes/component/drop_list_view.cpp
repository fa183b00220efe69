/*
 * Puts the drag, drop and key events of an item view to the handlers its controller set. A drag is
 * tested by validateDrop on entry and on each move, the drop itself is decided by acceptDrop, and
 * a key press reaches the view's own handling only when keyDown did not consume it. The base
 * view's drag handling is never called, so the model has no say in drops.
 */
#include "app/panes/component/drop_list_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>

namespace cw {

template <class View> DropView<View>::DropView(QWidget* parent) : View(parent) {
    this->setAcceptDrops(true);
    // Drag events of an item view arrive at its viewport, the widget actually under the pointer,
    // so that one must accept drops too.
    this->viewport()->setAcceptDrops(true);
    this->setDragDropMode(QAbstractItemView::DropOnly);
    // Rows hold editing controls; the view offers no menu of its own.
    this->setContextMenuPolicy(Qt::PreventContextMenu);
}

template <class View> void DropView<View>::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

template <class View> void DropView<View>::dragMoveEvent(QDragMoveEvent* event) {
    // The whole view is the one target, wherever the pointer is.
    if (validateDrop && validateDrop(*event->mimeData())) {
        // Answers copy whatever the source proposes, so a source offering a move is not told to
        // give up its files.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

template <class View> void DropView<View>::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
}

template <class View> void DropView<View>::dropEvent(QDropEvent* event) {
    if (acceptDrop && acceptDrop(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

template <class View> void DropView<View>::keyPressEvent(QKeyEvent* event) {
    if (keyDown && keyDown(*event)) {
        event->accept();
        return;
    }
    View::keyPressEvent(event);
}

// The template's bodies are in this .cpp, so a view of another kind needs its own line here or it
// will not link.
template class DropView<QListView>;
template class DropView<QTableView>;

DropListView::DropListView(QWidget* parent) : DropView<QListView>(parent) {
    // The view then measures one item and uses its size for all rows, so a delegate must not vary
    // the heights.
    setUniformItemSizes(true);
}

DropTableView::DropTableView(QWidget* parent) : DropView<QTableView>(parent) {
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setShowGrid(false);
}

} // namespace cw
