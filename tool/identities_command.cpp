#include "app/build/code_signing_center.h"
#include "tool/tool_commands.h"

namespace cw {

int runIdentitiesCommand() {
    printLine("Code Signing Identities");
    printLine(std::string(48, '-'));
    // The first use of the list runs the keychain listing on this thread and waits for it.
    CodeSigningCenter& center = CodeSigningCenter::sharedCenter();
    const std::vector<CodeSigningIdentity> identities = center.installerIdentities();
    // The center also refreshes in the background; the tool exits right after this command.
    center.waitForRefreshes();
    // Identity files the listing could not read (a password in a secret store out of reach)
    // would otherwise look like no identities at all.
    for (const std::string& problem : center.listingProblems()) {
        printErrorLine(problem);
    }
    if (identities.empty()) {
        printLine("There are no code signing identities available. Make sure you have a "
                  "\"Developer ID (Installer)\" certificate (with the private key) installed on "
                  "your Mac with Keychain Access.");
        return kExitSuccess;
    }
    for (const CodeSigningIdentity& identity : identities) {
        printLine("\u2022 " + identity.name + "\n\t" + identity.hash);
    }
    return kExitSuccess;
}

} // namespace cw
