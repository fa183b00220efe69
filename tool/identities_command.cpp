#include "app/build/code_signing_center.h"
#include "foundation/main_queue.h"
#include "foundation/notification_center.h"
#include "tool/tool_commands.h"

namespace cw {

int runIdentitiesCommand() {
    printLine("Code Signing Identities");
    printLine(std::string(48, '-'));
    // Making the shared store starts a listing in the background, which ends by caching what it
    // found in the user defaults and then announces the change on the main queue. The command
    // waits for that announcement before it returns: a process exiting under the listing would
    // destroy static objects the listing still uses (the user defaults, its output pattern).
    ov::ObservationToken refreshed = ov::NotificationCenter::defaultCenter().addObserver(
        CodeSigningIdentitiesDidChangeNotificationName, nullptr, std::nullopt,
        [](const ov::Notification&) { ov::MainQueue::stop(); });
    // The first use of the list runs the listing on this thread and waits for it.
    const std::vector<CodeSigningIdentity> identities =
        CodeSigningCenter::sharedCenter().installerIdentities();
    if (identities.empty()) {
        printLine("There are no code signing identities available. Make sure you have a "
                  "\"Developer ID (Installer)\" certificate (with the private key) installed on "
                  "your Mac with Keychain Access.");
    } else {
        for (const CodeSigningIdentity& identity : identities) {
            printLine("\u2022 " + identity.name + "\n\t" + identity.hash);
        }
    }
    ov::MainQueue::runUntilStopped();
    return kExitSuccess;
}

} // namespace cw
