/*
 * Hands each build notification to the shared Workspace, converting title and body from UTF-8 on
 * the way; the notifier holds no state, so each factory call simply makes a new one.
 */
#include "app/shell/desktop_build_notifier.h"

#include "app/build/build_process.h"
#include "appkit/workspace.h"

namespace cw {

namespace {

class DesktopBuildNotifier final : public BuildUserNotifier {
public:
    void postUserNotification(const std::string& title, const std::string& body) override {
        ov::Workspace::shared().postNotification(QString::fromStdString(title),
                                                 QString::fromStdString(body));
    }
};

} // namespace

std::shared_ptr<BuildUserNotifier> makeDesktopBuildNotifier() {
    return std::make_shared<DesktopBuildNotifier>();
}

} // namespace cw
