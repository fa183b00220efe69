// The private, unique folder that holds the working tree of one build.
//
// Every build gets a folder of its own, made with mkdtemp inside a folder that only the user can
// enter: "com.orvane.cratewright" in the temporary folder, mode 0700, owned by the user. So two
// builds of the same project at the same time never share or remove each other's files, and no
// other user can read the staged payload or plant files in it.
//
// Any thread. Failures throw ov::OVError of the POSIX domain naming the folder concerned; a
// shared folder that belongs to another user, or that is not a real folder, is refused (EPERM).
#pragma once

#include <filesystem>
#include <string_view>

namespace cw {

// The folder, inside `temporaryFolder`, that holds the working trees of this user's builds.
[[nodiscard]] std::filesystem::path buildTreesFolder(const std::filesystem::path& temporaryFolder);

// Makes (or checks) buildTreesFolder(temporaryFolder), then a new folder in it whose name starts
// with `uid` and a hyphen and ends in six random characters. Returns the new folder (mode 0700).
[[nodiscard]] std::filesystem::path
makeBuildWorkingTree(const std::filesystem::path& temporaryFolder, std::string_view uid);

} // namespace cw
