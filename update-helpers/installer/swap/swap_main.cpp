// OVUpdateInstallerSwap [--remove-old-copy] <old bundle> <archive> <signature>
// OVUpdateInstallerSwap --move-application <bundle> /opt/<Name>.app
//
// Exit status 0 after the swap, writing "old-copy: <path>" on standard output unless the old copy
// was removed, or after the move; 1 when the update or move was refused or failed (the old
// application is in place), with the reason on standard error; 2 for a wrong command line.
#include "update-helpers/installer/swap/application_move.h"
#include "update-helpers/installer/swap/bundle_swap.h"

#include <cstring>
#include <iostream>
#include <sys/stat.h>

namespace {

int swapUpdate(char** arguments, bool removeOldCopy) {
    const auto result = cw::update_helpers::swapBundle(arguments[0], arguments[1], arguments[2]);
    std::cout << "old-version: " << result.oldVersion << "\n"
              << "new-version: " << result.newVersion << "\n";
    if (removeOldCopy) {
        std::error_code error;
        std::filesystem::remove_all(result.oldCopy, error);
        if (error)
            std::cout << "old-copy: " << result.oldCopy.string() << "\n";
    } else {
        std::cout << "old-copy: " << result.oldCopy.string() << "\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The new bundle opens for every account, whatever umask pkexec or the caller left.
    ::umask(022);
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
