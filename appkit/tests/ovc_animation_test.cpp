#include "appkit/ovc_animation.h"

#include <QTest>
#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(OVCAnimation, FinishesOnceAfterTheLastProgress) {
    OVCAnimation animation(60);
    std::vector<float> progress;
    int finished = 0;
    float progressAtFinish = -1;
    animation.startAnimation([&](float p) { progress.push_back(p); },
                             [&] {
                                 ++finished;
                                 progressAtFinish = progress.empty() ? -1 : progress.back();
                             });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !animation.isAnimating(); }, 3000));
    QTest::qWait(50);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(progressAtFinish, 1.0f);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // A stray report of the end after finishing calls nothing again.
    animation.setCurrentProgress(1.0f);
    EXPECT_EQ(finished, 1);
}

TEST(OVCAnimation, StoppedEarlyNeverFinishes) {
    OVCAnimation animation(5000);
    int finished = 0;
    animation.startAnimation(nullptr, [&] { ++finished; });
    QTest::qWait(30);
    animation.stopAnimation();
    QTest::qWait(30);
    EXPECT_EQ(finished, 0);
    EXPECT_LT(animation.currentProgress(), 1.0f);
}

} // namespace
} // namespace ov
