/*
 * Stores an API key as a JSON object in the secret store and reads it back. Saving and loading
 * both derive the item's attributes from attributesOf and search with the label cleared, so they
 * have to agree on the account text for a saved profile to be found again.
 */
#include "platform/notary/notary_profile_store.h"

#include "foundation/json_parsing.h"
#include "platform/keychain/secret_store.h"

#include <nlohmann/json.hpp>

namespace cw::notary {

namespace {

keychain::GenericPasswordAttributes attributesOf(const std::string& profile,
                                                 const std::string& keychain) {
    // Profile "ci" alone gives the account "ci"; with keychain "/k/a" it is "/k/a", a newline and
    // "ci".
    return {kNotaryProfileService, keychain.empty() ? profile : keychain + "\n" + profile,
            "notarytool profile " + profile};
}

// Overwrites a copy of the key once it is no longer needed.
void wipe(std::string& text) {
    // Writes through volatile are kept by the compiler, although the string is not read
    // afterwards.
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
}

} // namespace

void saveNotaryProfile(const std::string& profile, const std::string& keychain, const ApiKey& key) {
    keychain::SecretStore store;
    auto attributes = attributesOf(profile, keychain);
    // The replace handler turns invalid UTF-8 into U+FFFD, where the default handler would make
    // dump throw.
    std::string secret = nlohmann::json{
        {"keyId", key.keyId},
        {"issuerId", key.issuerId},
        {"privateKey",
         key.privateKeyPem}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto query = attributes;
    query.label.clear();
    const auto existing = store.findGenericPasswords(query);
    if (existing.empty())
        (void)store.addGenericPassword(attributes, secret);
    else
        store.updateGenericPassword(existing.front(), attributes, secret);
    wipe(secret);
}

std::optional<ApiKey> loadNotaryProfile(const std::string& profile, const std::string& keychain) {
    keychain::SecretStore store;
    auto query = attributesOf(profile, keychain);
    query.label.clear();
    const auto found = store.findGenericPasswords(query);
    if (found.empty())
        return std::nullopt;
    std::string secret = store.readGenericPassword(found.front());
    const auto json = ov::parseJsonOrDiscarded(secret);
    wipe(secret);
    // A discarded parse result is no object either, so unreadable content counts as an absent
    // profile.
    if (!json.is_object())
        return std::nullopt;
    ApiKey key;
    for (auto [field, target] :
         {std::pair{"keyId", &key.keyId}, std::pair{"issuerId", &key.issuerId},
          std::pair{"privateKey", &key.privateKeyPem}}) {
        const auto value = json.find(field);
        if (value == json.end() || !value->is_string())
            return std::nullopt;
        *target = value->get<std::string>();
    }
    return key;
}

} // namespace cw::notary
