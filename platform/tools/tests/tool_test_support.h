// Helpers for the packaging tools' tests: where the tools are, and the shared temporary folders,
// files and commands (a tool or an independent reader, run with an argument vector).
#pragma once

#include "platform/pkg/tests/test_support.h"
#include "testing/run_command.h"
#include "testing/temporary_folder.h"
#include "testing/test_files.h"

#include <filesystem>
#include <string>
#include <vector>

namespace cw::tools::testing {

using cw::testing::CommandOptions;
using cw::testing::CommandResult;
using cw::testing::runCommand;

std::filesystem::path toolPath(const std::string& name);

using cw::testing::readFile;
using cw::testing::TemporaryFolder;
using cw::testing::writeFile;

} // namespace cw::tools::testing
