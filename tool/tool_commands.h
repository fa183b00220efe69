// The cratewright tool's entry point, its usage text and its small commands: info, identities and
// create. The build command is in build_command.h.
//
// Main thread only. Everything is written to standard output, each item followed by one line feed
// and flushed at once (the build log writes there too, from other threads). A command returns the
// tool's exit code; a failure of its work (a document that cannot be read or written) is thrown
// and turned by runTool() into "An error occurred." and kExitError, followed on standard error by
// what went wrong. Warnings (values of a document that reading dropped or replaced) and notices go
// to standard error too, one line each, so that scripts reading standard output see the same text.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

class PkgInstaller;

inline constexpr int kExitSuccess = 0;
// "Not enough arguments.", "Missing value for --package-name", "Must be two arguments."; the
// shell sees 255.
inline constexpr int kExitMissingArguments = -1;
// "Wrong arguments."
inline constexpr int kExitWrongArguments = 2;
// A command's work threw; the shell sees 25.
inline constexpr int kExitError = -999;

// Writes `text` and one line feed to standard output and flushes.
void printLine(std::string_view text);
// Writes `text` and one line feed to standard error.
void printErrorLine(std::string_view text);

// Reads the project at `path` (made absolute) and prints the reading's warnings on standard
// error, each as "warning: <key path>: <what happened>". Throws the reader's errors.
[[nodiscard]] std::unique_ptr<PkgInstaller> readProject(const std::string& path);

// The text that "help", "--help" and a bare invocation print.
[[nodiscard]] const std::string& usageText();

// Dispatches on arguments[1] (arguments[0] is the program's path) and returns the exit code.
[[nodiscard]] int runTool(const std::vector<std::string>& arguments);

// "info [--package-name ...] <document>": prints "<name>.pkg" once for every "--package-name"
// before the document path. Throws the document reader's errors.
[[nodiscard]] int runInfoCommand(std::vector<std::string> arguments);

// Lists the installer signing identities of the keychain. Never throws.
[[nodiscard]] int runIdentitiesCommand();

// "create [--package-name <name>] <document>": writes a new default project document (one JSON
// file, atomically) at the path, which is used as given. Throws serialisation and write errors.
[[nodiscard]] int runCreateCommand(std::vector<std::string> arguments);

} // namespace cw
