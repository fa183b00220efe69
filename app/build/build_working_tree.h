// The private, unique folder that holds the working tree of one build.
//
// Every build gets a folder of its own, made with mkdtemp inside a folder that only the user can
// enter: "com.orvane.cratewright-" and the user id in the temporary folder, mode 0700, owned by
// the user. So two builds of the same project at the same time never share or remove each other's
// files, no other user can read the staged payload or plant files in it, and another account that
// made a folder of that name first cannot take over ours.
//
// A build holds an exclusive lock (flock) on the file ".lock" inside its tree for as long as the
// tree exists. A build that was killed outright leaves its tree with a free lock; the next build
// of this user removes such trees before it makes its own, so a crash costs disk space only until
// then. Trees whose lock is held (builds running now) are never touched.
//
// Any thread; one BuildWorkingTree belongs to one owner. Failures throw ov::OVError of the POSIX
// domain naming the folder concerned; a trees folder that belongs to another user, that is not a
// real folder, or that others may enter is refused (EACCES) with a text that says which.
#pragma once

#include "foundation/file_descriptor.h"

#include <filesystem>
#include <string_view>

namespace cw {

// The folder, inside `temporaryFolder`, that holds the working trees of this user's builds.
[[nodiscard]] std::filesystem::path buildTreesFolder(const std::filesystem::path& temporaryFolder);

// Removes the trees in `treesFolder` that belong to this user and whose lock is free. Never
// throws: a tree that cannot be removed is left for a later build.
void removeAbandonedBuildTrees(const std::filesystem::path& treesFolder);

class BuildWorkingTree {
public:
    // Makes (or checks) buildTreesFolder(temporaryFolder), removes abandoned trees in it, then
    // makes a new locked tree whose name starts with `uid` and a hyphen and ends in six random
    // characters (mode 0700).
    [[nodiscard]] static BuildWorkingTree make(const std::filesystem::path& temporaryFolder,
                                               std::string_view uid);

    BuildWorkingTree(BuildWorkingTree&& other) noexcept = default;
    BuildWorkingTree& operator=(BuildWorkingTree&& other) noexcept = default;
    BuildWorkingTree(const BuildWorkingTree&) = delete;
    BuildWorkingTree& operator=(const BuildWorkingTree&) = delete;
    // Destroying it releases the lock; a tree not removed by then is left for the next build to
    // remove.

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

    // Removes the tree while still holding its lock, then releases the lock. Throws the file
    // system's error (the lock is released in any case).
    void remove();

private:
    BuildWorkingTree(std::filesystem::path path, ov::FileDescriptor lock);

    std::filesystem::path m_path;
    ov::FileDescriptor m_lock; // holds the flock on ".lock"
};

} // namespace cw
