// Helpers for the tool's tests: temporary folders and runs of the real cratewright executable
// with its user folders pointed into a temporary folder.
#pragma once

#include "foundation/child_process.h"
#include "testing/temporary_folder.h"
#include "testing/test_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace cw::tool_testing {

namespace fs = std::filesystem;

using cw::testing::readFile;
using TempDir = cw::testing::TemporaryFolder;
using cw::testing::writeFile;

// Where a test's runs of the tool keep the user's files.
struct ToolHome {
    explicit ToolHome(const fs::path& root) : root(root) {}
    fs::path root;

    [[nodiscard]] fs::path configFolder() const { return root / "config"; }

    [[nodiscard]] std::map<std::string, std::string> environment() const {
        return {{"XDG_CONFIG_HOME", (root / "config").string()},
                {"XDG_DATA_HOME", (root / "data").string()},
                {"XDG_STATE_HOME", (root / "state").string()},
                {"XDG_CACHE_HOME", (root / "cache").string()},
                {"HOME", (root / "home").string()},
                {"TMPDIR", (root / "tmp").string()}};
    }
};

inline fs::path toolExecutable() {
    return fs::path(CW_BIN_OUTPUT_DIR) / "cratewright";
}

// Runs cratewright with `arguments` in `workingDirectory`; `extraEnvironment` is laid over the
// home's variables.
inline ov::ProcessResult runTool(const ToolHome& home, const std::vector<std::string>& arguments,
                                 const fs::path& workingDirectory,
                                 const std::map<std::string, std::string>& extraEnvironment = {}) {
    for (const char* folder : {"config", "data", "state", "cache", "home", "tmp"}) {
        fs::create_directories(home.root / folder);
    }
    ov::ProcessOptions options;
    options.executable = toolExecutable().string();
    options.arguments = arguments;
    options.workingDirectory = workingDirectory;
    options.environmentOverlay = home.environment();
    for (const auto& [name, value] : extraEnvironment) {
        options.environmentOverlay[name] = value;
    }
    return ov::runProcess(options);
}

} // namespace cw::tool_testing
