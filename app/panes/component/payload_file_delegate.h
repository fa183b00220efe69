// Draws the rows of the payload list and makes the editor of the row being edited. A file row
// is drawn by one hidden row view that is filled with each row's file in turn and rendered into
// the row, so a drawn row looks like the editor it turns into; the add row is a centred hint.
// Editors are row views (PIDocComponentFileTableCellView) that commit through the table
// controller themselves; the delegate only refills them when their row changed.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "appkit/widget_stamp.h"

#include <QPointer>
#include <QStyledItemDelegate>

namespace cw {

class PIDocComponentFileTableCellView;
class PIDocComponentFilesTableViewController;

class PayloadFileDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit PayloadFileDelegate(PIDocComponentFilesTableViewController& controller);
    ~PayloadFileDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;
    [[nodiscard]] QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    PIDocComponentFilesTableViewController& m_controller;
    // Made on the first paint, inside the table so that it takes the table's style.
    mutable QPointer<PIDocComponentFileTableCellView> m_stamp;
    mutable ov::WidgetStamp m_painter;
};

} // namespace cw
