#include "appkit/first_paint_preparation.h"

#include <QApplication>
#include <QBackingStore>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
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
TEST(FirstPaintPreparation, WindowsShowWhatTheyPaintOnFirstShowAndAfterAResize) {
    ov::installFirstPaintPreparation();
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

// Counts the paint events a widget itself receives.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A window shown while the event loop runs (a sheet after its document window, say) is painted
// once, not once on its expose and again for the repaints its widgets asked for when shown.
TEST(FirstPaintPreparation, AWindowShownFromTheEventLoopIsPaintedOnce) {
    ov::installFirstPaintPreparation();
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PaintCount count;
    QDialog* dialog = nullptr;
    QTimer::singleShot(0, &window, [&] {
        dialog = new QDialog(&window);
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(new QLabel(QStringLiteral("Choose one")));
        layout->addWidget(new QPushButton(QStringLiteral("OK")));
        dialog->resize(300, 200);
        dialog->installEventFilter(&count);
        dialog->show();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && QTest::qWaitForWindowExposed(dialog); }));
    QTest::qWait(200); // any second paint comes within a few turns of the loop
    EXPECT_EQ(count.paints, 1);
    EXPECT_EQ(shownAt(*dialog, 2, 2), dialog->palette().color(QPalette::Window).rgb() & 0xFFFFFFu);
}

} // namespace
