/*
 * Keeps the list of notarization accounts in a property list and their passwords in the system's
 * secret store, joined by an item reference saved with each account. NotarizationIdentity is one
 * account and keeps its stored item in step when a field that names the item changes;
 * NotarizationCenter owns the list, loads it on construction, refuses duplicates and saves after
 * changes. Each object has its own mutex. Where both are held, the center's is taken first, so an
 * identity must not call into the center while it holds its own.
 */
#include "app/build/notarization_center.h"

#include "app/build/build_file_operations.h"
#include "app/model/application_support.h"
#include "foundation/atomic_file.h"
#include "foundation/file_contents.h"
#include "foundation/hex_encoding.h"
#include "foundation/notification_center.h"
#include "foundation/ov_error.h"
#include "foundation/standard_paths.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace cw {

namespace {

constexpr const char* kFileName = "Notarization Identities.plist";
constexpr const char* kKeychainService = "Notarization";
constexpr const char* kAPIKeyKeychainService = "Notarization API Key";
constexpr const char* kAPIKeyKind = "apiKey";
// The sibling product whose list is taken over the first time.
constexpr const char* kLegacySupportFolderName = "Diskloom";

// Builds a random UUID in text form from 16 random bytes, two of which carry fixed bits.
std::string newUUIDString() {
    std::random_device device;
    std::array<unsigned char, 16> bytes{};
    for (auto& byte : bytes) {
        byte = static_cast<unsigned char>(device() & 0xFF);
    }
    // Replaces the high four bits and keeps the low four: 0xAB becomes 0x4B. The next line sets
    // the top two bits to binary 10, so 0xFF becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    std::string text = ov::hexEncodedString(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Inserting from the back keeps the smaller offsets valid, since each dash shifts only the
    // text after it. The 32 digits end up in groups of 8, 4, 4, 4 and 12.
    for (std::size_t at : {20u, 16u, 12u, 8u}) {
        text.insert(at, 1, '-');
    }
    return text;
}

// A value of another type is treated like a missing key, so a damaged entry gives empty fields
// instead of an error.
std::optional<std::string> stringFor(const ov::PlistValue::Dictionary& dictionary,
                                     const std::string& key) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end() || !found->second.isString()) {
        return std::nullopt;
    }
    return found->second.asString();
}

// Turns a read error into "no value", which load treats as having no list.
std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    try {
        return ov::readFileContents(path, ov::kPropertyListSizeLimit);
    } catch (const ov::OVError&) {
        return std::nullopt;
    }
}

// Separates "the item is gone" from "the store did not answer". Callers drop a reference or carry
// on only in the first case.
bool isMissing(keychain::KeychainErrorCode code) {
    return code == keychain::KeychainErrorCode::itemNotFound;
}

} // namespace

// ---- NotarizationIdentity ----

NotarizationIdentity::NotarizationIdentity(Kind kind) : m_kind(kind), m_uuid(newUUIDString()) {}

// Reads what dictionary() writes. Keys left out there because their value was empty come back here
// as empty strings. No lock is needed, as no other thread can know the object yet.
NotarizationIdentity::NotarizationIdentity(const ov::PlistValue::Dictionary& dictionary) {
    if (stringFor(dictionary, "kind") == kAPIKeyKind) {
        m_kind = Kind::apiKey;
        m_issuerID = stringFor(dictionary, "issuerID").value_or("");
        m_keyID = stringFor(dictionary, "keyID").value_or("");
    }
    m_uuid = stringFor(dictionary, "uuid").value_or("");
    m_username = stringFor(dictionary, "username").value_or("");
    // The older key is consulted only when "teamID" is absent or no string; an empty "teamID"
    // still wins.
    if (auto team = stringFor(dictionary, "teamID")) {
        m_teamID = std::move(*team);
    } else {
        m_teamID = stringFor(dictionary, "ascProvider").value_or("");
    }
    const auto reference = dictionary.find("keychainItemReference");
    if (reference != dictionary.end() && reference->second.isData()) {
        const auto& data = reference->second.asData();
        m_keychainItemReference = keychain::ItemReference(data.begin(), data.end());
    }
}

