// Generic passwords kept in the freedesktop Secret Service, standing in for the keychain's
// generic-password items.
//
// Every item carries a service, an account and a label, and a reference: a UUID stored as an
// attribute of the item that plays the part of the keychain's persistent reference. A reference
// stays valid while the item exists, across processes and updates, so callers keep it in their
// own files and find the item again with it.
//
// Any thread may call these functions; each blocks while the Secret Service answers.
// Failures throw KeychainError. When no Secret Service runs, every operation fails with
// `serviceUnavailable`: secrets are never written anywhere else.
#pragma once

#include "platform/keychain/keychain_error.h"

#include <string>
#include <string_view>
#include <vector>

namespace cw::keychain {

// What identifies a generic password besides its reference. An item is unique by service and
// account; the label is what a keyring viewer shows.
struct GenericPasswordAttributes {
    std::string service;
    std::string account;
    std::string label;

    bool operator==(const GenericPasswordAttributes&) const = default;
};

// Opaque bytes naming one item; callers store them as they are (a property list's data value).
using ItemReference = std::string;

class SecretStore {
public:
    // Adds an item to the default collection and returns its new reference.
    // Throws `duplicateItem` when an item with the same service and account exists.
    ItemReference addGenericPassword(const GenericPasswordAttributes& attributes,
                                     std::string_view password);

    // Gives the referenced item new attributes and a new password; its reference stays.
    // Throws `itemNotFound`, or `duplicateItem` when another item already has the new service
    // and account.
    void updateGenericPassword(const ItemReference& reference,
                               const GenericPasswordAttributes& attributes,
                               std::string_view password);

    // The password of the referenced item. Throws `itemNotFound`.
    [[nodiscard]] std::string readGenericPassword(const ItemReference& reference);

    // Removes the referenced item. Throws `itemNotFound`.
    void deleteGenericPassword(const ItemReference& reference);

    // References of every item whose service and account equal the given ones and, when the
    // query's label is not empty, whose label equals it too.
    [[nodiscard]] std::vector<ItemReference>
    findGenericPasswords(const GenericPasswordAttributes& query);
};

} // namespace cw::keychain
