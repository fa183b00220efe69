/*
 * Maps a checksum style to an OpenSSL digest and feeds bytes through one context that lives as
 * long as the Digest. The constructor starts the context, update() adds to it any number of times,
 * and finish() takes the result and restarts it; of() does all this in one call.
 */
#include "platform/pkg/digest.h"

#include "platform/pkg/pkg_error.h"

#include <algorithm>
#include <cctype>
#include <openssl/evp.h>

namespace cw::pkg {

namespace {

const EVP_MD* digestForStyle(std::string_view style) {
    std::string lower(style);
    // tolower() is undefined for negative values, hence the unsigned char parameter.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "sha1")
        return EVP_sha1();
    if (lower == "md5")
        return EVP_md5();
    if (lower == "sha256")
        return EVP_sha256();
    if (lower == "sha512")
        return EVP_sha512();
    return nullptr;
}

} // namespace

struct Digest::State {
    const EVP_MD* md = nullptr;
    EVP_MD_CTX* context = nullptr;
    // Also runs when the constructor throws; freeing a null context does nothing.
    ~State() { EVP_MD_CTX_free(context); }
};

Digest::Digest(std::string_view style) : m_state(std::make_unique<State>()) {
    m_state->md = digestForStyle(style);
    if (m_state->md == nullptr)
        throw PkgError(PkgErrorCode::unsupported,
                       "unknown checksum style \"" + std::string(style) + "\"");
    m_state->context = EVP_MD_CTX_new();
    if (m_state->context == nullptr ||
        EVP_DigestInit_ex(m_state->context, m_state->md, nullptr) != 1)
        throw PkgError(PkgErrorCode::ioFailure, "cannot start a message digest");
}

Digest::~Digest() = default;
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

void Digest::update(std::string_view bytes) {
    if (!bytes.empty())
        EVP_DigestUpdate(m_state->context, bytes.data(), bytes.size());
}

std::string Digest::finish() {
    // Large enough for any OpenSSL digest; `length` then cuts the result to its real size, 20
    // bytes for sha1.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_state->context, out, &length);
    // A finalized context takes no more data until it is initialized again.
    EVP_DigestInit_ex(m_state->context, m_state->md, nullptr);
    return std::string(reinterpret_cast<char*>(out), length);
}

bool Digest::isKnownStyle(std::string_view style) {
    return digestForStyle(style) != nullptr;
}

std::string Digest::of(std::string_view bytes, std::string_view style) {
    Digest digest(style);
    digest.update(bytes);
    return digest.finish();
}

} // namespace cw::pkg
