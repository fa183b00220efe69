/*
 * Checks that both signatures of a package were made over its checksum by one trusted installer
 * certificate. checkInstallerSigner decodes the listed certificates, takes the first as the leaf,
 * and verifies the RSA signature with its key. It then verifies the CMS signature, requires its
 * signer to be that same leaf, checks the leaf's name and finally builds a chain to a root from
 * the trust files. The first failure ends the check with its problem text, and an empty problem
 * means that every step passed. The OpenSSL stacks only borrow certificates, so the vectors that
 * own them must outlive their use.
 */
#include "platform/tools/spctl/installer_signature.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace cw::tools {

namespace {

constexpr const char* kInstallerPrefix = "Developer ID Installer: ";

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, X509Deleter>;

// Frees the stack alone; the certificates in it belong to someone else, and freeing them here too
// would release them twice.
struct StackDeleter {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
struct StoreDeleter {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};

// d2i_X509 moves the pointer it is given, hence the local cursor. The result is null when the
// bytes do not parse, which callers must check.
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

// Returns false for a key that is missing or not RSA, as well as for a signature that does not
// match.
bool verifyRsaSignature(X509* leaf, const std::string& checksum, const std::string& signature) {
    EVP_PKEY* key = X509_get0_pubkey(leaf);
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
        return false;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    // The slot is as long as the modulus; the signature is over DigestInfo(SHA-1, checksum).
    const std::size_t length = static_cast<std::size_t>(EVP_PKEY_get_size(key));
    // Only the first `length` bytes of the slot are verified, 256 for a 2048-bit key, and a
    // shorter slot fails before OpenSSL could read past its end. Each result is compared with 1
    // because OpenSSL can also report errors as negative values, which would count as true.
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
    // The checksum is read through a buffering filter: CMS_verify copies content given as a bare
    // memory BIO into one of its own, which it does not free when the signature names a digest
    // it cannot compute.
    std::unique_ptr<BIO, decltype(&BIO_free_all)> content(BIO_new(BIO_f_buffer()), BIO_free_all);
    // This BIO reads the checksum in place without copying it, so the string must stay alive until
    // verification is done.
    BIO* checksumBytes = BIO_new_mem_buf(checksum.data(), static_cast<int>(checksum.size()));
    if (!content || !checksumBytes) {
        // The memory BIO is not yet linked to the filter, so it has to be freed by hand; BIO_free
        // accepts null.
        BIO_free(checksumBytes);
        return nullptr;
    }
    // After this, content heads a chain of both BIOs, and BIO_free_all releases the two together.
    BIO_push(content.get(), checksumBytes);
    // The chain is checked separately with no purpose: installer certificates carry no S/MIME
    // usage, which CMS_verify would otherwise demand.
    if (CMS_verify(cms.get(), certificates, nullptr, content.get(), nullptr,
                   CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
        return nullptr;
    // Signers are known only after CMS_verify has succeeded. Exactly one is required, so that
    // comparing it with the leaf covers everyone who signed.
    std::unique_ptr<STACK_OF(X509), StackDeleter> signers(CMS_get0_signers(cms.get()));
    if (!signers || sk_X509_num(signers.get()) != 1)
        return nullptr;
    X509* signer = sk_X509_value(signers.get(), 0);
    // The certificate belongs to cms, which is freed on return; the extra reference keeps it alive
    // for the caller.
    X509_up_ref(signer);
    return Certificate(signer);
}

// Empty when the leaf chains to one of the roots; else why not.
std::string chainProblem(X509* leaf, STACK_OF(X509) * intermediates,
                         const std::vector<Certificate>& roots,
                         const std::filesystem::path& trustFolder) {
    // Without this check an empty trust folder would show up as a general chain error; this way
    // the message names the folder to fill.
    if (roots.empty())
        return "no trusted root certificate in " + trustFolder.string();
    std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
    // The store takes its own reference to each root, so the vector keeps its ownership.
    for (const Certificate& root : roots)
        X509_STORE_add_cert(store.get(), root.get());
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            X509_STORE_CTX_free);
    // The intermediates are passed as untrusted: they can link the leaf to a root, but trust comes
    // only from the store.
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf, intermediates) != 1)
        return "the certificate chain could not be checked";
    // Besides the signatures along the chain, this checks the certificates' dates against the
    // current time.
    if (X509_verify_cert(context.get()) == 1)
        return {};
    return std::string("the signer's certificate is not trusted: ") +
           X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
}

// Every certificate of one trust file: PEM (several allowed) or DER.
void addTrustedRoots(const std::string& data, std::vector<Certificate>& roots) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(data.data(), static_cast<int>(data.size())), BIO_free);
    bool foundPem = false;
    // Each call reads the next PEM block and returns null when no more can be read, so a bundle of
    // three certificates adds three roots.
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        roots.emplace_back(certificate);
        foundPem = true;
    }
    // DER is tried only when no PEM certificate was found. Data that is neither adds nothing, so a
    // stray file in the trust folder does not fail the check.
    if (!foundPem) {
        if (Certificate der = certificateFromDer(data))
            roots.push_back(std::move(der));
    }
}

} // namespace

