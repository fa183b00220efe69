/*
 * Assesses installer products with the spctl tool and compares its exit status, its report and its
 * property list with what each product deserves. signedProduct() makes a signed and optionally
 * stapled copy of one unsigned product, a test may then alter that copy, and assess() runs the
 * tool with the test's own trust folder. The verdict therefore depends on three things a test can
 * vary: the bytes of the product, the stapled ticket and the roots in the trust folder.
 */
#include "foundation/plist_value.h"
#include "platform/notary/stapled_ticket.h"
#include "platform/notary/tests/fake_notary_service.h"
#include "platform/pkg/xar_reader.h"
#include "platform/pkg/xar_writer.h"
#include "platform/tools/tests/signing_test_support.h"

#include <fstream>

namespace fs = std::filesystem;

namespace {

using cw::testing::LeafOptions;

// Signed products made with our own productsign and a throw-away certificate authority whose root
// is put into a trust folder of the test's own.
class Spctl : public cw::testing::SigningTest {
protected:
    // Stops when the base class has skipped or failed the test, because m_authority may not exist
    // then and is used right below.
    void SetUp() override {
        SigningTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        fs::create_directories(trustFolder());
        fs::copy_file(m_authority->rootCertificate(), trustFolder() / "root.pem");
        m_unsigned = m_folder / "unsigned.pkg";
        cw::pkg::XarWriter writer(m_unsigned);
        writer.addFile("Distribution", "<installer-gui-script minSpecVersion=\"1\"/>");
        // Stored without encoding, so a changed byte in the heap is a changed byte of this file.
        writer.addFile("App.pkg/Payload", std::string(50000, 'x'), {}, cw::pkg::XarEncoding::none);
        (void)writer.finish();
    }

    [[nodiscard]] fs::path trustFolder() const { return m_folder / "trust"; }

    // A product signed by an identity of this name (made once), and stapled when asked.
    fs::path signedProduct(const std::string& signer, bool staple) {
        // A name gets its identity once, and later calls reuse the stored hash. Products by the
        // same signer thus carry the same certificate.
        if (!m_identities.contains(signer)) {
            const auto identity = m_authority->makeIdentity(signer, LeafOptions::protectedBy("pw"));
            EXPECT_EQ(runTool("security", {"import", identity.string(), "-P", "pw"}).status, 0);
            m_identities[signer] = cw::testing::TestCertificateAuthority::fingerprintOf(
                m_authority->leafCertificate(signer));
        }
        // The counter gives each call its own file, signed-1.pkg, signed-2.pkg and so on, so
        // changing one product leaves the others intact.
        const fs::path product = m_folder / ("signed-" + std::to_string(++m_count) + ".pkg");
        const auto signedResult = runTool(
            "productsign", {"--sign", m_identities[signer], m_unsigned.string(), product.string()});
        EXPECT_EQ(signedResult.status, 0) << signedResult.errorText;
        // This must follow the signing: the ticket's record name is computed from the finished
        // product.
        if (staple)
            cw::notary::stapleTicket(
                product, cw::testing::makeTestTicket(cw::notary::ticketRecordName(product)));
        return product;
    }

    // The readable report arrives in errorText and, because of --raw, the property list in
    // outputText.
    cw::testing::CommandResult assess(const fs::path& product) {
        return runTool("spctl",
                       {"--assess", "-t", "install", "--ignore-cache", "--no-cache", "-vvvvvv",
                        "--raw", product.string()},
                       {{"CRATEWRIGHT_TRUST_DIR", trustFolder().string()}});
    }

    // Flips one byte of a file at an offset.
    static void flipByte(const fs::path& file, std::uint64_t offset) {
        // Opening for both reading and writing keeps the content, where writing alone would empty
        // the file. Reading moves the position on by one, so it is set back before the byte is
        // written. XOR with a value other than zero changes the byte whatever it was.
        std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
        stream.seekg(static_cast<std::streamoff>(offset));
        char byte = 0;
        stream.get(byte);
        stream.seekp(static_cast<std::streamoff>(offset));
        stream.put(static_cast<char>(byte ^ 0x5a));
    }

    fs::path m_unsigned;
    int m_count = 0;
    std::map<std::string, std::string> m_identities; // name to hash
};

TEST_F(Spctl, AcceptsANotarizedProductSignedByATrustedDeveloperIdInstaller) {
    const auto product = signedProduct(kInstallerName, true);
    const auto result = assess(product);
    EXPECT_EQ(result.status, 0) << result.errorText;
    // The whole text is compared, so an extra line or warning would fail the test.
    EXPECT_EQ(result.errorText,
              product.string() +
                  ": accepted\nsource=Notarized Developer ID\norigin=" + kInstallerName + "\n");
    auto plist = ov::readPlist(result.outputText);
    EXPECT_TRUE(plist["assessment:verdict"].asBoolean());
    EXPECT_EQ(plist["assessment:originator"].asString(), kInstallerName);
    EXPECT_EQ(plist["assessment:authority"]["assessment:authority:source"].asString(),
              "Notarized Developer ID");

    // Without -v an accepted product is accepted silently.
    const auto quiet = runTool("spctl", {"--assess", "-t", "install", product.string()},
                               {{"CRATEWRIGHT_TRUST_DIR", trustFolder().string()}});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.errorText, "");
}

