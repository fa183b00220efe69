/*
 * Keeps signing identities as PKCS#12 files in one folder and turns them into keys and certificate
 * chains for signing. Each read goes through readPkcs12, which decodes the bytes into
 * Pkcs12Contents; identityOf then derives the name, hash, validity dates and key match from them.
 * Importing names the file after the certificate's hash and keeps its password in the secret store
 * under that file name, which is how readStoredIdentity finds it again. Listing and lookup yield
 * descriptions only, and loadSigningMaterial reads the file anew to get the key and the chain.
 */
#include "platform/tools/signing/identity_store.h"

#include "foundation/atomic_file.h"
#include "foundation/file_contents.h"
#include "foundation/hex_encoding.h"
#include "foundation/standard_paths.h"
#include "platform/keychain/secret_store.h"
#include "platform/tools/signing/openssl_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sstream>

namespace fs = std::filesystem;

namespace cw::tools {

// Drops one reference; OpenSSL destroys the key when the last one goes.
void EvpPkeyFree::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}
void X509Free::operator()(X509* certificate) const {
    X509_free(certificate);
}

namespace {

constexpr const char* kPasswordService = "Signing Identity";

// Keychain exports protect certificates with RC2 and 3DES, which OpenSSL 3 only reads with its
// legacy provider; the default provider must then be loaded explicitly beside it.
// They stay loaded, and referenced, for the life of the process.
void loadProviders() {
    // A function-local static is initialized once, even when several threads arrive together, so
    // later calls load nothing.
    static OSSL_PROVIDER* const providers[] = {OSSL_PROVIDER_load(nullptr, "legacy"),
                                               OSSL_PROVIDER_load(nullptr, "default")};
    (void)providers;
    // A provider that fails to load leaves entries in OpenSSL's error queue, which could be taken
    // for the cause of a later failure.
    ERR_clear_error();
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Turns a read failure into an IdentityError that names the file. The size limit keeps a huge file
// from being read into memory.
std::string readFile(const fs::path& path) {
    try {
        return ov::readFileContents(path, ov::kKeyFileSizeLimit);
    } catch (const ov::OVError& failure) {
        throw IdentityError(quoted(path) + ": cannot be read: " + failure.description());
    }
}

struct Pkcs12Free {
    void operator()(PKCS12* p12) const { PKCS12_free(p12); }
};

// What readPkcs12 yields on success: certificate is set, key may be null, and others holds the
// remaining certificates. Each pointer owns its object, so chainOf can move them out.
struct Pkcs12Contents {
    PrivateKeyPtr key;
    CertificatePtr certificate;
    std::vector<CertificatePtr> others;
};

// A wrong password is a result and not an exception because readStoredIdentity first tries an
// empty one and goes on to the secret store when that fails.
enum class Pkcs12Outcome { read, wrongPassword };

// Reads a PKCS#12 file's bytes with a password; throws for anything but a wrong password.
Pkcs12Outcome readPkcs12(const std::string& bytes, const std::string& password,
                         const fs::path& file, Pkcs12Contents& contents) {
    loadProviders();
    ERR_clear_error();
    // d2i_PKCS12 advances the pointer it is given, so it gets this local one.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::unique_ptr<PKCS12, Pkcs12Free> p12(
        d2i_PKCS12(nullptr, &data, static_cast<long>(bytes.size())));
    if (!p12)
        throw IdentityError(quoted(file) + ": not a PKCS#12 file (" + openSslReason() + ")");
    // Only the MAC can tell a wrong password from a damaged file. A file without one goes straight
    // to PKCS12_parse, where any failure throws.
    if (PKCS12_mac_present(p12.get())) {
        // PKCS#12 encodes an empty password and an absent one differently, and files of both kinds
        // exist, so an empty password is tried both ways. The length -1 makes OpenSSL measure the
        // string.
        const bool verified = PKCS12_verify_mac(p12.get(), password.c_str(), -1) ||
                              (password.empty() && PKCS12_verify_mac(p12.get(), nullptr, 0));
        if (!verified) {
            ERR_clear_error();
            return Pkcs12Outcome::wrongPassword;
        }
    }
    // PKCS12_parse hands ownership of these to the caller; they move into contents right after it
    // succeeds.
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* others = nullptr;
    if (!PKCS12_parse(p12.get(), password.c_str(), &key, &certificate, &others))
        throw IdentityError(quoted(file) + ": cannot be decoded (" + openSslReason() + ")");
    contents.key.reset(key);
    contents.certificate.reset(certificate);
    // For a null stack sk_X509_num gives -1, so the loop does not run.
    for (int i = 0; i < sk_X509_num(others); ++i)
        contents.others.emplace_back(sk_X509_value(others, i));
    // Frees the stack alone, as its certificates now belong to contents.others. sk_X509_pop_free
    // would free them a second time.
    sk_X509_free(others);
    // A file without a key has no certificate of its own: its first certificate stands for it.
    if (!contents.certificate && !contents.others.empty()) {
        // The move leaves a null pointer at the front; erasing it keeps null entries out of the
        // pool that chainOf searches.
        contents.certificate = std::move(contents.others.front());
        contents.others.erase(contents.others.begin());
    }
    if (!contents.certificate)
        throw IdentityError(quoted(file) + ": holds no certificate");
    return Pkcs12Outcome::read;
}

// Certificate times are in UTC, hence timegm; mktime would shift them by the local time zone. A
// time that cannot be converted gives the clock's epoch.
std::chrono::system_clock::time_point timeOf(const ASN1_TIME* time) {
    std::tm parts{};
    if (!ASN1_TIME_to_tm(time, &parts))
        return {};
    return std::chrono::system_clock::from_time_t(timegm(&parts));
}

// SHA-1 of the encoded certificate: 20 bytes, so 40 hex digits. It names the imported file and is
// what findIdentity compares a given hash with.
std::string hashOf(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(certificate, EVP_sha1(), digest, &length);
    return ov::hexEncodedString(std::vector<std::uint8_t>(digest, digest + length));
}

SigningIdentity identityOf(const Pkcs12Contents& contents, const fs::path& file) {
    SigningIdentity identity;
    identity.name = certificateCommonName(contents.certificate.get());
    identity.hash = hashOf(contents.certificate.get());
    identity.file = file;
    // A key counts only when it belongs to this certificate; one for another certificate gives
    // false, as does no key.
    identity.hasPrivateKey =
        contents.key && X509_check_private_key(contents.certificate.get(), contents.key.get()) == 1;
    // A key mismatch leaves an entry in the error queue, though here it is an ordinary answer.
    ERR_clear_error();
    identity.notBefore = timeOf(X509_get0_notBefore(contents.certificate.get()));
    identity.notAfter = timeOf(X509_get0_notAfter(contents.certificate.get()));
    return identity;
}

// The account is the bare file name, so moving the whole folder keeps passwords findable, while
// renaming a file cuts it off from its password.
keychain::GenericPasswordAttributes passwordItem(const fs::path& file, const std::string& label) {
    return {kPasswordService, file.filename().string(), label};
}

// Reads an identity file of the folder, with the password the secret store keeps for it when
// it has one.
Pkcs12Contents readStoredIdentity(const fs::path& file) {
    const std::string bytes = readFile(file);
    Pkcs12Contents contents;
    // Trying without a password first means an unprotected file never touches the secret store. On
    // wrongPassword contents is still empty and can be filled by the second try below.
    if (readPkcs12(bytes, "", file, contents) == Pkcs12Outcome::read)
        return contents;
    keychain::SecretStore store;
    std::vector<keychain::ItemReference> references;
    std::string password;
    try {
        references = store.findGenericPasswords(passwordItem(file, ""));
        if (!references.empty())
            password = store.readGenericPassword(references.front());
    } catch (const keychain::KeychainError& error) {
        // The file is there; only its password is out of reach. Say so rather than "no identity".
        throw IdentityError(quoted(file) +
                            ": protected by a password kept in the secret store, which cannot be "
                            "reached: " +
                            error.what());
    }
    // Checks the references and not the password, since a stored password could itself be empty.
    if (references.empty())
        throw IdentityError(quoted(file) +
                            ": protected by a password that the secret store does not hold");
    if (readPkcs12(bytes, password, file, contents) != Pkcs12Outcome::read)
        throw IdentityError(quoted(file) + ": the password in the secret store does not open it");
    return contents;
}

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string dateText(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // The text is 23 characters for a four-digit year, such as 2030-01-31 12:00:00 UTC, plus the
    // terminator.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

// The leaf, then each issuer found among the others, up to a self-signed certificate.
std::vector<CertificatePtr> chainOf(Pkcs12Contents& contents) {
    // Takes the certificates out of contents, so anything else needed from them must be read
    // beforehand. For a leaf A issued by B, with R and B in the pool and R self-signed, the result
    // is A, B, R.
    std::vector<CertificatePtr> chain;
    chain.push_back(std::move(contents.certificate));
    std::vector<CertificatePtr> pool = std::move(contents.others);
    // Each pass takes one certificate out of the pool, so the loop ends even if certificates name
    // each other as issuers. A missing issuer ends the chain early without an error.
    while (X509_check_issued(chain.back().get(), chain.back().get()) != X509_V_OK) {
        auto issuer = std::find_if(pool.begin(), pool.end(), [&](const CertificatePtr& candidate) {
            return X509_check_issued(candidate.get(), chain.back().get()) == X509_V_OK;
        });
        if (issuer == pool.end())
            break;
        chain.push_back(std::move(*issuer));
        pool.erase(issuer);
    }
    ERR_clear_error();
    return chain;
}

} // namespace

// An empty result means a wrong password; other failures throw. The file is not opened here: its
// path only goes into messages and the returned identity.
std::optional<SigningIdentity>
identityFromPkcs12(const std::string& bytes, const std::string& password, const fs::path& file) {
    Pkcs12Contents contents;
    if (readPkcs12(bytes, password, file, contents) != Pkcs12Outcome::read)
        return std::nullopt;
    return identityOf(contents, file);
}

fs::path defaultIdentitiesFolder() {
    // A variable that is set but empty counts as unset.
    if (const char* folder = std::getenv("CRATEWRIGHT_IDENTITIES_DIR"); folder && *folder)
        return folder;
    return ov::applicationSupportFolder("Cratewright") / "Identities";
}

IdentityStore::IdentityStore(fs::path folder) : m_folder(std::move(folder)) {}

std::vector<SigningIdentity> IdentityStore::identities(std::vector<std::string>* problems) const {
    std::vector<fs::path> files;
    std::error_code error;
    // With the error argument, a folder that does not exist yet gives an empty list where the
    // plain constructor would throw.
    for (const auto& entry : fs::directory_iterator(m_folder, error)) {
        const std::string extension = upper(entry.path().extension().string());
        if ((extension == ".P12" || extension == ".PFX") && entry.is_regular_file())
            files.push_back(entry.path());
    }
    // Makes the order of the listing independent of the file system.
    std::sort(files.begin(), files.end());
    std::vector<SigningIdentity> result;
    for (const fs::path& file : files) {
        try {
            // A failure affects this file alone: its message goes to problems, if given, and the
            // others are still listed.
            result.push_back(identityOf(readStoredIdentity(file), file));
        } catch (const std::exception& failure) {
            if (problems)
                problems->push_back(failure.what());
        }
    }
    return result;
}

SigningIdentity IdentityStore::importIdentity(const fs::path& file, const std::string& password) {
    const std::string bytes = readFile(file);
    Pkcs12Contents contents;
    if (readPkcs12(bytes, password, file, contents) != Pkcs12Outcome::read)
        throw IdentityError(quoted(file) + ": " +
                            (password.empty() ? "protected by a password; give it with -P"
                                              : "the password is wrong"));
    // Checked before anything is written, so a file without a matching key leaves the folder and
    // the secret store as they were.
    const SigningIdentity found = identityOf(contents, file);
    if (!found.hasPrivateKey)
        throw IdentityError(quoted(file) + ": holds no private key for '" + found.name + "'");

    fs::create_directories(m_folder);
    fs::permissions(m_folder, fs::perms::owner_all);
    // Importing the same certificate again gives the same name, so it replaces the earlier file
    // and its password.
    const fs::path target = m_folder / (found.hash + ".p12");

    // The password goes in first: when the secret store fails, nothing is imported.
    keychain::SecretStore store;
    const auto item = passwordItem(target, found.name);
    if (!password.empty()) {
        const auto references = store.findGenericPasswords({item.service, item.account, ""});
        if (references.empty())
            (void)store.addGenericPassword(item, password);
        else
            store.updateGenericPassword(references.front(), item, password);
    } else {
        // An unprotected file needs no secret store; a password left from an earlier import of
        // the same certificate goes when the store can be reached.
        try {
            for (const auto& reference :
                 store.findGenericPasswords({item.service, item.account, ""}))
                store.deleteGenericPassword(reference);
        } catch (const keychain::KeychainError& error) {
            // A leftover password does no harm when the store is out of reach: readStoredIdentity
            // opens the unprotected file before it would look for one. Other store errors stop the
            // import.
            if (error.code() != keychain::KeychainErrorCode::serviceUnavailable)
                throw;
        }
    }

    // The original bytes are kept, so a protected file stays protected by its own password.
    ov::writeFileAtomically(target, bytes, 0600);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    SigningIdentity imported = found;
    imported.file = target;
    return imported;
}

// Tries the hash, then the exact name, then a part of the name, and stops at the first kind that
// matches. With identities "Build" and "Build Two", asking for "Build" gives the first without
// ambiguity.
SigningIdentity IdentityStore::findIdentity(const std::string& nameOrHash) const {
    std::vector<std::string> problems;
    const auto all = identities(&problems);
    std::vector<SigningIdentity> matches;
    for (const auto& identity : all) {
        if (identity.hash == upper(nameOrHash))
            return identity;
    }
    for (const auto& identity : all) {
        if (identity.name == nameOrHash)
            matches.push_back(identity);
    }
    if (matches.empty()) {
        for (const auto& identity : all) {
            // Every name contains the empty string, so an empty request would match all
            // identities.
            if (!nameOrHash.empty() && identity.name.find(nameOrHash) != std::string::npos)
                matches.push_back(identity);
        }
    }
    if (matches.size() > 1) {
        // A renewed certificate keeps its name: the one still valid is the one meant.
        const auto now = std::chrono::system_clock::now();
        // Validity is weighed only between several matches. A single expired match is returned,
        // and loadSigningMaterial then reports the date. If none or several remain valid, the
        // request stays ambiguous.
        std::erase_if(matches,
                      [&](const SigningIdentity& identity) { return !identity.isValidAt(now); });
        if (matches.size() != 1)
            throw IdentityError("'" + nameOrHash + "' names more than one identity; give its hash");
    }
    if (matches.empty()) {
        // An identity file that could not be read may be the one meant.
        std::string unread;
        for (const std::string& problem : problems)
            unread += "; " + problem;
        throw IdentityError("no identity '" + nameOrHash + "' in " + quoted(m_folder) + unread);
    }
    return matches.front();
}

SigningMaterial
IdentityStore::loadSigningMaterial(const SigningIdentity& identity,
                                   std::chrono::system_clock::time_point when) const {
    // Reads the file again and checks what it holds now, as it may have changed since the identity
    // was listed.
    Pkcs12Contents contents = readStoredIdentity(identity.file);
    const SigningIdentity current = identityOf(contents, identity.file);
    if (!current.hasPrivateKey)
        throw IdentityError("'" + current.name + "': " + quoted(identity.file) +
                            " holds no private key for this certificate");
    // Both ends of the validity period are included: a time equal to notAfter or notBefore passes.
    if (when > current.notAfter)
        throw IdentityError("'" + current.name + "': the certificate expired on " +
                            dateText(current.notAfter));
    if (when < current.notBefore)
        throw IdentityError("'" + current.name + "': the certificate is not valid before " +
                            dateText(current.notBefore));
    SigningMaterial material;
    material.privateKey = std::move(contents.key);
    // Comes after identityOf, which needs the certificate that chainOf moves away.
    material.chain = chainOf(contents);
    return material;
}

} // namespace cw::tools
