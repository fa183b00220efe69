// The signing identities of the user: PKCS#12 files in the identities folder, standing in for
// the identities of a keychain.
//
// A file protected by a password has that password in the secret store (service
// "Signing Identity", account = the file's name), so listing and signing need no prompt.
// Files are copied in with mode 0600 into a folder of mode 0700.
//
// Blocks on file and secret-store access; one store per thread. Failures throw IdentityError,
// or KeychainError when the secret store fails.
#pragma once

#include "platform/tools/signing/identity_error.h"
#include "platform/tools/signing/signing_identity.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cw::tools {

// The identities folder: `$CRATEWRIGHT_IDENTITIES_DIR` when set, else
// `$XDG_DATA_HOME/Cratewright/Identities` (~/.local/share/Cratewright/Identities by default).
std::filesystem::path defaultIdentitiesFolder();

// The identity a PKCS#12 file's `bytes` hold, read with `password`; none when the password does
// not open them. Throws IdentityError naming `file` for bytes that are no PKCS#12 file or hold no
// certificate.
[[nodiscard]] std::optional<SigningIdentity> identityFromPkcs12(const std::string& bytes,
                                                                const std::string& password,
                                                                const std::filesystem::path& file);

class IdentityStore {
public:
    explicit IdentityStore(std::filesystem::path folder = defaultIdentitiesFolder());

    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }

    // Every identity the folder holds, in file-name order. Files that cannot be read are left
    // out and described in `problems` (when given), one sentence each.
    [[nodiscard]] std::vector<SigningIdentity>
    identities(std::vector<std::string>* problems = nullptr) const;

    // Copies a PKCS#12 file into the folder, keeping its password (if any) in the secret store,
    // and returns the identity it holds. Importing the same certificate again replaces it.
    // Throws when the file cannot be read with the password or holds no private key.
    SigningIdentity importIdentity(const std::filesystem::path& file, const std::string& password);

    // The identity named by `nameOrHash`: its hash (any letter case), its exact name, or the
    // one name that contains the text. Throws when none or several match; when none does, the
    // message also says which files could not be read (a password out of reach, for one).
    [[nodiscard]] SigningIdentity findIdentity(const std::string& nameOrHash) const;

    // Key and chain of an identity for signing. Throws when the key is missing or the
    // certificate is outside its dates at `when`.
    [[nodiscard]] SigningMaterial loadSigningMaterial(
        const SigningIdentity& identity,
        std::chrono::system_clock::time_point when = std::chrono::system_clock::now()) const;

private:
    std::filesystem::path m_folder;
};

} // namespace cw::tools
