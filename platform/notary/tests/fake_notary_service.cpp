/*
 * Plays the notary service, the upload storage and the ticket lookup on one loopback server, for
 * tests of the client. A submission is created with its own upload credentials, its archive
 * arrives under a signature that is recomputed here, and status requests then lead to the verdict
 * and, if accepted, to a ticket that can be looked up. Requests and test code share one State
 * under its mutex: the server enters through serve and handle, the test through the public
 * methods. Much of what the client does wrong is noted in problems, while the client itself sees a
 * plain refusal.
 */
#include "platform/notary/tests/fake_notary_service.h"

#include "foundation/base64.h"
#include "foundation/file_descriptor.h"
#include "platform/http/tests/loopback_http_server.h"
#include "platform/pkg/byte_source.h"
#include "platform/pkg/digest.h"
#include "platform/pkg/xar_reader.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cw::testing {

namespace {

using Json = nlohmann::json;

// ---- encodings, digests and signatures, written here independently of the client ----

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

// Returns the 32 raw bytes; callers apply hex where the protocol wants text.
std::string sha256(std::string_view bytes) {
    unsigned char digest[32];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), length);
}

// The result is raw as well, because in upload one step's output is the next step's key.
std::string hmacSha256(std::string_view key, std::string_view message) {
    unsigned char digest[32];
    unsigned length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    return std::string(reinterpret_cast<char*>(digest), length);
}

std::string percentDecode(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "%3A" becomes ":". A "%" with fewer than two characters after it is copied as it is; two
        // characters that do not start with a hex digit make stoi throw, and serve answers 400.
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded +=
                static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Checks an ES256 signature given as raw r‖s against a PEM public key.
bool verifyEs256(const std::string& publicPem, std::string_view message, std::string_view raw) {
    // For P-256, r and s take 32 bytes each.
    if (raw.size() != 64)
        return false;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(publicPem.data(), static_cast<int>(publicPem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> signature(ECDSA_SIG_new(),
                                                                    ECDSA_SIG_free);
    BIGNUM* r = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()), 32, nullptr);
    BIGNUM* s = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()) + 32, 32, nullptr);
    // The signature object takes ownership of r and s here, so they are not freed separately.
    ECDSA_SIG_set0(signature.get(), r, s);
    // OpenSSL verifies the DER form, while a token carries the raw one. With a null pointer
    // i2d_ECDSA_SIG allocates the buffer itself, hence the OPENSSL_free below.
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(signature.get(), &der);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    const bool valid =
        derLength > 0 &&
        EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), der, static_cast<std::size_t>(derLength),
                         reinterpret_cast<const unsigned char*>(message.data()),
                         message.size()) == 1;
    OPENSSL_free(der);
    return valid;
}

std::string trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string newId(int counter) {
    char text[64];
    // Counter 7 gives an id ending in "-000000000007", so ids have a fixed length and count
    // upwards.
    std::snprintf(text, sizeof text, "2efe2717-52ef-43a5-96dc-%012d", counter);
    return text;
}

// ---- HTTP ----

using Request = LoopbackHttpServer::Request;
using Response = LoopbackHttpServer::Response;

Response json(int status, const Json& body) {
    return {status, "application/json", body.dump()};
}

Response errorsAnswer(int status, const std::string& code, const std::string& title,
                      const std::string& detail) {
    // The nested braces make "errors" an array holding one object.
    return json(status, {{"errors",
                          {{{"id", "a5b1c3f0-0000-4000-8000-000000000001"},
                            {"status", std::to_string(status)},
                            {"code", code},
                            {"title", title},
                            {"detail", detail}}}}});
}

Response unauthenticated() {
    // The body is plain text, unlike the JSON of errorsAnswer, so a client has to cope with a
    // refusal that it cannot parse.
    return {401, "text/plain", "Unauthenticated\n\nRequest ID: 4HYKJRCDW3WPQYLO5ZVMYVXDEA.0.0\n"};
}

} // namespace

// ---- the key ----

