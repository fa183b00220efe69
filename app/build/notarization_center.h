// The saved notarization accounts, listed in "Notarization Identities.plist" in the application's
// support folder. An account is either an Apple ID with its team ID, whose app-specific password
// the secret store keeps (service "Notarization"), or an App Store Connect API key: issuer ID and
// key ID in the list, the key's contents only in the secret store (service "Notarization API
// Key"). The list never holds a secret.
//
// Thread rules: NotarizationCenter guards its list with a lock of its own, so the application's
// main thread may edit it while a build reads it from its worker thread; each account guards its
// fields and its secret with a lock of its own. The change notification is posted on the thread
// that made the change, before the file is written.
//
// Failures: a missing, unreadable or unparsable file loads as no accounts. save() throws
// ov::OVError naming the file when the file cannot be written. Secret-store failures throw
// cw::keychain::KeychainError (whose message never holds a secret), except reading a password,
// which answers "none" instead. Two accounts with the same Apple ID and team are refused with an
// ov::OVError of kNotarizationCenterErrorDomain, because they would share one secret; so are two
// API-key accounts with the same issuer and key ID.
#pragma once

#include "foundation/ov_error.h"
#include "foundation/plist_value.h"
#include "platform/keychain/secret_store.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cw {

// Posted through the default notification center, with no object, after every change of the list
// or of an account.
inline constexpr const char* NotarizationIdentitiesDidChangeNotificationName =
    "NotarizationIdentitiesDidChangeNotificationName";

inline constexpr const char* kNotarizationCenterErrorDomain =
    "com.orvanegroup.cratewright.NotarizationCenter";
// The error code of a refused second account with the same Apple ID and team.
inline constexpr int kNotarizationDuplicateAccountError = 1;

class NotarizationIdentity {
public:
    enum class Kind { appleID, apiKey };

    // A new account of `kind`: a fresh uuid (upper-case hexadecimal with hyphens) and nothing else.
    explicit NotarizationIdentity(Kind kind = Kind::appleID);
    // An account as the file stores it: "uuid", "username", "teamID" or else "ascProvider",
    // "keychainItemReference"; an API-key account has "kind" "apiKey", "issuerID" and "keyID"
    // in place of the Apple ID and team. The secret store is not touched.
    explicit NotarizationIdentity(const ov::PlistValue::Dictionary& dictionary);
    NotarizationIdentity(const NotarizationIdentity&) = delete;
    NotarizationIdentity& operator=(const NotarizationIdentity&) = delete;

    // The account as the file stores it; "teamID" and "ascProvider" both carry the team.
    [[nodiscard]] ov::PlistValue::Dictionary dictionary() const;

    [[nodiscard]] Kind kind() const;
    [[nodiscard]] bool isAPIKey() const { return kind() == Kind::apiKey; }
    // How lists show the account: "<Apple ID> / <team ID>", or "API Key <key ID> / <issuer ID>".
    [[nodiscard]] std::string title() const;

    [[nodiscard]] std::string uuid() const;
    void setUuid(std::string uuid);

    [[nodiscard]] std::string username() const;
    [[nodiscard]] std::string teamID() const;
    // Rename the account. A stored secret moves to the new account name first (one update of the
    // item, so the secret is under the new name before the old name is gone); when that fails the
    // account keeps its old name and the KeychainError is thrown.
    void setUsername(std::string username);
    void setTeamID(std::string teamID);
    // The API key's issuer and key ID; changing them moves a stored key as renaming does.
    [[nodiscard]] std::string issuerID() const;
    [[nodiscard]] std::string keyID() const;
    void setIssuerID(std::string issuerID);
    void setKeyID(std::string keyID);

    [[nodiscard]] std::optional<keychain::ItemReference> keychainItemReference() const;
    void setKeychainItemReference(std::optional<keychain::ItemReference> reference);

