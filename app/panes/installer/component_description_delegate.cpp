/*
 * Makes every row look like a labelled text field while at most the edited row needs a live one.
 * Painting draws the label, loads the row's text into one shared hidden field and renders that
 * field into the row. For editing, the view creates a real field, fills it and places it through
 * the same fieldRect, so it covers the picture exactly. Typed text goes to commitHandler, not to
 * the model.
 */
#include "app/panes/installer/component_description_delegate.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>

namespace cw {

namespace {

void setUpField(QPlainTextEdit& field) {
    // The hidden field and the editor must wrap alike, or lines would break elsewhere once editing
    // starts.
    field.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    field.setTabChangesFocus(true);
}

} // namespace

ComponentDescriptionDelegate::ComponentDescriptionDelegate(QAbstractItemView& view)
    : QStyledItemDelegate(&view), m_view(view) {}

ComponentDescriptionDelegate::~ComponentDescriptionDelegate() = default;

QString ComponentDescriptionDelegate::labelText(const QModelIndex& index) {
    return index.data(Qt::UserRole).toString() + QStringLiteral(":");
}

int ComponentDescriptionDelegate::labelWidth(const QString& name) const {
    return m_view.fontMetrics().horizontalAdvance(name + QStringLiteral(":"));
}

QRect ComponentDescriptionDelegate::fieldRect(const QRect& row) const {
    // With a label width of 100 the field starts 108 pixels in, so a row 400 wide leaves it 292; a
    // row narrower than 108 gives width 0 rather than a negative one.
    const int left = m_labelWidth + kColumnSpacing;
    return {row.left() + left, row.top(), std::max(0, row.width() - left), kFieldHeight};
}

void ComponentDescriptionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    painter->save();
    painter->setPen(option.palette.color(QPalette::WindowText));
    const QRect label(option.rect.left(), option.rect.top(), m_labelWidth, kFieldHeight);
    painter->drawText(
        label, Qt::AlignLeft | Qt::AlignTop,
        option.fontMetrics.elidedText(labelText(index), Qt::ElideRight, label.width()));
    painter->restore();
    // Created on the first paint and owned by the viewport. The QPointer turns null if the
    // viewport deletes it, and the next paint then makes another.
    if (!m_stamp) {
        m_stamp = new QPlainTextEdit(m_view.viewport());
        setUpField(*m_stamp);
        m_stamp->hide();
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    // Setting the text lays the document out again, so a repaint of the same row skips it.
    if (m_stamp->toPlainText() != text)
        m_stamp->setPlainText(text);
    m_painter.paint(*painter, fieldRect(option.rect), *m_stamp);
}

// The field is drawn from the row's top, so of the 80 + 6 = 86 pixels the last 6 stay empty as the
// gap to the next row.
QSize ComponentDescriptionDelegate::sizeHint(const QStyleOptionViewItem&,
                                             const QModelIndex&) const {
    // A list stretches its rows to its width (and lays them out again when it is resized).
    return {1, kFieldHeight + kRowSpacing};
}

QWidget* ComponentDescriptionDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                    const QModelIndex& index) const {
    auto* field = new QPlainTextEdit(parent);
    setUpField(*field);
    field->setAccessibleName(labelText(index));
    return field;
}

void ComponentDescriptionDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* field = qobject_cast<QPlainTextEdit*>(editor);
    if (!field)
        return;
    // A field with edits of its own not yet committed keeps them; otherwise it shows the model,
    // set only when it differs so that the cursor stays.
    const QString text = index.data(Qt::EditRole).toString();
    // setPlainText also clears the modified flag, so text loaded here does not count as the user's
    // edit.
    if (!field->document()->isModified() && field->toPlainText() != text)
        field->setPlainText(text);
}

void ComponentDescriptionDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                                const QModelIndex& index) const {
    auto* field = qobject_cast<QPlainTextEdit*>(editor);
    // Without a handler the typed text is dropped. The modified flag is not cleared here, so until
    // the handler clears it setEditorData keeps refusing new model values.
    if (field && commitHandler)
        commitHandler(index, *field);
}

bool ComponentDescriptionDelegate::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QPlainTextEdit*>(watched);
    if (field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        // Shift+Tab normally arrives as Key_Backtab; a Tab with the Shift modifier is taken the
        // same way.
        const bool previous = key->key() == Qt::Key_Backtab ||
                              (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (next || previous) {
            // A field's own Tab would move the focus along the window's chain, which ends
            // the editing elsewhere; the next field is the next row's.
            emit commitData(field);
            // The commit has to come first, because closing lets the view dispose of the editor
            // and its text.
            emit closeEditor(field, next ? EditNextItem : EditPreviousItem);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void ComponentDescriptionDelegate::updateEditorGeometry(QWidget* editor,
                                                        const QStyleOptionViewItem& option,
                                                        const QModelIndex&) const {
    editor->setGeometry(fieldRect(option.rect));
}

} // namespace cw