std::string makeTestTicket(const std::string& recordName, const std::string& salt) {
    // Skips the four characters of "2/1/" and turns each pair of hex digits into a byte:
    // "2/1/0aff" gives 0x0a and 0xff.
    std::string digest;
    for (std::size_t i = 4; i + 1 < recordName.size(); i += 2)
        digest += static_cast<char>(std::stoi(recordName.substr(i, 2), nullptr, 16));
    // The explicit length 8 keeps the zero bytes, at which a plain C string would end. A 20-byte
    // digest gives 8 + 20 + 32 + 32 = 92 bytes, with the magic and digest that ticketNamesRecord
    // looks for. The salt makes tickets for the same record differ.
    return std::string("s8ch\x01\x00\x00\x00", 8) + digest + sha256(salt) + sha256(digest + salt);
}

TestApiKey TestApiKey::generate() {
    TestApiKey key;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!pkey)
        throw std::runtime_error("could not make a P-256 key");
    // The first round writes the private key without encryption, the second the public key that
    // checkToken verifies against.
    for (bool isPrivate : {true, false}) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        const int written = isPrivate ? PEM_write_bio_PrivateKey(bio.get(), pkey.get(), nullptr,
                                                                 nullptr, 0, nullptr, nullptr)
                                      : PEM_write_bio_PUBKEY(bio.get(), pkey.get());
        if (written != 1)
            throw std::runtime_error("could not write the key");
        char* data = nullptr;
        // data points into the BIO's own memory, so the text must be copied before the BIO is
        // freed at the end of the round.
        const long length = BIO_get_mem_data(bio.get(), &data);
        (isPrivate ? key.privateKeyPem : key.publicKeyPem)
            .assign(data, static_cast<std::size_t>(length));
    }
    return key;
}

void TestApiKey::writePrivateKey(const std::filesystem::path& file) const {
    // The temporary stream is closed at the end of this statement, so the key is written out
    // before the permissions change.
    std::ofstream(file, std::ios::binary) << privateKeyPem;
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
}

// ---- the service ----

struct Submission {
    // Identifies the submission in status and log addresses and is the key of State::uploads.
    std::string id;
    std::string name;
    // The hash announced when the submission was created; the uploaded body has to match it.
    std::string sha256Hex;
    std::string createdDate;
    // This and the next two fields are the credentials given to the client for one upload, and
    // upload checks the request against them.
    std::string accessKeyId;
    std::string secret;
    std::string sessionToken;
    std::string object;
    bool uploaded = false;
    // Counts the status requests for this submission alone; history and log requests leave it
    // unchanged.
    int statusRequests = 0;
    std::string recordName; // of the uploaded archive, when it is one
};

// Everything the server and the test share. handle holds the mutex for a whole request, so the
// members it calls rely on the lock and must not take it again: std::mutex is not recursive.
struct FakeNotaryService::State {
    TestApiKey key;

    // A listener that never accepts, its queue filled by connections of its own.
    ov::FileDescriptor unreachable;
    // In host byte order, ready to be put into an address.
    int unreachablePort = 0;
    std::vector<ov::FileDescriptor> queueFillers;

    mutable std::mutex mutex;
    Verdict verdict = Verdict::accepted;
    // Log requests still to be refused once a verdict is there: a positive number counts down, a
    // negative one refuses without end.
    int withheldLogs = 0;
    // With 2, the first two status requests after the upload report "In Progress" and the third
    // gives the verdict; requests made before the upload count too.
    int pollsInProgress = 0;
    // 0 means normal service; another value is the status for requests to the submissions address.
    int failStatus = 0;
    // When empty, the log address points back to this server.
    std::string logUrl;
    int counter = 0;
    std::vector<Submission> submissions;
    // From record name to raw ticket bytes, filled by accepted submissions and by addTicket.
    std::map<std::string, std::string> tickets;
    std::map<std::string, std::string> uploads;
    std::vector<std::string> problems;
    std::vector<std::string> requests;
    // Request heads and small bodies one after another, so that a test can search them for text
    // that should not have been sent.
    std::string received;
    // Last, so that it stops serving before the state it serves from goes.
    std::unique_ptr<LoopbackHttpServer> server;

    [[nodiscard]] std::string origin() const { return server->origin(); }

    Response serve(const Request& request);
    Response handle(const Request& request);
    bool checkToken(const Request& request);
    Response createSubmission(const Request& request);
    Response upload(const Request& request);
    Response submissionStatus(Submission& submission);
    Response logs(Submission& submission);
    Response log(const std::string& id);
    Response history();
    Response lookUp(const Request& request);
    Submission* find(const std::string& id);
    [[nodiscard]] std::string statusOf(const Submission& submission) const;
};

