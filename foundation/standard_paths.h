// The folders that stand in for the macOS standard folders, following the XDG base directories.
//
// Any thread. These functions only compute paths: they create nothing and never fail. An XDG
// variable that is unset, empty or not an absolute path is ignored, as the XDG rules ask; the home
// folder is $HOME, else the account's home from the password database.
#pragma once

#include <filesystem>
#include <string_view>

namespace ov {

// $XDG_DATA_HOME/<name> (default ~/.local/share/<name>); stands in for Application Support.
[[nodiscard]] std::filesystem::path applicationSupportFolder(std::string_view name);

// $XDG_STATE_HOME (default ~/.local/state); stands in for ~/Library/Logs.
[[nodiscard]] std::filesystem::path logsFolder();

// The XDG desktop folder: $XDG_DESKTOP_DIR, else XDG_DESKTOP_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop.
[[nodiscard]] std::filesystem::path desktopFolder();

// The XDG download folder, found like the desktop folder (XDG_DOWNLOAD_DIR), else ~/Downloads.
[[nodiscard]] std::filesystem::path downloadsFolder();

// $TMPDIR, else /tmp.
[[nodiscard]] std::filesystem::path temporaryFolder();

// $XDG_CONFIG_HOME (default ~/.config); user-defaults domains live here.
[[nodiscard]] std::filesystem::path configFolder();

// $XDG_CACHE_HOME (default ~/.cache); stands in for ~/Library/Caches.
[[nodiscard]] std::filesystem::path cacheFolder();

// $HOME, else the home folder of the current user's account.
[[nodiscard]] std::filesystem::path homeFolder();

} // namespace ov
