#include "appkit/backing_store_population.h"

#include <QApplication>
#include <QBackingStore>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QWidget* filledWidget(QWidget* parent, Qt::GlobalColor colour) {
    auto* widget = new QWidget(parent);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    return widget;
}

// What the window system shows of the window, pixel (x, y), as 0xRRGGBB.
unsigned shownAt(const QWidget& window, int x, int y) {
    const QImage picture = window.screen()->grabWindow(window.winId()).toImage();
    if (x >= picture.width() || y >= picture.height())
        return 0x1000000; // not that large yet
    return picture.pixel(x, y) & 0xFFFFFFu;
}

// Runs on the offscreen platform and, in its own ctest entry, on an X display (shared memory).
TEST(BackingStorePopulation, WindowsShowWhatTheyPaintOnFirstShowAndAfterAResize) {
    ov::installBackingStorePopulation();
    QWidget* window = filledWidget(nullptr, Qt::red);
    filledWidget(window, Qt::green)->setGeometry(40, 40, 80, 60);
    window->resize(320, 240);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownAt(*window, 10, 10) == 0xFF0000; }, 5000))
        << std::hex << shownAt(*window, 10, 10);
    EXPECT_EQ(shownAt(*window, 60, 60), 0x00FF00u);
    EXPECT_EQ(shownAt(*window, 310, 230), 0xFF0000u);
    // Sized ahead of the paint, the backing store is the one the paint kept.
    EXPECT_EQ(window->backingStore()->size(), QSize(320, 240));

    window->resize(480, 360);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownAt(*window, 470, 350) == 0xFF0000; }, 5000))
        << std::hex << shownAt(*window, 470, 350);
    EXPECT_EQ(shownAt(*window, 60, 60), 0x00FF00u);

    // Hidden and shown again at the same size: painted as before.
    window->hide();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownAt(*window, 10, 10) == 0xFF0000; }, 5000));
    EXPECT_EQ(shownAt(*window, 60, 60), 0x00FF00u);
    delete window;
}

} // namespace
