/*
 * Shows the reference table as a list above a documentation pane and passes the chosen row's text
 * to the clipboard, a drag or the script editor. The list gets one row per item in table order and
 * is never sorted here, so a list row number is also an index into m_items; the handlers depend on
 * that. A selection change refills the pane and switches the Copy action, while a double click
 * goes to the editor given by setTextView().
 */
#include "app/script-editor/is_sidebar_view_controller.h"

#include "app/script-editor/source_text_view.h"
#include "foundation/main_queue.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QListWidget>
#include <QMimeData>
#include <QSplitter>
#include <QStyle>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace ov {

namespace {

// Item data under this role holds the row's index into the item vector, which lets mimeData() find
// the item from the list row alone.
constexpr int kRowRole = Qt::UserRole + 1;

// Drags carry the row's text as plain text, which the editor inserts where it is dropped.
class ReferenceList final : public QListWidget {
public:
    // Keeps a reference, not a copy: the vector passed in must stay in place for as long as drags
    // can start.
    explicit ReferenceList(const std::vector<ISSidebarItem>& items) : m_items(items) {}

protected:
    // Several rows would be joined by line breaks, though the controller allows only one selected
    // row. Headings can be dragged too and give their name. The caller takes ownership of the
    // returned object.
    QMimeData* mimeData(const QList<QListWidgetItem*>& rows) const override {
        auto* data = new QMimeData;
        QStringList texts;
        for (const QListWidgetItem* row : rows)
            texts << rowText(m_items.at(static_cast<std::size_t>(row->data(kRowRole).toInt())));
        data->setText(texts.join(QLatin1Char('\n')));
        return data;
    }

private:
    const std::vector<ISSidebarItem>& m_items;
};

// Matches the heading texts of the reference table exactly; any other name gets an empty icon.
QIcon groupIcon(const QString& name, const QStyle* style) {
    if (name == QLatin1String("Shebangs"))
        return style->standardIcon(QStyle::SP_ComputerIcon);
    if (name == QLatin1String("Arguments"))
        return style->standardIcon(QStyle::SP_FileDialogListView);
    if (name == QLatin1String("Environment"))
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    return {};
}

} // namespace

ISSidebarViewController::ISSidebarViewController(QWidget* parent)
    : QWidget(parent), m_items(installScriptReferenceItems()), m_list(new ReferenceList(m_items)),
      m_docTextView(new QTextEdit), m_copyAction(new QAction(QStringLiteral("Copy"), this)) {
    OV_ASSERT_MAIN_THREAD();
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The splitter becomes the parent of both views and the layout gives the splitter to this
    // widget, so none of them needs deleting by hand. The stretch factors share extra height 3 to
    // 2 in favour of the list.
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(m_list);
    split->addWidget(m_docTextView);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split);

    // 13 of the desktop's units, as large as the editor's text looks beside it.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(13);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const ISSidebarItem& item = m_items[i];
        // Passing the list as parent also appends the item, so the loop order fixes the row
        // numbers.
        auto* row = new QListWidgetItem(displayName(item), m_list);
        row->setData(kRowRole, static_cast<int>(i));
        if (std::holds_alternative<ISSidebarGroup>(item)) {
            QFont heading = row->font();
            heading.setBold(true);
            row->setFont(heading);
            row->setIcon(groupIcon(displayName(item), style()));
            // Headings stay selectable and draggable, so the code that handles a row has to expect
            // a group.
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        } else {
            row->setFont(fixed);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        }
    }
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    // Bold headings and fixed-width rows use different fonts, so one row's height cannot stand for
    // all.
    m_list->setUniformItemSizes(false);

    m_docTextView->setReadOnly(true);
    m_docTextView->setFrameShape(QFrame::NoFrame);
    m_docTextView->document()->setDocumentMargin(8);
    m_docTextView->clear();

    m_copyAction->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the list itself has the focus, and only because the action is
    // added to the list. A wider context would compete with the copy shortcut of the documentation
    // pane and the editor.
    m_copyAction->setShortcutContext(Qt::WidgetShortcut);
    // Nothing is selected yet; selectionDidChange() enables the action later.
    m_copyAction->setEnabled(false);
    m_list->addAction(m_copyAction);
    connect(m_copyAction, &QAction::triggered, this, &ISSidebarViewController::copy);
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            &ISSidebarViewController::selectionDidChange);
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* row) { didDoubleClickRow(m_list->row(row)); });
}

// Asks for the selection instead of the current row, because a list can keep a current row after
// clearSelection(). The result is -1 or a valid index into m_items.
int ISSidebarViewController::selectedRow() const {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return -1;
    const int row = m_list->row(selected.front());
    return row >= 0 && row < static_cast<int>(m_items.size()) ? row : -1;
}

void ISSidebarViewController::selectRow(int row) {
    OV_ASSERT_MAIN_THREAD();
    if (row < 0 || row >= m_list->count())
        m_list->clearSelection();
    else
        m_list->setCurrentRow(row);
}

// The pane is emptied before any early return, so a heading or a lost selection leaves no
// documentation of the previous row behind.
void ISSidebarViewController::selectionDidChange() {
    const int row = selectedRow();
    m_copyAction->setEnabled(row >= 0);
    m_docTextView->clear();
    if (row < 0)
        return;
    const ISSidebarItem& item = m_items[static_cast<std::size_t>(row)];
    QString title;
    QString documentation;
    if (const auto* variable = std::get_if<ISSidebarVariable>(&item)) {
        title = variable->name;
        documentation = variable->documentation;
    } else if (const auto* shell = std::get_if<ISSidebarShell>(&item)) {
        // The shebang line serves as the title, as it is the text that gets inserted; the list
        // already shows the shell's short name.
        title = shell->insert;
        documentation = shell->documentation;
    } else {
        return;
    }
    // A cursor can write although the view is read-only for the user. Its text goes in as plain
    // text, so nothing in the documentation is read as markup, and the second insertion names its
    // own format to keep the title's bold out of the body.
    QTextCursor cursor(m_docTextView->document());
    QTextCharFormat bold;
    QFont font = QApplication::font();
    font.setBold(true);
    bold.setFont(font);
    cursor.insertText(title, bold);
    QTextCharFormat regular;
    regular.setFont(QApplication::font());
    cursor.insertText(QStringLiteral("\n\n") + documentation, regular);
}

void ISSidebarViewController::copy() {
    OV_ASSERT_MAIN_THREAD();
    const int row = selectedRow();
    if (row < 0)
        return;
    const ISSidebarItem& item = m_items[static_cast<std::size_t>(row)];
    // The action is enabled for any selected row, so headings are filtered out here.
    if (std::holds_alternative<ISSidebarGroup>(item))
        return;
    QApplication::clipboard()->setText(rowText(item));
}

void ISSidebarViewController::didDoubleClickRow(int row) {
    OV_ASSERT_MAIN_THREAD();
    // The editor pointer is a QPointer: it is null before setTextView() and becomes null again
    // when the editor is destroyed.
    if (row < 0 || row >= static_cast<int>(m_items.size()) || !m_textView)
        return;
    const auto text = insertionText(m_items[static_cast<std::size_t>(row)]);
    if (!text)
        return;
    // Inserted like typing: the document's undo takes it.
    m_textView->insertPlainText(*text);
    m_textView->setFocus();
}

} // namespace ov
