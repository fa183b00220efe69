/*
 * Exercises helpers for menus, pop-ups, sliders, cursors, child widgets and a scrolling view
 * against real Qt widgets. Menus are written and read back as short strings, which keeps the
 * separator cases in one table. Slider input is built by sendInput() and sent through the
 * application, because isSendingContinuousAction() answers according to the event the slider last
 * received. Cursor images are checked by sampling their transparency along and across the expected
 * direction. Several tests need the widget to be shown first, since visibility changes the result
 * or the layout.
 */
#include "appkit/control_additions.h"
#include "appkit/flipping_clip_view.h"
#include "appkit/menu_additions.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ov {
namespace {

// A menu written as text: "-" is a separator, anything else an item of that title.
void fill(QMenu& menu, const std::string& layout) {
    // One character makes one item, so titles in these layouts are a single letter and "-" can't
    // be a title.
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
    // Separators at either end go and a run in the middle shrinks to one: "-A--B-" becomes "A-B".
    // A menu of separators alone ends up empty.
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
    // The action is a name paired with a closure: the name is for lookup, the closure runs on
    // trigger. The last argument configures the item once it is already in the menu, which is why
    // it can find its own index, 1, after "First".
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
    // A second item with the same action name, so that the lookup below has to return the earlier
    // one.
    addItemWithTitle(menu, "Again", {"duplicate:", {}});
    EXPECT_EQ(firstItemWithAction(menu, "duplicate:"), item);
    EXPECT_EQ(firstItemWithAction(menu, "missing:"), nullptr);
    // An empty name finds nothing, even though the menu holds an item added without an action.
    EXPECT_EQ(firstItemWithAction(menu, ""), nullptr);

    QMenu* filled = nullptr;
    addSubmenuWithTitle(menu, "Recent", [&](QMenu& submenu) {
        filled = &submenu;
        submenu.addAction("One");
    });
    // Stops the test if the block was not called, because the pointer is dereferenced below.
    ASSERT_TRUE(filled);
    EXPECT_EQ(menu.actions().last()->menu(), filled);
    EXPECT_EQ(filled->title(), "Recent");
    // Index 0 puts the submenu before the existing items, where addSubmenuWithTitle() appends.
    insertSubmenuWithTitle(menu, "Open With", 0, [](QMenu& submenu) { submenu.addAction("X"); });
    EXPECT_EQ(menu.actions().first()->text(), "Open With");
    EXPECT_EQ(menu.actions().first()->menu()->actions().size(), 1);
}

TEST(ControlAdditions, PopUpSelectionByObjectAndTag) {
    QComboBox popUp;
    popUp.addItem("None");
    popUp.addItem("Apple", "apple");
    popUp.addItem("Pear", "pear");
    // The tag has a role of its own, so "Pear" keeps its represented object beside it and can be
    // found by either.
    popUp.setItemData(2, 7, kItemTagRole);
    selectItemWithRepresentedObject(popUp, QString("pear"));
    EXPECT_EQ(popUp.currentIndex(), 2);
    selectItemWithRepresentedObject(popUp, QString("plum"));
    // An object that is not in the list clears the selection; the earlier choice does not stay.
    EXPECT_EQ(popUp.currentIndex(), -1);
    EXPECT_EQ(itemWithTag(popUp, 7), 2);
    // A missing tag is reported as an empty optional, not as -1.
    EXPECT_EQ(itemWithTag(popUp, 8), std::nullopt);
}

// Sends one input event to the slider through the application, as the window system would.
void sendInput(QSlider& slider, const std::string& input) {
    // The middle of the slider is used for mouse and wheel events, so they fall inside the widget
    // whatever its size.
    const QPointF at(slider.width() / 2.0, slider.height() / 2.0);
    const QPointF global = slider.mapToGlobal(at);
    if (input == "left press" || input == "right press") {
        const Qt::MouseButton button = input == "left press" ? Qt::LeftButton : Qt::RightButton;
        QMouseEvent event(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &event);
    } else if (input == "left drag" || input == "hover") {
        // A move event names no button of its own; the held buttons are the only thing that tells
        // a drag from a hover.
        const Qt::MouseButtons held = input == "left drag" ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(QEvent::MouseMove, at, global, Qt::NoButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &event);
    } else if (input == "left release") {
        // The released button is named as the cause but is no longer among the held ones.
        QMouseEvent event(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &event);
    } else if (input == "key press") {
        QTest::keyPress(&slider, Qt::Key_Right);
    } else if (input == "key release") {
        QTest::keyRelease(&slider, Qt::Key_Right);
    } else if (input == "wheel") {
        // An angle of 120 is one notch of an ordinary mouse wheel, as Qt counts in eighths of a
        // degree.
        QWheelEvent event(at, global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&slider, &event);
    }
}

TEST(ControlAdditions, ContinuousActionFollowsTheEventBeingHandled) {
    struct Case {
        const char* input;
        bool tracking;
        bool shown;
        bool continuous;
    };
    // An action is continuous only after a left press, a left drag or a key press, and only if the
    // slider is tracking and shown. The last three rows repeat a press with one of these
    // conditions missing and expect false.
    const Case cases[] = {
        {"left press", true, true, true},   {"left drag", true, true, true},
        {"key press", true, true, true},    {"left release", true, true, false},
        {"key release", true, true, false}, {"right press", true, true, false},
        {"hover", true, true, false},       {"wheel", true, true, false},
        {"left press", false, true, false}, {"key press", false, true, false},
        {"left press", true, false, false},
    };
    for (const Case& c : cases) {
        // A new slider for each case, so a press from one row can't affect the next.
        QSlider slider(Qt::Horizontal);
        slider.resize(200, 30);
        slider.setTracking(c.tracking);
        if (c.shown)
            slider.show();
        sendInput(slider, c.input);
        EXPECT_EQ(isSendingContinuousAction(slider), c.continuous)
            << c.input << (c.tracking ? "" : ", not tracking") << (c.shown ? "" : ", not shown");
    }
}

TEST(ControlAdditions, ArrowKeysSendContinuousValues) {
    QSlider slider(Qt::Horizontal);
    slider.setRange(0, 10);
    slider.show();
    // Records the answer at the moment the value changes, as a connected handler would see it.
    std::vector<bool> continuous;
    QObject::connect(&slider, &QSlider::valueChanged,
                     [&] { continuous.push_back(isSendingContinuousAction(slider)); });
    // A click is a press and a release. The value moves on the press, so the handler sees a
    // continuous action, and each click adds one step: 0 to 1 to 2.
    QTest::keyClick(&slider, Qt::Key_Right);
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_EQ(continuous, (std::vector<bool>{true, true}));
    EXPECT_EQ(slider.value(), 2);
    EXPECT_FALSE(isSendingContinuousAction(slider)); // the key was let go
}

TEST(ControlAdditions, ResizeCursorsPointTheirWay) {
    struct Case {
        const char* image;
        QCursor (*cursor)();
        double degrees;
    };
    // Each row ties an image name to its cursor function and to the direction of the arrow, in
    // degrees counter-clockwise from the right.
    const Case cases[] = {
        {"CursorResize0", glintcastResizeHorizontal, 0},
        {"CursorResize1", glintcastResizeForwardDiagonal, 45},
        {"CursorResize2", glintcastResizeVertical, 90},
        {"CursorResize3", glintcastResizeBackwardDiagonal, 135},
    };
    // Gives the alpha of the pixel at a distance from the centre in a direction. The sine is
    // subtracted because image rows count downwards: 90 degrees and distance 7 is the pixel 7 rows
    // above the centre.
    const auto alphaAt = [](const QImage& image, double degrees, double distance) {
        const double radians = degrees * M_PI / 180.0;
        const int x = static_cast<int>(image.width() / 2.0 + distance * std::cos(radians));
        const int y = static_cast<int>(image.height() / 2.0 - distance * std::sin(radians));
        return qAlpha(image.pixel(x, y));
    };
    for (const Case& c : cases) {
        const QCursor cursor = c.cursor();
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << c.image;
        const QImage image = cursor.pixmap().toImage();
        ASSERT_FALSE(image.isNull()) << c.image;
        EXPECT_EQ(image, resizeCursorImage(c.image).toImage()) << c.image;
        // The hot spot must be the centre, or the arrow would sit beside the edge being dragged.
        EXPECT_EQ(cursor.hotSpot(), QPoint(image.width() / 2, image.height() / 2)) << c.image;
        // Solid along its own direction at both ends, clear across it.
        EXPECT_GT(alphaAt(image, c.degrees, 7), 200) << c.image;
        EXPECT_GT(alphaAt(image, c.degrees + 180, 7), 200) << c.image;
        EXPECT_EQ(alphaAt(image, c.degrees + 90, 8), 0) << c.image;
        EXPECT_EQ(alphaAt(image, c.degrees - 90, 8), 0) << c.image;
    }
    // An unknown name gives a null pixmap, not an error.
    EXPECT_TRUE(resizeCursorImage("CursorResize4").isNull());
}

TEST(ControlAdditions, ViewsAndItems) {
    QWidget view;
    // A QPointer becomes null when its object is destroyed. Since no event loop runs before the
    // check, the labels must be deleted at once, not just detached or scheduled for deletion.
    QPointer<QLabel> a = new QLabel("a", &view);
    QPointer<QLabel> b = new QLabel("b", &view);
    removeAllSubviews(view);
    EXPECT_TRUE(a.isNull() && b.isNull());

    QStandardItemModel model;
    auto* top = new QStandardItem("top");
    auto* child = new QStandardItem("child");
    auto* grandchild = new QStandardItem("grandchild");
    // The model owns its items from here on, and items appended to a row belong to that row, so
    // none is deleted by hand.
    model.appendRow(top);
    top->appendRow(child);
    child->appendRow(grandchild);
    EXPECT_TRUE(itemDescendsFrom(grandchild->index(), top->index()));
    EXPECT_TRUE(itemDescendsFrom(grandchild->index(), child->index()));
    // The invalid index is the parent Qt reports for top-level items, but it does not count as an
    // ancestor; nor does an item descend from itself.
    EXPECT_FALSE(itemDescendsFrom(top->index(), QModelIndex()));
    EXPECT_FALSE(itemDescendsFrom(child->index(), child->index()));
}

TEST(FlippingClipView, ShortDocumentsStayAtTheTop) {
    FlippingClipView clip;
    clip.resize(200, 300);
    auto* document = new QLabel("short");
    // 50 is less than the clip's height of 300, so there is spare room, and the document must not
    // be centred or sit at the bottom.
    document->setFixedSize(100, 50);
    clip.setWidget(document);
    clip.show();
    // Positions are read only after the window is on screen, when the layout has been done.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&clip));
    EXPECT_EQ(document->y(), 0);

    // A taller document scrolls as usual.
    document->setFixedSize(100, 1000);
    // A document 1000 high in a view of 300 leaves about 700 to scroll, so 200 is within range and
    // moves the document up to -200.
    clip.verticalScrollBar()->setValue(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(document->y(), -200);

    NSViewAcceptingFirstResponder focusable;
    // Strong focus means that the view takes the keyboard both by Tab and by a click.
    EXPECT_EQ(focusable.focusPolicy(), Qt::StrongFocus);
}

} // namespace
} // namespace ov