// The password is not part of the result; what gets saved is the reference that finds it in the
// secret store.
ov::PlistValue::Dictionary NotarizationIdentity::dictionary() const {
    std::lock_guard lock(m_mutex);
    ov::PlistValue::Dictionary result;
    if (!m_uuid.empty()) {
        result["uuid"] = m_uuid;
    }
    if (!m_username.empty()) {
        result["username"] = m_username;
    }
    if (m_keychainItemReference) {
        result["keychainItemReference"] =
            ov::PlistValue::Data(m_keychainItemReference->begin(), m_keychainItemReference->end());
    }
    if (!m_teamID.empty()) {
        result["teamID"] = m_teamID;
        // Older readers of the list know the team only under this key.
        result["ascProvider"] = m_teamID;
    }
    // An entry without a "kind" is read back as the other sort of account, so the key is written
    // for API keys alone.
    if (m_kind == Kind::apiKey) {
        result["kind"] = std::string(kAPIKeyKind);
        if (!m_issuerID.empty()) {
            result["issuerID"] = m_issuerID;
        }
        if (!m_keyID.empty()) {
            result["keyID"] = m_keyID;
        }
    }
    return result;
}

NotarizationIdentity::Kind NotarizationIdentity::kind() const {
    std::lock_guard lock(m_mutex);
    return m_kind;
}

std::string NotarizationIdentity::title() const {
    std::lock_guard lock(m_mutex);
    if (m_kind == Kind::apiKey) {
        return "API Key " + m_keyID + " / " + m_issuerID;
    }
    return m_username + " / " + m_teamID;
}

// Goes through the getters, each of which locks and unlocks on its own. The two objects' mutexes
// are therefore not held together by this method, and two threads comparing in opposite directions
// cannot block each other.
bool NotarizationIdentity::sameAccountAs(const NotarizationIdentity& other) const {
    if (kind() != other.kind()) {
        return false;
    }
    if (kind() == Kind::apiKey) {
        return issuerID() == other.issuerID() && keyID() == other.keyID();
    }
    return username() == other.username() && teamID() == other.teamID();
}

std::string NotarizationIdentity::uuid() const {
    std::lock_guard lock(m_mutex);
    return m_uuid;
}

void NotarizationIdentity::setUuid(std::string uuid) {
    std::lock_guard lock(m_mutex);
    m_uuid = std::move(uuid);
}

std::string NotarizationIdentity::username() const {
    std::lock_guard lock(m_mutex);
    return m_username;
}

std::string NotarizationIdentity::teamID() const {
    std::lock_guard lock(m_mutex);
    return m_teamID;
}

void NotarizationIdentity::setUsername(std::string username) {
    std::lock_guard lock(m_mutex);
    // The user name is part of the stored item's account name for an Apple ID only. The move must
    // come before the assignment: it compares against the name built from the old fields, and if
    // it throws, the field keeps its old value.
    if (m_kind == Kind::appleID) {
        moveStoredPassword(accountFor(username, m_teamID));
    }
    m_username = std::move(username);
}

void NotarizationIdentity::setTeamID(std::string teamID) {
    std::lock_guard lock(m_mutex);
    // Same order as in setUsername: move the stored item first, then change the field.
    if (m_kind == Kind::appleID) {
        moveStoredPassword(accountFor(m_username, teamID));
    }
    m_teamID = std::move(teamID);
}

std::string NotarizationIdentity::issuerID() const {
    std::lock_guard lock(m_mutex);
    return m_issuerID;
}

std::string NotarizationIdentity::keyID() const {
    std::lock_guard lock(m_mutex);
    return m_keyID;
}

void NotarizationIdentity::setIssuerID(std::string issuerID) {
    std::lock_guard lock(m_mutex);
    // For an API key the account name is made of key id and issuer id, so these two setters move
    // the item and the user name and team setters do not.
    if (m_kind == Kind::apiKey) {
        moveStoredPassword(accountFor(m_keyID, issuerID));
    }
    m_issuerID = std::move(issuerID);
}

void NotarizationIdentity::setKeyID(std::string keyID) {
    std::lock_guard lock(m_mutex);
    if (m_kind == Kind::apiKey) {
        moveStoredPassword(accountFor(keyID, m_issuerID));
    }
    m_keyID = std::move(keyID);
}

