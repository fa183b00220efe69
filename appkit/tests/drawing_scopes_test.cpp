/*
 * Exercises the scopes that hold back repaints and switch animations off, using a real widget pair
 * and an animation. Both tests record what holds inside a scope through captured locals, then
 * check that leaving the scope restores the earlier state.
 */
#include "appkit/drawing_scopes.h"
#include "appkit/ovc_animation.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(DrawingScopes, TransactionHoldsRepaintsUntilItEnds) {
    QWidget window;
    QLabel label("before", &window);
    bool heldInside = false;
    bool heldInNested = false;
    transaction(&window, [&] {
        // The text changes at once; only the repaint it asks for has to wait.
        label.setText("after");
        heldInside = !window.updatesEnabled() && !label.updatesEnabled();
        // A nested transaction does not end the outer one early.
        transaction(&window, [&] {});
        heldInNested = !window.updatesEnabled();
    });
    EXPECT_TRUE(heldInside);
    EXPECT_TRUE(heldInNested);
    EXPECT_TRUE(window.updatesEnabled());
    EXPECT_TRUE(label.updatesEnabled());
    EXPECT_EQ(label.text(), "after");
}

TEST(DrawingScopes, DisabledActionsMakeAnimationsLandAtOnce) {
    // With so long a duration, finishing within the test can only come from the disabled actions.
    OVCAnimation animation(60000);
    std::vector<float> progress;
    int finished = 0;
    EXPECT_FALSE(actionsDisabled());
    withDisabledActions(nullptr, [&] {
        // Nested plain transactions keep animations off.
        transaction(nullptr, [&] {
            EXPECT_TRUE(actionsDisabled());
            animation.startAnimation([&](float p) { progress.push_back(p); }, [&] { ++finished; });
        });
    });
    EXPECT_FALSE(actionsDisabled());
    // Exactly one step, straight to 1.0, already made when startAnimation returned, since no event
    // loop runs here.
    EXPECT_EQ(progress, std::vector<float>{1.0f});
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(animation.isAnimating());

    // Outside the scope the same animation runs over time again.
    animation.startAnimation(nullptr, nullptr);
    EXPECT_TRUE(animation.isAnimating());
    animation.stopAnimation();
}

} // namespace
} // namespace ov
