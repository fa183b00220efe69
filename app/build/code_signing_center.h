// The Developer ID signing identities the user has: the installer identities, which can sign
// installer packages, and the application identities, listed by the `security` tool, cached in the
// user defaults ("codeSigningIdentities") and refreshed in the background.
//
// Thread rules: any thread may call any member. Every read, first fill and replacement of a list
// happens under the store's lock, and readers get copies; the tool never runs under that lock, so
// reading a filled list or the known identities never waits for a listing. installerIdentities()
// and applicationIdentities() fill a list not yet filled by running the tool on the calling thread
// and waiting for it: for callers that may wait and need the keychain as it is now (the
// command-line tool's identities command), never the GUI thread. Windows call
// knownInstallerIdentities() instead, which never runs the tool, and show the lists again on
// CodeSigningIdentitiesDidChangeNotificationName.
// refreshSigningIdentities() lists on a background thread and then posts that notification on
// the main queue, after every refresh, whether or not anything changed.
//
// Failures: none reach the caller. A tool that cannot run or fails gives empty lists and leaves
// the cache as it was; a cache that cannot be written is left as it was.
#pragma once

#include "foundation/serial_queue.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {
class UserDefaults;
}

namespace cw {

inline constexpr const char* CodeSigningIdentitiesDidChangeNotificationName =
    "CodeSigningIdentitiesDidChangeNotificationName";

// The user-defaults key of the cached listing: a list of [hash, name] pairs.
inline constexpr const char* kCodeSigningIdentitiesDefaultsKey = "codeSigningIdentities";
inline constexpr const char* kDeveloperIDInstaller = "Developer ID Installer";
inline constexpr const char* kDeveloperIDApplication = "Developer ID Application";

struct CodeSigningIdentity {
    // The certificate's hash as the tool lists it: 40 hexadecimal digits.
    std::string hash;
    // "Developer ID Installer: Holder (TEAM)" or "Developer ID Application: ...".
    std::string name;

    bool operator==(const CodeSigningIdentity&) const = default;
};

class CodeSigningCenter {
public:
    // The process's store, made on first use, which starts a refresh.
    [[nodiscard]] static CodeSigningCenter& sharedCenter();

    // A store caching in `defaults` (the running program's standard defaults for the shared
    // store). Starts no refresh. Destroying it waits for a refresh in progress.
    explicit CodeSigningCenter(ov::UserDefaults& defaults);
    ~CodeSigningCenter();
    CodeSigningCenter(const CodeSigningCenter&) = delete;
    CodeSigningCenter& operator=(const CodeSigningCenter&) = delete;

    // Copies of the lists; a list not filled yet is filled first by a fresh listing.
    [[nodiscard]] std::vector<CodeSigningIdentity> installerIdentities();
    [[nodiscard]] std::vector<CodeSigningIdentity> applicationIdentities();

    // Never runs the tool: the installer list when it is filled, otherwise the installer
    // identities of the last successful listing as cached (possibly none). For windows, which
    // must not wait for a process; the refresh the shared store starts fills the list and
    // announces it.
    [[nodiscard]] std::vector<CodeSigningIdentity> knownInstallerIdentities();

    // The first identity of the list whose hash equals `hash` exactly (letter case included).
    [[nodiscard]] std::optional<CodeSigningIdentity>
    installerIdentityWithHash(std::string_view hash);
    [[nodiscard]] std::optional<CodeSigningIdentity>
    applicationIdentityWithHash(std::string_view hash);

    // Returns at once; runs one listing in the background, replaces both lists from it and
    // then posts the notification on the main queue.
    void refreshSigningIdentities();

    // Blocks until every refresh asked for so far has finished. A process that is about to
    // exit calls it, so no refresh is still writing to the user defaults while static objects
    // are being destroyed.
    void waitForRefreshes();

    // The identities whose name contains `kind` (letter case included). With `fresh`, runs
    // "/usr/bin/security find-identity -v" and caches what it lists; otherwise reads the cache.
    [[nodiscard]] std::vector<CodeSigningIdentity> fetchSigningIdentities(bool fresh,
                                                                          std::string_view kind);

    // What the last fresh listing said on standard error, one line each: identity files it
    // could not read, and why (a password kept in a secret store that cannot be reached, for
    // one). Empty before the first listing.
    [[nodiscard]] std::vector<std::string> listingProblems() const;

    // The [hash, name] pairs of every Developer ID identity in the tool's output, one per hash
    // (the last listing of a hash wins), ordered by hash.
    [[nodiscard]] static std::vector<CodeSigningIdentity>
    parseFindIdentityOutput(std::string_view output);

private:
    std::vector<CodeSigningIdentity>
    identitiesOfKind(std::optional<std::vector<CodeSigningIdentity>>& list, std::string_view kind);
    // Runs the tool once: every Developer ID identity it lists, which it caches; none when the
    // tool fails.
    [[nodiscard]] std::vector<CodeSigningIdentity> listIdentities();
    [[nodiscard]] std::vector<CodeSigningIdentity> cachedIdentities() const;

    ov::UserDefaults& m_defaults;
    // Held by a first fill while its listing runs, so callers racing to fill run the tool once.
    std::mutex m_fillMutex;
    // Guards the two lists; never held while the tool runs.
    std::mutex m_mutex;
    std::optional<std::vector<CodeSigningIdentity>> m_installerIdentities;
    std::optional<std::vector<CodeSigningIdentity>> m_applicationIdentities;
    mutable std::mutex m_problemsMutex;
    std::vector<std::string> m_listingProblems;
    // Last member: destroyed first, so a refresh still running finishes while the rest exists.
    std::unique_ptr<ov::SerialQueue> m_refreshQueue;
};

} // namespace cw