std::optional<keychain::ItemReference> NotarizationIdentity::keychainItemReference() const {
    std::lock_guard lock(m_mutex);
    return m_keychainItemReference;
}

void NotarizationIdentity::setKeychainItemReference(
    std::optional<keychain::ItemReference> reference) {
    std::lock_guard lock(m_mutex);
    m_keychainItemReference = std::move(reference);
}

// The order of the parts matters, as stored items are found by this name: user name then team, or
// key id then issuer id. "K1" and "I1" give "K1.I1".
std::string NotarizationIdentity::accountFor(const std::string& first,
                                             const std::string& second) const {
    return first + "." + second;
}

std::string NotarizationIdentity::keychainService() const {
    return kind() == Kind::apiKey ? kAPIKeyKeychainService : kKeychainService;
}

std::string NotarizationIdentity::keychainAccount() const {
    std::lock_guard lock(m_mutex);
    return m_kind == Kind::apiKey ? accountFor(m_keyID, m_issuerID)
                                  : accountFor(m_username, m_teamID);
}

std::string NotarizationIdentity::keychainLabel() const {
    return "Diskloom: " + keychainAccount();
}

// Reads the secret store on first use and keeps the password in memory afterwards. A store error
// is not passed on: the caller gets no value, and as nothing was cached the next call tries again.
std::optional<std::string> NotarizationIdentity::password() {
    std::lock_guard lock(m_mutex);
    if (!m_password && m_keychainItemReference) {
        try {
            m_password = keychain::SecretStore().readGenericPassword(*m_keychainItemReference);
        } catch (const keychain::KeychainError& error) {
            // Only an item that is gone loses its reference: a secret store that cannot answer
            // right now (no session bus, locked keyring) must not cut the account off its secret.
            if (isMissing(error.code())) {
                m_keychainItemReference.reset();
            }
        }
    }
    return m_password;
}

// An empty password means the same as none and deletes the stored item.
void NotarizationIdentity::setPassword(const std::optional<std::string>& password) {
    std::lock_guard lock(m_mutex);
    if (password && !password->empty()) {
        // The store is changed before the cached copy in both branches, so a store error leaves
        // the cached password as it was.
        storePassword(*password);
        m_password = *password;
    } else {
        deleteStoredPassword();
        m_password.reset();
    }
}

void NotarizationIdentity::storePassword(const std::string& password) {
    keychain::SecretStore store;
    // keychainService, keychainAccount and keychainLabel lock the mutex that setPassword already
    // holds. The code depends on a mutex that one thread can lock repeatedly.
    const keychain::GenericPasswordAttributes attributes{keychainService(), keychainAccount(),
                                                         keychainLabel()};
    // Tries to add first and treats "duplicate" as the sign to update, which avoids a separate
    // look-up that another program could make out of date. Any other error goes to the caller.
    try {
        m_keychainItemReference = store.addGenericPassword(attributes, password);
        return;
    } catch (const keychain::KeychainError& error) {
        if (error.code() != keychain::KeychainErrorCode::duplicateItem) {
            throw;
        }
    }
    // The account already has an item: give it the new password. Our own reference is the item
    // to change when it still names one; otherwise the one item stored under this account.
    if (m_keychainItemReference) {
        try {
            store.updateGenericPassword(*m_keychainItemReference, attributes, password);
            return;
        } catch (const keychain::KeychainError& error) {
            // A reference to a vanished item is no failure here; the search by account below takes
            // over. Other errors are passed on.
            if (!isMissing(error.code())) {
                throw;
            }
        }
    }
    const auto found = store.findGenericPasswords(attributes);
    // Exactly one match is required before overwriting, because with several there is no telling
    // which belongs to this account.
    if (found.size() != 1) {
        throw keychain::KeychainError(keychain::KeychainErrorCode::duplicateItem,
                                      "The secret store holds more than one item for the account " +
                                          attributes.account + ".");
    }
    store.updateGenericPassword(found.front(), attributes, password);
    // Adopts the item that was found, so later reads, updates and deletions go straight to it.
    m_keychainItemReference = found.front();
}

