// The window of a script document: the editor pane and, for a component's install script, the
// reference sidebar on the right, under a toolbar with the window's colour theme, the editor
// font and its size, indentation with tabs or spaces and the tab width, and the sidebar toggle.
// Font and indentation changes are written to the editor preferences and announced to every
// open editor pane.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws: a
// preference that cannot be written is left as it was.
#pragma once

#include "appkit/document_window.h"

#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QSplitter>

class QToolBar;
class QToolButton;

namespace ov {

class CodeDocEditorViewController;
class CodeDocument;
class ISSidebarViewController;
class VXSourceTextView;

// The window's content: the editor pane and the optional reference sidebar side by side.
class CodeDocSplitViewController : public QSplitter {
    Q_OBJECT

public:
    explicit CodeDocSplitViewController(QWidget* parent = nullptr);

    // Creates the editor pane and places the sidebar (when given) to its right; once.
    void setUpItems(ISSidebarViewController* sidebar);
    [[nodiscard]] CodeDocEditorViewController* scriptEditorViewController() const {
        return m_editor;
    }
    [[nodiscard]] ISSidebarViewController* sidebarViewController() const { return m_sidebar; }
    void toggleInspector();

private:
    CodeDocEditorViewController* m_editor = nullptr;
    ISSidebarViewController* m_sidebar = nullptr;
};

class CodeDocWindowController : public DocumentWindow {
    Q_OBJECT

public:
    static constexpr int kWidth = 840;
    static constexpr int kHeight = 800;
    static constexpr double kMinimumFontSize = 8;
    static constexpr double kMaximumFontSize = 48;

    explicit CodeDocWindowController(CodeDocument* document);

    [[nodiscard]] CodeDocSplitViewController* splitViewController() const { return m_split; }
    [[nodiscard]] CodeDocEditorViewController* editor() const;
    [[nodiscard]] VXSourceTextView* textView() const;
    [[nodiscard]] QToolBar* toolbar() const { return m_toolbar; }
    [[nodiscard]] QComboBox* toolbarThemePopup() const { return m_themePopup; }
    [[nodiscard]] QMenu* codeEditorIndentationMenu() const { return m_indentationMenu; }
    // The identifiers of the toolbar's items, in order ("CodeDoc.themeSelection", …).
    [[nodiscard]] QStringList toolbarItemIdentifiers() const { return m_itemIdentifiers; }

    void themePopupChanged(int index);
    void toggleSidebar();
    void fontSegmentChanged(int segment);
    void changeFontSize(double step);
    void toggleUseTabs();
    void setTabWidth(int width);
    // Sets the menu's check marks from the preferences (before it opens).
    void menuWillOpen();

private:
    void setUpToolbar(bool installScript);
    QWidget* makeThemeItem();
    QWidget* makeFontItem();
    QWidget* makeIndentationItem();
    QWidget* makeSidebarItem();
    void saveAndAnnounce(const std::function<void()>& write);

    CodeDocSplitViewController* m_split = nullptr;
    QToolBar* m_toolbar = nullptr;
    QPointer<QComboBox> m_themePopup;
    QPointer<QMenu> m_indentationMenu;
    QStringList m_itemIdentifiers;
};

} // namespace ov