Response FakeNotaryService::State::serve(const Request& request) {
    // An exception leaves handle first and so releases its lock; only then does the handler take
    // the mutex to note the problem.
    try {
        return handle(request);
    } catch (const std::exception& error) {
        std::lock_guard lock(mutex);
        problems.push_back(std::string("the fake could not answer: ") + error.what());
        return {400, "text/plain", "bad request"};
    }
}

// The pointer leads into the vector and holds only until the next submission is appended, so it
// must not be kept beyond the current request.
Submission* FakeNotaryService::State::find(const std::string& id) {
    for (Submission& submission : submissions) {
        if (submission.id == id)
            return &submission;
    }
    return nullptr;
}

std::string FakeNotaryService::State::statusOf(const Submission& submission) const {
    // The status is worked out afresh on each call, not stored. Since the comparison is <=, even
    // with pollsInProgress at 0 a submission stays "In Progress" until its first status request.
    if (!submission.uploaded || verdict == Verdict::inProgress ||
        submission.statusRequests <= pollsInProgress)
        return "In Progress";
    // An upload that could not be read as an archive has no record name and is invalid whatever
    // verdict the test has set.
    if (submission.recordName.empty())
        return "Invalid";
    switch (verdict) {
    case Verdict::accepted:
        return "Accepted";
    case Verdict::invalid:
        return "Invalid";
    case Verdict::rejected:
        return "Rejected";
    // Already dealt with above; listed so that the switch covers the whole enumeration.
    case Verdict::inProgress:
        break;
    }
    return "In Progress";
}

// Checks the bearer token as a JWT: form, header, claims, times and finally the signature. The
// first failure is noted in problems and ends the check.
bool FakeNotaryService::State::checkToken(const Request& request) {
    const auto fail = [&](const std::string& why) {
        problems.push_back("token: " + why);
        return false;
    };
    const auto authorization = request.header("authorization");
    if (!authorization || !authorization->starts_with("Bearer "))
        return fail("no bearer token");
    // 7 is the length of "Bearer ".
    const std::string token = authorization->substr(7);
    const auto firstDot = token.find('.');
    // If there is no first dot, npos + 1 wraps to 0 and this search finds nothing either; the test
    // below then refuses the token.
    const auto secondDot = token.find('.', firstDot + 1);
    if (firstDot == std::string::npos || secondDot == std::string::npos)
        return fail("not three parts");
    const auto header = ov::base64Decode(token.substr(0, firstDot));
    const auto claims = ov::base64Decode(token.substr(firstDot + 1, secondDot - firstDot - 1));
    const auto signature = ov::base64Decode(token.substr(secondDot + 1));
    if (!header || !claims || !signature)
        return fail("not base64url");
    // With exceptions turned off, bad JSON becomes a discarded value, which is no object and so
    // fails the next test.
    const Json headerJson = Json::parse(*header, nullptr, false);
    const Json claimsJson = Json::parse(*claims, nullptr, false);
    if (!headerJson.is_object() || !claimsJson.is_object())
        return fail("header or claims not JSON objects");
    if (headerJson.value("alg", "") != "ES256" || headerJson.value("typ", "") != "JWT" ||
        headerJson.value("kid", "") != key.keyId)
        return fail("wrong header " + *header);
    if (claimsJson.value("iss", "") != key.issuerId ||
        claimsJson.value("aud", "") != "appstoreconnect-v1")
        return fail("wrong issuer or audience " + *claims);
    if (!claimsJson.contains("iat") || !claimsJson["iat"].is_number_integer() ||
        !claimsJson.contains("exp") || !claimsJson["exp"].is_number_integer())
        return fail("iat and exp missing");
    const auto iat = claimsJson["iat"].get<std::int64_t>();
    const auto exp = claimsJson["exp"].get<std::int64_t>();
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The longest lifetime is 1200 seconds: iat 1000 with exp 2200 passes, with 2201 it fails. An
    // exp not after iat gets the same message.
    if (exp - iat > 20 * 60 || exp <= iat)
        return fail("lifetime over 20 minutes");
    // iat may lie up to 60 seconds ahead of the clock here; exp gets no such allowance.
    if (exp <= now || iat > now + 60)
        return fail("expired or not yet valid");
    // What is signed is the encoded text "header.claims", without the second dot, and not the
    // decoded JSON.
    if (!verifyEs256(key.publicKeyPem, token.substr(0, secondDot), *signature))
        return fail("signature does not verify");
    return true;
}