void NotarizationIdentity::deleteStoredPassword() {
    if (!m_keychainItemReference) {
        return;
    }
    try {
        keychain::SecretStore().deleteGenericPassword(*m_keychainItemReference);
    } catch (const keychain::KeychainError& error) {
        // An item that is already gone counts as deleted. After any other error the reference is
        // kept, so the deletion can be tried again.
        if (!isMissing(error.code())) {
            throw;
        }
    }
    m_keychainItemReference.reset();
}

// Called by the setters with the new account name while the fields still hold the old values, and
// with the mutex held.
void NotarizationIdentity::moveStoredPassword(const std::string& account) {
    if (account == keychainAccount()) {
        return;
    }
    const std::optional<std::string> current = password();
    // With no password to be had or no reference, nothing is renamed and the setter still goes on
    // to change its field.
    if (!current || !m_keychainItemReference) {
        return;
    }
    // One update renames the item and rewrites its secret: the secret is never without an item.
    // When another item already has the new account name the update is refused and nothing moves.
    keychain::SecretStore().updateGenericPassword(
        *m_keychainItemReference, {keychainService(), account, "Diskloom: " + account}, *current);
}

// ---- NotarizationCenter ----

NotarizationCenter& NotarizationCenter::sharedCenter() {
    // A function-local static is built once, on the first call, even when several threads arrive
    // together. Returning the new object directly constructs it in place, so it needs no copy or
    // move.
    static NotarizationCenter center = [] {
        std::filesystem::path file =
            ov_pathInApplicationSupportDirectory(kFileName, SearchPathDomain::user, false, true)
                .value_or(ov::applicationSupportFolder("Cratewright") / kFileName);
        return NotarizationCenter(
            std::move(file), ov::applicationSupportFolder(kLegacySupportFolderName) / kFileName);
    }();
    return center;
}

NotarizationCenter::NotarizationCenter(std::filesystem::path file,
                                       std::optional<std::filesystem::path> legacyFile)
    : m_file(std::move(file)), m_legacyFile(std::move(legacyFile)) {
    load();
}

// Copies the list but not the accounts: the entries are shared pointers, so a change made through
// one is visible to all holders.
std::vector<NotarizationCenter::Identity> NotarizationCenter::identities() const {
    std::lock_guard lock(m_mutex);
    return m_identities;
}

void NotarizationCenter::setIdentities(std::vector<Identity> identities) {
    std::lock_guard lock(m_mutex);
    m_identities = std::move(identities);
}

void NotarizationCenter::load() {
    // Passing an error code makes the file system calls report problems there instead of throwing.
    // Loading goes on as far as it can, and a failure here does not stop the center from being
    // built.
    std::error_code ignored;
    std::filesystem::create_directories(m_file.parent_path(), ignored);
    // The older list is copied only while there is no file of our own, so later changes are not
    // overwritten by it.
    if (!std::filesystem::exists(m_file, ignored) && m_legacyFile &&
        std::filesystem::is_regular_file(*m_legacyFile, ignored)) {
        std::filesystem::copy_file(*m_legacyFile, m_file, ignored);
    }
    const auto bytes = readWholeFile(m_file);
    if (!bytes) {
        return;
    }
    ov::PlistValue list;
    try {
        list = ov::readPlist(*bytes);
    } catch (const std::exception&) {
        return;
    }
    std::vector<Identity> loaded;
    const ov::PlistValue* array = list.isDictionary() ? list.find("identities") : nullptr;
    // All or nothing: if one of three entries is no dictionary, none is loaded and the list
    // becomes empty. A file that cannot be read or parsed returns earlier and leaves the list as
    // it was.
    if (array != nullptr && array->isArray() &&
        std::all_of(array->asArray().begin(), array->asArray().end(),
                    [](const ov::PlistValue& value) { return value.isDictionary(); })) {
        for (const ov::PlistValue& value : array->asArray()) {
            loaded.push_back(std::make_shared<NotarizationIdentity>(value.asDictionary()));
        }
    }
    std::lock_guard lock(m_mutex);
    m_identities = std::move(loaded);
}

