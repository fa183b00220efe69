#include "update-helpers/installer/swap/application_move.h"

#include "update-helpers/installer/swap/bundle_swap.h"
#include "update-helpers/installer/swap/requesting_user.h"
#include "update/unpack/folder_descriptor.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cw::update_helpers {

namespace fs = std::filesystem;
using update::Descriptor;

namespace {

// Deeper than any real bundle; keeps a crafted one from using up descriptors.
constexpr int kMaximumDepth = 128;

[[noreturn]] void fail(const std::string& what, const fs::path& path) {
    throw SwapError(what + " " + path.string() + ". " + std::strerror(errno));
}

// Whether `reader` could read (and, for a folder, enter) the item by its mode bits. Group rights
// are not counted, so nothing is disclosed through a group the user is not in.
bool readableBy(const struct stat& status, uid_t reader) {
    if (reader == 0)
        return true;
    const bool folder = S_ISDIR(status.st_mode);
    if (status.st_uid == reader)
        return (status.st_mode & S_IRUSR) && (!folder || (status.st_mode & S_IXUSR));
    return (status.st_mode & S_IROTH) && (!folder || (status.st_mode & S_IXOTH));
}

void requireReadable(const struct stat& status, uid_t reader, const fs::path& path) {
    if (!readableBy(status, reader))
        throw SwapError(path.string() + " is not readable by the user moving it.");
}

void copyFile(int sourceFolder, int targetFolder, const char* name, uid_t reader,
              const fs::path& path) {
    // O_NONBLOCK: a name swapped for a pipe must not hang the copy; it is refused below.
    Descriptor in(::openat(sourceFolder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (in.get() < 0 || ::fstat(in.get(), &status) != 0)
        fail("Couldn't read", path);
    if (!S_ISREG(status.st_mode))
        throw SwapError(path.string() + " changed while it was copied.");
    requireReadable(status, reader, path);
    Descriptor out(
        ::openat(targetFolder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        fail("Couldn't write the copy of", path);
    switch (update::copyContents(in.get(), out.get())) {
    case update::CopyFailure::reading:
        fail("Couldn't read", path);
    case update::CopyFailure::writing:
        fail("Couldn't write the copy of", path);
    case update::CopyFailure::none:
        break;
    }
    // Executable or not, readable by all, writable by the owner only; never set-id.
    const mode_t mode = (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) ? 0755 : 0644;
    if (::fchmod(out.get(), mode) != 0)
        fail("Couldn't write the copy of", path);
}

void copyLink(int sourceFolder, int targetFolder, const char* name, const fs::path& path) {
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = ::readlinkat(sourceFolder, name, target.data(), target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size())
        fail("Couldn't read the link", path);
    target[static_cast<size_t>(length)] = '\0';
    if (::symlinkat(target.data(), targetFolder, name) != 0)
        fail("Couldn't write the copy of", path);
}

// Copies the contents of the open folder `source` into the open, empty folder `target`.
void copyFolder(int source, int target, uid_t reader, const fs::path& path, int depth) {
    if (depth > kMaximumDepth)
        throw SwapError(path.string() + " is nested too deeply.");
    DIR* listing = ::fdopendir(::dup(source));
    if (!listing)
        fail("Couldn't read", path);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int listingError = errno;
    ::closedir(listing);
    errno = listingError;
    if (listingError != 0)
        fail("Couldn't read", path);
    for (const std::string& name : names) {
        const fs::path itemPath = path / name;
        struct stat status {};
        if (::fstatat(source, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            fail("Couldn't read", itemPath);
        if (S_ISREG(status.st_mode)) {
            copyFile(source, target, name.c_str(), reader, itemPath);
        } else if (S_ISLNK(status.st_mode)) {
            copyLink(source, target, name.c_str(), itemPath);
        } else if (S_ISDIR(status.st_mode)) {
            Descriptor from(
                ::openat(source, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat opened {};
            if (from.get() < 0 || ::fstat(from.get(), &opened) != 0)
                fail("Couldn't read", itemPath);
            requireReadable(opened, reader, itemPath);
            if (::mkdirat(target, name.c_str(), 0700) != 0)
                fail("Couldn't write the copy of", itemPath);
            Descriptor to(
                ::openat(target, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (to.get() < 0)
                fail("Couldn't write the copy of", itemPath);
            copyFolder(from.get(), to.get(), reader, itemPath, depth + 1);
            if (::fchmod(to.get(), 0755) != 0)
                fail("Couldn't write the copy of", itemPath);
        } else {
            throw SwapError(itemPath.string() +
                            " is neither a file, a folder nor a symbolic link.");
        }
    }
}

} // namespace

uid_t invokingUser() {
    if (::geteuid() == 0) {
        if (const char* text = std::getenv("PKEXEC_UID")) {
            char* end = nullptr;
            errno = 0;
            const unsigned long value = std::strtoul(text, &end, 10);
            if (errno == 0 && end != text && *end == '\0')
                return static_cast<uid_t>(value);
        }
    }
    return ::getuid();
}

void checkMoveDestination(const fs::path& destination, const fs::path& allowedParent) {
    const std::string name = destination.filename().string();
    const auto refuse = [&](const std::string& why) {
        throw SwapError("Refusing to move the application to " + destination.string() + ": " + why);
    };
    if (!destination.is_absolute() || destination.lexically_normal() != destination)
        refuse("the path is not absolute and plain.");
    for (const auto& component : destination)
        if (component == "." || component == "..")
            refuse("the path is not absolute and plain.");
    if (destination.parent_path() != allowedParent)
        refuse("it is not directly inside " + allowedParent.string() + ".");
    if (name.size() <= 4 || destination.extension() != ".app" || name.front() == '.' ||
        name.find('\n') != std::string::npos)
        refuse("it is not an application bundle name.");
    // Every folder on the way must be a real folder, so the path means what it says.
    fs::path walked;
    for (const auto& component : allowedParent) {
        walked /= component;
        struct stat status {};
        if (::lstat(walked.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            refuse(walked.string() + " is not a folder.");
    }
    struct stat parent {};
    ::lstat(allowedParent.c_str(), &parent);
    if ((parent.st_uid != 0 && parent.st_uid != ::geteuid()) ||
        (parent.st_mode & (S_IWGRP | S_IWOTH)))
        refuse(allowedParent.string() + " may be written by others.");
}

void moveApplication(const fs::path& source, const fs::path& destination,
                     const fs::path& allowedParent, uid_t reader) {
    checkMoveDestination(destination, allowedParent);
    // Opened with the user's own rights: every folder on the way must be one the user can enter.
    Descriptor from;
    {
        const RequestingUser user(reader);
        const ActingAsUser acting(user);
        from = Descriptor(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    struct stat status {};
    if (!from.isOpen() || ::fstat(from.get(), &status) != 0)
        fail("Couldn't read the application", source);
    requireReadable(status, reader, source);

    // The allowed folder was checked to hold no link on its way; it is used through its
    // descriptor from here on.
    const Descriptor parent(
        ::open(allowedParent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!parent.isOpen())
        fail("Couldn't open", allowedParent);
    const std::string name = destination.filename().string();
    PrivateFolder folder(parent.get(), name);
    if (::mkdirat(folder.get(), name.c_str(), 0700) != 0)
        fail("Couldn't write", destination);
    {
        const Descriptor to(update::openFolderAt(folder.get(), name));
        if (!to.isOpen())
            fail("Couldn't write", destination);
        copyFolder(from.get(), to.get(), reader, source, 0);
        if (::fchmod(to.get(), 0755) != 0)
            fail("Couldn't write", destination);
    }
    struct stat existing {};
    if (::fstatat(parent.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        // The installed copy ends in the private folder, which goes with it.
        exchangeIntoPlace(parent.get(), name, folder.get(), name, folder.get());
    } else if (::renameat(folder.get(), name.c_str(), parent.get(), name.c_str()) != 0) {
        fail("Couldn't move the copy to", destination);
    }
}

} // namespace cw::update_helpers
