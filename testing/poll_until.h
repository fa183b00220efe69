// Waits for something another thread or process makes true: checks `condition` every few
// milliseconds until it holds or `limit` has passed. The limit is generous on purpose — it only
// ends a test that would otherwise hang; a test never depends on how soon the condition holds.
//
// Test support only; any thread. Widget tests that must keep Qt's events flowing use
// QTest::qWaitFor instead.
#pragma once

#include <chrono>
#include <functional>

namespace cw::testing {

// True once `condition` holds; false when it still does not after `limit`.
bool pollUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

} // namespace cw::testing
