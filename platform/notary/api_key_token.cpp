/*
 * Loads an App Store Connect key, checks it and signs JSON Web Tokens with it. One parser,
 * readPrivateKey, stands behind both the check and the signing, so a key meets the same conditions
 * at load time and again for each token. The parsed OpenSSL key lives for one call only; the
 * caller holds the PEM text and passes it in each time. No state is shared between calls.
 */
#include "platform/notary/api_key_token.h"

#include "foundation/base64.h"
#include "foundation/file_contents.h"
#include "platform/notary/notary_error.h"

#include <cerrno>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sstream>

namespace cw::notary {

namespace {

using PKeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

PKeyPtr readPrivateKey(const ApiKey& key) {
    // The BIO reads straight from the key's text without copying it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(key.privateKeyPem.data(), static_cast<int>(key.privateKeyPem.size())),
        BIO_free);
    // A passphrase callback that gives nothing: an encrypted key is refused, not prompted for.
    auto noPassword = [](char*, int, int, void*) -> int { return 0; };
    PKeyPtr pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassword, nullptr) : nullptr,
                 EVP_PKEY_free);
    if (!pkey)
        throw NotaryError(NotaryErrorCode::invalidKey,
                          "The API key file does not hold a readable private key.");
    char group[64] = {};
    std::size_t length = 0;
    // The type is checked before the curve, as only then is there a curve to ask for. OpenSSL's
    // prime256v1 and NIST's P-256 name the same curve, so either is accepted.
    if (EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_EC ||
        EVP_PKEY_get_group_name(pkey.get(), group, sizeof group, &length) != 1 ||
        (std::string_view(group) != "prime256v1" && std::string_view(group) != "P-256"))
        throw NotaryError(NotaryErrorCode::invalidKey,
                          "The API key file does not hold a P-256 (ES256) private key.");
    return pkey;
}

std::string rawSignature(EVP_PKEY* pkey, std::string_view message) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    std::size_t derLength = 0;
    // The first EVP_DigestSign has no output buffer and gives only an upper bound for the length.
    // The second signs and sets derLength to the bytes it wrote, which can be fewer.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, pkey) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &derLength,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        throw NotaryError(NotaryErrorCode::invalidKey, "The API key could not sign a token.");
    std::string der(derLength, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(der.data()), &derLength,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        throw NotaryError(NotaryErrorCode::invalidKey, "The API key could not sign a token.");
    // The JWT form is r‖s, each 32 bytes, not the DER sequence OpenSSL gives.
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> signature(
        d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(derLength)), ECDSA_SIG_free);
    if (!signature)
        throw NotaryError(NotaryErrorCode::invalidKey, "The API key could not sign a token.");
    // DER integers vary in length, so each number is padded with zeros on the left: an r of 31
    // bytes gets one zero byte and still fills bytes 0 to 31, with s in 32 to 63.
    std::string raw(64, '\0');
    const BIGNUM* r = ECDSA_SIG_get0_r(signature.get());
    const BIGNUM* s = ECDSA_SIG_get0_s(signature.get());
    if (BN_bn2binpad(r, reinterpret_cast<unsigned char*>(raw.data()), 32) != 32 ||
        BN_bn2binpad(s, reinterpret_cast<unsigned char*>(raw.data()) + 32, 32) != 32)
        throw NotaryError(NotaryErrorCode::invalidKey, "The API key could not sign a token.");
    return raw;
}

} // namespace

ApiKey loadApiKey(const std::filesystem::path& keyFile, std::string keyId, std::string issuerId) {
    constexpr std::uintmax_t kLimit = 64 * 1024;
    std::string text;
    try {
        text = ov::readFileContents(keyFile, kLimit);
    } catch (const ov::OVError& failure) {
        // A file over the limit counts as a wrong key; any other failure to read it counts as a
        // file system error.
        if (failure.code() == EFBIG)
            throw NotaryError(NotaryErrorCode::invalidKey, "The API key file is too large.",
                              keyFile.string());
        throw NotaryError(NotaryErrorCode::fileSystem,
                          "The API key file could not be read: " + failure.description() + ".",
                          keyFile.string());
    }
    ApiKey key{std::move(keyId), std::move(issuerId), std::move(text)};
    try {
        checkApiKey(key);
    } catch (NotaryError& failure) {
        // checkApiKey sees only the text, so the path is added here; the bare throw passes on the
        // same changed object.
        failure.setSubject(keyFile.string());
        throw;
    }
    return key;
}

void checkApiKey(const ApiKey& key) {
    readPrivateKey(key);
}

std::string makeApiKeyToken(const ApiKey& key, std::chrono::system_clock::time_point now,
                            std::chrono::seconds lifetime) {
    // A request for 30 minutes gives 20; the default of 15 puts exp 900 seconds after iat.
    if (lifetime > kMaximumTokenLifetime)
        lifetime = kMaximumTokenLifetime;
    const PKeyPtr pkey = readPrivateKey(key);
    const auto issuedAt = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
    const nlohmann::ordered_json header = {{"alg", "ES256"}, {"kid", key.keyId}, {"typ", "JWT"}};
    const nlohmann::ordered_json claims = {{"iss", key.issuerId},
                                           {"iat", issuedAt.count()},
                                           {"exp", (issuedAt + lifetime).count()},
                                           {"aud", "appstoreconnect-v1"}};
    // The signature covers the encoded text, so the token must carry exactly this string. With
    // `replace`, ids that are not valid UTF-8 get substitute characters instead of making dump
    // throw.
    const std::string signingInput =
        ov::base64UrlEncode(header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) +
        "." +
        ov::base64UrlEncode(claims.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return signingInput + "." + ov::base64UrlEncode(rawSignature(pkey.get(), signingInput));
}

} // namespace cw::notary
