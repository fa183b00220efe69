// What a failed build tells the user, said the same way by the command-line tool (on standard
// error) and by the application's build sheet: the file concerned and what is wrong with it, and
// for a packaging tool that failed, the last thing that tool said.
//
// Thread rules: any thread (pure functions of their arguments). Nothing is thrown.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace cw {

class BuildError;
class BuildProcess;

// The lines that describe a failure: "<file>: <what is wrong>" as the error says it (with the key
// path or line and column of a document error); the underlying errors follow. Empty for a failure
// that says nothing.
[[nodiscard]] std::vector<std::string> failureDescription(std::exception_ptr failure);

// The last line that isn't blank of what the packaging tool behind `error` wrote (its standard
// error, else its output): where the reason shows, such as a signing identity that is missing or
// a file it could not read. None when no tool ran or it said nothing.
[[nodiscard]] std::optional<std::string> lastToolLine(const BuildError& error);

// A failed build's lines: the error's notice and the tool's last line. Empty unless `process`
// failed.
[[nodiscard]] std::vector<std::string> buildFailureLines(const BuildProcess& process);

} // namespace cw