TEST_F(Spctl, RejectsWhatCannotBeTrusted) {
    // source and reason are the texts expected after "source=" and "reason=" in the report.
    struct Case {
        std::string name;
        fs::path product;
        std::string source;
        std::string reason;
    };
    std::vector<Case> cases;
    cases.push_back({"unsigned", m_unsigned, "no usable signature", "the package is not signed"});
    cases.push_back({"no ticket", signedProduct(kInstallerName, false), "Unnotarized Developer ID",
                     "no notarization ticket is stapled to the package"});
    // This product is stapled and its signer chains to the trusted root, so the kind of
    // certificate is what remains to reject it.
    cases.push_back({"application certificate",
                     signedProduct("Developer ID Application: Test Maker (TEAM123456)", true),
                     "no usable signature",
                     "the signer is not a Developer ID Installer certificate"});

    // Another product's ticket appended to this one, and bytes that are no ticket.
    const auto foreign = signedProduct(kInstallerName, false);
    // The ticket is well formed but made for the unsigned file, whose record name differs from
    // that of the signed copy.
    cw::notary::stapleTicket(foreign,
                             cw::testing::makeTestTicket(cw::notary::ticketRecordName(m_unsigned)));
    cases.push_back({"another product's ticket", foreign, "Unnotarized Developer ID",
                     "the stapled notarization ticket is for another package: it does not name " +
                         cw::notary::ticketRecordName(foreign)});
    const auto damaged = signedProduct(kInstallerName, false);
    cw::notary::stapleTicket(damaged, "<html>not a ticket</html>");
    cases.push_back({"damaged ticket", damaged, "Unnotarized Developer ID",
                     "the stapled notarization ticket is damaged"});

    // Data changed after signing: the entry checksums no longer hold.
    const auto tampered = signedProduct(kInstallerName, true);
    {
        const auto reader = cw::pkg::XarReader::open(tampered);
        const auto* payload = reader.find("App.pkg/Payload");
        ASSERT_NE(payload, nullptr);
        // 100 bytes into 50000 is surely within the payload. The TOC and both signatures stay as
        // they were.
        flipByte(tampered, reader.heapStart() + payload->data->offset + 100);
    }
    cases.push_back({"tampered data", tampered, "no usable signature", "the archive is damaged"});

    // A signature slot changed: the checksums hold but the signature does not.
    const auto forged = signedProduct(kInstallerName, true);
    {
        const auto reader = cw::pkg::XarReader::open(forged);
        for (const auto& signature : reader.signatures()) {
            // Only the RSA slot is changed, and the CMS signature beside it still holds. One bad
            // signature of the two has to be enough for a rejection.
            if (signature.style == "RSA")
                flipByte(forged, reader.heapStart() + signature.offset + 10);
        }
    }
    cases.push_back({"forged RSA signature", forged, "no usable signature",
                     "the RSA signature does not verify"});

    for (const Case& c : cases) {
        const auto result = assess(c.product);
        // Status 3 stands for a product that was assessed and rejected. Checking for that number,
        // and not just for a failure, tells a verdict from a run that went wrong.
        EXPECT_EQ(result.status, 3) << "case " << c.name;
        EXPECT_TRUE(result.errorText.starts_with(c.product.string() +
                                                 ": rejected\nsource=" + c.source + "\n"))
            << "case " << c.name << ": " << result.errorText;
        // The reason is searched for anywhere in the report, since its place after the source line
        // is not fixed by this test.
        EXPECT_NE(result.errorText.find("reason=" + c.reason), std::string::npos)
            << "case " << c.name << ": " << result.errorText;
        EXPECT_FALSE(ov::readPlist(result.outputText)["assessment:verdict"].asBoolean());
    }
}

TEST_F(Spctl, RejectsSignersThatDoNotChainToTheTrustFolder) {
    // One product is assessed three times while only the trust folder changes, so the differing
    // verdicts can come from nothing else.
    const auto product = signedProduct(kInstallerName, true);
    // Another authority's root, then an empty folder.
    fs::create_directories(m_folder / "other-ca");
    // Asks for a separate root, as the test needs a valid authority that did not issue the
    // signer's certificate.
    cw::testing::TestCertificateAuthority other(
        m_folder / "other-ca", cw::testing::TestCertificateAuthority::Root::separate);
    fs::remove(trustFolder() / "root.pem");
    fs::copy_file(other.rootCertificate(), trustFolder() / "other.pem");
    auto result = assess(product);
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.errorText.find("reason=the signer's certificate is not trusted"),
              std::string::npos)
        << result.errorText;

    fs::remove(trustFolder() / "other.pem");
    // An empty folder has a reason of its own, which tells a missing setup from an untrusted
    // signer. The expected text stops before the rest of the message.
    result = assess(product);
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.errorText.find("reason=no trusted root certificate in"), std::string::npos);

    // The root given as DER is as good as PEM.
    ASSERT_EQ(
        cw::testing::runCommand({"openssl", "x509", "-in", m_authority->rootCertificate().string(),
                                 "-outform", "DER", "-out", (trustFolder() / "root.cer").string()})
            .status,
        0);
    // Acceptance after two rejections also shows that no earlier verdict was remembered.
    EXPECT_EQ(assess(product).status, 0);
}

// Needs no identities, so it does without the fixture and runs even where no Secret Service is
// available.
TEST(SpctlStatus, ReportsAssessmentsAndDeveloperIdEnabled) {
    const auto tool = std::string(CW_TOOLS_OUTPUT_DIR) + "/spctl";
    auto result = cw::testing::runCommand({tool, "--status", "-v"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.outputText, "assessments enabled\ndeveloper id enabled\n");
    result = cw::testing::runCommand({tool, "--assess", "-t", "execute", "x.app"});
    EXPECT_NE(result.status, 0);
    // An assessment of type execute must fail, but not with the status of a rejection, because no
    // verdict on the file was reached.
    EXPECT_NE(result.status, 3);
}

} // namespace