Response FakeNotaryService::State::handle(const Request& request) {
    // Held until the answer is ready, so requests are handled one at a time and see a consistent
    // state.
    std::lock_guard lock(mutex);
    requests.push_back(request.method + " " + request.target);
    received += request.rawHead + "\r\n\r\n";
    // Bodies of 64 KiB and more are left out, which keeps large archives from being copied into
    // the record.
    if (request.body.size() < 64 * 1024)
        received += request.body;

    const std::string api = "/notary/v2/submissions";
    std::string target = request.target;
    // Uploads, logs and ticket lookups are answered before failStatus and the token are
    // considered, so failEveryRequestWith does not affect them and they need no bearer token.
    if (target.starts_with("/s3/") && request.method == "PUT")
        return upload(request);
    if (target.starts_with("/logs/") && request.method == "GET")
        return log(target.substr(6));
    if (target == "/tickets/lookup" && request.method == "POST")
        return lookUp(request);
    if (!target.starts_with(api))
        return {404, "text/plain", "no such address"};

    // The forced failure comes before checkToken, so these requests add no token problem.
    if (failStatus == 401)
        return unauthenticated();
    if (failStatus == 403)
        return errorsAnswer(403, "FORBIDDEN_ERROR",
                            "This request is forbidden for security reasons",
                            "The API key in use does not allow this request");
    if (failStatus != 0)
        return errorsAnswer(failStatus, "NOT_FOUND", "The specified resource does not exist",
                            "There is no resource of type 'submissions' with that id");
    if (!checkToken(request))
        return unauthenticated();

    // What remains is empty, "/<id>" or "/<id>/logs"; the lines below take it apart in that order.
    target = target.substr(api.size());
    if (target.empty() && request.method == "POST")
        return createSubmission(request);
    if (target.empty() && request.method == "GET")
        return history();
    if (!target.starts_with("/") || request.method != "GET")
        return errorsAnswer(404, "NOT_FOUND", "The specified resource does not exist", "");
    target = target.substr(1);
    const bool wantsLogs = target.ends_with("/logs");
    // 5 is the length of "/logs"; the id is left.
    if (wantsLogs)
        target.resize(target.size() - 5);
    Submission* submission = find(target);
    if (!submission)
        return errorsAnswer(404, "NOT_FOUND", "The specified resource does not exist",
                            "There is no resource of type 'submissions' with id '" + target + "'");
    return wantsLogs ? logs(*submission) : submissionStatus(*submission);
}

Response FakeNotaryService::State::createSubmission(const Request& request) {
    const Json body = Json::parse(request.body, nullptr, false);
    const std::string name = body.is_object() ? body.value("submissionName", "") : "";
    const std::string hash = body.is_object() ? body.value("sha256", "") : "";
    // Upper-case digits are refused, because upload later compares this text with the lower-case
    // output of hex.
    if (name.empty() || hash.size() != 64 ||
        hash.find_first_not_of("0123456789abcdef") != std::string::npos) {
        problems.push_back("submission: bad body " + request.body);
        return errorsAnswer(400, "PARAMETER_ERROR.INVALID", "A parameter has an invalid value",
                            "submissionName and sha256 are required");
    }
    Submission submission;
    // The counter goes up first, so the first submission is number 1. The same number goes into
    // the credentials, which makes them differ between submissions, and an upload signed with
    // another submission's secret is refused.
    submission.id = newId(++counter);
    submission.name = name;
    submission.sha256Hex = hash;
    submission.createdDate = "2026-12-17T04:10:00.000Z";
    submission.accessKeyId = "ASIAFAKEKEY" + std::to_string(counter);
    submission.secret = "fake+secret/Key" + std::to_string(counter) + "xYz";
    submission.sessionToken = "FwoGZXIvYXdzEFAKESESSION" + std::to_string(counter) + "+/=";
    // The key contains a ":", which the client has to send as "%3A"; upload refuses it unencoded.
    submission.object = "prod/AAAA-" + std::to_string(counter) + ":" + submission.id + "/" + name;
    submissions.push_back(submission);
    return json(200, {{"data",
                       {{"id", submission.id},
                        {"type", "newSubmissions"},
                        {"attributes",
                         {{"awsAccessKeyId", submission.accessKeyId},
                          {"awsSecretAccessKey", submission.secret},
                          {"awsSessionToken", submission.sessionToken},
                          {"bucket", "notary-submissions-prod"},
                          {"object", submission.object}}}}},
                      {"meta", Json::object()}});
}

