// OVUpdateLauncher <process id> <application bundle> <"debug" or anything else>
//
// Exit status 1 for another number of arguments (nothing is started); 0 once the application has
// been started (or could not be: that is logged).
#include "update-helpers/launcher/launcher.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <syslog.h>

int main(int argc, char** argv) {
    if (argc != 4)
        return 1;
    const bool debug = std::strcmp(argv[3], "debug") == 0;
    // Text that does not read as a number reads as 0: nothing to wait for.
    const pid_t pid = static_cast<pid_t>(std::strtol(argv[1], nullptr, 10));
    if (debug)
        syslog(LOG_NOTICE, "OVUpdateLauncher is waiting for app to terminate...");
    cw::update_helpers::waitForProcessToEnd(pid);
    if (debug)
        syslog(LOG_NOTICE, "OVUpdateLauncher will launch %s", argv[2]);
    try {
        cw::update_helpers::launchBundle(argv[2]);
    } catch (const std::exception& error) {
        syslog(LOG_ERR, "OVUpdateLauncher could not launch %s: %s", argv[2], error.what());
    }
    return 0;
}