    // The app-specific password: the one held in memory, else the stored one (then held). When
    // the stored item no longer exists the reference is forgotten; when the secret store cannot
    // answer, the reference is kept and no password is returned.
    [[nodiscard]] std::optional<std::string> password();
    // Stores a password (adding the item, or replacing the password of the account's existing
    // item) and holds it. No password, or an empty one, deletes the stored item (whether or not
    // the password was ever read) and holds none. Throws KeychainError and keeps the password
    // held before when the secret store fails.
    void setPassword(const std::optional<std::string>& password);
    // An API-key account's secret, the key's contents (PEM text): kept exactly as the password
    // of an Apple ID account is.
    [[nodiscard]] std::optional<std::string> keyContents() { return password(); }
    void setKeyContents(const std::optional<std::string>& contents) { setPassword(contents); }

    // The secret store's service, account text ("<username>.<teamID>", or "<keyID>.<issuerID>"
    // for an API key) and the item's label.
    [[nodiscard]] std::string keychainService() const;
    [[nodiscard]] std::string keychainAccount() const;
    [[nodiscard]] std::string keychainLabel() const;

    // Whether `other` names the same account (Apple ID and team, or issuer and key ID), which
    // would share its secret.
    [[nodiscard]] bool sameAccountAs(const NotarizationIdentity& other) const;

private:
    [[nodiscard]] std::string accountFor(const std::string& first, const std::string& second) const;
    void storePassword(const std::string& password);
    void deleteStoredPassword();
    void moveStoredPassword(const std::string& newAccount);

    mutable std::recursive_mutex m_mutex;
    Kind m_kind = Kind::appleID;
    std::string m_uuid;
    std::string m_username;
    std::string m_teamID;
    std::string m_issuerID;
    std::string m_keyID;
    std::optional<keychain::ItemReference> m_keychainItemReference;
    std::optional<std::string> m_password;
};

class NotarizationCenter {
public:
    using Identity = std::shared_ptr<NotarizationIdentity>;

    // The process's store: its file is "Notarization Identities.plist" in the application's
    // support folder, and on first use a list left by the sibling product ("Diskloom" support
    // folder) is copied there when the store's own file is missing. Made and loaded once, on
    // first use, from any thread.
    [[nodiscard]] static NotarizationCenter& sharedCenter();

    // A store kept in `file`; `legacyFile`, when given, is copied to `file` by load() when `file`
    // is missing. Loads at once.
    explicit NotarizationCenter(std::filesystem::path file,
                                std::optional<std::filesystem::path> legacyFile = std::nullopt);
    NotarizationCenter(const NotarizationCenter&) = delete;
    NotarizationCenter& operator=(const NotarizationCenter&) = delete;

    [[nodiscard]] const std::filesystem::path& file() const { return m_file; }

    // A copy of the list, in the order loaded or added.
    [[nodiscard]] std::vector<Identity> identities() const;
    void setIdentities(std::vector<Identity> identities);

    // Replaces the list by the file's accounts; a file that cannot be read or parsed leaves the
    // list as it is.
    void load();
    // Writes the file atomically as a binary property list; an empty list never creates the file.
    void save() const;

    // Appends the account, announces the change and saves. Refuses (nothing changed) an account
    // whose Apple ID and team (or issuer and key ID) another account already has.
    void addIdentity(const Identity& identity);
    // Deletes the account's stored secret, then removes the account, announces the change and
    // saves. When the secret cannot be deleted the KeychainError is thrown and the account stays.
    void removeIdentity(const Identity& identity);
    // Announces the change and saves; after an account was edited.
    void updatedIdentity(const Identity& identity);
    // The error addIdentity() would refuse `identity` with, naming the account that another one
    // (not `identity`, nor one with its uuid) already has; none when there is no such account.
    // The Apple ID sheet asks before it renames an account.
    [[nodiscard]] std::optional<ov::OVError> duplicateAccountError(const Identity& identity) const;

    [[nodiscard]] Identity identityWithUUID(const std::string& uuid) const;
    [[nodiscard]] Identity identityWithUsername(const std::string& username,
                                                const std::string& teamID) const;

private:
    static void postDidChange();
    [[nodiscard]] std::optional<ov::OVError> duplicateAccountErrorLocked(const Identity&) const;

    std::filesystem::path m_file;
    std::optional<std::filesystem::path> m_legacyFile;
    mutable std::mutex m_mutex;
    std::vector<Identity> m_identities;
};

} // namespace cw