Response FakeNotaryService::State::upload(const Request& request) {
    // The client gets the same 403 for each reason; the actual one is found only in problems.
    const auto refuse = [&](const std::string& why) {
        problems.push_back("upload: " + why);
        return Response{403, "application/xml",
                        "<?xml version=\"1.0\"?><Error><Code>SignatureDoesNotMatch</Code></Error>"};
    };
    const std::string prefix = "/s3/notary-submissions-prod/";
    if (!request.target.starts_with(prefix))
        return refuse("wrong bucket in " + request.target);
    const std::string rawKey = request.target.substr(prefix.size());
    if (rawKey.find(':') != std::string::npos)
        return refuse("\":\" not percent-encoded in " + rawKey);
    Submission* submission = nullptr;
    for (Submission& candidate : submissions) {
        // Keys are compared after decoding, while the signature below uses the path just as it was
        // sent.
        if (candidate.object == percentDecode(rawKey))
            submission = &candidate;
    }
    if (!submission)
        return refuse("no submission with object key " + percentDecode(rawKey));

    const auto authorization = request.header("authorization");
    if (!authorization || !authorization->starts_with("AWS4-HMAC-SHA256 "))
        return refuse("no AWS4-HMAC-SHA256 authorization");
    std::map<std::string, std::string> parts;
    // Skips the 17 characters of "AWS4-HMAC-SHA256 ". The rest is a comma-separated list of
    // Credential, SignedHeaders and Signature, split at the first "=" of each field.
    std::string fields = authorization->substr(17);
    std::size_t start = 0;
    while (start < fields.size()) {
        std::size_t end = fields.find(',', start);
        if (end == std::string::npos)
            end = fields.size();
        const std::string field = trim(fields.substr(start, end - start));
        const auto equals = field.find('=');
        if (equals != std::string::npos)
            parts[field.substr(0, equals)] = field.substr(equals + 1);
        start = end + 1;
    }
    const std::string amzDate = request.header("x-amz-date").value_or("");
    // The form YYYYMMDDTHHMMSSZ has 16 characters, and the first eight are the day used in the
    // scope.
    if (amzDate.size() != 16)
        return refuse("no x-amz-date");
    const std::string date = amzDate.substr(0, 8);
    const std::string scope = date + "/us-west-2/s3/aws4_request";
    // A missing field reads as an empty string from the map, so it fails the comparison like a
    // wrong one.
    if (parts["Credential"] != submission->accessKeyId + "/" + scope)
        return refuse("wrong credential " + parts["Credential"]);
    std::vector<std::string> signedHeaders;
    // Each round moves one past the separator, so at ends as size + 1. "host;x-amz-date" has 15
    // characters: the parts start at 0 and 5, then at becomes 16 and the loop stops.
    for (std::size_t at = 0; at <= parts["SignedHeaders"].size();) {
        std::size_t end = parts["SignedHeaders"].find(';', at);
        if (end == std::string::npos)
            end = parts["SignedHeaders"].size();
        signedHeaders.push_back(parts["SignedHeaders"].substr(at, end - at));
        at = end + 1;
    }
    // Each of these must be covered by the signature; merely being present in the request is not
    // enough.
    for (const char* needed :
         {"host", "x-amz-date", "x-amz-content-sha256", "x-amz-security-token"}) {
        if (std::find(signedHeaders.begin(), signedHeaders.end(), needed) == signedHeaders.end())
            return refuse(std::string("header not signed: ") + needed);
    }
    std::string canonicalHeaders;
    // The headers are taken in the order the client listed them, so its canonical form has to use
    // that order too.
    for (const std::string& name : signedHeaders) {
        const auto value = request.header(name);
        if (!value)
            return refuse("signed header missing: " + name);
        std::string collapsed;
        for (char c : *value) {
            // Runs of spaces count as one in the canonical form of Signature Version 4.
            if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ')
                continue;
            collapsed += c;
        }
        canonicalHeaders += name + ":" + collapsed + "\n";
    }
    const std::string payloadHash = request.header("x-amz-content-sha256").value_or("");
    // The canonical URI is the path as it arrived: S3 does not encode it a second time.
    const std::string& path = request.target;
    // The empty line after the path stands for the query string, which is empty. canonicalHeaders
    // already ends with a line break, so the one added here makes the blank line before the list
    // of names.
    const std::string canonicalRequest = request.method + "\n" + path + "\n\n" + canonicalHeaders +
                                         "\n" + parts["SignedHeaders"] + "\n" + payloadHash;
    const std::string stringToSign =
        "AWS4-HMAC-SHA256\n" + amzDate + "\n" + scope + "\n" + hex(sha256(canonicalRequest));
    // The key is derived in four steps, from the secret over day, region and service to the
    // closing word; each raw result is the key of the next step.
    std::string signingKey = hmacSha256("AWS4" + submission->secret, date);
    for (const char* part : {"us-west-2", "s3", "aws4_request"})
        signingKey = hmacSha256(signingKey, part);
    if (parts["Signature"] != hex(hmacSha256(signingKey, stringToSign)))
        return refuse("signature does not match; canonical request was:\n" + canonicalRequest);
    if (request.header("x-amz-security-token").value_or("") != submission->sessionToken)
        return refuse("wrong session token");
    // The signature covers only the hash named in the header. This test ties that hash to the
    // body, and the next one ties it to the hash given when the submission was created.
    if (payloadHash != hex(sha256(request.body)))
        return refuse("x-amz-content-sha256 is not the body's hash");
    if (payloadHash != submission->sha256Hex)
        return refuse("x-amz-content-sha256 is not the submitted sha256");
    if (request.header("content-type").value_or("") != "application/octet-stream")
        return refuse("wrong content-type");

    // Reached only after all checks, so a refused upload leaves the submission as it was and can
    // be tried again.
    submission->uploaded = true;
    uploads[submission->id] = request.body;
    // A body that is no archive makes the reader throw. The upload still succeeds, as storage does
    // not judge content; the empty record name later makes statusOf report "Invalid".
    try {
        const auto reader =
            cw::pkg::XarReader(cw::pkg::ByteSource::fromBytes(request.body, submission->name));
        submission->recordName = "2/1/" + hex(reader.tocChecksum());
    } catch (const std::exception&) {
        submission->recordName.clear();
    }
    return {200, "application/xml", ""};
}

