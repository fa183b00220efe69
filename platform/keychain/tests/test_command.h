// Runs a command for a test and collects what it printed: a shorthand over ov::runProcess.
//
// Test support only; blocks until the command exits. A command that cannot be started gives
// status 127 and the reason in `errorText`.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace cw::testing {

struct CommandResult {
    int status = -1; // exit status, or the negative signal number
    std::string outputText;
    std::string errorText;
};

// `arguments[0]` is the program, looked up in PATH when it has no slash. `environment` entries are
// set on top of this process's environment.
CommandResult runCommand(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {},
                         const std::string& input = {});

} // namespace cw::testing
