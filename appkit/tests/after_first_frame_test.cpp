#include "appkit/after_first_frame.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Runs on the offscreen platform and, in its own ctest entry, on an X display.
TEST(AfterFirstFrame, RunsOnceAfterTheFirstPaintWhetherShownBeforeOrAfter) {
    // Asked for before the window is shown: waits for the first frame, then runs once.
    CountingWindow window;
    window.resize(300, 200);
    int runs = 0;
    int paintsWhenRun = -1;
    ov::afterFirstFrame(&window, &window, [&] {
        ++runs;
        paintsWhenRun = window.paints;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "not before the window is shown";
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
    EXPECT_GE(paintsWhenRun, 1);
    window.hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    EXPECT_EQ(runs, 1);

    // Asked for once the window is on screen: runs on the next turn of the loop, not inside.
    bool ranLater = false;
    ov::afterFirstFrame(&window, &window, [&] { ranLater = true; });
    EXPECT_FALSE(ranLater);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ranLater; }, 5000));
}

TEST(AfterFirstFrame, NothingRunsForAGoneContextOrWindow) {
    int runs = 0;
    {
        auto window = std::make_unique<QWidget>();
        ov::afterFirstFrame(window.get(), window.get(), [&] { ++runs; });
    } // destroyed before it was ever shown

    QWidget window;
    window.resize(200, 100);
    auto context = std::make_unique<QObject>();
    ov::afterFirstFrame(&window, context.get(), [&] { ++runs; });
    context.reset();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    EXPECT_EQ(runs, 0);
}

} // namespace