Response FakeNotaryService::State::submissionStatus(Submission& submission) {
    // Counted before the status is worked out, so the current request is included.
    ++submission.statusRequests;
    const std::string status = statusOf(submission);
    // The ticket comes into being when an accepted status is first reported. One already there,
    // for example from addTicket, is kept.
    if (status == "Accepted" && !submission.recordName.empty() &&
        !tickets.contains(submission.recordName))
        tickets[submission.recordName] = makeTestTicket(submission.recordName, submission.id);
    return json(200, {{"data",
                       {{"id", submission.id},
                        {"type", "submissions"},
                        {"attributes",
                         {{"createdDate", submission.createdDate},
                          {"name", submission.name},
                          {"status", status}}}}},
                      {"meta", Json::object()}});
}

Response FakeNotaryService::State::logs(Submission& submission) {
    if (statusOf(submission) == "In Progress" || withheldLogs != 0) {
        // The count goes down only when a verdict exists, so polling too early uses up none of it.
        // After withholdLogs(2) two requests get 404 and the third gets the address.
        if (withheldLogs > 0 && statusOf(submission) != "In Progress")
            --withheldLogs;
        return errorsAnswer(404, "NOT_FOUND", "The specified resource does not exist",
                            "There is no log for this submission yet");
    }
    const std::string url = logUrl.empty() ? origin() + "/logs/" + submission.id : logUrl;
    return json(200, {{"data",
                       {{"id", submission.id},
                        {"type", "submissionsLog"},
                        {"attributes", {{"developerLogUrl", url}}}}},
                      {"meta", Json::object()}});
}