SignerCheck checkInstallerSigner(const InstallerSignature& signature, const std::string& checksum,
                                 const std::vector<std::string>& trustFiles,
                                 const std::filesystem::path& trustFolder) {
    SignerCheck result;
    const auto reject = [&](std::string problem) {
        result.problem = std::move(problem);
        return result;
    };
    if (signature.certificatesDER.empty())
        return reject("the package is not signed");

    std::unique_ptr<STACK_OF(X509), StackDeleter> listed(sk_X509_new_null());
    std::vector<Certificate> owned;
    // One unreadable certificate rejects the whole signature, even if the leaf itself is fine.
    for (const std::string& der : signature.certificatesDER) {
        Certificate certificate = certificateFromDer(der);
        if (!certificate)
            return reject("a certificate of the signature cannot be read");
        // The stack holds the bare pointer while `owned` keeps the certificate; moving the smart
        // pointer into the vector does not change that address.
        sk_X509_push(listed.get(), certificate.get());
        owned.push_back(std::move(certificate));
    }
    X509* leaf = owned.front().get();
    // Set before any signature is verified, so that later rejections can still name the claimed
    // signer.
    result.originator = commonNameOf(leaf);

    if (!verifyRsaSignature(leaf, checksum, signature.rsaSignature))
        return reject("the RSA signature does not verify");
    const Certificate signer = verifyCmsSignature(signature.cmsSignature, checksum, listed.get());
    if (!signer)
        return reject("the CMS signature does not verify");
    // Each signature could verify with a different listed certificate; without this comparison,
    // the name and chain checks on the leaf would say nothing about the CMS signer.
    if (X509_cmp(signer.get(), leaf) != 0)
        return reject("the two signatures are not by the same signer");
    // A name such as "Developer ID Installer: Example (TEAMID)" passes, while one starting with
    // "Developer ID Application: " does not. Any certificate can carry such a name, so it counts
    // only together with the chain check below.
    if (!result.originator.starts_with(kInstallerPrefix))
        return reject("the signer is not a Developer ID Installer certificate");

    std::vector<Certificate> roots;
    for (const std::string& file : trustFiles)
        addTrustedRoots(file, roots);
    std::unique_ptr<STACK_OF(X509), StackDeleter> intermediates(sk_X509_new_null());
    // Skips the leaf at index 0, which is passed to chainProblem on its own; with a single listed
    // certificate the stack stays empty.
    for (std::size_t i = 1; i < owned.size(); ++i)
        sk_X509_push(intermediates.get(), owned[i].get());
    // Also the way out on success: chainProblem returns an empty text for a trusted chain, and the
    // caller reads an empty problem as a pass.
    return reject(chainProblem(leaf, intermediates.get(), roots, trustFolder));
}

} // namespace cw::tools
