/*
 * Signs a product archive by copying it into a new one that has room for two signatures over the
 * same checksum. signProductArchive first checks the key, makes a trial CMS signature to size its
 * slot and encodes the chain; only then does it open the input and create the writer. The writer
 * is given the slot sizes and certificates before any entry is copied. The real signatures are
 * made in the callback passed to finish, once the checksum is known.
 */
#include "platform/tools/signing/product_signer.h"

#include "platform/pkg/xar_reader.h"
#include "platform/pkg/xar_writer.h"
#include "platform/tools/signing/identity_error.h"
#include "platform/tools/signing/openssl_text.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace cw::tools {

namespace {

std::string derOf(X509* certificate) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length < 0)
        throw IdentityError("a certificate of the chain cannot be encoded (" + openSslReason() +
                            ")");
    std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

// Runs at the start of each signing function, so the code after it can use the key and
// chain.front() without checking them again.
void requireRsaKey(const SigningMaterial& material) {
    if (!material.privateKey || material.chain.empty())
        throw IdentityError("the identity has no private key and certificate to sign with");
    if (EVP_PKEY_get_base_id(material.privateKey.get()) != EVP_PKEY_RSA)
        throw IdentityError("the identity's key is not an RSA key; product archives are signed "
                            "with RSA keys only");
}

} // namespace

std::string rsaSignatureOfSha1Digest(std::string_view digest, const SigningMaterial& material) {
    requireRsaKey(material);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(material.privateKey.get(), nullptr), EVP_PKEY_CTX_free);
    const auto* bytes = reinterpret_cast<const unsigned char*>(digest.data());
    size_t length = 0;
    // The digest is not hashed again: naming SHA-1 makes OpenSSL wrap it in DigestInfo, and a
    // digest that is not 20 bytes long fails. The last call passes no output buffer and only asks
    // how large the signature can be.
    if (!context || EVP_PKEY_sign_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_sign(context.get(), nullptr, &length, bytes, digest.size()) <= 0)
        throw IdentityError("the RSA signature cannot be made (" + openSslReason() + ")");
    std::string signature(length, '\0');
    if (EVP_PKEY_sign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                      bytes, digest.size()) <= 0)
        throw IdentityError("the RSA signature cannot be made (" + openSslReason() + ")");
    // The first length was an upper bound; the second call stores the number of bytes written.
    signature.resize(length);
    return signature;
}

std::string cmsSignature(std::string_view content, const SigningMaterial& material) {
    requireRsaKey(material);
    std::unique_ptr<BIO, decltype(&BIO_free)> data(
        BIO_new_mem_buf(content.data(), static_cast<int>(content.size())), BIO_free);
    // The stack only borrows the issuers, which material goes on owning, so its deleter frees the
    // stack and not the certificates.
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> issuers(
        sk_X509_new_null(), [](STACK_OF(X509) * stack) { sk_X509_free(stack); });
    // Starts at 1 because CMS_sign adds the signer's own certificate, chain[0], by itself.
    for (size_t i = 1; i < material.chain.size(); ++i)
        sk_X509_push(issuers.get(), material.chain[i].get());
    // CMS_DETACHED leaves the content out of the structure, and CMS_BINARY keeps its bytes from
    // being translated as MIME text.
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        CMS_sign(material.chain.front().get(), material.privateKey.get(), issuers.get(), data.get(),
                 CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP),
        CMS_ContentInfo_free);
    if (!cms)
        throw IdentityError("the CMS signature cannot be made (" + openSslReason() + ")");
    unsigned char* der = nullptr;
    const int length = i2d_CMS_ContentInfo(cms.get(), &der);
    if (length < 0)
        throw IdentityError("the CMS signature cannot be encoded (" + openSslReason() + ")");
    std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

void signProductArchive(const std::filesystem::path& input, const std::filesystem::path& output,
                        const SigningMaterial& material) {
    requireRsaKey(material);
    // The CMS signature's length does not depend on the bytes it signs, so one made over a
    // stand-in checksum tells how much room the real one needs.
    const std::string trial = cmsSignature(std::string(20, '\0'), material);
    // Keeps at least 1024 spare bytes: a trial of 8000 bytes needs 9024 and gets the usual 9216,
    // while one of 9000 gets 10024.
    const std::size_t cmsRoom =
        trial.size() + 1024 <= kCmsSignatureRoom ? kCmsSignatureRoom : trial.size() + 1024;
    // An RSA signature is as long as the modulus, so a 2048-bit key needs 256 bytes.
    const std::size_t rsaRoom =
        static_cast<std::size_t>(EVP_PKEY_get_size(material.privateKey.get()));

    // The order of the chain is kept, leaf first, because checkInstallerSigner takes the first
    // listed certificate as the signer's.
    std::vector<std::string> certificates;
    for (const auto& certificate : material.chain)
        certificates.push_back(derOf(certificate.get()));

    const pkg::XarReader reader = pkg::XarReader::open(input);
    pkg::XarWriter writer(output);
    writer.reserveSignatures(rsaRoom, cmsRoom, certificates);
    // An earlier signature is not an entry: only the new slots are written.
    for (const pkg::XarEntry& entry : reader.entries())
        writer.copyEntry(reader, entry);
    (void)writer.finish([&](std::string_view checksum) {
        return pkg::XarSignatures{rsaSignatureOfSha1Digest(checksum, material),
                                  cmsSignature(checksum, material)};
    });
}

} // namespace cw::tools
