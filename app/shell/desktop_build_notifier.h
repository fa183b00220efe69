// The build engine's user notifier in the application: the end of each build becomes a desktop
// notification (the shared Workspace's, which sends it to org.freedesktop.Notifications).
//
// Thread rules: the notifier may be called from any thread (the build's own); it only sends a
// message on the session bus and never waits for an answer. Nothing fails: a notification that
// cannot be shown is dropped.
#pragma once

#include <memory>

namespace cw {

class BuildUserNotifier;

[[nodiscard]] std::shared_ptr<BuildUserNotifier> makeDesktopBuildNotifier();

} // namespace cw
