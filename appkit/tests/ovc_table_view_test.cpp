#include "appkit/ovc_table_view.h"

#include <QAction>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace ov {
namespace {

// Answers as scripted and records what it was offered.
class ScriptedDelegate : public QObject, public OVCTableViewDelegate {
public:
    std::optional<bool> keyDownAnswer;
    std::optional<bool> keyEquivalentAnswer;
    std::vector<int> keyDowns;
    std::vector<int> keyEquivalents;

    std::optional<bool> keyDown(QKeyEvent* event, QAbstractItemView*) override {
        if (!keyDownAnswer)
            return std::nullopt;
        keyDowns.push_back(event->key());
        // Declines the arrows so that they still move the selection.
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
            return false;
        return keyDownAnswer;
    }
    std::optional<bool> performKeyEquivalent(QKeyEvent* event, QAbstractItemView*) override {
        if (!keyEquivalentAnswer)
            return std::nullopt;
        keyEquivalents.push_back(event->key());
        return keyEquivalentAnswer;
    }
};

// A window holding a three-row table and a Ctrl+D menu shortcut.
class TableWindow {
public:
    TableWindow() : model(3, 1) {
        for (int row = 0; row < 3; ++row)
            model.setItem(row, 0, new QStandardItem(QString("Row %1").arg(row)));
        auto* layout = new QVBoxLayout(&window);
        table = new OVCTableView;
        layout->addWidget(table);
        table->setModel(&model);
        duplicate = new QAction("Duplicate", &window);
        duplicate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
        window.addAction(duplicate);
        QObject::connect(duplicate, &QAction::triggered, [this] { ++duplicates; });
        window.show();
        window.activateWindow();
        // Shortcuts reach only the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        table->setFocus();
        table->setCurrentIndex(model.index(0, 0));
    }

    QWidget window;
    QStandardItemModel model;
    OVCTableView* table = nullptr;
    QAction* duplicate = nullptr;
    int duplicates = 0;
};

TEST(OVCTableView, KeyPressesReachTheDelegateFirst) {
    TableWindow w;
    ScriptedDelegate delegate;
    delegate.keyDownAnswer = true;
    w.table->setKeyDelegate(&delegate);

    QTest::keyClick(w.table, Qt::Key_Delete);
    EXPECT_EQ(delegate.keyDowns, std::vector<int>{Qt::Key_Delete});
    EXPECT_EQ(w.table->currentIndex().row(), 0);

    // Declined keys go on to the table: Down still moves the row.
    QTest::keyClick(w.table, Qt::Key_Down);
    EXPECT_EQ(w.table->currentIndex().row(), 1);

    // A consumed key does not reach the table: End would jump to the last row.
    QTest::keyClick(w.table, Qt::Key_End);
    EXPECT_EQ(w.table->currentIndex().row(), 1);
}

TEST(OVCTableView, ShortcutKeysGoToTheDelegateBeforeTheMenus) {
    TableWindow w;
    ScriptedDelegate delegate;
    w.table->setKeyDelegate(&delegate);

    // No key-equivalent handler: the window's shortcut fires.
    QTest::keyClick(w.table, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(w.duplicates, 1);

    // A declining delegate lets the menu shortcut fire.
    delegate.keyEquivalentAnswer = false;
    QTest::keyClick(w.table, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(w.duplicates, 2);
    EXPECT_EQ(delegate.keyEquivalents, std::vector<int>{Qt::Key_D});

    // A delegate that handles it keeps it from the menu, and the key press does not follow.
    delegate.keyEquivalentAnswer = true;
    delegate.keyDownAnswer = false;
    QTest::keyClick(w.table, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(w.duplicates, 2);
    EXPECT_EQ(delegate.keyEquivalents.size(), 2u);
    EXPECT_TRUE(delegate.keyDowns.empty());

    // Plain keys are no key equivalents.
    QTest::keyClick(w.table, Qt::Key_Down);
    EXPECT_EQ(delegate.keyEquivalents.size(), 2u);
    EXPECT_EQ(w.table->currentIndex().row(), 1);
}

TEST(OVCTableView, WithoutADelegateItIsAPlainTable) {
    TableWindow w;
    QObject notADelegate;
    for (QObject* delegate : {static_cast<QObject*>(nullptr), &notADelegate}) {
        w.table->setKeyDelegate(delegate);
        w.table->setCurrentIndex(w.model.index(0, 0));
        QTest::keyClick(w.table, Qt::Key_Down);
        EXPECT_EQ(w.table->currentIndex().row(), 1);
    }
    QTest::keyClick(w.table, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(w.duplicates, 1);

    // A delegate that goes away leaves a plain table.
    {
        ScriptedDelegate gone;
        gone.keyDownAnswer = true;
        w.table->setKeyDelegate(&gone);
    }
    QTest::keyClick(w.table, Qt::Key_Up);
    EXPECT_EQ(w.table->currentIndex().row(), 0);
}

} // namespace
} // namespace ov