// Serves the address that logs hands out; the id comes from the path, and no token is asked for.
Response FakeNotaryService::State::log(const std::string& id) {
    Submission* submission = find(id);
    if (!submission)
        return {404, "text/plain", "no such log"};
    const std::string status = statusOf(*submission);
    Json body = {{"logFormatVersion", 1},
                 {"jobId", submission->id},
                 {"status", status},
                 {"statusSummary", status == "Accepted"
                                       ? "Ready for distribution"
                                       : "Archive contains critical validation errors"},
                 {"statusCode", status == "Accepted" ? 0 : 4000},
                 {"archiveFilename", submission->name},
                 {"uploadDate", submission->createdDate},
                 {"sha256", submission->sha256Hex}};
    if (status == "Accepted") {
        // "Accepted" implies a record name, as statusOf checks for one, so there is a "2/1/" to
        // cut off here.
        body["ticketContents"] = {{{"path", submission->name},
                                   {"digestAlgorithm", "SHA-1"},
                                   {"cdhash", submission->recordName.substr(4)}}};
        body["issues"] = nullptr;
    } else {
        body["ticketContents"] = nullptr;
        body["issues"] = {
            {{"severity", "error"},
             {"code", nullptr},
             {"path", submission->name + "/Contents/MacOS/tool"},
             {"message", "The binary is not signed with a valid Developer ID certificate."},
             {"docUrl", "https://developer.apple.com/documentation/security/"},
             {"architecture", "arm64"}}};
    }
    return json(200, body);
}

Response FakeNotaryService::State::history() {
    Json list = Json::array();
    // Runs backwards, so the newest submission comes first. Asking statusOf does not count as a
    // status request.
    for (auto it = submissions.rbegin(); it != submissions.rend(); ++it)
        list.push_back(
            {{"id", it->id},
             {"type", "submissions"},
             {"attributes",
              {{"createdDate", it->createdDate}, {"name", it->name}, {"status", statusOf(*it)}}}});
    return json(200, {{"data", list}, {"meta", Json::object()}});
}

Response FakeNotaryService::State::lookUp(const Request& request) {
    const Json body = Json::parse(request.body, nullptr, false);
    std::string recordName;
    // Only the first record of the request is read and answered.
    if (body.is_object() && body.contains("records") && body["records"].is_array() &&
        !body["records"].empty() && body["records"][0].is_object())
        recordName = body["records"][0].value("recordName", "");
    if (recordName.empty()) {
        problems.push_back("lookup: bad body " + request.body);
        return {400, "application/json", "{}"};
    }
    const auto ticket = tickets.find(recordName);
    // An unknown ticket is still an HTTP 200; the failure is reported inside the record, so a
    // client has to look there.
    if (ticket == tickets.end())
        return json(200, {{"records",
                           {{{"recordName", recordName},
                             {"reason", "Record not found"},
                             {"serverErrorCode", "NOT_FOUND"}}}}});
    return json(200,
                {{"records",
                  {{{"recordName", recordName},
                    {"recordType", "DeveloperIDTicket"},
                    {"fields",
                     {{"signedTicket",
                       {{"value", ov::base64Encode(ticket->second)}, {"type", "BYTES"}}}}}}}}});
}

FakeNotaryService::FakeNotaryService(TestApiKey key) : m_state(std::make_unique<State>()) {
    // The key is in place before the server starts, since requests may arrive at once. The handler
    // keeps a plain pointer to the State, which stays put in its unique_ptr when the pointer
    // itself is stored in the member.
    m_state->key = std::move(key);
    m_state->server = std::make_unique<LoopbackHttpServer>(
        [state = m_state.get()](const Request& request) { return state->serve(request); });
}

FakeNotaryService::~FakeNotaryService() {
    m_state->server.reset();
}

