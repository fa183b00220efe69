// The result of one external tool run of a build: exit status, output text, standard-error text.
//
// A plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace cw {

struct ExecuteResult {
    // The tool's exit status; -999 when it could not be launched; a negative signal number when a
    // signal ended it.
    std::int64_t status = 0;
    // Standard output (with standard error when the two were joined), decoded as text.
    std::string output;
    // Standard error when it was kept apart; empty otherwise.
    std::string stdErr;

    bool operator==(const ExecuteResult&) const = default;
};

} // namespace cw
