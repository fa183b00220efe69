// A code-signing identity: a certificate with its private key, kept as a PKCS#12 file in the
// identities folder, and the key material loaded from such a file for signing.
//
// Plain values; SigningMaterial owns OpenSSL objects and may be moved between threads but not
// shared.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace cw::tools {

struct SigningIdentity {
    // The certificate's common name, e.g. "Developer ID Installer: Name (TEAMID)".
    std::string name;
    // SHA-1 of the certificate's DER in 40 upper-case hexadecimal digits.
    std::string hash;
    // The PKCS#12 file that holds it.
    std::filesystem::path file;
    // The file holds a private key that belongs to the certificate.
    bool hasPrivateKey = false;
    std::chrono::system_clock::time_point notBefore;
    std::chrono::system_clock::time_point notAfter;

    // What the listing of valid identities shows: a key is present and the certificate is
    // within its dates.
    [[nodiscard]] bool isValidAt(std::chrono::system_clock::time_point when) const {
        return hasPrivateKey && notBefore <= when && when <= notAfter;
    }
};

struct EvpPkeyFree {
    void operator()(EVP_PKEY* key) const;
};
struct X509Free {
    void operator()(X509* certificate) const;
};
using PrivateKeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;
using CertificatePtr = std::unique_ptr<X509, X509Free>;

// What signing needs of an identity.
struct SigningMaterial {
    PrivateKeyPtr privateKey;
    // Leaf first, then each issuer up to the root, as far as the file holds them.
    std::vector<CertificatePtr> chain;
};

} // namespace cw::tools
