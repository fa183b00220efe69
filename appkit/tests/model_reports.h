// Test support for item models: what a model reports to its views while something happens, as
// one line ("+first-last" rows inserted, "-first-last" rows removed, "~row" changed, "reset"),
// so that a test states which rows an edit touched.
#pragma once

#include <QAbstractItemModel>
#include <functional>
#include <string>

namespace ov::test {

// The reports of `model` while `action` runs, in order, separated by spaces.
[[nodiscard]] std::string modelReports(QAbstractItemModel& model,
                                       const std::function<void()>& action);

} // namespace ov::test
