/*
 * Takes one package through the whole release path with the real tools as separate processes,
 * against a fake notary service and a test certificate authority. The steps hand their results on
 * through files: the imported identity signs the product, the signed product is submitted, and its
 * ticket is appended to that same file before it is assessed. The order therefore matters, and the
 * early steps use ASSERT because nothing after them means much if they fail.
 */
#include "foundation/plist_value.h"
#include "platform/notary/stapled_ticket.h"
#include "platform/notary/tests/fake_notary_service.h"
#include "platform/pkg/xar_writer.h"
#include "platform/tools/tests/signing_test_support.h"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

using cw::testing::FakeNotaryService;
using cw::testing::LeafOptions;
using cw::testing::TestApiKey;

// The tools in the order and with the arguments a build runs them, all through xcrun except spctl:
// sign, submit and wait, read the log, staple, check the status, assess.
class NotarizationChain : public cw::testing::SigningTest {
protected:
    // The service is built from the key, so m_key must stay declared before m_service: members are
    // initialised in declaration order.
    NotarizationChain() : m_key(TestApiKey::generate()), m_service(m_key) {}

    // Each tool gets the service's settings and a trust folder inside the test's own folder. The
    // path may be set before the folder exists, as the test creates it after signing.
    cw::testing::CommandResult run(const std::string& tool, std::vector<std::string> arguments) {
        auto environment = m_service.environment();
        environment["CRATEWRIGHT_TRUST_DIR"] = (m_folder / "trust").string();
        return runTool(tool, std::move(arguments), environment);
    }

    TestApiKey m_key;
    FakeNotaryService m_service;
};

TEST_F(NotarizationChain, ASignedProductIsNotarizedStapledAndAccepted) {
    const fs::path unsignedProduct = m_folder / "unsigned.pkg";
    {
        // The block destroys the writer before productsign opens the file.
        cw::pkg::XarWriter writer(unsignedProduct);
        writer.addFile("Distribution", "<installer-gui-script minSpecVersion=\"1\"/>");
        writer.addFile("App.pkg/Payload", std::string(70000, 'a'), {}, cw::pkg::XarEncoding::none);
        (void)writer.finish();
    }
    const auto identity = m_authority->makeIdentity(kInstallerName, LeafOptions::protectedBy("pw"));
    ASSERT_EQ(run("security", {"import", identity.string(), "-P", "pw"}).status, 0);
    const fs::path product = m_folder / "Product.pkg";
    ASSERT_EQ(
        run("productsign", {"--sign", kInstallerName, unsignedProduct.string(), product.string()})
            .status,
        0);
    // The test authority's root has to be in the trust folder, because an installer signature must
    // chain to a root found there for spctl to accept it.
    fs::create_directories(m_folder / "trust");
    fs::copy_file(m_authority->rootCertificate(), m_folder / "trust" / "root.pem");
    const fs::path keyFile = m_folder / "AuthKey.p8";
    m_key.writePrivateKey(keyFile);
    const std::vector<std::string> credentials = {"--issuer",       m_key.issuerId, "--key",
                                                  keyFile.string(), "--key-id",     m_key.keyId};

    ASSERT_EQ(run("xcrun", {"-f", "notarytool"}).status, 0);
    m_service.setVerdict(FakeNotaryService::Verdict::accepted, 3);
    std::vector<std::string> submit = {"notarytool", "submit"};
    submit.insert(submit.end(), credentials.begin(), credentials.end());
    submit.insert(submit.end(),
                  {"--output-format", "json", "--wait", "--no-progress", product.string()});
    const auto uploaded = run("xcrun", submit);
    // With exceptions turned off, output that is not JSON parses to a discarded value; the
    // assertion then fails and prints the raw text.
    const auto upload = nlohmann::json::parse(uploaded.outputText, nullptr, false);
    ASSERT_TRUE(upload.is_object() && upload.contains("id")) << uploaded.outputText;

    std::vector<std::string> log = {"notarytool", "log"};
    log.insert(log.end(), credentials.begin(), credentials.end());
    log.insert(log.end(),
               {"--no-progress", "--output-format", "json", upload["id"].get<std::string>()});
    const auto verdict = nlohmann::json::parse(run("xcrun", log).outputText, nullptr, false);
    ASSERT_TRUE(verdict.is_object());
    EXPECT_EQ(verdict.value("status", ""), "Accepted");
    // Ties the log to this very package: the hash the service reports, behind the prefix "2/1/",
    // must equal the record name computed from the local file. The stapler asks for the ticket
    // under that same name.
    EXPECT_EQ("2/1/" + verdict["ticketContents"][0].value("cdhash", ""),
              cw::notary::ticketRecordName(product));

    const auto stapled = run("xcrun", {"stapler", "staple", product.string()});
    EXPECT_EQ(stapled.status, 0);
    EXPECT_NE(stapled.outputText.find("The staple and validate action worked!"), std::string::npos);

    const auto status = run("spctl", {"--status", "-v"});
    EXPECT_NE(status.outputText.find("assessments enabled"), std::string::npos);
    EXPECT_NE(status.outputText.find("developer id enabled"), std::string::npos);
    // The accepted line is printed at one -v or more, so a run without the option would have
    // nothing to find. The repeated letters count as six.
    const auto assessed = run("spctl", {"--assess", "-t", "install", "--ignore-cache", "--no-cache",
                                        "-vvvvvv", "--raw", product.string()});
    EXPECT_EQ(assessed.status, 0) << assessed.errorText;
    // The verdict goes to standard error and the --raw property list to standard output; searching
    // both keeps the check independent of the stream.
    EXPECT_NE((assessed.outputText + assessed.errorText).find(": accepted"), std::string::npos);
    // Checked last so that it covers the requests of all the steps above.
    EXPECT_EQ(m_service.problems(), std::vector<std::string>{});
}

} // namespace
