/*
 * Signs small xar products with the productsign tool and checks the result with openssl, bsdtar
 * and 7zz as well as with XarReader. The fixture writes an unsigned product before each test, and
 * importIdentity() must run before productsign can find a key by hash or name. signaturesVerify()
 * then takes the slots from an archive and the checksum from its caller, so a test can pair intact
 * signatures with the checksum of altered bytes. The remaining tests cover signing a product twice
 * and refusals, where an existing output must keep its content.
 */
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/xar_reader.h"
#include "platform/pkg/xar_writer.h"
#include "platform/tools/tests/signing_test_support.h"

#include <fstream>
#include <openssl/sha.h>
#include <sstream>

namespace fs = std::filesystem;
using cw::pkg::XarReader;
using cw::testing::LeafOptions;
using cw::testing::runCommand;
using cw::tools::testing::readFile;

namespace {

class ProductSign : public cw::testing::SigningTest {
protected:
    // The base SetUp can skip or fail the test, but that only returns from the base method.
    // Without this check the product would still be written for a test that is not going to run.
    void SetUp() override {
        SigningTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        makeUnsignedProduct(m_folder / "unsigned.pkg");
    }

    // A small product: a zlib-encoded Distribution and a component with a stored Payload.
    void makeUnsignedProduct(const fs::path& path) {
        // The Payload is stored without encoding, so its bytes lie in the heap as they are and a
        // test can change one at a known offset. The Distribution takes the writer's default,
        // which gives the reading tests one entry of each kind.
        cw::pkg::XarWriter writer(path);
        writer.addFile("Distribution", kDistribution);
        writer.addDirectory("App.pkg", cw::pkg::XarAttributes::directory(0700));
        writer.addFile("App.pkg/Payload", payload(), {}, cw::pkg::XarEncoding::none);
        writer.addFile("App.pkg/PackageInfo", "<pkg-info/>");
        (void)writer.finish();
    }

    // Gives the same 100000 bytes on each call, so a test can compare an extracted payload with a
    // fresh call. The values run from 0 to 250: i = 0 gives 0, i = 1 gives 138 and i = 2 gives 25.
    // The largest product, 99999 * 7919, is below 800 million and fits in an int.
    static std::string payload() {
        std::string bytes;
        for (int i = 0; i < 100000; ++i)
            bytes += static_cast<char>((i * 7919) % 251);
        return bytes;
    }

    // Imports an identity and returns its hash.
    std::string importIdentity(const std::string& name, const std::string& password) {
        // The hash is computed from the certificate itself and not parsed from the tool's output,
        // so passing it to --sign also tests that the tool derives the same hash.
        const auto file = m_authority->makeIdentity(name, LeafOptions::protectedBy(password));
        const auto imported = runTool("security", {"import", file.string(), "-P", password});
        EXPECT_EQ(imported.status, 0) << imported.errorText;
        return cw::testing::TestCertificateAuthority::fingerprintOf(
            m_authority->leafCertificate(name));
    }

