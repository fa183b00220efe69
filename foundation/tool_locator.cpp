/*
 * Finds the executable to run for a macOS tool path. locateTool() compares the last path component
 * with a fixed list and puts a match into toolsFolder(), leaving other paths alone. The folder is
 * looked up anew on each match, so a changed environment variable takes effect at once.
 */
#include "foundation/tool_locator.h"

#include <array>
#include <cstdlib>
#include <system_error>

namespace ov {

namespace {

constexpr std::array<std::string_view, 11> kOwnTools = {
    "xar",      "pkgutil", "lipo",       "pkgbuild", "productbuild", "productsign",
    "security", "xcrun",   "notarytool", "stapler",  "spctl",
};

std::filesystem::path executableFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path(error);
    return exe.parent_path();
}

// The error overload turns a path that can't be examined into false, not an exception.
bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

} // namespace

std::filesystem::path toolsFolder() {
    if (const char* overridden = std::getenv("CRATEWRIGHT_TOOLS_DIR"); overridden && *overridden)
        return overridden;
    const std::filesystem::path exeFolder = executableFolder();
    // The first folder that exists wins, so an installation is preferred to a build tree.
    for (const std::filesystem::path& candidate :
         {exeFolder.parent_path() / "libexec" / "cratewright", exeFolder.parent_path() / "tools",
          exeFolder.parent_path() / "Helpers" / "tools", exeFolder / "tools"}) {
        if (isFolder(candidate))
            return candidate;
    }
    return exeFolder;
}

std::filesystem::path locateTool(std::string_view macosPath) {
    const std::filesystem::path path(macosPath);
    const std::string name = path.filename().string();
    for (std::string_view tool : kOwnTools) {
        if (name == tool)
            return toolsFolder() / name;
    }
    return path;
}

} // namespace ov
