#include "app/panes/component/drop_list_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>

namespace cw {

DropListView::DropListView(QWidget* parent) : QListWidget(parent) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // Rows hold editing controls; the table offers no menu of its own.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void DropListView::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void DropListView::dragMoveEvent(QDragMoveEvent* event) {
    // The whole table is the one target, wherever the pointer is.
    if (validateDrop && validateDrop(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DropListView::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
}

void DropListView::dropEvent(QDropEvent* event) {
    if (acceptDrop && acceptDrop(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DropListView::keyPressEvent(QKeyEvent* event) {
    if (keyDown && keyDown(*event)) {
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace cw
