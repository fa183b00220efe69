// The installer helper's swap step: puts a new application bundle in the place of the old one.
// It runs as the user, or as root through pkexec when the application's folder needs it, so it
// trusts nothing it is given: it copies the archive and its signature into a private folder
// beside the application, checks the signature with the key the installed application carries,
// unpacks that copy there (bsdtar: no owners, no set-id bits, nothing outside the folder) and
// only then moves the old bundle aside and renames the new one into place. When that rename
// fails the old bundle goes back. Standard library, OpenSSL (through the signature check) and
// libplist only.
//
// Single-threaded. Failures throw SwapError with a message for the log and the user.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace cw::update_helpers {

class SwapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A folder closed to others (mode 0700) beside `beside`, named ".<name>.update-XXXXXX", so what is
// made there is renamed, never copied, into place. Removed with all it holds when destroyed.
class PrivateFolder {
public:
    explicit PrivateFolder(const std::filesystem::path& beside);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// What the swap reads from an application's Contents/Info.plist (XML or binary).
struct BundleInfo {
    std::string identifier;
    std::optional<std::string> version;
    std::string publicKey;
    std::string executable;
};
// Throws SwapError when the Info.plist is missing or not a dictionary.
[[nodiscard]] BundleInfo readBundleInfo(const std::filesystem::path& bundle);

// Where the old bundle goes: "App (<version>).app" beside it, the version trimmed of characters
// other than letters, digits and ".-()" at both ends ("old" without one); "App (<version>) 2.app"
// and so on when taken.
[[nodiscard]] std::filesystem::path oldCopyPath(const std::filesystem::path& oldBundle,
                                                const std::optional<std::string>& version);

// Moves `oldBundle` to `oldCopy` (removing an earlier item there) and `newBundle` into its
// place; on failure puts the old bundle back and throws.
void swapIntoPlace(const std::filesystem::path& oldBundle, const std::filesystem::path& newBundle,
                   const std::filesystem::path& oldCopy);

struct SwapResult {
    std::filesystem::path oldCopy;
    std::string oldVersion;
    std::string newVersion;
};

// The whole step: check, unpack beside the old bundle, swap. The private folder is removed in
// every case.
SwapResult swapBundle(const std::filesystem::path& oldBundle, const std::filesystem::path& archive,
                      const std::filesystem::path& signature);

} // namespace cw::update_helpers
