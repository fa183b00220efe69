// OVUpdateInstallerSwap [--remove-old-copy] <old bundle> <archive> <signature>
// OVUpdateInstallerSwap --move-application <bundle> /opt/<Name>.app
//
// Exit status 0 after the swap, writing "old-copy: <path>" on standard output unless the old copy
// was removed, or after the move; 1 when the update or move was refused or failed (the old
// application is in place), with the reason on standard error; 2 for a wrong command line.
//
// SIGTERM, SIGINT and SIGHUP end the unpacking; the private folder is removed before exiting.
// Only the test variant (built with CW_SWAP_TEST_VARIANT, never installed) reads
// CW_SWAP_TEST_KILL_AT=<step> to kill itself at a step, and CW_SWAP_TEST_NO_EXCHANGE to act as on
// a file system without the atomic exchange.
#include "update-helpers/installer/swap/application_move.h"
#include "update-helpers/installer/swap/bundle_swap.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sys/stat.h>

namespace {

std::atomic<bool> gStop{false};

void requestStop(int) {
    gStop = true;
}

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

cw::update_helpers::SwapHooks hooks() {
    cw::update_helpers::SwapHooks result;
#ifdef CW_SWAP_TEST_VARIANT
    using cw::update_helpers::SwapStep;
    const char* killAt = std::getenv("CW_SWAP_TEST_KILL_AT");
    const std::string step = killAt ? killAt : "";
    result.reached = [step](SwapStep reached) {
        const char* names[] = {"unpacked", "beforeExchange", "movedAside", "exchanged"};
        if (step == names[static_cast<int>(reached)])
            std::raise(SIGKILL);
    };
    result.refuseExchange = std::getenv("CW_SWAP_TEST_NO_EXCHANGE") != nullptr;
#endif
    return result;
}

int swapUpdate(char** arguments, bool removeOldCopy) {
    cw::update_helpers::SwapRequest request;
    request.oldBundle = arguments[0];
    request.archive = arguments[1];
    request.signature = arguments[2];
    request.requester = cw::update_helpers::invokingUser();
    request.removeOldCopy = removeOldCopy;
    request.stop = &gStop;
    const auto result = cw::update_helpers::swapBundle(request, hooks());
    std::cout << "old-version: " << result.oldVersion << "\n"
              << "new-version: " << result.newVersion << "\n";
    if (!result.oldCopy.empty())
        std::cout << "old-copy: " << result.oldCopy.string() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The new bundle opens for every account, whatever umask pkexec or the caller left.
    ::umask(022);
    catchStopSignals();
    int first = 1;
    bool removeOldCopy = false;
    bool moveApplication = false;
    if (argc > 1 && std::strcmp(argv[1], "--remove-old-copy") == 0) {
        removeOldCopy = true;
        ++first;
    } else if (argc > 1 && std::strcmp(argv[1], "--move-application") == 0) {
        moveApplication = true;
        ++first;
    }
    if (argc - first != (moveApplication ? 2 : 3)) {
        std::cerr << "usage: OVUpdateInstallerSwap [--remove-old-copy] <old bundle> <archive> "
                     "<signature>\n"
                     "       OVUpdateInstallerSwap --move-application <bundle> "
                  << cw::update_helpers::kSystemApplicationsFolder << "/<Name>.app\n";
        return 2;
    }
    try {
        if (!moveApplication)
            return swapUpdate(argv + first, removeOldCopy);
        cw::update_helpers::moveApplication(argv[first], argv[first + 1],
                                            cw::update_helpers::kSystemApplicationsFolder,
                                            cw::update_helpers::invokingUser());
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
