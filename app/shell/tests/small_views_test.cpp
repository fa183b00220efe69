/*
 * Tests two small helpers without a document window: the conversion of pasteboard values to one
 * type, and a button that opens a menu. The button gets separate press and release events, because
 * it reacts to the press and not to a complete click.
 */
#include "app/shell/menu_button.h"
#include "app/shell/pasteboard_objects.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace cw {
namespace {

// One value of another type, wherever it stands, voids the whole result. An empty input is no
// failure and gives an empty vector, not nullopt.
TEST(TypedPasteboardObjects, AllOrNothing) {
    const QUrl a(QStringLiteral("file:///a")), b(QStringLiteral("file:///b")),
        c(QStringLiteral("file:///c"));
    EXPECT_EQ(typedPasteboardObjects<QUrl>({}), std::vector<QUrl>{});
    EXPECT_EQ(typedPasteboardObjects<QUrl>({a, b, c}), (std::vector<QUrl>{a, b, c}));
    EXPECT_EQ(typedPasteboardObjects<QUrl>({a, b, c, QStringLiteral("text")}), std::nullopt);
    EXPECT_EQ(typedPasteboardObjects<QUrl>({QStringLiteral("text"), a}), std::nullopt);
}

// Sends one half of a click. The held buttons differ from the button that caused the event: the
// left one is down during a press and none is after the release.
void click(QWidget& widget, QEvent::Type type) {
    QMouseEvent event(type, QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST(MenuButton, PressLooksPressedOpensTheMenuAndSendsNoAction) {
    MenuButton button;
    button.resize(80, 24);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });

    // Without a menu: pressed look on the way down, normal look on the way up.
    click(button, QEvent::MouseButtonPress);
    EXPECT_TRUE(button.isChecked());
    click(button, QEvent::MouseButtonRelease);
    EXPECT_FALSE(button.isChecked());

    // With one: the press opens it.
    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    button.setMenu(&menu);
    bool opened = false;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        opened = true;
        EXPECT_TRUE(button.isChecked());
        // aboutToShow comes before the menu is on screen, so the close is queued and runs once the
        // event loop turns.
        QTimer::singleShot(0, &menu, &QMenu::close);
    });
    click(button, QEvent::MouseButtonPress);
    click(button, QEvent::MouseButtonRelease);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(clicks, 0);

    // Disabled: nothing happens.
    opened = false;
    button.setEnabled(false);
    click(button, QEvent::MouseButtonPress);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(button.isChecked());
}

} // namespace
} // namespace cw
