// The installer helper's swap step: puts a new application bundle in the place of the old one.
// It runs as the user, or as root through pkexec when the application's folder needs it, so it
// trusts nothing it is given:
//  1. As root it refuses to run when the old bundle is a symbolic link, is not owned by root, or
//     it or any folder above it may be changed by the account asking (that account can swap
//     without rights); every path component is opened without following links.
//  2. Every later file operation goes through the descriptors opened then; no path is looked up
//     again. The key comes from the Info.plist of the bundle being replaced, read through those
//     descriptors (a regular file of at most 1 MiB).
//  3. The archive and its signature are opened with the asking account's rights and copied into
//     a private folder (mode 0700) beside the bundle; the copy is checked and unpacked there with
//     the one unpacker of update archives (update/unpack/archive_unpacker.h).
//  4. The new bundle takes the old one's place in one atomic exchange; only on a file system that
//     refuses that, two renames with a journal, which the next run finishes or undoes. The old
//     bundle then goes to its versioned name, or with the private folder.
//  5. A stop request (SIGTERM, SIGINT, SIGHUP) ends the unpacking; the private folder goes in every
//     case. Folders left by swaps that were killed (the naming pattern, owned by this account,
//     older than this run and not locked by a running swap) are removed when the next one starts.
// Standard library, POSIX, OpenSSL (through the signature check), libarchive and libplist only.
//
// Single-threaded. Failures throw SwapError with a message for the log and the user. SwapError is
// a standard-library exception rather than the system's ov::OVError on purpose: this program may
// run as root and links nothing beyond the libraries named above.
#pragma once

#include "update-helpers/installer/swap/requesting_user.h"
#include "update/unpack/folder_descriptor.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace cw::update_helpers {

class SwapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A folder closed to others (mode 0700) made inside the open folder `parent`, named
// ".<bundle name>.update-XXXXXX", so what is made there is renamed, never copied, into place.
// Locked while it lives (so a later run knows it is not a leftover) and removed with all it holds
// when destroyed.
class PrivateFolder {
public:
    PrivateFolder(int parent, const std::string& bundleName);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    [[nodiscard]] int get() const { return m_descriptor.get(); }

private:
    int m_parent;
    std::string m_name;
    update::Descriptor m_descriptor;
};

// The property list of an Info.plist the swap reads: at most this many bytes.
inline constexpr std::size_t kMaximumInfoPlistSize = 1024 * 1024;

// What the swap reads from an application's Contents/Info.plist (XML or binary).
struct BundleInfo {
    std::string identifier;
    std::optional<std::string> version;
    std::string publicKey;
    std::string executable;
};
// The values of Info.plist bytes; none when they are not a property list dictionary.
[[nodiscard]] std::optional<BundleInfo> parseBundleInfo(const std::string& bytes);
// Reads <bundle>/Contents/Info.plist through descriptors (bounded, regular file only). Throws
// SwapError when it is missing, unreadable or not a dictionary.
[[nodiscard]] BundleInfo readBundleInfo(const std::filesystem::path& bundle);

// The name the old bundle goes to inside `folder`: "App (<version>).app", the version trimmed of
// characters other than letters, digits and ".-()" at both ends ("old" without one);
// "App (<version>) 2.app" and so on when taken.
[[nodiscard]] std::string oldCopyName(int folder, const std::string& bundleName,
                                      const std::optional<std::string>& version);
// The same as a path beside `oldBundle`.
[[nodiscard]] std::filesystem::path oldCopyPath(const std::filesystem::path& oldBundle,
                                                const std::optional<std::string>& version);

// Steps a test build can stop at; the product never sets hooks.
enum class SwapStep { unpacked, beforeExchange, movedAside, exchanged };
struct SwapHooks {
    std::function<void(SwapStep)> reached;
    bool refuseExchange = false; // behave as a file system without the atomic exchange
};

struct SwapRequest {
    std::filesystem::path oldBundle;
    std::filesystem::path archive;
    std::filesystem::path signature;
    uid_t requester = 0;        // invokingUser() of application_move.h
    bool removeOldCopy = false; // the old bundle goes with the private folder
    const std::atomic<bool>* stop = nullptr;
};

struct SwapResult {
    std::filesystem::path oldCopy; // empty when removed
    std::string oldVersion;
    std::string newVersion;
};

// Puts the bundle `newName` in the open folder `newFolder` at `name` in the open folder `folder`
// (where the old bundle is) in one step; the old bundle ends at `newFolder`/`newName`. Where the
// file system refuses that, moves the old one to `journalFolder`/"previous" first, with a
// journal there that the next run reads. Throws SwapError and leaves the old bundle in place when
// the new one cannot take it.
void exchangeIntoPlace(int folder, const std::string& name, int newFolder,
                       const std::string& newName, int journalFolder, const SwapHooks& hooks = {});

// The whole step as described above.
SwapResult swapBundle(const SwapRequest& request, const SwapHooks& hooks = {});

} // namespace cw::update_helpers
