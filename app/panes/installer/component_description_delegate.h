// Draws the descriptions list of the installer choices pane (column 1 of InstallerChoicesModel):
// each row the component's name (the user role) and a colon in a label column, then its description
// in a multi-line field. One hidden field, filled with each painted row's text, is rendered into
// the row (WidgetStamp); only the row being edited has a live field, the editor. The editor's text
// is handed to commitHandler when its editing ends (it loses the focus or Tab moves on); while it
// holds edits of its own not yet committed, a new value of its row leaves it alone.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "appkit/widget_stamp.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

class QAbstractItemView;

namespace cw {

class ComponentDescriptionDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kFieldHeight = 80;
    static constexpr int kRowSpacing = 6;
    static constexpr int kColumnSpacing = 8;

    explicit ComponentDescriptionDelegate(QAbstractItemView& view);
    ~ComponentDescriptionDelegate() override;

    // The width of the label column: the widest label's, set by the owner.
    void setLabelWidth(int width) { m_labelWidth = width; }
    // The width `name` takes as a label.
    [[nodiscard]] int labelWidth(const QString& name) const;

    // The editing of the field of `index` ended; the field holds the text typed.
    std::function<void(const QModelIndex& index, QPlainTextEdit& field)> commitHandler;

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

protected:
    // Tab and Shift+Tab in a field end its editing and move to the next or previous row's field.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QRect fieldRect(const QRect& row) const;
    [[nodiscard]] static QString labelText(const QModelIndex& index);

    QAbstractItemView& m_view;
    int m_labelWidth = 0;
    mutable QPointer<QPlainTextEdit> m_stamp;
    mutable ov::WidgetStamp m_painter;
};

} // namespace cw
