/*
 * Stores, changes, reads, finds and deletes passwords through libsecret's blocking calls. Each
 * public operation builds an action phrase for its error messages, gets a service from connect()
 * and looks items up through search(), by reference or by service and account. Library failures go
 * to throwFrom(), which tells a missing service from other errors. Results of the C libraries are
 * held in owning wrappers, so they are released when a later step throws. SecretStore itself holds
 * no state between calls.
 */
#include "platform/keychain/secret_store.h"

#include "platform/keychain/libsecret_functions.h"

#include <cctype>
#include <memory>

namespace cw::keychain {

namespace {

// These names are written into stored items as well as into queries, so changing one would leave
// items saved earlier unfindable.
constexpr const char* kServiceAttribute = "service";
constexpr const char* kAccountAttribute = "account";
constexpr const char* kReferenceAttribute = "reference";

// Items of our own schema only: searches never see other programs' secrets.
const SecretSchema kGenericPasswordSchema = {
    "com.orvanegroup.cratewright.GenericPassword",
    SECRET_SCHEMA_NONE,
    {
        {kServiceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
        {kAccountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
        {kReferenceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// unique_ptr runs this only for a non-null pointer, which came from a library already loaded, so
// libSecret() does not throw here.
struct GObjectUnref {
    void operator()(gpointer object) const { libSecret().g_object_unref(object); }
};
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;

// Serves both kinds of table: those from makeAttributes() leave their strings alone, those from
// secret_item_get_attributes() free their own.
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { libSecret().secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Owns the items of a search result.
class ItemList {
public:
    explicit ItemList(GList* items) : m_items(items) {}
    ~ItemList() { g_list_free_full(m_items, libSecret().g_object_unref); }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    // Clearing the source keeps its destructor from releasing the same items a second time.
    ItemList(ItemList&& other) noexcept : m_items(other.m_items) { other.m_items = nullptr; }

    [[nodiscard]] GList* begin() const { return m_items; }
    [[nodiscard]] size_t size() const { return g_list_length(m_items); }

private:
    GList* m_items;
};

// Needs a non-null error. Any GIO error counts as no service, whatever its code, while a D-Bus
// error counts only for the codes listed: NAME_HAS_NO_OWNER gives true, ACCESS_DENIED gives false.
// The domain is compared first because codes are numbered separately in each domain.
bool meansNoService(const GError* error) {
    if (error->domain == libSecret().g_io_error_quark())
        return true;
    if (error->domain != libSecret().g_dbus_error_quark())
        return false;
    switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_FILE_NOT_FOUND:
        return true;
    default:
        return false;
    }
}

// The action is a verb phrase that completes the sentence: "read a password" with a null error
// gives "The secret store cannot read a password: no reason given".
[[noreturn]] void throwFrom(const ErrorPtr& error, const std::string& action) {
    const std::string detail = error ? error->message : "no reason given";
    if (error && meansNoService(error.get()))
        throw KeychainError(
            KeychainErrorCode::serviceUnavailable,
            "No Secret Service is running in this session, so the secret store "
            "cannot " +
                action + " (" + detail +
                "). Start a keyring daemon such as gnome-keyring on the session bus.");
    throw KeychainError(KeychainErrorCode::failed,
                        "The secret store cannot " + action + ": " + detail);
}

ServicePtr connect(const std::string& action) {
    GError* raw = nullptr;
    SecretService* service =
        libSecret().secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    ErrorPtr error(raw);
    if (!service)
        throwFrom(error, action);
    return ServicePtr(service);
}

// Keys match by their text, not their address. Without free functions, destroying the table leaves
// the strings to their owners.
AttributesPtr makeAttributes() {
    return AttributesPtr(g_hash_table_new(g_str_hash, g_str_equal));
}

void put(GHashTable* table, const char* key, const std::string& value) {
    // The table does not own its strings; the callers' strings outlive every use of it.
    g_hash_table_insert(table, const_cast<char*>(key), const_cast<char*>(value.c_str()));
}

// Everything an item is found by: service, account and our own reference to it. The table
// borrows the strings, which must outlive it.
AttributesPtr itemAttributes(const GenericPasswordAttributes& attributes,
                             const ItemReference& reference) {
    AttributesPtr table = makeAttributes();
    put(table.get(), kServiceAttribute, attributes.service);
    put(table.get(), kAccountAttribute, attributes.account);
    put(table.get(), kReferenceAttribute, reference);
    return table;
}

// SECRET_SEARCH_ALL is added to the caller's flags because libsecret otherwise returns at most one
// match, which would hide the others.
ItemList search(SecretService* service, GHashTable* attributes, SecretSearchFlags flags,
                const std::string& action) {
    GError* raw = nullptr;
    GList* items = libSecret().secret_service_search_sync(
        service, &kGenericPasswordSchema, attributes,
        static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_ALL), nullptr, &raw);
    ErrorPtr error(raw);
    // The error decides, not the list: a null list without an error is a valid search that matched
    // nothing.
    if (error)
        throwFrom(error, action);
    return ItemList(items);
}

// Never returns an empty list, so callers may use begin()->data without a check.
ItemList searchByReference(SecretService* service, const ItemReference& reference,
                           SecretSearchFlags flags, const std::string& action) {
    AttributesPtr attributes = makeAttributes();
    put(attributes.get(), kReferenceAttribute, reference);
    ItemList items = search(service, attributes.get(), flags, action);
    if (items.size() == 0)
        throw KeychainError(KeychainErrorCode::itemNotFound,
                            "The secret store cannot " + action + ": no item has this reference.");
    return items;
}

// The text found belongs to the table, which is freed on return, so the result is a copy. A
// missing attribute gives an empty string.
std::string attributeOf(SecretItem* item, const char* name) {
    AttributesPtr attributes(libSecret().secret_item_get_attributes(item));
    const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes.get(), name));
    return value ? value : "";
}

// References of the items with this service and account (and label, when one is given).
std::vector<ItemReference> referencesUsing(SecretService* service,
                                           const GenericPasswordAttributes& attributes,
                                           const std::string& labelFilter,
                                           const std::string& action) {
    AttributesPtr query = makeAttributes();
    put(query.get(), kServiceAttribute, attributes.service);
    put(query.get(), kAccountAttribute, attributes.account);
    ItemList items = search(service, query.get(), SECRET_SEARCH_NONE, action);
    std::vector<ItemReference> references;
    for (GList* node = items.begin(); node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (!labelFilter.empty()) {
            // The label is a copy we own, so it is compared before it is freed. A null label
            // matches no filter.
            gchar* label = libSecret().secret_item_get_label(item);
            const bool matches = label && labelFilter == label;
            g_free(label);
            if (!matches)
                continue;
        }
        references.push_back(attributeOf(item, kReferenceAttribute));
    }
    return references;
}

// The explicit length means the view need not end in a null byte, and null bytes inside the
// password are kept. libsecret copies the bytes.
ValuePtr makeValue(std::string_view password) {
    return ValuePtr(libSecret().secret_value_new(
        password.data(), static_cast<gssize>(password.size()), "text/plain"));
}

std::string newReference() {
    gchar* uuid = g_uuid_string_random();
    std::string reference(uuid);
    g_free(uuid);
    // Only the hex letters change: a part such as 9b1f becomes 9B1F. The cast to unsigned char
    // keeps the argument in the range toupper accepts.
    for (char& c : reference)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return reference;
}

} // namespace

ItemReference SecretStore::addGenericPassword(const GenericPasswordAttributes& attributes,
                                              std::string_view password) {
    const std::string action = "add the password for '" + attributes.account + "'";
    ServicePtr service = connect(action);
    // The empty label turns the label filter off, so the same service and account count as a
    // duplicate even under another label.
    if (!referencesUsing(service.get(), attributes, "", action).empty())
        throw KeychainError(KeychainErrorCode::duplicateItem,
                            "The secret store cannot " + action +
                                ": an item with this service and account already exists.");

    // libsecret overwrites an item whose attributes all match. The fresh reference makes this set
    // unique, so the store call creates a new item.
    const ItemReference reference = newReference();
    AttributesPtr table = itemAttributes(attributes, reference);
    ValuePtr value = makeValue(password);
    GError* raw = nullptr;
    const gboolean stored = libSecret().secret_service_store_sync(
        service.get(), &kGenericPasswordSchema, table.get(), SECRET_COLLECTION_DEFAULT,
        attributes.label.c_str(), value.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (!stored)
        throwFrom(error, action);
    return reference;
}

void SecretStore::updateGenericPassword(const ItemReference& reference,
                                        const GenericPasswordAttributes& attributes,
                                        std::string_view password) {
    const std::string action = "update the password for '" + attributes.account + "'";
    ServicePtr service = connect(action);
    // Looked up first, so an unknown reference gives itemNotFound even when the new service and
    // account are also taken.
    ItemList items = searchByReference(service.get(), reference, SECRET_SEARCH_UNLOCK, action);
    // The item itself turns up here when its service and account stay the same, so its own
    // reference is passed over.
    for (const ItemReference& other : referencesUsing(service.get(), attributes, "", action)) {
        if (other != reference)
            throw KeychainError(KeychainErrorCode::duplicateItem,
                                "The secret store cannot " + action +
                                    ": another item with this service and account exists.");
    }

    auto* item = static_cast<SecretItem*>(items.begin()->data);
    // The new set replaces the old attributes as a whole, so the reference goes in again; without
    // it callers could no longer find the item.
    AttributesPtr table = itemAttributes(attributes, reference);
    ValuePtr value = makeValue(password);
    GError* raw = nullptr;
    // && stops at the first call that fails, so raw is set at most once and all three calls can
    // share it; GLib expects it to be null when a call starts.
    if (libSecret().secret_item_set_attributes_sync(item, &kGenericPasswordSchema, table.get(),
                                                    nullptr, &raw) &&
        libSecret().secret_item_set_label_sync(item, attributes.label.c_str(), nullptr, &raw) &&
        libSecret().secret_item_set_secret_sync(item, value.get(), nullptr, &raw))
        return;
    throwFrom(ErrorPtr(raw), action);
}

std::string SecretStore::readGenericPassword(const ItemReference& reference) {
    const std::string action = "read a password";
    ServicePtr service = connect(action);
    ItemList items = searchByReference(
        service.get(), reference,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), action);
    ValuePtr value(
        libSecret().secret_item_get_secret(static_cast<SecretItem*>(items.begin()->data)));
    // An item can be found and still have no value, because its secret is not loaded while it
    // stays locked.
    if (!value)
        throw KeychainError(KeychainErrorCode::failed,
                            "The secret store cannot " + action + ": the item is locked.");
    gsize length = 0;
    // The bytes belong to value, so they are copied, by length, before it is released.
    const gchar* bytes = libSecret().secret_value_get(value.get(), &length);
    return std::string(bytes, length);
}

void SecretStore::deleteGenericPassword(const ItemReference& reference) {
    const std::string action = "delete a password";
    ServicePtr service = connect(action);
    ItemList items = searchByReference(service.get(), reference, SECRET_SEARCH_NONE, action);
    // Every match is deleted, so after success no found item keeps this reference.
    for (GList* node = items.begin(); node; node = node->next) {
        GError* raw = nullptr;
        if (!libSecret().secret_item_delete_sync(static_cast<SecretItem*>(node->data), nullptr,
                                                 &raw))
            throwFrom(ErrorPtr(raw), action);
    }
}

std::vector<ItemReference>
SecretStore::findGenericPasswords(const GenericPasswordAttributes& query) {
    const std::string action = "search for the passwords of '" + query.account + "'";
    ServicePtr service = connect(action);
    // Here the label does filter, unlike in the duplicate checks. No match gives an empty vector,
    // not an error.
    return referencesUsing(service.get(), query, query.label, action);
}

} // namespace cw::keychain
