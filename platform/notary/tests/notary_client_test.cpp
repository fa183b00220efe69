/*
 * Drives NotaryClient from end to end against a fake service that the fixture builds, and checks
 * the helper functions on their own. A test makes a package on disk, points the client's settings
 * at the fake, and then compares what the client returns with what the fake recorded. The calls
 * for a submission must come in order: hash the file, create the submission, upload with the
 * ticket that call returned, then ask for info, log or history by the ticket's id. The fake
 * collects protocol complaints in problems(), so the tests look there as well as at the return
 * values.
 */
#include "foundation/base64.h"
#include "platform/notary/notary_client.h"
#include "platform/notary/notary_error.h"
#include "platform/notary/tests/fake_notary_service.h"
#include "platform/pkg/xar_writer.h"
#include "testing/temporary_folder.h"
#include "testing/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace {

using cw::notary::ApiKey;
using cw::notary::NotaryClient;
using cw::notary::NotaryError;
using cw::notary::NotaryErrorCode;
using cw::notary::NotarySettings;
using cw::testing::FakeNotaryService;
using cw::testing::TestApiKey;
using TestFolder = cw::testing::TemporaryFolder;

// Points all three addresses at the fake, so a client made from these settings sends nothing to
// the real services. The 10 ms poll interval keeps waiting short; the remaining settings keep
// their defaults.
NotarySettings settingsFor(const FakeNotaryService& service) {
    NotarySettings settings;
    settings.notaryBaseUrl = service.baseUrl();
    settings.s3Endpoint = service.s3Endpoint();
    settings.ticketLookupUrl = service.ticketLookupUrl();
    settings.pollInterval = std::chrono::milliseconds(10);
    return settings;
}

// Passes on the two identifiers and the private half of the key. The public half stays in
// TestApiKey.
ApiKey apiKeyOf(const TestApiKey& key) {
    return {key.keyId, key.issuerId, key.privateKeyPem};
}

// Turns a thrown NotaryError into its text so that a test can compare it in one expression. Other
// exception types pass through. The status is written only when a NotaryError is caught, so
// callers set it beforehand and a call that succeeds leaves that value in place.
std::string errorTextOf(const std::function<void()>& action, long* status = nullptr) {
    try {
        action();
    } catch (const NotaryError& error) {
        if (status)
            *status = error.httpStatus();
        return error.description();
    }
    // A fixed text, so that a missing error shows up as a readable mismatch instead of an empty
    // string.
    return "(no error)";
}

// Holds one key, one service that knows this key, and one folder for the packages and key files of
// a single test. GoogleTest makes a new fixture for each test, so requests, uploads and problems
// don't carry over.
class NotaryClientTest : public ::testing::Test {
protected:
    // The service is built from the key, and members are initialised in the order of their
    // declaration, so m_key has to stay declared before m_service.
    NotaryClientTest() : m_key(TestApiKey::generate()), m_service(m_key) {}

    // Writes an archive with a small Distribution and a 3 MiB Payload and returns its path.
    // finish() comes before the return, so callers get a completed file to hash and upload.
    std::filesystem::path makePackage(const std::string& name) {
        const auto path = m_folder / name;
        cw::pkg::XarWriter writer(path);
        writer.addFile("Distribution", "<installer-gui-script/>");
        // Over a mebibyte, so that the upload goes through "Expect: 100-continue".
        std::string payload(3u << 20, '\0');
        // Multiplying the index by a large odd number and dropping the low 13 bits gives varied
        // bytes that are the same in each run. A lost, repeated or swapped piece of the upload
        // then shows in the comparison, which it wouldn't with a payload of zeros.
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>((i * 2654435761u) >> 13);
        // Stored without compression, so the archive really is larger than the payload's 3 MiB.
        writer.addFile("Payload", payload, {}, cw::pkg::XarEncoding::none);
        writer.finish();
        return path;
    }

    TestApiKey m_key;
    FakeNotaryService m_service;
    TestFolder m_folder;
};

