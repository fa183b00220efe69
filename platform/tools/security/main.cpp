// security: lists and imports code-signing identities.
//
//   security find-identity -v [-p basic]
//   security import FILE.p12 [-P PASSWORD]
//
// Identities are the PKCS#12 files of the identities folder; a protected file's password lives in
// the secret store. The listing keeps the layout of Apple's tool, which the build engine parses.
#include "platform/keychain/keychain_error.h"
#include "platform/tools/signing/identity_store.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;

int usage() {
    std::cerr << "usage: security find-identity -v [-p basic]\n"
                 "       security import FILE.p12 [-P PASSWORD]\n";
    return kUsage;
}

int findIdentity(const std::vector<std::string>& arguments) {
    bool validOnly = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "-v") {
            validOnly = true;
        } else if (arguments[i] == "-p" && i + 1 < arguments.size()) {
            // Every identity here is an X.509 identity, so the basic policy is the only one.
            if (arguments[++i] != "basic") {
                std::cerr << "security: find-identity: unknown policy '" << arguments[i] << "'\n";
                return kUsage;
            }
        } else {
            return usage();
        }
    }
    // Only the listing of valid identities is offered: it is the one the build reads.
    if (!validOnly)
        return usage();

    cw::tools::IdentityStore store;
    std::vector<std::string> problems;
    const auto all = store.identities(&problems);
    for (const auto& problem : problems)
        std::cerr << "security: warning: " << problem << "\n";
    const auto now = std::chrono::system_clock::now();
    std::vector<cw::tools::SigningIdentity> valid;
    for (const auto& identity : all) {
        if (identity.isValidAt(now))
            valid.push_back(identity);
    }

    for (size_t i = 0; i < valid.size(); ++i)
        std::printf("  %zu) %s \"%s\"\n", i + 1, valid[i].hash.c_str(), valid[i].name.c_str());
    std::printf("     %zu valid identities found\n", valid.size());
    return 0;
}

int import(const std::vector<std::string>& arguments) {
    std::string file;
    std::string password;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "-P" && i + 1 < arguments.size())
            password = arguments[++i];
        else if (file.empty() && !arguments[i].empty() && arguments[i][0] != '-')
            file = arguments[i];
        else
            return usage();
    }
    if (file.empty())
        return usage();

    cw::tools::IdentityStore store;
    (void)store.importIdentity(file, password);
    std::printf("1 identity imported.\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    try {
        if (command == "find-identity")
            return findIdentity(arguments);
        if (command == "import")
            return import(arguments);
        return usage();
    } catch (const std::exception& error) {
        std::cerr << "security: " << error.what() << "\n";
        return kFailure;
    }
}
