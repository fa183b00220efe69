// Runs a command for a test and collects what it printed: a shorthand over ov::runProcess.
//
// Test support only; blocks until the command exits. A command that cannot be started gives
// status 127 and the reason in `errorText`.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cw::testing {

struct CommandOptions {
    // Set on top of this process's environment.
    std::map<std::string, std::string> environment = {};
    // Standard input: these bytes, or the contents of `inputFile` when that is given.
    std::string input = {};
    std::filesystem::path inputFile = {};
    // When given, standard output goes into this file instead of `outputText`.
    std::filesystem::path outputFile = {};
};

struct CommandResult {
    int status = -1;        // exit status, or the negative signal number
    std::string outputText; // standard output
    std::string errorText;  // standard error
};

// `arguments[0]` is the program, looked up in PATH when it has no slash.
CommandResult runCommand(const std::vector<std::string>& arguments,
                         const CommandOptions& options = {});

// Whether a program of that name is found in PATH.
[[nodiscard]] bool commandExists(const std::string& name);

} // namespace cw::testing
