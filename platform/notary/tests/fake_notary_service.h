// A stand-in for Apple's notary, upload and ticket services, for tests: an HTTP server on loopback
// that checks what the real services check and answers in their shapes.
//
// It checks: the token's ES256 signature against the test key's public half, its issuer, key id,
// audience and lifetime (at most 20 minutes); the upload's AWS Signature V4, recomputed here
// from the request as received; x-amz-content-sha256 against the body and the submitted sha256;
// the session token; and that the object key's ":" arrived percent-encoded. What fails a check is
// answered as the real service would (401, 403) and recorded in problems().
//
// Test support only. The server runs on its own thread from construction to destruction; every
// accessor may be called from the test's thread meanwhile. Connections are served one at a time
// and each gives up after a few seconds without data, so a stuck client cannot hang a test.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cw::testing {

// A P-256 key pair made for one test, with the ids the service knows it by.
struct TestApiKey {
    std::string privateKeyPem; // PKCS#8, as a .p8 file holds it
    std::string publicKeyPem;
    std::string keyId = "2X9R4HXF34";
    std::string issuerId = "57246542-96fe-1a63-e053-0824d011072a";

    [[nodiscard]] static TestApiKey generate();
    // Writes the private half as a .p8 file (mode 0600).
    void writePrivateKey(const std::filesystem::path& file) const;
};

// A ticket in the form our tools check, for the package known by this record name
// ("2/1/<hex>"): the magic, a version, the package's 20 digest bytes, and bytes standing in for
// Apple's signature, which vary with `salt`.
[[nodiscard]] std::string makeTestTicket(const std::string& recordName,
                                         const std::string& salt = "ticket");

class FakeNotaryService {
public:
    enum class Verdict { accepted, invalid, rejected, inProgress };

    explicit FakeNotaryService(TestApiKey key);
    ~FakeNotaryService();
    FakeNotaryService(const FakeNotaryService&) = delete;
    FakeNotaryService& operator=(const FakeNotaryService&) = delete;

    [[nodiscard]] std::string baseUrl() const;    // http://127.0.0.1:<port>/notary/v2/
    [[nodiscard]] std::string s3Endpoint() const; // path-style uploads
    [[nodiscard]] std::string ticketLookupUrl() const;
    // The CRATEWRIGHT_* variables that point our tools here, with a short poll interval.
    [[nodiscard]] std::map<std::string, std::string> environment() const;

    // What an uploaded submission ends as (accepted by default), and how many status requests
    // answer "In Progress" first.
    void setVerdict(Verdict verdict, int pollsInProgress = 0);
    // Every Notary API request is answered with this status: 401 as plain text, others as
    // errors[]. 0 restores normal answers.
    void failEveryRequestWith(int status);
    // The developerLogUrl handed out instead of the service's own log address.
    void setLogUrl(std::string url);
    // The first `requests` log requests of a finished submission are answered 404, as the
    // service does for a while after its verdict; -1 answers 404 to all of them.
    void withholdLogs(int requests);
    // From now on environment() points the Notary API at a port where no connection ever comes
    // about (the kernel drops its handshakes), with a one-second connection time-out.
    void makeUnreachable();
    // A ticket for a record name, as if an earlier notarization had made it.
    void addTicket(const std::string& recordName, const std::string& ticket);

    // Everything a real service would have refused, one sentence each; empty when all was right.
    [[nodiscard]] std::vector<std::string> problems() const;
    // "METHOD target" of each request, in order.
    [[nodiscard]] std::vector<std::string> requests() const;
    // The raw header lines and body of every request, to check that no secret leaks elsewhere.
    [[nodiscard]] std::string everythingReceived() const;
    // Bytes of each upload that passed every check, by submission id.
    [[nodiscard]] std::map<std::string, std::string> uploads() const;
    // The ticket the service made for an accepted upload, by record name.
    [[nodiscard]] std::optional<std::string> ticketFor(const std::string& recordName) const;
    // The secret the service handed out for the upload (never to be seen in any output).
    [[nodiscard]] std::string uploadSecret() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace cw::testing
