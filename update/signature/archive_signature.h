// Detached Ed25519 signatures of update archives: the publisher signs the archive file's bytes
// with its private key; the application carries the public key and accepts an archive only when
// its signature file verifies against it. Standard library and OpenSSL only, so the privileged
// swap step can check its own copy with the same code.
//
// Any thread; nothing is shared. Nothing throws: every outcome is a value of ArchiveSignatureCheck.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace cw::update {

enum class ArchiveSignatureCheck {
    valid,
    noPublicKey,  // the application carries no key
    badPublicKey, // the key text is not an Ed25519 public key
    noSignature,  // the signature file is missing or unreadable
    badSignature, // the signature file is not 64 bytes
    unreadableArchive,
    mismatch, // well-formed, but not made by the key's owner for these bytes
};

// The key as the application stores it: base64 of the 32 raw key bytes, or of the DER
// SubjectPublicKeyInfo (what `openssl pkey -pubout -outform DER` writes). White space is ignored.
[[nodiscard]] std::optional<std::vector<std::uint8_t>>
ed25519PublicKeyFromBase64(std::string_view text);

// Checks `archive` against the 64-byte signature in `signature` with the key `publicKeyBase64`.
[[nodiscard]] ArchiveSignatureCheck checkArchiveSignature(const std::filesystem::path& archive,
                                                          const std::filesystem::path& signature,
                                                          std::string_view publicKeyBase64);

// The same for files already open (regular files; they stay open).
[[nodiscard]] ArchiveSignatureCheck checkArchiveSignature(int archive, int signature,
                                                          std::string_view publicKeyBase64);

// One line saying what went wrong, for logs and error texts ("" for valid).
[[nodiscard]] const char* describe(ArchiveSignatureCheck check);

} // namespace cw::update
