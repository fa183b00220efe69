/*
 * Opens libsecret at run time and fills a table of function pointers for the secret store to call
 * through. libSecret() runs load() once and keeps the outcome, good or bad, for the life of the
 * process. The table is handed out only when every symbol was found, so callers need no null
 * checks.
 */
#include "platform/keychain/libsecret_functions.h"

#include "foundation/runtime_library.h"
#include "platform/keychain/keychain_error.h"

#include <optional>
#include <string>

namespace cw::keychain {

namespace {

constexpr const char* kLibSecretName = "libsecret-1.so.0";

struct LoadedLibSecret {
    std::optional<LibSecretFunctions> functions;
    std::string failure; // the loader's reason when `functions` is empty
};

LoadedLibSecret load() {
    ov::RuntimeLibrary library(kLibSecretName);
    LibSecretFunctions functions{};
    // The name is written once, so a pointer cannot be filled from another function's symbol.
#define CW_RESOLVE(name) library.resolve(#name, functions.name)
    // && stops at the first symbol that cannot be resolved, and the partly filled table is then
    // dropped in favour of the loader's reason.
    const bool complete =
        CW_RESOLVE(secret_service_get_sync) && CW_RESOLVE(secret_service_search_sync) &&
        CW_RESOLVE(secret_service_store_sync) && CW_RESOLVE(secret_item_get_attributes) &&
        CW_RESOLVE(secret_item_get_label) && CW_RESOLVE(secret_item_get_secret) &&
        CW_RESOLVE(secret_item_set_attributes_sync) && CW_RESOLVE(secret_item_set_label_sync) &&
        CW_RESOLVE(secret_item_set_secret_sync) && CW_RESOLVE(secret_item_delete_sync) &&
        CW_RESOLVE(secret_value_new) && CW_RESOLVE(secret_value_get) &&
        CW_RESOLVE(secret_value_unref) && CW_RESOLVE(g_object_unref) &&
        CW_RESOLVE(g_io_error_quark) && CW_RESOLVE(g_dbus_error_quark);
#undef CW_RESOLVE
    if (!complete)
        return {std::nullopt, library.failure()};
    return {functions, {}};
}

} // namespace

const LibSecretFunctions& libSecret() {
    // A failed load is kept too: later calls throw with the same reason and do not try again.
    static const LoadedLibSecret loaded = load();
    if (!loaded.functions)
        throw KeychainError(KeychainErrorCode::serviceUnavailable,
                            std::string("The secret store could not start: ") + kLibSecretName +
                                " could not be loaded (" + loaded.failure + ").");
    return *loaded.functions;
}

} // namespace cw::keychain