    void writeFile(const fs::path& path, const std::string& bytes) {
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the next command reads the file. An existing file is replaced.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Checks both signature slots of `archive` against `checksum` with openssl, using the leaf
    // certificate the TOC lists; returns whether both verify.
    bool signaturesVerify(const fs::path& archive, const std::string& checksum) {
        const XarReader reader = XarReader::open(archive);
        const fs::path work = m_folder / "verify";
        fs::create_directories(work);
        writeFile(work / "checksum.bin", checksum);
        // Both start as false, so an archive that lacks one of the two styles does not count as
        // verified.
        bool rsaVerified = false, cmsVerified = false;
        for (const auto& signature : reader.signatures()) {
            // The leaf has to be the first certificate in the list. With an empty list at()
            // throws, which fails the test instead of verifying against a file left from an
            // earlier round.
            writeFile(work / "leaf.der", signature.certificatesDER.at(0));
            EXPECT_EQ(
                runCommand({"openssl", "x509", "-inform", "DER", "-in",
                            (work / "leaf.der").string(), "-out", (work / "leaf.pem").string()})
                    .status,
                0);
            // Signature offsets count from the start of the heap and not from the start of the
            // file.
            writeFile(work / "slot.bin", reader.readHeap(signature.offset, signature.size));
            if (signature.style == "RSA") {
                // pkeyutl takes its input as a finished digest and does not hash it again. The
                // digest option names the algorithm, which is needed because an RSA signature of
                // this kind wraps the digest together with its algorithm identifier.
                rsaVerified =
                    runCommand({"openssl", "pkeyutl", "-verify", "-certin", "-inkey",
                                (work / "leaf.pem").string(), "-sigfile",
                                (work / "slot.bin").string(), "-in",
                                (work / "checksum.bin").string(), "-pkeyopt", "digest:sha1"})
                        .status == 0;
            } else if (signature.style == "CMS") {
                // The signature is detached, so the checksum is supplied as the content, and
                // -binary keeps openssl from converting line endings in it. Only the root is given
                // as trusted, so certificates between it and the leaf must come with the
                // signature. The purpose is set to any because openssl would otherwise demand a
                // certificate meant for mail signing.
                cmsVerified = runCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER",
                                          "-in", (work / "slot.bin").string(), "-content",
                                          (work / "checksum.bin").string(), "-CAfile",
                                          m_authority->rootCertificate().string(), "-purpose",
                                          "any", "-out", (work / "content.bin").string()})
                                  .status == 0;
            }
        }
        return rsaVerified && cmsVerified;
    }

    // The sha1 of the compressed TOC, computed from the bytes as they are.
    static std::string tocChecksumOf(const std::string& archive) {
        // Bytes 8 to 15 of a xar header hold the compressed length with the highest byte first. If
        // the last two are 0x01 and 0xF4 and the rest zero, the length is 1 * 256 + 244 = 500, and
        // the hash covers bytes 28 to 527. The cast to unsigned char matters: a negative char
        // would set all the higher bits.
        std::uint64_t length = 0;
        for (int i = 8; i < 16; ++i)
            length = (length << 8) | static_cast<unsigned char>(archive[static_cast<size_t>(i)]);
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(archive.data()) + 28, length, digest);
        // The length is passed because a digest may contain zero bytes, at which a plain C string
        // would end.
        return std::string(reinterpret_cast<char*>(digest), sizeof digest);
    }

    // The names are sorted so that two archives compare equal when they hold the same entries in a
    // different order.
    static std::vector<std::string> bsdtarListing(const fs::path& archive) {
        const auto listed = runCommand({"bsdtar", "-tf", archive.string()});
        EXPECT_EQ(listed.status, 0) << listed.errorText;
        std::vector<std::string> names;
        std::istringstream lines(listed.outputText);
        for (std::string line; std::getline(lines, line);)
            names.push_back(line);
        std::sort(names.begin(), names.end());
        return names;
    }

    static constexpr const char* kDistribution =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<installer-gui-script "
        "minSpecVersion=\"2\"/>\n";
};