void NotarizationCenter::save() const {
    ov::PlistValue::Array array;
    {
        // The entries are turned into plain values under the lock; the slower writing happens
        // after it is released.
        std::lock_guard lock(m_mutex);
        for (const Identity& identity : m_identities) {
            array.emplace_back(identity->dictionary());
        }
    }
    const bool empty = array.empty();
    const std::string bytes =
        ov::writeBinaryPlist(ov::PlistValue(ov::PlistValue::Dictionary{{"identities", array}}));
    std::error_code ignored;
    std::filesystem::create_directories(m_file.parent_path(), ignored);
    // An empty list creates no file, but it does overwrite an existing one. Otherwise the last
    // account removed would be back at the next start.
    if (empty && !std::filesystem::exists(m_file, ignored)) {
        return;
    }
    try {
        ov::writeFileAtomically(m_file, bytes);
    } catch (const ov::OVError& error) {
        // Rethrown as a file system error that names the list's path.
        throw fileSystemError(std::error_code(error.code(), std::generic_category()), m_file);
    }
}

std::optional<ov::OVError>
NotarizationCenter::duplicateAccountError(const Identity& identity) const {
    std::lock_guard lock(m_mutex);
    return duplicateAccountErrorLocked(identity);
}

// The caller must hold the center's mutex; duplicateAccountError is the variant that takes it
// itself.
std::optional<ov::OVError>
NotarizationCenter::duplicateAccountErrorLocked(const Identity& identity) const {
    const std::string uuid = identity->uuid();
    for (const Identity& other : m_identities) {
        // The account itself, or the listed original of an edited copy, is no duplicate.
        if (other == identity || other->uuid() == uuid || !other->sameAccountAs(*identity)) {
            continue;
        }
        const std::string description =
            identity->isAPIKey() ? "An account for the API key " + identity->keyID() +
                                       " of the issuer " + identity->issuerID() + " already exists."
                                 : "An account for the Apple ID " + identity->username() +
                                       " and the team " + identity->teamID() + " already exists.";
        return ov::OVError(kNotarizationCenterErrorDomain, kNotarizationDuplicateAccountError,
                           description);
    }
    return std::nullopt;
}

void NotarizationCenter::addIdentity(const Identity& identity) {
    {
        // One lock for the test and the append, so two adds cannot both pass the test.
        std::lock_guard lock(m_mutex);
        // A refused account throws before the append, so there is neither a notification nor a
        // save.
        if (auto error = duplicateAccountErrorLocked(identity)) {
            throw *error;
        }
        m_identities.push_back(identity);
    }
    // Posted after the lock is released, so an observer can read the list. As saving comes last, a
    // write error reaches the caller with the account already listed and announced.
    postDidChange();
    save();
}

void NotarizationCenter::removeIdentity(const Identity& identity) {
    // The secret goes first: an account that cannot be deleted stays listed, so nothing is left
    // behind in the secret store without an account that names it.
    identity->setPassword(std::nullopt);
    {
        std::lock_guard lock(m_mutex);
        // Compares pointers, so it removes this very object and not another one with the same
        // account data.
        std::erase(m_identities, identity);
    }
    postDidChange();
    save();
}

// Saves the whole list without looking at the argument, so an edit reaches the file only if it was
// made to a listed account.
void NotarizationCenter::updatedIdentity(const Identity&) {
    postDidChange();
    save();
}

// Returns the listed object itself, or null when no account has this id; callers must test for
// null.
NotarizationCenter::Identity NotarizationCenter::identityWithUUID(const std::string& uuid) const {
    std::lock_guard lock(m_mutex);
    for (const Identity& identity : m_identities) {
        if (identity->uuid() == uuid) {
            return identity;
        }
    }
    return nullptr;
}

NotarizationCenter::Identity
NotarizationCenter::identityWithUsername(const std::string& username,
                                         const std::string& teamID) const {
    std::lock_guard lock(m_mutex);
    for (const Identity& identity : m_identities) {
        // Both parts must match exactly, since one Apple ID may be listed with several teams.
        if (identity->username() == username && identity->teamID() == teamID) {
            return identity;
        }
    }
    return nullptr;
}

void NotarizationCenter::postDidChange() {
    ov::NotificationCenter::defaultCenter().post(NotarizationIdentitiesDidChangeNotificationName);
}

} // namespace cw
