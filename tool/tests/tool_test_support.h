// Helpers for the tool's tests: temporary folders and runs of the real cratewright executable
// with its user folders pointed into a temporary folder.
#pragma once

#include "foundation/child_process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace cw::tool_testing {

namespace fs = std::filesystem;

// A folder made with mkdtemp, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "cw-tool-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = buffer.data();
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const fs::path& path() const { return m_path; }
    [[nodiscard]] fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

inline void writeFile(const fs::path& path, const std::string& contents,
                      fs::perms permissions = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    fs::permissions(path, permissions);
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
