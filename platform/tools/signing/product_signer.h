// Signs flat product archives: an RSA signature and a CMS signature over the archive's TOC
// checksum, with the identity's certificate chain listed in the TOC.
//
// Blocks while it reads and writes; any thread, one call per output. Failures throw
// IdentityError (unusable key) or cw::pkg::PkgError (unreadable input, write failure); the output
// is then left as it was.
#pragma once

#include "platform/tools/signing/signing_identity.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace cw::tools {

// The room kept for the CMS signature, as Apple's tools keep it; a longer chain gets more.
inline constexpr std::size_t kCmsSignatureRoom = 9216;

// Copies `input` to `output` (atomically replaced) with the data of every entry byte for byte and
// a new signature in place of any earlier one.
void signProductArchive(const std::filesystem::path& input, const std::filesystem::path& output,
                        const SigningMaterial& material);

// RSA PKCS#1 v1.5 over DigestInfo(SHA-1, digest): the signature of an already computed digest.
std::string rsaSignatureOfSha1Digest(std::string_view digest, const SigningMaterial& material);

// A detached CMS SignedData (DER) over `content`, carrying the whole chain.
std::string cmsSignature(std::string_view content, const SigningMaterial& material);

} // namespace cw::tools
