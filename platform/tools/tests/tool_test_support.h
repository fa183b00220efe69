// Helpers for the packaging tools' tests: temporary folders, files, and running
// a tool or an independent reader with an argument vector.
#pragma once

#include "platform/pkg/tests/test_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace cw::tools::testing {

struct CommandResult {
    int status = -1;
    std::string output; // standard output
    std::string errors; // standard error
};

// Runs `arguments[0]` (looked up in PATH when it has no slash) without a shell;
// `standardOutputFile`, when given, receives standard output instead.
CommandResult runCommand(const std::vector<std::string>& arguments,
                         const std::filesystem::path& standardOutputFile = {});

std::filesystem::path toolPath(const std::string& name);

// The platform/pkg tests' private temporary folder, made writable again before it is removed.
using TemporaryFolder = cw::pkg::test::TempDir;

void writeFile(const std::filesystem::path& path, const std::string& contents,
               unsigned mode = 0644);
using cw::pkg::test::readFile;

} // namespace cw::tools::testing
