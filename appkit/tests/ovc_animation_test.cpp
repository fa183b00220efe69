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
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished > 0; }, 10000));
    EXPECT_FALSE(animation.isAnimating());
    // Proves that it finishes only once: there is no event for "never", so the events run for a
    // short while to give a second finish its chance.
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
    int reports = 0;
    animation.startAnimation([&](float) { ++reports; }, [&] { ++finished; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports > 0; }, 10000)) << "the animation runs";
    animation.stopAnimation();
    // Proves that it never finishes: the events run for a short while to give a finish its
    // chance.
    QTest::qWait(30);
    EXPECT_EQ(finished, 0);
    EXPECT_LT(animation.currentProgress(), 1.0f);
}

} // namespace
} // namespace ov
