#include "update-helpers/installer/swap/bundle_swap.h"

#include "update/signature/archive_signature.h"
#include "update/unpack/archive_unpacker.h"
#include "update/unpack/folder_descriptor.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <plist/plist.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cw::update_helpers {

namespace fs = std::filesystem;
using update::Descriptor;
using update::openFolderAt;

namespace {

constexpr const char* kPrivateMarker = ".update-";
constexpr std::size_t kPrivateSuffixLength = 6;
constexpr const char* kJournal = "journal";
constexpr const char* kPrevious = "previous";
// One message for every way the installed application's key cannot be had, so the answer tells
// nothing about files the asking account cannot see.
constexpr const char* kNoUsableKey =
    "The installed application has no key to check updates with, or it could not be read.";

std::optional<std::string> stringValue(plist_t dictionary, const char* key) {
    plist_t node = plist_dict_get_item(dictionary, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    // By pointer and length: the copying getter aborts on a string holding a NUL byte.
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (!value)
        return std::nullopt;
    return std::string(value, static_cast<std::size_t>(length));
}

bool keptInVersion(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '(' ||
           c == ')';
}

[[noreturn]] void fail(const std::string& what, const fs::path& path) {
    throw SwapError(what + " " + path.string() + ". " + std::strerror(errno));
}

std::optional<BundleInfo> readBundleInfoAt(int bundle) {
    const Descriptor contents(openFolderAt(bundle, "Contents"));
    if (!contents.isOpen())
        return std::nullopt;
    const auto file = update::readSmallFileAt(contents.get(), "Info.plist", kMaximumInfoPlistSize);
    if (file.failure)
        return std::nullopt;
    return parseBundleInfo(file.bytes);
}

// A folder and the descriptor of the folder that holds it.
struct OpenedBundle {
    Descriptor parent;
    Descriptor bundle;
    std::string name;
};

// Opens `path` (absolute and plain) component by component without following links. As root for
// another account, refuses what that account could change and a bundle root does not own.
// `beforeBundle` runs with the checked parent before the bundle itself is opened.
OpenedBundle openInstalledBundle(const fs::path& path, const RequestingUser& user,
                                 const std::function<void(int, const std::string&)>& beforeBundle) {
    const bool privileged = ::geteuid() == 0;
    if (!path.is_absolute() || path.lexically_normal() != path || !path.has_filename())
        throw SwapError("Refusing to update " + path.string() +
                        ": the path is not absolute and plain.");
    for (const auto& component : path)
        if (component == "." || component == "..")
            throw SwapError("Refusing to update " + path.string() +
                            ": the path is not absolute and plain.");
    OpenedBundle opened;
    Descriptor current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    fs::path walked = "/";
    // A sticky folder the user may write (/tmp) is safe to pass through when what it holds on
    // the way is not the user's: the user can neither rename nor remove it.
    bool stickyAbove = false;
    const auto check = [&](int fd, const fs::path& where) {
        struct stat status {};
        if (::fstat(fd, &status) != 0)
            fail("Couldn't read", where);
        const bool changeable =
            privileged && !user.isRoot() &&
            ((stickyAbove && status.st_uid == user.uid()) ||
             (user.canWrite(status) && !(S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX))));
        stickyAbove =
            privileged && !user.isRoot() && user.canWrite(status) && (status.st_mode & S_ISVTX);
        if (changeable)
            throw SwapError("Refusing to update " + path.string() +
                            " as administrator: " + where.string() +
                            " can be changed by the user asking, who can update it without "
                            "administrator rights.");
        return status;
    };
    check(current.get(), walked);
    std::vector<std::string> components;
    for (const auto& component : path.relative_path())
        components.push_back(component.string());
    for (std::size_t i = 0; i < components.size(); ++i) {
        walked /= components[i];
        if (i + 1 == components.size())
            beforeBundle(current.get(), components[i]);
        Descriptor next(openFolderAt(current.get(), components[i]));
        if (!next.isOpen()) {
            if (errno == ELOOP || errno == ENOTDIR)
                throw SwapError("Refusing to update " + path.string() + ": " + walked.string() +
                                " is a symbolic link or not a folder.");
            fail("Couldn't open", walked);
        }
        const bool last = i + 1 == components.size();
        const struct stat status = check(next.get(), walked);
        if (last && privileged && !user.isRoot() && user.canWrite(status))
            throw SwapError("Refusing to update " + path.string() +
                            " as administrator: the user asking can change it.");
        if (last) {
            if (privileged && status.st_uid != 0)
                throw SwapError("Refusing to update " + path.string() +
                                " as administrator: it is not owned by root.");
            opened.parent = std::move(current);
            opened.bundle = std::move(next);
            opened.name = components[i];
            return opened;
        }
        current = std::move(next);
    }
    throw SwapError("Refusing to update " + path.string() + ": it is not a bundle path.");
}

// Finishes or undoes what a killed run left in its private folder `leftover`, then removes it.
void cleanUpLeftover(int parent, const std::string& bundleName, const std::string& leftover) {
    const Descriptor folder(openFolderAt(parent, leftover));
    if (!folder.isOpen() || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
        return; // a running swap holds it
    struct stat status {};
    if (::fstatat(folder.get(), kJournal, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstatat(folder.get(), kPrevious, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstatat(parent, bundleName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT) {
        // Killed between the two renames: the old bundle goes back.
        ::renameat(folder.get(), kPrevious, parent, bundleName.c_str());
    }
    update::removeTreeAt(parent, leftover);
}

void cleanUpLeftovers(int parent, const std::string& bundleName, std::time_t started) {
    DIR* listing = ::fdopendir(::dup(parent));
    if (!listing)
        return;
    const std::string prefix = "." + bundleName + kPrivateMarker;
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + kPrivateSuffixLength && name.starts_with(prefix))
            leftovers.push_back(name);
    }
    ::closedir(listing);
    for (const std::string& name : leftovers) {
        struct stat status {};
        if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
            (status.st_mode & 077) == 0 && status.st_mtime <= started)
            cleanUpLeftover(parent, bundleName, name);
    }
}

// Copies the regular file at `path`, opened with the asking account's rights, into `folder`.
void copyAsUser(const fs::path& path, const RequestingUser& user, int folder,
                const std::string& name) {
    Descriptor in;
    {
        const ActingAsUser acting(user);
        in = Descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }
    struct stat status {};
    if (!in.isOpen() || ::fstat(in.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw SwapError("Couldn't read " + path.string() + ".");
    const Descriptor out(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.isOpen())
        fail("Couldn't copy", path);
    switch (update::copyContents(in.get(), out.get())) {
    case update::CopyFailure::reading:
        fail("Couldn't read", path);
    case update::CopyFailure::writing:
        fail("Couldn't copy", path);
    case update::CopyFailure::none:
        break;
    }
}

// The first application bundle directly in `folder` (in name order) with `identifier`.
std::optional<std::string> findApplication(int folder, const std::string& identifier) {
    DIR* listing = ::fdopendir(::dup(folder));
    if (!listing)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.ends_with(".app"))
            names.push_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const Descriptor bundle(openFolderAt(folder, name));
        if (!bundle.isOpen())
            continue;
        const auto info = readBundleInfoAt(bundle.get());
        if (info && info->identifier == identifier)
            return name;
    }
    return std::nullopt;
}

} // namespace

PrivateFolder::PrivateFolder(int parent, const std::string& bundleName) : m_parent(parent) {
    for (int attempt = 0; attempt < 100 && !m_descriptor.isOpen(); ++attempt) {
        static const char kLetters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        unsigned char random[kPrivateSuffixLength];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            continue;
        std::string name = "." + bundleName + kPrivateMarker;
        for (unsigned char byte : random)
            name += kLetters[byte % (sizeof kLetters - 1)];
        if (::mkdirat(parent, name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        m_name = name;
        m_descriptor = Descriptor(openFolderAt(parent, name));
        struct stat status {};
        if (!m_descriptor.isOpen() || ::fstat(m_descriptor.get(), &status) != 0 ||
            status.st_uid != ::geteuid() || (status.st_mode & 077) != 0 ||
            ::flock(m_descriptor.get(), LOCK_EX | LOCK_NB) != 0)
            throw SwapError("Couldn't make a private folder beside " + bundleName + ".");
    }
    if (!m_descriptor.isOpen())
        throw SwapError("Couldn't make a folder beside " + bundleName + ". " +
                        std::strerror(errno));
}

PrivateFolder::~PrivateFolder() {
    if (!m_name.empty())
        update::removeTreeAt(m_parent, m_name);
}

std::optional<BundleInfo> parseBundleInfo(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > kMaximumInfoPlistSize)
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    std::unique_ptr<void, decltype(&plist_free)> owner(root, plist_free);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    BundleInfo info;
    info.identifier = stringValue(root, "CFBundleIdentifier").value_or("");
    info.version = stringValue(root, "CFBundleVersion");
    info.publicKey = stringValue(root, "OVUpdatePublicKey").value_or("");
    info.executable = stringValue(root, "CFBundleExecutable").value_or("");
    return info;
}

BundleInfo readBundleInfo(const fs::path& bundle) {
    const Descriptor folder(
        ::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const auto info = folder.isOpen() ? readBundleInfoAt(folder.get()) : std::nullopt;
    if (!info)
        throw SwapError("Couldn't read " + (bundle / "Contents" / "Info.plist").string() + ".");
    return *info;
}

std::string oldCopyName(int folder, const std::string& bundleName,
                        const std::optional<std::string>& version) {
    std::string text = version.value_or("");
    const auto first = std::find_if(text.begin(), text.end(), keptInVersion);
    const auto last = std::find_if(text.rbegin(), text.rend(), keptInVersion).base();
    text = first < last ? std::string(first, last) : std::string();
    if (!version)
        text = "old";
    const fs::path name = bundleName;
    const std::string extension = name.extension().string();
    const std::string base = name.stem().string() + " (" + text + ")";
    std::string candidate = base + extension;
    struct stat status {};
    for (int n = 2;
         ::fstatat(folder, candidate.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && n <= 999999;
         ++n)
        candidate = base + " " + std::to_string(n) + extension;
    return candidate;
}

fs::path oldCopyPath(const fs::path& oldBundle, const std::optional<std::string>& version) {
    const Descriptor folder(
        ::open(oldBundle.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return oldBundle.parent_path() /
           oldCopyName(folder.get(), oldBundle.filename().string(), version);
}

void exchangeIntoPlace(int folder, const std::string& name, int newFolder,
                       const std::string& newName, int journalFolder, const SwapHooks& hooks) {
    if (!hooks.refuseExchange &&
        ::renameat2(newFolder, newName.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0)
        return;
    if (!hooks.refuseExchange && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        fail("Couldn't put the new version in place of", name);
    struct stat status {};
    if (::fstatat(newFolder, newName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        fail("Couldn't put the new version in place of", name);
    // The journal is on disk before the old bundle moves, so a killed run is undone next time.
    const Descriptor journal(::openat(journalFolder, kJournal,
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!journal.isOpen() || ::write(journal.get(), name.data(), name.size()) < 0 ||
        ::fsync(journal.get()) != 0)
        fail("Couldn't write the journal for", name);
    if (::renameat(folder, name.c_str(), journalFolder, kPrevious) != 0) {
        const int error = errno;
        ::unlinkat(journalFolder, kJournal, 0);
        errno = error;
        fail("Couldn't move aside", name);
    }
    if (hooks.reached)
        hooks.reached(SwapStep::movedAside);
    if (::renameat(newFolder, newName.c_str(), folder, name.c_str()) != 0) {
        const int error = errno;
        if (::renameat(journalFolder, kPrevious, folder, name.c_str()) == 0)
            ::unlinkat(journalFolder, kJournal, 0);
        errno = error;
        fail("Couldn't put the new version in place of", name);
    }
    ::renameat(journalFolder, kPrevious, newFolder, newName.c_str());
    ::unlinkat(journalFolder, kJournal, 0);
}

SwapResult swapBundle(const SwapRequest& request, const SwapHooks& hooks) {
    const std::time_t started = std::time(nullptr);
    const RequestingUser user(request.requester);
    // Leftovers go first: a run killed between two renames left no bundle to open.
    OpenedBundle installed = openInstalledBundle(request.oldBundle, user,
                                                 [started](int parent, const std::string& name) {
                                                     cleanUpLeftovers(parent, name, started);
                                                 });
    if (::geteuid() == 0 && !user.isRoot()) {
        // The key must come from files only root can change.
        const Descriptor contents(openFolderAt(installed.bundle.get(), "Contents"));
        struct stat folderStatus {};
        struct stat fileStatus {};
        if (!contents.isOpen() || ::fstat(contents.get(), &folderStatus) != 0 ||
            ::fstatat(contents.get(), "Info.plist", &fileStatus, AT_SYMLINK_NOFOLLOW) != 0 ||
            user.canWrite(folderStatus) || user.canWrite(fileStatus))
            throw SwapError(kNoUsableKey);
    }
    const auto old = readBundleInfoAt(installed.bundle.get());
    if (!old || old->publicKey.empty())
        throw SwapError(kNoUsableKey);

    PrivateFolder folder(installed.parent.get(), installed.name);
    const std::string archiveName = "archive" + request.archive.extension().string();
    copyAsUser(request.archive, user, folder.get(), archiveName);
    copyAsUser(request.signature, user, folder.get(), "archive.sig");
    {
        const Descriptor archive(
            ::openat(folder.get(), archiveName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        const Descriptor signature(
            ::openat(folder.get(), "archive.sig", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        const auto check =
            update::checkArchiveSignature(archive.get(), signature.get(), old->publicKey);
        if (check == update::ArchiveSignatureCheck::noPublicKey ||
            check == update::ArchiveSignatureCheck::badPublicKey)
            throw SwapError(kNoUsableKey);
        if (check != update::ArchiveSignatureCheck::valid)
            throw SwapError(update::describe(check));
    }

    if (::mkdirat(folder.get(), "unpacked", 0700) != 0)
        fail("Couldn't unpack into", request.oldBundle.parent_path());
    const Descriptor unpacked(openFolderAt(folder.get(), "unpacked"));
    const auto format = update::archiveFormatOf(request.archive.filename().string())
                            .value_or(update::ArchiveFormat::tar);
    try {
        const Descriptor archive(
            ::openat(folder.get(), archiveName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        update::UnpackOptions options;
        options.reservedNames = {archiveName, "archive.sig"};
        if (request.stop)
            options.shouldStop = [stop = request.stop] { return stop->load(); };
        update::ArchiveUnpacker(unpacked.get(), std::move(options))
            .unpackFile(archive.get(), format);
    } catch (const update::UnpackError& error) {
        throw SwapError("Couldn't unpack " + request.archive.filename().string() + ". " +
                        error.what());
    }
    if (hooks.reached)
        hooks.reached(SwapStep::unpacked);
    const auto found = findApplication(unpacked.get(), old->identifier);
    if (!found)
        throw SwapError("The update holds no application with the identifier " + old->identifier +
                        ".");
    const Descriptor newBundle(openFolderAt(unpacked.get(), *found));
    // The private folder is closed to others; the bundle itself opens like any application.
    if (!newBundle.isOpen() || ::fchmod(newBundle.get(), 0755) != 0)
        fail("Couldn't prepare", request.oldBundle);
    SwapResult result;
    result.oldVersion = old->version.value_or("");
    result.newVersion =
        readBundleInfoAt(newBundle.get()).value_or(BundleInfo{}).version.value_or("");
    if (request.stop && request.stop->load())
        throw SwapError("The update was stopped.");

    if (hooks.reached)
        hooks.reached(SwapStep::beforeExchange);
    exchangeIntoPlace(installed.parent.get(), installed.name, unpacked.get(), *found, folder.get(),
                      hooks);
    if (hooks.reached)
        hooks.reached(SwapStep::exchanged);
    if (!request.removeOldCopy) {
        const std::string copyName =
            oldCopyName(installed.parent.get(), installed.name, old->version);
        if (::renameat(unpacked.get(), found->c_str(), installed.parent.get(), copyName.c_str()) ==
            0)
            result.oldCopy = request.oldBundle.parent_path() / copyName;
    }
    return result;
}

} // namespace cw::update_helpers