TEST_F(ProductSign, SignaturesVerifyWithOpenSslAndTheProductStillReads) {
    const std::string hash = importIdentity(kInstallerName, "p12-password");
    const fs::path signedProduct = m_folder / "signed.pkg";
    const auto signedRun =
        runTool("productsign",
                {"--sign", hash, (m_folder / "unsigned.pkg").string(), signedProduct.string()});
    ASSERT_EQ(signedRun.status, 0) << signedRun.errorText;
    // The identity was chosen by hash, so the name in the output shows that the tool looked it up.
    EXPECT_NE(signedRun.outputText.find(kInstallerName), std::string::npos);

    const XarReader reader = XarReader::open(signedProduct);
    // verify() reports damage by throwing, so simply getting past this call is the check.
    reader.verify();
    ASSERT_EQ(reader.signatures().size(), 2u);
    for (const auto& signature : reader.signatures()) {
        ASSERT_EQ(signature.certificatesDER.size(), 3u) << signature.style;
        if (signature.style == "RSA") {
            // The slots lie back to back in the heap: the RSA slot starts at 20, the length of a
            // SHA-1 digest, and 20 + 256 = 276 is where the CMS slot starts. A signature of 256
            // bytes is what a 2048-bit RSA key produces.
            EXPECT_EQ(signature.offset, 20u);
            EXPECT_EQ(signature.size, 256u);
        } else {
            EXPECT_EQ(signature.style, "CMS");
            EXPECT_EQ(signature.offset, 276u);
            EXPECT_EQ(signature.size, 9216u);
        }
    }
    EXPECT_TRUE(signaturesVerify(signedProduct, reader.tocChecksum()));
    // readAll() returns decoded content, so the same comparison works for the stored Payload and
    // for the compressed Distribution.
    EXPECT_EQ(reader.readAll(*reader.find("App.pkg/Payload")), payload());
    EXPECT_EQ(reader.readAll(*reader.find("Distribution")), kDistribution);

    // Independent readers still see the same product.
    EXPECT_EQ(bsdtarListing(signedProduct), bsdtarListing(m_folder / "unsigned.pkg"));
    const auto tested = runCommand({"7zz", "t", signedProduct.string()});
    EXPECT_EQ(tested.status, 0) << tested.outputText << tested.errorText;
    EXPECT_NE(tested.outputText.find("Everything is Ok"), std::string::npos) << tested.outputText;
}

TEST_F(ProductSign, OneChangedByteMakesVerificationFail) {
    (void)importIdentity(kInstallerName, "pw");
    const fs::path signedProduct = m_folder / "signed.pkg";
    ASSERT_EQ(runTool("productsign", {"--sign", kInstallerName,
                                      (m_folder / "unsigned.pkg").string(), signedProduct.string()})
                  .status,
              0);
    const std::string original = readFile(signedProduct);
    const XarReader reader = XarReader::open(signedProduct);
    // The untouched product must verify first. Otherwise the failure expected below could have a
    // cause other than the changed byte.
    ASSERT_TRUE(signaturesVerify(signedProduct, tocChecksumOf(original)));

    // A changed TOC has another checksum, which neither signature covers. The slots are the
    // same bytes in both files, so they are read from the intact one.
    std::string tampered = original;
    // The heap follows directly after the compressed TOC, so five bytes before it is still inside
    // the hashed range. With a TOC of 500 bytes the heap starts at 528 and byte 523 is changed.
    const std::uint64_t inToc = reader.heapStart() - 5;
    tampered[inToc] = static_cast<char>(tampered[inToc] ^ 0x01);
    EXPECT_FALSE(signaturesVerify(signedProduct, tocChecksumOf(tampered)));

    // A changed payload leaves the signed TOC intact, but the TOC's checksum of that file no
    // longer matches.
    tampered = original;
    // The entry's offset is relative to the heap, so the heap start is added. Another 1000 stays
    // well within the 100000 stored bytes.
    const std::uint64_t inPayload =
        reader.heapStart() + reader.find("App.pkg/Payload")->data->offset + 1000;
    tampered[inPayload] = static_cast<char>(tampered[inPayload] ^ 0x01);
    const fs::path tamperedPath = m_folder / "tampered.pkg";
    writeFile(tamperedPath, tampered);
    // The signatures cover only the TOC, so they still hold here. Damage to file data is found by
    // the entry checksums that verify() compares.
    EXPECT_TRUE(signaturesVerify(tamperedPath, tocChecksumOf(tampered)));
    EXPECT_THROW(XarReader::open(tamperedPath).verify(), cw::pkg::PkgError);
}

