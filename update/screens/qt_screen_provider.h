// Hands the update framework's system profile the screens of a Qt application.
//
// Call installQtScreenProvider() once, from any thread, after the QGuiApplication exists. The
// provider reads the screens on the GUI thread: from another thread it waits for the GUI thread's
// event loop to run the read, so the GUI thread must not be waiting for that caller. Without an
// application object it gives no screens. Nothing throws.
#pragma once

#include "update/update_system_profile.h"

#include <vector>

namespace ov {

void installQtScreenProvider();
// The screens as the provider reads them.
[[nodiscard]] std::vector<OVUpdateScreen> qtScreens();

} // namespace ov
