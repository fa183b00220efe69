#include "platform/tools/spctl/installer_assessment.h"

#include "foundation/file_contents.h"
#include "foundation/standard_paths.h"
#include "platform/notary/stapled_ticket.h"
#include "platform/pkg/xar_reader.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <optional>
#include <sstream>
#include <vector>

namespace cw::tools {

namespace {

constexpr const char* kNotarized = "Notarized Developer ID";
constexpr const char* kUnnotarized = "Unnotarized Developer ID";
constexpr const char* kNoSignature = "no usable signature";
constexpr const char* kInstallerPrefix = "Developer ID Installer: ";
constexpr std::uintmax_t kMaximumCertificateFile = 1u << 20;

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, X509Deleter>;

struct StackDeleter {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
struct StoreDeleter {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};

Certificate certificateFromDer(const std::string& der) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    return Certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
}

std::string commonNameOf(X509* certificate) {
    X509_NAME* name = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (index < 0)
        return {};
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0)
        return {};
    std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

// Every certificate of the trust folder's files, PEM (several per file allowed) or DER.
std::vector<Certificate> trustedRoots(const std::filesystem::path& folder) {
    std::vector<Certificate> roots;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error) || it->file_size(error) > kMaximumCertificateFile)
            continue;
        std::string data;
        try {
            data = ov::readFileContents(it->path(), kMaximumCertificateFile);
        } catch (const ov::OVError&) {
            continue;
        }
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(
            BIO_new_mem_buf(data.data(), static_cast<int>(data.size())), BIO_free);
        bool foundPem = false;
        while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
            roots.emplace_back(certificate);
            foundPem = true;
        }
        if (!foundPem) {
            if (Certificate der = certificateFromDer(data))
                roots.push_back(std::move(der));
        }
    }
    return roots;
}

bool verifyRsaSignature(X509* leaf, const std::string& checksum, const std::string& signature) {
    EVP_PKEY* key = X509_get0_pubkey(leaf);
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
        return false;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    // The slot is as long as the modulus; the signature is over DigestInfo(SHA-1, checksum).
    const std::size_t length = static_cast<std::size_t>(EVP_PKEY_get_size(key));
    return context && signature.size() >= length && EVP_PKEY_verify_init(context.get()) == 1 &&
           EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) == 1 &&
           EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha1()) == 1 &&
           EVP_PKEY_verify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                           length, reinterpret_cast<const unsigned char*>(checksum.data()),
                           checksum.size()) == 1;
}

// Verifies the detached CMS signature over the checksum; returns its signer's certificate.
Certificate verifyCmsSignature(const std::string& slot, const std::string& checksum,
                               STACK_OF(X509) * certificates) {
    // The slot is zero-padded after the DER structure, which d2i reads on its own.
    const auto* cursor = reinterpret_cast<const unsigned char*>(slot.data());
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(slot.size())),
        CMS_ContentInfo_free);
    if (!cms)
        return nullptr;
    std::unique_ptr<BIO, decltype(&BIO_free)> content(
        BIO_new_mem_buf(checksum.data(), static_cast<int>(checksum.size())), BIO_free);
    // The chain is checked separately with no purpose: installer certificates carry no S/MIME
    // usage, which CMS_verify would otherwise demand.
    if (CMS_verify(cms.get(), certificates, nullptr, content.get(), nullptr,
                   CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
        return nullptr;
    std::unique_ptr<STACK_OF(X509), StackDeleter> signers(CMS_get0_signers(cms.get()));
    if (!signers || sk_X509_num(signers.get()) != 1)
        return nullptr;
    X509* signer = sk_X509_value(signers.get(), 0);
    X509_up_ref(signer);
    return Certificate(signer);
}

// Empty when the leaf chains to one of the roots; else why not.
std::string chainProblem(X509* leaf, STACK_OF(X509) * intermediates,
                         const std::vector<Certificate>& roots,
                         const std::filesystem::path& trustFolder) {
    if (roots.empty())
        return "no trusted root certificate in " + trustFolder.string();
    std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
    for (const Certificate& root : roots)
        X509_STORE_add_cert(store.get(), root.get());
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            X509_STORE_CTX_free);
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf, intermediates) != 1)
        return "the certificate chain could not be checked";
    if (X509_verify_cert(context.get()) == 1)
        return {};
    return std::string("the signer's certificate is not trusted: ") +
           X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
}

} // namespace