TEST_F(ProductSign, SigningAgainLeavesOnlyTheNewSignature) {
    (void)importIdentity(kInstallerName, "first");
    const std::string otherName = "Developer ID Installer: Second Maker (SECOND1234)";
    const std::string otherHash = importIdentity(otherName, "second");
    const fs::path once = m_folder / "once.pkg", twice = m_folder / "twice.pkg";
    // Part of the name is enough to select the first identity, although two are installed by now:
    // "Test Maker" does not occur in the second name.
    ASSERT_EQ(runTool("productsign",
                      {"--sign", "Test Maker", (m_folder / "unsigned.pkg").string(), once.string()})
                  .status,
              0);
    const auto again = runTool("productsign", {"--sign", otherHash, once.string(), twice.string()});
    ASSERT_EQ(again.status, 0) << again.errorText;

    const XarReader reader = XarReader::open(twice);
    reader.verify();
    ASSERT_EQ(reader.signatures().size(), 2u);
    for (const auto& signature : reader.signatures()) {
        // The file is overwritten for each signature, so both slots are checked for the second
        // signer.
        writeFile(m_folder / "leaf.der", signature.certificatesDER.at(0));
        const auto subject = runCommand({"openssl", "x509", "-inform", "DER", "-in",
                                         (m_folder / "leaf.der").string(), "-noout", "-subject"});
        EXPECT_NE(subject.outputText.find("Second Maker"), std::string::npos) << subject.outputText;
    }
    EXPECT_TRUE(signaturesVerify(twice, reader.tocChecksum()));
    // No room of the first signature is left behind: the product is as large as one signed
    // once with the second identity, give or take the few bytes by which the compressed table
    // of contents varies with its signing time (a signature slot is hundreds of bytes).
    const fs::path direct = m_folder / "direct.pkg";
    ASSERT_EQ(runTool("productsign",
                      {"--sign", otherHash, (m_folder / "unsigned.pkg").string(), direct.string()})
                  .status,
              0);
    // File sizes are unsigned, and subtracting them directly would wrap to a huge number if the
    // product signed twice were the smaller one. As signed values, 10000 and 10003 give -3, and
    // the absolute value is 3.
    const auto sizeDifference = static_cast<long long>(fs::file_size(twice)) -
                                static_cast<long long>(fs::file_size(direct));
    EXPECT_LT(std::llabs(sizeDifference), 32)
        << "twice " << fs::file_size(twice) << ", direct " << fs::file_size(direct);
    EXPECT_EQ(bsdtarListing(twice), bsdtarListing(m_folder / "unsigned.pkg"));
}

TEST_F(ProductSign, RefusesWithAClearErrorAndLeavesTheOutputAlone) {
    (void)importIdentity(kInstallerName, "pw");
    // These files are copied straight into the identities folder, since import refuses a file
    // without a key. The copy needs that folder to exist, so the import above has to come first.
    fs::copy_file(m_authority->makeIdentity("Developer ID Installer: Old Maker (OLD1234567)",
                                            LeafOptions::expired()),
                  identitiesFolder() / "old.p12");
    fs::copy_file(m_authority->makeIdentity("Developer ID Installer: Keyless (KEYLESS123)",
                                            LeafOptions::keyless()),
                  identitiesFolder() / "keyless.p12");
    const std::string input = (m_folder / "unsigned.pkg").string();
    const fs::path notArchive = m_folder / "not.pkg";
    writeFile(notArchive, "not an archive");
    const fs::path output = m_folder / "out.pkg";

    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Only the last case names no output, so there the single path must lead to the usage message.
    // The not.pkg case has a valid signer, which leaves the input as the reason for the refusal.
    const std::vector<Case> cases = {
        {{input, output.string()}, "no signing identity given"},
        {{"--sign", "Nobody", input, output.string()}, "no identity 'Nobody'"},
        {{"--sign", "Old Maker", input, output.string()}, "expired"},
        {{"--sign", "Keyless", input, output.string()}, "no private key"},
        {{"--sign", kInstallerName, notArchive.string(), output.string()}, "not.pkg"},
        {{"--sign", kInstallerName, input}, "usage"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // The output is written anew for each case, so a case that damaged it cannot spoil the
        // next one.
        writeFile(output, "earlier output");
        const auto result = runTool("productsign", cases[i].arguments);
        EXPECT_NE(result.status, 0) << "case " << i;
        EXPECT_NE(result.errorText.find(cases[i].message), std::string::npos)
            << "case " << i << ": " << result.errorText;
        EXPECT_EQ(readFile(output), "earlier output") << "case " << i;
    }
}

} // namespace
