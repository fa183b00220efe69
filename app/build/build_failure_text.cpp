/*
 * Turns the failure of a build into lines of text for the user. buildFailureLines() rethrows the
 * stored exception to learn its type: a BuildError gives its title, its detail split into lines
 * and the tool's last line, while any other exception goes through failureDescription(). That
 * function walks an ov::OVError and its underlying errors, and uses the what() text of other
 * standard exceptions.
 */
#include "app/build/build_failure_text.h"

#include "app/build/build_error.h"
#include "app/build/build_process.h"
#include "foundation/ov_error.h"

#include <sstream>

namespace cw {

namespace {

// Goes depth first, so an error's line stands before those of its underlying errors. Subject
// "a.txt" with reason "is missing" gives "a.txt: is missing".
void describeError(const ov::OVError& error, std::vector<std::string>& lines) {
    const std::string& what =
        error.failureReason().empty() ? error.description() : error.failureReason();
    lines.push_back(error.subject().empty() ? what : error.subject() + ": " + what);
    for (const ov::OVError& underlying : error.underlyingErrors()) {
        describeError(underlying, lines);
    }
}

} // namespace

std::vector<std::string> failureDescription(std::exception_ptr failure) {
    std::vector<std::string> lines;
    try {
        // `failure` must hold an exception, since rethrowing a null pointer is undefined.
        std::rethrow_exception(failure);
    } catch (const ov::OVError& error) {
        describeError(error, lines);
    } catch (const std::exception& error) {
        if (*error.what() != '\0') {
            lines.emplace_back(error.what());
        }
    } catch (...) {
    }
    return lines;
}

std::optional<std::string> lastToolLine(const BuildError& error) {
    const auto& result = error.result();
    if (!result) {
        return std::nullopt;
    }
    // The output is used only when standard error has no bytes at all.
    std::istringstream output(result->stdErr.empty() ? result->output : result->stdErr);
    std::string last;
    for (std::string line; std::getline(output, line);) {
        // The carriage return counts as blank, so an empty line ending in CR LF does not replace
        // the last real one.
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            last = line;
        }
    }
    if (last.empty()) {
        return std::nullopt;
    }
    return last;
}

std::vector<std::string> buildFailureLines(const BuildProcess& process) {
    if (process.status() != BuildProcessStatus::failed || !process.error()) {
        return {};
    }
    try {
        std::rethrow_exception(process.error());
    } catch (const BuildError& error) {
        std::vector<std::string> lines = {error.noticeTitle()};
        // The detail of a validation error only points to the build log, so its message is shown
        // instead.
        const std::string detail = error.kind() == BuildError::Kind::validationError
                                       ? error.message()
                                       : error.noticeDetail();
        std::istringstream detailLines(detail);
        for (std::string line; std::getline(detailLines, line);) {
            if (!line.empty()) {
                lines.push_back(line);
            }
        }
        if (std::optional<std::string> last = lastToolLine(error)) {
            lines.push_back(*last);
        }
        return lines;
    } catch (...) {
        return failureDescription(std::current_exception());
    }
}

} // namespace cw
