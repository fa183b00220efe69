// The frame every tool's main() runs in: errors go to standard error as "tool: message" and
// become exit status 1; usage errors print the usage text and give status 1 as well.
//
// For tool executables only; libraries never print or exit.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cw::tools {

// Thrown for a command line the tool does not accept; the frame prints the usage after it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs `body`, which returns the exit status; `usage` is printed for --help (status 0, on
// standard output) and after a UsageError (status 1, on standard error).
int runTool(std::string_view toolName, std::string_view usage, int argc, char** argv,
            const std::function<int(const std::vector<std::string>& arguments)>& body);

} // namespace cw::tools
