/*
 * Computes folder paths by trying sources in order and taking the first usable one: an environment
 * variable, then for the desktop and download folders a line of user-dirs.dirs, then a fixed name
 * under the home folder. The base-directory functions share xdgFolder() and the two user folders
 * share userFolder(); both fall back on homeFolder(), which has its own chain ending in "/".
 * Nothing is cached, so a changed environment shows in the next call.
 */
#include "foundation/standard_paths.h"

#include "foundation/file_contents.h"

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace ov {

namespace {

std::optional<std::filesystem::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value || value[0] != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

std::filesystem::path xdgFolder(const char* variable, const char* fallbackUnderHome) {
    if (auto value = absoluteVariable(variable))
        return *value;
    return homeFolder() / fallbackUnderHome;
}

// Reads <variable>="$HOME/..." or an absolute path from user-dirs.dirs (shell syntax, but only
// these two forms are allowed in that file).
std::optional<std::filesystem::path> fromUserDirs(const std::string& variable) {
    std::istringstream in;
    try {
        // configFolder() takes its path from xdgFolder() and not from userFolder(), so this lookup
        // cannot call itself. An OVError from the read counts as "no entry", which leaves the
        // caller its fallback.
        in.str(readFileContents(configFolder() / "user-dirs.dirs", kSmallTextFileSizeLimit));
    } catch (const OVError&) {
        return std::nullopt;
    }
    std::string line;
    // The "=" keeps a longer variable name with the same beginning from matching.
    const std::string key = variable + "=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        // A lone quote would be front and back at once, and front() of an empty string is
        // undefined, so the size is tested first.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            return std::nullopt;
        value = value.substr(1, value.size() - 2);
        const std::string homePrefix = "$HOME";
        if (value.rfind(homePrefix, 0) == 0) {
            std::string rest = value.substr(homePrefix.size());
            if (rest.empty() || rest == "/")
                return homeFolder();
            // "$HOMEWORK/x" also starts with the prefix; its rest "WORK/x" is refused here.
            if (rest.front() != '/')
                return std::nullopt;
            // The slash must go: joining an absolute right side replaces the left one.
            // "$HOME/Desk" leaves "/Desk", and "Desk" is appended to the home folder.
            return homeFolder() / rest.substr(1);
        }
        if (!value.empty() && value.front() == '/')
            return std::filesystem::path(value);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // `entry` points into this buffer, so it must live until pw_dir has been copied into the
    // returned path.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r() also returns 0 when the user has no entry; only a null `found` tells that
    // apart.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::filesystem::path applicationSupportFolder(std::string_view name) {
    return xdgFolder("XDG_DATA_HOME", ".local/share") / name;
}

std::filesystem::path logsFolder() {
    return xdgFolder("XDG_STATE_HOME", ".local/state");
}

// The user folder `variable` names: the variable itself, else user-dirs.dirs, else ~/<fallback>.
static std::filesystem::path userFolder(const char* variable, const char* fallbackUnderHome) {
    if (auto value = absoluteVariable(variable))
        return *value;
    if (auto fromFile = fromUserDirs(variable))
        return *fromFile;
    return homeFolder() / fallbackUnderHome;
}

std::filesystem::path desktopFolder() {
    return userFolder("XDG_DESKTOP_DIR", "Desktop");
}

std::filesystem::path downloadsFolder() {
    return userFolder("XDG_DOWNLOAD_DIR", "Downloads");
}

std::filesystem::path temporaryFolder() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        return tmp;
    return "/tmp";
}

std::filesystem::path configFolder() {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path cacheFolder() {
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

} // namespace ov
