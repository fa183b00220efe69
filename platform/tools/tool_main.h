// The frame every tool's main() runs in: it answers the help arguments, runs the tool's body and
// turns what the body throws into the tool's error output and exit status.
//
// By default errors go to standard error as "tool: message" with exit status 1, and usage errors
// print the usage text after that line. Tools whose callers expect another shape (a prefix such
// as "Error: ", errors on standard output, sysexits-style statuses) set the frame's knobs.
//
// For tool executables only; libraries never print or exit.
#pragma once

#include "foundation/ov_error.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cw::tools {

// The domain of the tools' own errors (they are ov::OVErrors; what() is the message). A
// ToolFailure's code is its exit status.
inline constexpr const char* kToolErrorDomain = "cw.tool";

// Thrown for a command line the tool does not accept; the frame prints the usage after it. An
// empty message prints the usage alone.
class UsageError : public ov::OVError {
public:
    explicit UsageError(const std::string& message) : ov::OVError(kToolErrorDomain, 0, message) {}
};

// A failure with an exit status of its own, reported like any other failure.
class ToolFailure : public ov::OVError {
public:
    ToolFailure(int status, const std::string& message)
        : ov::OVError(kToolErrorDomain, status, message), m_status(status) {}
    [[nodiscard]] int status() const { return m_status; }

private:
    int m_status;
};

enum class OutputStream { standardOutput, standardError };

struct ToolFrame {
    std::string_view name{};
    std::string_view usage{};
    // Any argument equal to one of these prints the usage on standard output and exits 0
    // without running the body.
    std::vector<std::string> helpArguments = {"--help", "-h"};
    // Before a usage error's message (on standard error); the tool's name and ": " when unset.
    std::optional<std::string> usagePrefix{};
    int usageStatus = 1;
    // Before a failure's message; the tool's name and ": " when unset.
    std::optional<std::string> failurePrefix{};
    OutputStream failureStream = OutputStream::standardError;
    int failureStatus = 1;
};

// Runs `body`, which returns the exit status, with the arguments after the program name.
int runTool(const ToolFrame& frame, int argc, char** argv,
            const std::function<int(const std::vector<std::string>& arguments)>& body);

} // namespace cw::tools
