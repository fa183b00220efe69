#include "appkit/control_additions.h"
#include "appkit/flipping_clip_view.h"
#include "appkit/menu_additions.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ov {
namespace {

// A menu written as text: "-" is a separator, anything else an item of that title.
void fill(QMenu& menu, const std::string& layout) {
    for (char c : layout) {
        if (c == '-')
            menu.addSeparator();
        else
            menu.addAction(QString(QChar(c)));
    }
}

std::string layoutOf(const QMenu& menu) {
    std::string layout;
    for (const QAction* item : menu.actions())
        layout += item->isSeparator() ? "-" : item->text().toStdString();
    return layout;
}

TEST(MenuAdditions, RemoveExtraSeparatorItems) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"-A--B-", "A-B"}, {"---", ""},          {"", ""},    {"AB", "AB"},
        {"A---B", "A-B"},  {"-A-B-C-", "A-B-C"}, {"A-", "A"}, {"--A--", "A"},
    };
    for (const auto& [before, after] : cases) {
        QMenu menu;
        fill(menu, before);
        removeExtraSeparatorItems(menu);
        EXPECT_EQ(layoutOf(menu), after) << "case " << before;
    }
}

TEST(MenuAdditions, ItemsFromClosures) {
    QMenu menu;
    menu.addAction("First");
    int performed = 0;
    int indexInBlock = -1;
    QAction* item = addItemWithTitle(menu, "Duplicate", {"duplicate:", [&] { ++performed; }},
                                     [&](QAction& configured) {
                                         indexInBlock = int(menu.actions().indexOf(&configured));
                                         configured.setData(42);
                                     });
    EXPECT_EQ(indexInBlock, 1);
    EXPECT_EQ(item->data(), 42);
    EXPECT_TRUE(item->shortcut().isEmpty());
    item->trigger();
    EXPECT_EQ(performed, 1);

    addItemWithTitle(menu, "No action", {});
    addItemWithTitle(menu, "Again", {"duplicate:", {}});
    EXPECT_EQ(firstItemWithAction(menu, "duplicate:"), item);
    EXPECT_EQ(firstItemWithAction(menu, "missing:"), nullptr);
    EXPECT_EQ(firstItemWithAction(menu, ""), nullptr);

    QMenu* filled = nullptr;
    addSubmenuWithTitle(menu, "Recent", [&](QMenu& submenu) {
        filled = &submenu;
        submenu.addAction("One");
    });
    ASSERT_TRUE(filled);
    EXPECT_EQ(menu.actions().last()->menu(), filled);
    EXPECT_EQ(filled->title(), "Recent");
    insertSubmenuWithTitle(menu, "Open With", 0, [](QMenu& submenu) { submenu.addAction("X"); });
    EXPECT_EQ(menu.actions().first()->text(), "Open With");
    EXPECT_EQ(menu.actions().first()->menu()->actions().size(), 1);
}

TEST(ControlAdditions, PopUpSelectionByObjectAndTag) {
    QComboBox popUp;
    popUp.addItem("None");
    popUp.addItem("Apple", "apple");
    popUp.addItem("Pear", "pear");
    popUp.setItemData(2, 7, kItemTagRole);
    selectItemWithRepresentedObject(popUp, QString("pear"));
    EXPECT_EQ(popUp.currentIndex(), 2);
    selectItemWithRepresentedObject(popUp, QString("plum"));
    EXPECT_EQ(popUp.currentIndex(), -1);
    EXPECT_EQ(itemWithTag(popUp, 7), 2);
    EXPECT_EQ(itemWithTag(popUp, 8), std::nullopt);
}

TEST(ControlAdditions, ContinuousActionOnlyWhileDragging) {
    QSlider slider(Qt::Horizontal);
    slider.setTracking(true);
    slider.setSliderDown(true);
    EXPECT_TRUE(isSendingContinuousAction(slider));
    slider.setSliderDown(false);
    EXPECT_FALSE(isSendingContinuousAction(slider));
    slider.setTracking(false);
    slider.setSliderDown(true);
    EXPECT_FALSE(isSendingContinuousAction(slider));
}

TEST(ControlAdditions, ViewsAndItems) {
    QWidget view;
    QPointer<QLabel> a = new QLabel("a", &view);
    QPointer<QLabel> b = new QLabel("b", &view);
    removeAllSubviews(view);
    EXPECT_TRUE(a.isNull() && b.isNull());

    QStandardItemModel model;
    auto* top = new QStandardItem("top");
    auto* child = new QStandardItem("child");
    auto* grandchild = new QStandardItem("grandchild");
    model.appendRow(top);
    top->appendRow(child);
    child->appendRow(grandchild);
    EXPECT_TRUE(itemDescendsFrom(grandchild->index(), top->index()));
    EXPECT_TRUE(itemDescendsFrom(grandchild->index(), child->index()));
    EXPECT_FALSE(itemDescendsFrom(top->index(), QModelIndex()));
    EXPECT_FALSE(itemDescendsFrom(child->index(), child->index()));

    EXPECT_EQ(glintcastResizeHorizontal().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(glintcastResizeVertical().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(glintcastResizeForwardDiagonal().shape(), Qt::SizeBDiagCursor);
    EXPECT_EQ(glintcastResizeBackwardDiagonal().shape(), Qt::SizeFDiagCursor);
}

TEST(FlippingClipView, ShortDocumentsStayAtTheTop) {
    FlippingClipView clip;
    clip.resize(200, 300);
    auto* document = new QLabel("short");
    document->setFixedSize(100, 50);
    clip.setWidget(document);
    clip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&clip));
    EXPECT_EQ(document->y(), 0);

    // A taller document scrolls as usual.
    document->setFixedSize(100, 1000);
    clip.verticalScrollBar()->setValue(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(document->y(), -200);

    NSViewAcceptingFirstResponder focusable;
    EXPECT_EQ(focusable.focusPolicy(), Qt::StrongFocus);
}

} // namespace
} // namespace ov