// Follows one package through the whole exchange, comparing the uploaded bytes with the file and
// the log's hash with the one computed locally.
TEST_F(NotaryClientTest, SubmitsUploadsAndFollowsASubmissionToItsLog) {
    const auto package = makePackage("My App.pkg");
    const std::string hash = cw::notary::sha256OfFile(package);
    NotaryClient client(settingsFor(m_service), apiKeyOf(m_key));

    const auto ticket = client.createSubmission("My App.pkg", hash);
    // A colon in the object key must be percent-encoded in the upload address. Without one, this
    // test would pass even if the encoding were missing.
    EXPECT_NE(ticket.object.find(':'), std::string::npos) << "the fake must exercise encoding";
    std::uint64_t lastSent = 0;
    // The progress callback overwrites lastSent on each call, so after the upload it holds the
    // final count, which must equal the file's size.
    ASSERT_NO_THROW(client.upload(ticket, package, hash, [&](std::uint64_t sent, std::uint64_t) {
        lastSent = sent;
    })) << ::testing::PrintToString(m_service.problems());
    EXPECT_EQ(lastSent, std::filesystem::file_size(package));
    EXPECT_EQ(m_service.problems(), std::vector<std::string>{});
    EXPECT_EQ(m_service.uploads().at(ticket.id), cw::testing::readFile(package));

    const auto info = client.submissionInfo(ticket.id);
    EXPECT_EQ(info.id, ticket.id);
    EXPECT_EQ(info.name, "My App.pkg");
    EXPECT_EQ(info.status, "Accepted");

    const auto log = client.submissionLog(ticket.id);
    // Stops the test here when there is no log, because the next line dereferences the optional.
    ASSERT_TRUE(log);
    const auto json = nlohmann::json::parse(*log);
    EXPECT_EQ(json["status"], "Accepted");
    EXPECT_EQ(json["sha256"], hash);

    const auto history = client.history();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].id, ticket.id);
    // Asked a second time because the info, log and history requests came after the first check.
    EXPECT_EQ(m_service.problems(), std::vector<std::string>{});
    // The log address carries no token; the storage sees only the signed upload.
    EXPECT_EQ(m_service.everythingReceived().find(ticket.awsSecretAccessKey), std::string::npos);
}

// For each refused status, both the number and the service's own wording must reach the caller of
// history().
TEST_F(NotaryClientTest, ServiceRefusalsBecomeErrorsWithTheServiceTexts) {
    NotaryClient client(settingsFor(m_service), apiKeyOf(m_key));
    struct Case {
        int status;
        std::string text;
    };
    const std::vector<Case> cases = {
        {401, "HTTP status code: 401. Unable to authenticate. Unauthenticated Request ID: "
              "4HYKJRCDW3WPQYLO5ZVMYVXDEA.0.0."},
        {403, "HTTP status code: 403. This request is forbidden for security reasons. The API key "
              "in use does not allow this request."},
        {404, "HTTP status code: 404. The specified resource does not exist. There is no resource "
              "of type 'submissions' with that id."},
    };
    for (const Case& c : cases) {
        // Replaces the failure set by the previous case, so one client can be used for all of
        // them.
        m_service.failEveryRequestWith(c.status);
        long status = 0;
        EXPECT_EQ(errorTextOf([&] { (void)client.history(); }, &status), c.text)
            << "case " << c.status;
        EXPECT_EQ(status, c.status);
    }
}

// Each key is wrong in one respect. The first has the right identifiers but signs with a
// stranger's private key; the second signs correctly but names another issuer. Both must end in
// 401, and the fake must have noted one problem for each.
TEST_F(NotaryClientTest, TokensFromAnotherKeyOrForAnotherIssuerAreRefused) {
    const TestApiKey stranger = TestApiKey::generate();
    for (const ApiKey& key : {ApiKey{m_key.keyId, m_key.issuerId, stranger.privateKeyPem},
                              ApiKey{m_key.keyId, "another-issuer", m_key.privateKeyPem}}) {
        NotaryClient client(settingsFor(m_service), key);
        long status = 0;
        errorTextOf([&] { (void)client.history(); }, &status);
        EXPECT_EQ(status, 401);
    }
    EXPECT_EQ(m_service.problems().size(), 2u);
}

// Takes a token apart at its dots: header, claims, signature.
TEST_F(NotaryClientTest, TokensAreShortLivedAndSignedAsRawRAndS) {
    const auto now = std::chrono::system_clock::now();
    // Two hours are asked for, yet the claims below must lie 20 * 60 = 1200 seconds apart, so the
    // function has to shorten a longer request.
    const std::string token =
        cw::notary::makeApiKeyToken(apiKeyOf(m_key), now, std::chrono::hours(2));
    // The claims lie between the first and the last dot. Subtracting one more in the length leaves
    // out the second dot.
    const auto firstDot = token.find('.');
    const auto secondDot = token.rfind('.');
    const auto claims = nlohmann::json::parse(
        *ov::base64Decode(token.substr(firstDot + 1, secondDot - firstDot - 1)));
    EXPECT_EQ(claims["exp"].get<long>() - claims["iat"].get<long>(), 20 * 60);
    EXPECT_EQ(claims["aud"], "appstoreconnect-v1");
    // R and S of a P-256 signature take 32 bytes each, 64 together. The DER form that OpenSSL
    // produces by default has extra framing and a varying length, so it would fail here.
    EXPECT_EQ(ov::base64Decode(token.substr(secondDot + 1))->size(), 64u);
    // JSON Web Tokens use base64url without padding, so no equals sign may appear in any of the
    // three parts.
    EXPECT_EQ(token.find('='), std::string::npos);
}

