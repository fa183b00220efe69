#include "appkit/keyboard_conventions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>
#include <vector>

namespace {

void pressKey(QWidget* receiver, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(receiver, &release);
}

// The Menu key and Shift+F10 ask the focused widget for its context menu, once per press, at its
// current item; other keys do not.
TEST(KeyboardConventions, MenuKeyAndShiftF10OpenTheFocusedWidgetsContextMenu) {
    ov::KeyboardConventions conventions;
    QWidget window;
    auto* list = new QListWidget(&window);
    list->setGeometry(0, 0, 200, 200);
    list->addItems({"one", "two", "three"});
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    std::vector<QPoint> requests;
    QObject::connect(list, &QWidget::customContextMenuRequested,
                     [&requests](const QPoint& at) { requests.push_back(at); });
    window.show();
    QApplication::setActiveWindow(&window);
    list->setFocus();
    list->setCurrentRow(1);
    ASSERT_EQ(QApplication::focusWidget(), list);

    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    };
    const Case cases[] = {
        {Qt::Key_Menu, Qt::NoModifier, true},
        {Qt::Key_F10, Qt::ShiftModifier, true},
        {Qt::Key_F10, Qt::NoModifier, false},
        {Qt::Key_Menu, Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        requests.clear();
        pressKey(list, c.key, c.modifiers);
        ASSERT_EQ(requests.size(), c.opens ? 1u : 0u) << "key " << c.key;
        if (c.opens) {
            EXPECT_TRUE(list->visualItemRect(list->item(1)).contains(requests.front()))
                << "at the current item";
        }
    }
}

// Ctrl+W closes a window that has no Close command of its own (a command's shortcut takes the
// key before it is delivered); other keys reach the field.
TEST(KeyboardConventions, CtrlWClosesAWindowWithoutACloseCommand) {
    ov::KeyboardConventions conventions;
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
    QApplication::sendEvent(field, &letter);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("w"));
    // The key goes up from the field to its window, since nothing in between takes it.
    pressKey(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
