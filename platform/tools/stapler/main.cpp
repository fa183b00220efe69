// stapler: fetches a package's notarization ticket from the ticket-delivery service and appends it
// to the package (staple), or says whether the package's own ticket is stapled to it (validate).
//
// The build engine takes "The staple and validate action worked!" on standard output with exit
// status 0 as success; every failure names its reason and exits with a sysexits-style status.
#include "platform/notary/notary_error.h"
#include "platform/notary/notary_settings.h"
#include "platform/notary/stapled_ticket.h"
#include "platform/notary/ticket_client.h"
#include "platform/pkg/pkg_error.h"
#include "platform/tools/tool_arguments.h"
#include "platform/tools/tool_main.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kUsageError = 64;
constexpr int kDataError = 65;   // not a package, or no ticket for it
constexpr int kNoInput = 66;     // the file is missing or unreadable
constexpr int kUnavailable = 69; // the ticket service failed
constexpr int kCannotWrite = 73; // the ticket could not be appended

int fail(const std::string& action, int status) {
    std::printf("The %s action failed! Error %d.\n", action.c_str(), status);
    return status;
}

int staple(const std::filesystem::path& path) {
    const std::string action = "staple and validate";
    std::printf("Processing: %s\n", path.c_str());
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        std::printf("%s does not exist or is not a file.\n", path.c_str());
        return fail(action, kNoInput);
    }
    std::string recordName;
    try {
        recordName = cw::notary::ticketRecordName(path);
    } catch (const cw::pkg::PkgError& failure) {
        std::printf("%s is not a flat package that can be stapled: %s\n", path.c_str(),
                    failure.description().c_str());
        return fail(action, kDataError);
    }
    std::optional<std::string> ticket;
    try {
        ticket =
            cw::notary::lookUpTicket(cw::notary::NotarySettings::fromEnvironment(), recordName);
    } catch (const cw::notary::NotaryError& failure) {
        std::printf("The ticket could not be looked up: %s\n", failure.what());
        return fail(action, kUnavailable);
    }
    if (!ticket) {
        std::printf("Could not find base64 encoded ticket in response for %s\n",
                    recordName.c_str());
        return fail(action, kDataError);
    }
    // A ticket for another package would make the package look notarized when it is not.
    if (!cw::notary::ticketNamesRecord(*ticket, recordName)) {
        std::printf("The ticket in the response for %s does not name this package.\n",
                    recordName.c_str());
        return fail(action, kDataError);
    }
    try {
        cw::notary::stapleTicket(path, *ticket);
    } catch (const cw::notary::NotaryError& failure) {
        std::printf("%s\n", failure.what());
        return fail(action, kCannotWrite);
    }
    if (cw::notary::stapledTicket(path) != ticket) {
        std::printf("The stapled ticket could not be read back from %s.\n", path.c_str());
        return fail(action, kCannotWrite);
    }
    std::printf("The staple and validate action worked!\n");
    return 0;
}

int validate(const std::filesystem::path& path) {
    std::printf("Processing: %s\n", path.c_str());
    cw::notary::StapledTicketCheck check;
    try {
        check = cw::notary::checkStapledTicket(path);
    } catch (const std::exception& failure) {
        std::printf("%s\n", failure.what());
        return fail("validate", kNoInput);
    }
    switch (check.state) {
    case cw::notary::StapledTicketState::valid:
        std::printf("The validate action worked!\n");
        return 0;
    case cw::notary::StapledTicketState::none:
        std::printf("%s does not have a ticket stapled to it.\n", path.c_str());
        return kDataError;
    case cw::notary::StapledTicketState::damaged:
    case cw::notary::StapledTicketState::foreign:
        break;
    }
    std::printf("%s: %s.\n", path.c_str(), check.reason.c_str());
    return fail("validate", kDataError);
}

int run(const std::vector<std::string>& arguments) {
    const cw::tools::ToolArguments args(arguments,
                                        {.subcommands = {{.name = "staple"}, {.name = "validate"}},
                                         .errors = cw::tools::ArgumentErrorTexts::uniform("")});
    if (args.positionals().size() != 1)
        throw cw::tools::UsageError("");
    const std::filesystem::path path = args.positionals()[0];
    return args.subcommand() == "staple" ? staple(path) : validate(path);
}

} // namespace

int main(int argc, char** argv) {
    return cw::tools::runTool(
        {.name = "stapler",
         .usage = "Usage: stapler staple PATH\n       stapler validate PATH\n",
         .helpArguments = {},
         .usageStatus = kUsageError,
         .failureStream = cw::tools::OutputStream::standardOutput},
        argc, argv, run);
}