TEST_F(NotaryClientTest, KeyFilesThatAreNotP256PrivateKeysAreRefused) {
    // Two real private keys that are still unsuitable: one of another algorithm, one on another
    // elliptic curve.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> rsa(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> p384(EVP_EC_gen("P-384"), EVP_PKEY_free);
    // Writes a key as unencrypted PEM into a memory BIO. The BIO owns the bytes that data points
    // to, so they are copied into a string before the BIO is freed on return.
    const auto pem = [](EVP_PKEY* key) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(length));
    };
    // From no content at all to near misses. The last one is the public half of a valid P-256 key,
    // which can't sign.
    const std::vector<std::string> contents = {"", "not a key", pem(rsa.get()), pem(p384.get()),
                                               m_key.publicKeyPem};
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const auto file = m_folder / ("key" + std::to_string(i) + ".p8");
        cw::testing::writeFile(file, contents[i]);
        try {
            (void)cw::notary::loadApiKey(file, "K", "I");
            // Reached only when loadApiKey returns normally. ADD_FAILURE doesn't leave the loop,
            // so the later cases still run.
            ADD_FAILURE() << "case " << i << " accepted";
        } catch (const NotaryError& error) {
            EXPECT_EQ(error.notaryCode(), NotaryErrorCode::invalidKey) << "case " << i;
            EXPECT_EQ(error.subject(), file.string());
        }
    }
    // For a missing file just the exception's type is required, not a particular code.
    EXPECT_THROW((void)cw::notary::loadApiKey(m_folder / "missing.p8", "K", "I"), NotaryError);
}

// The log's address comes from the service's answer, so the client has to judge it before fetching
// from it.
TEST_F(NotaryClientTest, LogAddressesAreFollowedOnlyOverHttpsOrToTheLoopbackTestService) {
    const auto package = makePackage("A.pkg");
    const std::string hash = cw::notary::sha256OfFile(package);
    NotaryClient client(settingsFor(m_service), apiKeyOf(m_key));
    const auto ticket = client.createSubmission("A.pkg", hash);
    client.upload(ticket, package, hash);
    (void)client.submissionInfo(ticket.id);

    for (const std::string url : {"http://192.0.2.1/log", "file:///etc/passwd", "ftp://x/y"}) {
        m_service.setLogUrl(url);
        // Taken after the address is set and before the call. The count grows by one because the
        // client must first ask the service where the log is.
        const auto before = m_service.requests().size();
        EXPECT_EQ(errorTextOf([&] { (void)client.submissionLog(ticket.id); }),
                  "The service gave a log address that is not https; it was not followed.")
            << url;
        EXPECT_EQ(m_service.requests().size(), before + 1) << "only the logs request, for " << url;
    }

    // A loopback log address is not followed either once the service itself is not a test
    // service on this machine.
    NotarySettings remote = settingsFor(m_service);
    EXPECT_TRUE(remote.isLoopbackTestService());
    // Changing this one address is enough to flip the answer, although the storage and ticket
    // addresses still point at the fake.
    remote.notaryBaseUrl = "https://appstoreconnect.example/notary/v2/";
    EXPECT_FALSE(remote.isLoopbackTestService());
}

TEST(NotarySettingsTest, LoopbackAddressesAreRecognisedStrictly) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://127.0.0.1:8080/x", true},
        {"http://localhost/x", true},
        {"https://[::1]:9/x", true},
        {"http://127.1.2.3/", true},
        {"http://127.0.0.1.evil.test/", false},
        {"http://user@10.0.0.1/", false},
        {"http://example.com/", false},
        {"file:///tmp/x", false},
        {"not a url", false},
    };
    for (const auto& [url, loopback] : cases)
        EXPECT_EQ(cw::notary::isLoopbackUrl(url), loopback) << "case " << url;
}

TEST(NotaryClientHelpersTest, ObjectKeysAndIdsAreMadeSafeForAddresses) {
    // Slashes stay, since they separate the parts of the key. The colon becomes %3A, a space %20
    // and a plus sign %2B.
    EXPECT_EQ(cw::notary::encodeObjectKey("prod/AB-1:x y/My App+.pkg"),
              "prod/AB-1%3Ax%20y/My%20App%2B.pkg");
    EXPECT_TRUE(cw::notary::isValidSubmissionId("2efe2717-52ef-43a5-96dc-0797e4ca1041"));
    // Ids become part of a request's path, so characters that would change its meaning are
    // refused, as are an empty id and one of 65 letters.
    for (const std::string& id :
         std::vector<std::string>{"", "../x", "a/b", "a?b", std::string(65, 'a'), "a b"})
        EXPECT_FALSE(cw::notary::isValidSubmissionId(id)) << "case " << id;

    cw::notary::SubmissionTicket ticket;
    ticket.bucket = "bucket";
    ticket.object = "k:1";
    // With default settings the bucket becomes the first label of the host name and the object key
    // is encoded into the path.
    EXPECT_EQ(cw::notary::uploadUrl(NotarySettings{}, ticket),
              "https://bucket.s3-accelerate.amazonaws.com/k%3A1");
}

} // namespace
