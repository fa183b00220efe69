// A throw-away certificate authority for signing tests: a root, an intermediate and leaves made
// with the openssl command at test time, exported as PKCS#12 files.
//
// Test support only. Each step runs openssl and fails the current test when it fails.
#pragma once

#include <filesystem>
#include <string>

namespace cw::testing {

struct LeafOptions {
    // Password of the PKCS#12 file; empty for an unprotected file.
    std::string password;
    // Dates of the leaf as openssl writes them (YYYYMMDDHHMMSSZ); empty for "now" and a year on.
    std::string notBefore;
    std::string notAfter;
    // Without the private key (a certificate-only file).
    bool withoutKey = false;
    // Encrypted the old way (RC2 and 3DES), as keychains export them.
    bool legacyEncryption = false;

    static LeafOptions protectedBy(std::string password) {
        LeafOptions options;
        options.password = std::move(password);
        return options;
    }
    static LeafOptions expired() {
        LeafOptions options;
        options.notBefore = "20200101000000Z";
        options.notAfter = "20210101000000Z";
        return options;
    }
    static LeafOptions keyless() {
        LeafOptions options;
        options.withoutKey = true;
        return options;
    }
    static LeafOptions legacy() {
        LeafOptions options;
        options.legacyEncryption = true;
        return options;
    }
};

class TestCertificateAuthority {
public:
    // Every authority of one test binary has the same root and intermediate (RSA keys are slow
    // to make) unless `separateRoot` asks for a root of its own, as a test of an untrusted
    // signer does.
    enum class Root { shared, separate };

    // Puts the root and the intermediate in `folder`, which must exist.
    explicit TestCertificateAuthority(std::filesystem::path folder, Root root = Root::shared);

    // Makes a leaf with this common name, issued by the intermediate, and returns a PKCS#12
    // file holding it, its key and the intermediate and root certificates.
    std::filesystem::path makeIdentity(const std::string& commonName,
                                       const LeafOptions& options = {});

    // PEM files of the certificates.
    [[nodiscard]] std::filesystem::path rootCertificate() const { return m_folder / "root.pem"; }
    [[nodiscard]] std::filesystem::path intermediateCertificate() const {
        return m_folder / "intermediate.pem";
    }
    // The leaf made last for `commonName`, as PEM.
    [[nodiscard]] std::filesystem::path leafCertificate(const std::string& commonName) const;

    // SHA-1 fingerprint of a PEM certificate as openssl prints it, without colons.
    static std::string fingerprintOf(const std::filesystem::path& certificate);

private:
    std::filesystem::path m_folder;
    int m_leaves = 0;
};

} // namespace cw::testing
