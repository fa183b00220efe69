// OVUpdateInstallerSwap [--remove-old-copy] <old bundle> <archive> <signature>
//
// Exit status 0 after the swap, writing "old-copy: <path>" on standard output unless the old copy
// was removed; 1 when the update was refused or the swap failed (the old application is in
// place), with the reason on standard error; 2 for a wrong command line.
#include "update-helpers/installer/swap/bundle_swap.h"

#include <cstring>
#include <iostream>
#include <sys/stat.h>

int main(int argc, char** argv) {
    // The new bundle opens for every account, whatever umask pkexec or the caller left.
    ::umask(022);
    int first = 1;
    bool removeOldCopy = false;
    if (argc > 1 && std::strcmp(argv[1], "--remove-old-copy") == 0) {
        removeOldCopy = true;
        ++first;
    }
    if (argc - first != 3) {
        std::cerr << "usage: OVUpdateInstallerSwap [--remove-old-copy] <old bundle> <archive> "
                     "<signature>\n";
        return 2;
    }
    try {
        const auto result =
            cw::update_helpers::swapBundle(argv[first], argv[first + 1], argv[first + 2]);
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
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