void FakeNotaryService::makeUnreachable() {
    std::lock_guard lock(m_state->mutex);
    // A second call changes nothing; the first listener and its port stay in use.
    if (m_state->unreachable.isOpen())
        return;
    // With a queue of length zero the kernel keeps one connection waiting to be accepted and
    // drops the handshakes of every later one, so they time out.
    sockaddr_in address{};
    // The port stays 0, so the kernel picks a free one. getsockname writes it back into address,
    // which the connections below then use.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ov::FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.isOpen() ||
        ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 0) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(std::string("fake notary service: ") + std::strerror(errno));
    m_state->unreachable = std::move(listener);
    m_state->unreachablePort = ntohs(address.sin_port);
    // The sockets do not block, so connect returns at once and its result is not needed. They are
    // kept in queueFillers because closing them could free the place in the queue.
    for (int i = 0; i < 3; ++i) {
        ov::FileDescriptor filler(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!filler.isOpen())
            break;
        (void)::connect(filler.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        m_state->queueFillers.push_back(std::move(filler));
    }
}

void FakeNotaryService::withholdLogs(int requests) {
    std::lock_guard lock(m_state->mutex);
    m_state->withheldLogs = requests;
}

std::string FakeNotaryService::baseUrl() const {
    // Needs no lock: the server is set up in the constructor and stays until the destructor.
    return m_state->origin() + "/notary/v2/";
}
std::string FakeNotaryService::s3Endpoint() const {
    return m_state->origin() + "/s3";
}
std::string FakeNotaryService::ticketLookupUrl() const {
    return m_state->origin() + "/tickets/lookup";
}

std::map<std::string, std::string> FakeNotaryService::environment() const {
    // Names the variables that NotarySettings::fromEnvironment reads; "0.02" becomes a poll
    // interval of 20 ms.
    std::map<std::string, std::string> environment = {
        {"CRATEWRIGHT_NOTARY_URL", baseUrl()},
        {"CRATEWRIGHT_NOTARY_S3_ENDPOINT", s3Endpoint()},
        {"CRATEWRIGHT_TICKET_LOOKUP_URL", ticketLookupUrl()},
        {"CRATEWRIGHT_NOTARY_POLL_INTERVAL", "0.02"}};
    std::lock_guard lock(m_state->mutex);
    // After makeUnreachable only the API address changes; uploads and lookups still point to the
    // running server. The timeout of one second keeps the wait short.
    if (m_state->unreachable.isOpen()) {
        environment["CRATEWRIGHT_NOTARY_URL"] =
            "http://127.0.0.1:" + std::to_string(m_state->unreachablePort) + "/notary/v2/";
        environment["CRATEWRIGHT_NOTARY_CONNECT_TIMEOUT"] = "1";
    }
    return environment;
}

void FakeNotaryService::setVerdict(Verdict verdict, int pollsInProgress) {
    std::lock_guard lock(m_state->mutex);
    // Applies to existing submissions as well, because statusOf reads the verdict each time.
    m_state->verdict = verdict;
    m_state->pollsInProgress = pollsInProgress;
}

void FakeNotaryService::failEveryRequestWith(int status) {
    std::lock_guard lock(m_state->mutex);
    m_state->failStatus = status;
}

void FakeNotaryService::setLogUrl(std::string url) {
    std::lock_guard lock(m_state->mutex);
    m_state->logUrl = std::move(url);
}

void FakeNotaryService::addTicket(const std::string& recordName, const std::string& ticket) {
    std::lock_guard lock(m_state->mutex);
    // Replaces a ticket already held for the record, so a test can put its own bytes in place of a
    // generated one.
    m_state->tickets[recordName] = ticket;
}

std::vector<std::string> FakeNotaryService::problems() const {
    std::lock_guard lock(m_state->mutex);
    // Returns a copy made under the lock, so the caller can read it while the server goes on
    // adding entries.
    return m_state->problems;
}

std::vector<std::string> FakeNotaryService::requests() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

std::string FakeNotaryService::everythingReceived() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->received;
}

std::map<std::string, std::string> FakeNotaryService::uploads() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->uploads;
}

std::optional<std::string> FakeNotaryService::ticketFor(const std::string& recordName) const {
    std::lock_guard lock(m_state->mutex);
    const auto found = m_state->tickets.find(recordName);
    if (found == m_state->tickets.end())
        return std::nullopt;
    return found->second;
}

std::string FakeNotaryService::uploadSecret() const {
    std::lock_guard lock(m_state->mutex);
    // The secret of the newest submission, or an empty string before the first one.
    return m_state->submissions.empty() ? std::string() : m_state->submissions.back().secret;
}

} // namespace cw::testing
