/*
 * Runs checkArchiveSignature() on Ed25519 signatures made by the openssl command, with
 * HelperTestFolder supplying the key pair and the .sig file. One test changes the bytes or the key
 * and expects a mismatch; the other passes missing or malformed pieces and expects the result that
 * names the faulty one. The archives are plain text, since only their bytes matter here.
 */
#include "update-helpers/tests/helper_test_support.h"
#include "update/signature/archive_signature.h"

#include <gtest/gtest.h>

namespace {

using cw::update::ArchiveSignatureCheck;
using cw::update::checkArchiveSignature;
using namespace cw::update_helpers::test;
namespace fs = std::filesystem;

TEST(ArchiveSignature, AcceptsOnlyTheKeyOwnersSignatureOfTheseBytes) {
    HelperTestFolder folder;
    const std::string key = folder.makeKeyPair();
    const fs::path archive = folder.path() / "App.zip";
    writeText(archive, std::string(100000, 'x'));
    folder.sign(archive);
    const fs::path signature = archive.string() + ".sig";
    EXPECT_EQ(checkArchiveSignature(archive, signature, key), ArchiveSignatureCheck::valid);

    // One byte changed.
    writeText(archive, std::string(99999, 'x') + "y");
    // The length is unchanged and only the last byte differs, so a check that stopped before the
    // end would miss it.
    EXPECT_EQ(checkArchiveSignature(archive, signature, key), ArchiveSignatureCheck::mismatch);
    // Puts the signed bytes back, so that the next mismatch can come only from the key.
    writeText(archive, std::string(100000, 'x'));

    // Another publisher's key.
    HelperTestFolder other;
    EXPECT_EQ(checkArchiveSignature(archive, signature, other.makeKeyPair()),
              ArchiveSignatureCheck::mismatch);

    // The raw 32-byte form of the key is accepted too (the last 32 bytes of the DER form).
    const auto raw = cw::update::ed25519PublicKeyFromBase64(key);
    ASSERT_TRUE(raw);
    // The DER form is 44 bytes, a 12-byte header and the 32-byte key; the header must be gone.
    EXPECT_EQ(raw->size(), 32u);
}

TEST(ArchiveSignature, RefusesMissingOrMalformedPiecesWithTheirOwnReason) {
    HelperTestFolder folder;
    const std::string key = folder.makeKeyPair();
    const fs::path archive = folder.path() / "App.tar.gz";
    writeText(archive, "bytes");
    folder.sign(archive);
    const fs::path signature = archive.string() + ".sig";
    const fs::path shortSignature = folder.path() / "short.sig";
    // One byte less than the 64 of an Ed25519 signature.
    writeText(shortSignature, std::string(63, 's'));

    struct Case {
        const char* name;
        fs::path archive;
        fs::path signature;
        std::string key;
        ArchiveSignatureCheck expected;
    };
    // A key of blanks counts as absent, not as malformed. Four base64 characters decode properly
    // but give three bytes, too few for a key.
    const Case cases[] = {
        {"no key", archive, signature, " \n", ArchiveSignatureCheck::noPublicKey},
        {"key not base64", archive, signature, "not a key!", ArchiveSignatureCheck::badPublicKey},
        {"key of another type", archive, signature, "AAAA", ArchiveSignatureCheck::badPublicKey},
        {"no signature", archive, folder.path() / "missing.sig", key,
         ArchiveSignatureCheck::noSignature},
        {"short signature", archive, shortSignature, key, ArchiveSignatureCheck::badSignature},
        {"no archive", folder.path() / "missing.zip", signature, key,
         ArchiveSignatureCheck::unreadableArchive},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkArchiveSignature(c.archive, c.signature, c.key), c.expected) << c.name;
        EXPECT_STRNE(cw::update::describe(c.expected), "") << c.name;
    }
}

} // namespace
