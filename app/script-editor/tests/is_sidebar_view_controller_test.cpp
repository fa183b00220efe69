/*
 * Covers the reference sidebar beside the script editor: a fixed table of headings, shebangs,
 * arguments and environment variables, and what can be done with a row. The tests find rows by
 * display name, then insert them into a text view, copy, select or drag them. What a row gives
 * depends on its kind and on the action, so the same heading or argument may work in one and be
 * ignored in another.
 */
#include "app/script-editor/is_sidebar_item.h"
#include "app/script-editor/is_sidebar_view_controller.h"
#include "app/script-editor/source_text_view.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMimeData>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ov::ISSidebarViewController;

// The result indexes items(), which the tests also use as the row in the list. An unknown name
// gives -1, the value selectRow() takes as no selection.
int rowNamed(const ISSidebarViewController& sidebar, const QString& name) {
    const auto& items = sidebar.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (ov::displayName(items[i]) == name)
            return static_cast<int>(i);
    }
    return -1;
}

TEST(ISSidebarItem, TheTableHas21RowsInOrder) {
    // Headings and their entries share one flat table, so a heading takes up a row number like any
    // other item.
    const auto& items = ov::installScriptReferenceItems();
    QStringList names;
    for (const auto& item : items)
        names << ov::displayName(item);
    EXPECT_EQ(names, QStringList({"Shebangs",
                                  "Bash",
                                  "SH",
                                  "ZSH",
                                  "Arguments",
                                  "Arg 0",
                                  "Arg 1",
                                  "Arg 2",
                                  "Arg 3",
                                  "Environment",
                                  "COMMAND_LINE_INSTALL",
                                  "HOME",
                                  "INSTALLER_PKG_SESSION_ID",
                                  "USER",
                                  "DSTROOT",
                                  "PACKAGE_PATH",
                                  "SCRIPT_NAME",
                                  "INSTALLER_SECURE_TEMP",
                                  "INSTALLER_PAYLOAD_DIR",
                                  "PWD",
                                  "APPLE_PKGKIT_ESCALATING_ROOT"}));
    // The row text is what gets inserted, copied or dragged, and can differ from the display name:
    // "Bash" stands for a whole shebang line.
    EXPECT_EQ(ov::rowText(items[1]), "#!/bin/bash --noprofile --norc");
    EXPECT_EQ(ov::rowText(items[6]), "Arg 1");
    EXPECT_EQ(ov::rowText(items[0]), "Shebangs");
}

TEST(ISSidebarViewController, DoubleClickInsertsVariablesAndShebangsOnly) {
    ov::VXSourceTextView view;
    view.setPlainText(QStringLiteral("echo $\n"));
    QTextCursor cursor = view.textCursor();
    // Position 6 lies just after "echo $" and before the line feed.
    cursor.setPosition(6);
    view.setTextCursor(cursor);
    ISSidebarViewController sidebar;
    sidebar.setTextView(&view);
    // An argument and a heading insert nothing, so the text must be the same after both.
    sidebar.didDoubleClickRow(rowNamed(sidebar, "Arg 2"));
    sidebar.didDoubleClickRow(rowNamed(sidebar, "Environment"));
    EXPECT_EQ(view.toPlainText(), "echo $\n");
    // The variable goes in without a dollar sign; the one in the result was already in the text.
    sidebar.didDoubleClickRow(rowNamed(sidebar, "HOME"));
    EXPECT_EQ(view.toPlainText(), "echo $HOME\n");
    cursor = view.textCursor();
    cursor.setPosition(0);
    view.setTextCursor(cursor);
    // The shebang is inserted as it is, with no line break after it, so it runs straight into
    // "echo".
    sidebar.didDoubleClickRow(rowNamed(sidebar, "ZSH"));
    EXPECT_EQ(view.toPlainText(), "#!/bin/zsh --no-rcsecho $HOME\n");
    view.undo();
    EXPECT_EQ(view.toPlainText(), "echo $HOME\n") << "an insertion is one undo step";
}

TEST(ISSidebarViewController, CopyTakesVariablesAndShellsAndIsOffWithoutASelection) {
    ISSidebarViewController sidebar;
    QClipboard* clipboard = QApplication::clipboard();
    // A known text is put on the clipboard first, so that a copy that does nothing can be told
    // from one that puts something there.
    clipboard->setText(QStringLiteral("before"));
    EXPECT_FALSE(sidebar.copyAction()->isEnabled());
    sidebar.selectRow(rowNamed(sidebar, "Environment"));
    // Any selected row enables the action, even a heading, for which copy() leaves the clipboard
    // alone.
    EXPECT_TRUE(sidebar.copyAction()->isEnabled());
    sidebar.copy();
    EXPECT_EQ(clipboard->text(), "before");
    // Arguments can be copied although a double click does not insert them.
    sidebar.selectRow(rowNamed(sidebar, "Arg 1"));
    sidebar.copy();
    EXPECT_EQ(clipboard->text(), "Arg 1");
    sidebar.selectRow(-1);
    EXPECT_FALSE(sidebar.copyAction()->isEnabled());
}

TEST(ISSidebarViewController, SelectionShowsTheDocumentation) {
    ISSidebarViewController sidebar;
    sidebar.selectRow(rowNamed(sidebar, "SH"));
    const QString shown = sidebar.docTextView()->toPlainText();
    EXPECT_TRUE(shown.startsWith("#!/bin/sh\n\nNote that because")) << shown.toStdString();
    // The end of the text is checked too, so a documentation cut short would fail. The typographic
    // apostrophe needs fromUtf8() to decode.
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8(
        "sh in macOS won\u2019t load any external settings without being explicitly told")));
    QTextCursor title(sidebar.docTextView()->document());
    // A cursor reports the format of the character before it, so position 1 reads the first
    // character of the title.
    title.setPosition(1);
    EXPECT_TRUE(title.charFormat().font().bold());
    // A heading has no documentation, and selecting it must clear what the previous row showed.
    sidebar.selectRow(rowNamed(sidebar, "Shebangs"));
    EXPECT_TRUE(sidebar.docTextView()->toPlainText().isEmpty());
}

TEST(ISSidebarViewController, DraggingARowGivesItsText) {
    ISSidebarViewController sidebar;
    QListWidget* list = sidebar.scriptItemTableView();
    const auto dragged = [&](const QString& name) {
        const QModelIndex index = list->model()->index(rowNamed(sidebar, name), 0);
        // The model is asked for the drag data directly, so no mouse drag has to be simulated. The
        // caller owns the returned object, hence the unique_ptr.
        std::unique_ptr<QMimeData> data(list->model()->mimeData({index}));
        return data ? data->text() : QString();
    };
    // Unlike copying, dragging works for a heading and gives its title.
    EXPECT_EQ(dragged("Shebangs"), "Shebangs");
    EXPECT_EQ(dragged("Bash"), "#!/bin/bash --noprofile --norc");
    EXPECT_EQ(dragged("PWD"), "PWD");
}

} // namespace
