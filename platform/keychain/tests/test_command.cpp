/*
 * Hands a command line, extra environment and input to ov::runProcess and turns a std::exception
 * from it into a result, so a test checks one struct either way.
 */
#include "platform/keychain/tests/test_command.h"

#include "foundation/child_process.h"

namespace cw::testing {

CommandResult runCommand(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         const std::string& input) {
    ov::ProcessOptions options;
    // at() throws std::out_of_range for an empty list, outside the try below.
    options.executable = arguments.at(0);
    options.arguments.assign(arguments.begin() + 1, arguments.end());
    options.environmentOverlay = environment;
    options.standardInput = input;
    try {
        const ov::ProcessResult result = ov::runProcess(options);
        return {result.status, result.stdoutText, result.stderrText};
    } catch (const std::exception& error) {
        return {127, "", error.what()};
    }
}

} // namespace cw::testing