std::filesystem::path defaultTrustFolder() {
    if (const char* folder = std::getenv("CRATEWRIGHT_TRUST_DIR"); folder && *folder)
        return folder;
    return ov::applicationSupportFolder("Cratewright") / "Trust";
}

InstallerAssessment assessInstaller(const std::filesystem::path& package,
                                    const std::filesystem::path& trustFolder) {
    InstallerAssessment result;
    result.source = kNoSignature;
    const auto reject = [&](std::string reason) {
        result.accepted = false;
        result.reason = std::move(reason);
        return result;
    };

    std::optional<pkg::XarReader> reader;
    try {
        reader.emplace(pkg::XarReader::open(package));
        reader->verify();
    } catch (const std::exception& error) {
        return reject(std::string("the archive is damaged or unreadable: ") + error.what());
    }
    const std::string& checksum = reader->tocChecksum();
    if (reader->header().checksumAlgorithm != 1 || checksum.size() != 20)
        return reject("the archive has no SHA-1 table-of-contents checksum");

    const pkg::XarSignature* rsa = nullptr;
    const pkg::XarSignature* cms = nullptr;
    for (const auto& signature : reader->signatures()) {
        if (signature.element == "signature" && signature.style == "RSA")
            rsa = &signature;
        else if (signature.element == "x-signature" && signature.style == "CMS")
            cms = &signature;
    }
    if (!rsa || !cms || rsa->certificatesDER.empty())
        return reject("the package is not signed");

    std::unique_ptr<STACK_OF(X509), StackDeleter> listed(sk_X509_new_null());
    std::vector<Certificate> owned;
    for (const std::string& der : rsa->certificatesDER) {
        Certificate certificate = certificateFromDer(der);
        if (!certificate)
            return reject("a certificate of the signature cannot be read");
        sk_X509_push(listed.get(), certificate.get());
        owned.push_back(std::move(certificate));
    }
    X509* leaf = owned.front().get();
    result.originator = commonNameOf(leaf);

    try {
        if (!verifyRsaSignature(leaf, checksum, reader->readHeap(rsa->offset, rsa->size)))
            return reject("the RSA signature does not verify");
        const Certificate signer =
            verifyCmsSignature(reader->readHeap(cms->offset, cms->size), checksum, listed.get());
        if (!signer)
            return reject("the CMS signature does not verify");
        if (X509_cmp(signer.get(), leaf) != 0)
            return reject("the two signatures are not by the same signer");
    } catch (const std::exception& error) {
        return reject(std::string("a signature cannot be read: ") + error.what());
    }
    if (!result.originator.starts_with(kInstallerPrefix))
        return reject("the signer is not a Developer ID Installer certificate");

    std::unique_ptr<STACK_OF(X509), StackDeleter> intermediates(sk_X509_new_null());
    for (std::size_t i = 1; i < owned.size(); ++i)
        sk_X509_push(intermediates.get(), owned[i].get());
    if (std::string problem =
            chainProblem(leaf, intermediates.get(), trustedRoots(trustFolder), trustFolder);
        !problem.empty())
        return reject(problem);

    result.source = kUnnotarized;
    notary::StapledTicketCheck ticket;
    try {
        ticket = notary::checkStapledTicket(package);
    } catch (const std::exception& error) {
        return reject(std::string("the package cannot be read: ") + error.what());
    }
    if (ticket.state != notary::StapledTicketState::valid)
        return reject(ticket.reason);
    result.source = kNotarized;
    result.accepted = true;
    return result;
}

} // namespace cw::tools
