// The tool's build command: "<document> <destination> [options]" builds one project document into
// one installer package, echoing the build log to standard output.
//
// Main thread only; it runs the main queue until the build has ended. Returns the exit code:
// kExitMissingArguments or kExitWrongArguments (tool_commands.h) for a bad command line, else the
// build's outcome (buildExitCode); SIGINT, SIGTERM and SIGHUP cancel the build (12), a second one
// ends the tool at once (see interruption.h). Throws only when the document cannot be read, which
// happens before any option is looked at.
#pragma once

#include "app/build/build_process_status.h"
#include "app/build/command_line_build_params.h"

#include <optional>
#include <string>
#include <vector>

namespace cw {

// 0 for done, 6 for failed, 12 for cancelled.
[[nodiscard]] int buildExitCode(BuildProcessStatus status);

// The options after the two paths, read from left to right into the overrides of a build; none
// when an argument is no option or a value-taking option has no value after it.
[[nodiscard]] std::optional<CommandLineBuildParams>
parseBuildOptions(const std::vector<std::string>& options);

[[nodiscard]] int runBuildCommand(const std::vector<std::string>& arguments);

} // namespace cw
