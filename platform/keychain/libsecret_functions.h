// The libsecret functions the secret store calls, loaded when a secret is first asked for rather
// than when the program starts: libsecret brings GIO and GObject with it (and through them
// libmount, libblkid, libselinux, libffi), which the desktop application would otherwise load at
// every start although most sessions never read a password.
//
// Any thread may call libSecret(); the library is opened once, by the first caller. When it cannot
// be opened or lacks a function, every call throws KeychainError (serviceUnavailable) naming the
// library and the loader's reason. <libsecret/secret.h> gives the types and constants; GLib itself,
// which the store also calls, is linked as usual.
#pragma once

#include <libsecret/secret.h>

namespace cw::keychain {

// Each pointer is named after the function it holds; the last three come from the libraries
// libsecret loads (GObject and GIO).
struct LibSecretFunctions {
    decltype(&::secret_service_get_sync) secret_service_get_sync;
    decltype(&::secret_service_search_sync) secret_service_search_sync;
    decltype(&::secret_service_store_sync) secret_service_store_sync;
    decltype(&::secret_item_get_attributes) secret_item_get_attributes;
    decltype(&::secret_item_get_label) secret_item_get_label;
    decltype(&::secret_item_get_secret) secret_item_get_secret;
    decltype(&::secret_item_set_attributes_sync) secret_item_set_attributes_sync;
    decltype(&::secret_item_set_label_sync) secret_item_set_label_sync;
    decltype(&::secret_item_set_secret_sync) secret_item_set_secret_sync;
    decltype(&::secret_item_delete_sync) secret_item_delete_sync;
    decltype(&::secret_value_new) secret_value_new;
    decltype(&::secret_value_get) secret_value_get;
    decltype(&::secret_value_unref) secret_value_unref;
    decltype(&::g_object_unref) g_object_unref;
    decltype(&::g_io_error_quark) g_io_error_quark;
    decltype(&::g_dbus_error_quark) g_dbus_error_quark;
};

// The functions of libsecret-1.so.0, opened on the first call. Throws KeychainError
// (serviceUnavailable) when the library cannot be opened or lacks one of them.
[[nodiscard]] const LibSecretFunctions& libSecret();

} // namespace cw::keychain
