// security: lists and imports code-signing identities.
//
//   security find-identity -v [-p basic]
//   security import FILE.p12 [-P PASSWORD]
//
// Identities are the PKCS#12 files of the identities folder; a protected file's password lives in
// the secret store. The listing keeps the layout of Apple's tool, which the build engine parses.
#include "platform/keychain/keychain_error.h"
#include "platform/tools/signing/identity_store.h"
#include "platform/tools/tool_arguments.h"
#include "platform/tools/tool_main.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using cw::tools::OptionSpec;
using cw::tools::UsageError;

constexpr int kUsageStatus = 2;

constexpr const char* kUsage = "usage: security find-identity -v [-p basic]\n"
                               "       security import FILE.p12 [-P PASSWORD]\n";

int findIdentity(const cw::tools::ToolArguments& arguments) {
    // Every identity here is an X.509 identity, so the basic policy is the only one.
    if (const auto policy = arguments.value("-p"); policy && *policy != "basic")
        throw cw::tools::ToolFailure(kUsageStatus,
                                     "find-identity: unknown policy '" + *policy + "'");
    // Only the listing of valid identities is offered: it is the one the build reads.
    if (!arguments.has("-v") || !arguments.positionals().empty())
        throw UsageError("");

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

int import(const cw::tools::ToolArguments& arguments) {
    if (arguments.positionals().size() != 1 || arguments.positionals()[0].empty())
        throw UsageError("");

    cw::tools::IdentityStore store;
    (void)store.importIdentity(arguments.positionals()[0], arguments.value("-P").value_or(""));
    std::printf("1 identity imported.\n");
    return 0;
}

int run(const std::vector<std::string>& arguments) {
    const cw::tools::ToolArguments parsed(
        arguments,
        {.subcommands = {{.name = "find-identity",
                          .options = {OptionSpec::flag({"-v"}),
                                      OptionSpec::replaceableValue({"-p"})}},
                         {.name = "import", .options = {OptionSpec::replaceableValue({"-P"})}}},
         .errors = cw::tools::ArgumentErrorTexts::uniform("")});
    if (parsed.subcommand() == "find-identity")
        return findIdentity(parsed);
    return import(parsed);
}

} // namespace

int main(int argc, char** argv) {
    return cw::tools::runTool(
        {.name = "security", .usage = kUsage, .helpArguments = {}, .usageStatus = kUsageStatus},
        argc, argv, run);
}
