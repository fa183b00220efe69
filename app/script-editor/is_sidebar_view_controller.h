// The reference sidebar of an install-script window: the list of shells, script arguments and
// environment variables, and the documentation of the selected row. Double-clicking an
// environment variable or a shell inserts its name or shebang line at the script's insertion
// point; Copy and dragging give a row's text as plain text.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws.
#pragma once

#include "app/script-editor/is_sidebar_item.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QListWidget;
class QTextEdit;

namespace ov {

class VXSourceTextView;

class ISSidebarViewController : public QWidget {
    Q_OBJECT

public:
    explicit ISSidebarViewController(QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<ISSidebarItem>& items() const { return m_items; }
    // The editor that receives insertions.
    void setTextView(VXSourceTextView* view) { m_textView = view; }

    [[nodiscard]] QListWidget* scriptItemTableView() const { return m_list; }
    [[nodiscard]] QTextEdit* docTextView() const { return m_docTextView; }
    [[nodiscard]] QAction* copyAction() const { return m_copyAction; }

    void selectRow(int row);
    // Puts the selected variable's or shell's text on the clipboard; nothing for a heading.
    void copy();
    void didDoubleClickRow(int row);

private:
    void selectionDidChange();
    [[nodiscard]] int selectedRow() const;

    std::vector<ISSidebarItem> m_items;
    QListWidget* m_list;
    QTextEdit* m_docTextView;
    QAction* m_copyAction;
    QPointer<VXSourceTextView> m_textView;
};

} // namespace ov
