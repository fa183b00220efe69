/*
 * Talks to the notary service in JSON and to its storage by a signed PUT. createSubmission sends a
 * file's name and hash and returns a ticket, upload uses that ticket to place the file, and
 * submissionInfo and submissionLog then ask about its id. Calls to the notary service go through
 * request, which adds the token and turns answers outside 2xx into exceptions; upload and the log
 * download call performHttpRequest directly, without that token. The client keeps only its
 * settings and key between calls, so the caller holds the ticket and the id.
 */
#include "platform/notary/notary_client.h"

#include "foundation/hex_encoding.h"
#include "foundation/json_parsing.h"
#include "platform/notary/notary_error.h"
#include "platform/notary/notary_http.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace cw::notary {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaximumAnswer = 1u << 20;
constexpr std::size_t kMaximumLog = 16u << 20;
constexpr std::size_t kMaximumField = 4096;

// The value at a path of object keys when it is a text of sensible length.
std::optional<std::string> textAt(const Json& json, std::initializer_list<const char*> path) {
    // Follows the keys by pointer, without copying. An absent key, a value of the wrong type and
    // an over-long text all give nullopt, so callers see one case.
    const Json* cursor = &json;
    for (const char* key : path) {
        if (!cursor->is_object())
            return std::nullopt;
        const auto found = cursor->find(key);
        if (found == cursor->end())
            return std::nullopt;
        cursor = &*found;
    }
    if (!cursor->is_string() || cursor->get_ref<const std::string&>().size() > kMaximumField)
        return std::nullopt;
    return cursor->get<std::string>();
}

Json parseAnswer(const std::string& body) {
    Json json = ov::parseJsonOrDiscarded(body);
    if (json.is_discarded())
        throw NotaryError(NotaryErrorCode::invalidResponse, "The service's answer is not JSON.");
    return json;
}

NotaryError missing(const char* what) {
    return NotaryError(NotaryErrorCode::invalidResponse,
                       std::string("The service's answer lacks ") + what + ".");
}

// The error an unsuccessful answer stands for: the first entry of `errors[]` when there is one,
// else the status with the answer's text (a 401 comes as plain text).
NotaryError failureOf(long status, const std::string& body) {
    const Json json = ov::parseJsonOrDiscarded(body);
    if (!json.is_discarded() && json.is_object()) {
        const auto errors = json.find("errors");
        if (errors != json.end() && errors->is_array() && !errors->empty()) {
            // Only the first entry is used; a title or detail that is not text becomes empty.
            const Json& first = (*errors)[0];
            return NotaryError::httpFailure(status, textAt(first, {"title"}).value_or(""),
                                            textAt(first, {"detail"}).value_or(""));
        }
    }
    const char* title = status == 401   ? "Unable to authenticate"
                        : status == 403 ? "Forbidden"
                        : status == 404 ? "Not found"
                                        : "";
    // The raw body is passed on only when it is not JSON. JSON without a usable `errors` list
    // leaves just the status and the title chosen above.
    return NotaryError::httpFailure(status, title, json.is_discarded() ? body : "");
}

SubmissionInfo infoOf(const Json& item) {
    SubmissionInfo info;
    // Only the id is required. The other fields become empty when absent, so callers must expect
    // an empty status.
    info.id = textAt(item, {"id"}).value_or("");
    if (!isValidSubmissionId(info.id))
        throw missing("a valid submission id");
    info.name = textAt(item, {"attributes", "name"}).value_or("");
    info.createdDate = textAt(item, {"attributes", "createdDate"}).value_or("");
    info.status = textAt(item, {"attributes", "status"}).value_or("");
    return info;
}

// The bucket becomes part of the host name in uploadUrl, so characters such as "/", ":" or "@",
// which would change what the address means, are refused.
bool isValidBucket(std::string_view bucket) {
    if (bucket.empty() || bucket.size() > 63)
        return false;
    for (char c : bucket) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    }
    return bucket.front() != '.' && bucket.front() != '-';
}

void checkLogUrl(const NotarySettings& settings, const std::string& url) {
    bool https = false;
    const bool loopback = isLoopbackUrl(url, &https);
    // https is accepted for any host. Plain http needs both the address and the notary service to
    // be on loopback.
    if (url.starts_with("https://"))
        return;
    if (loopback && !https && settings.isLoopbackTestService())
        return;
    throw NotaryError(NotaryErrorCode::invalidResponse,
                      "The service gave a log address that is not https; it was not followed.");
}

} // namespace

struct NotaryClient::Answer {
    long status;
    Json json;
};

NotaryClient::NotaryClient(NotarySettings settings, ApiKey key)
    : m_settings(std::move(settings)), m_key(std::move(key)) {}

NotaryClient::Answer NotaryClient::request(const std::string& method, const std::string& url,
                                           const std::string& body) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = body;
    request.maxResponseBytes = kMaximumAnswer;
    request.connectTimeout = m_settings.connectTimeout;
    // A fresh token for every request: a long wait outlives any one token.
    request.headers.push_back("Authorization: Bearer " +
                              makeApiKeyToken(m_key, std::chrono::system_clock::now()));
    request.headers.push_back("Accept: application/json");
    if (method == "POST")
        request.headers.push_back("Content-Type: application/json");
    const HttpResponse response = performHttpRequest(request);
    // Checked before parsing, since an error answer need not be JSON. What callers get is a 2xx
    // answer that parsed, but whose shape they still have to check.
    if (response.status < 200 || response.status > 299)
        throw failureOf(response.status, response.body);
    return {response.status, parseAnswer(response.body)};
}

SubmissionTicket NotaryClient::createSubmission(const std::string& name,
                                                const std::string& sha256Hex) {
    const Json body = {{"submissionName", name}, {"sha256", sha256Hex}};
    // A file name need not be valid UTF-8; the service gets it with such bytes replaced.
    const Answer answer = request("POST", m_settings.submissionsUrl(),
                                  body.dump(-1, ' ', false, Json::error_handler_t::replace));
    SubmissionTicket ticket;
    ticket.id = textAt(answer.json, {"data", "id"}).value_or("");
    if (!isValidSubmissionId(ticket.id))
        throw missing("a valid submission id");
    // The upload needs all five fields, so an empty one is refused like an absent one, with its
    // name in the error.
    const auto field = [&](const char* key) {
        auto value = textAt(answer.json, {"data", "attributes", key});
        if (!value || value->empty())
            throw missing(key);
        return *value;
    };
    ticket.awsAccessKeyId = field("awsAccessKeyId");
    ticket.awsSecretAccessKey = field("awsSecretAccessKey");
    ticket.awsSessionToken = field("awsSessionToken");
    ticket.bucket = field("bucket");
    ticket.object = field("object");
    if (!isValidBucket(ticket.bucket))
        throw missing("a valid bucket name");
    return ticket;
}

void NotaryClient::upload(const SubmissionTicket& ticket, const std::filesystem::path& file,
                          const std::string& sha256Hex,
                          std::function<void(std::uint64_t, std::uint64_t)> progress) {
    HttpRequest request;
    request.method = "PUT";
    request.url = uploadUrl(m_settings, ticket);
    request.uploadFile = file;
    // Zero means no limit on the whole transfer, which could cut off a large file on a slow line;
    // the stall limit in performHttpRequest still applies.
    request.timeout = std::chrono::seconds(0);
    request.connectTimeout = m_settings.connectTimeout;
    request.maxResponseBytes = 64 * 1024;
    request.uploadProgress = std::move(progress);
    // libcurl signs these headers together with host and x-amz-date; the content hash must be
    // given, or the signature covers an empty body.
    request.headers = {"content-type: application/octet-stream",
                       "x-amz-content-sha256: " + sha256Hex,
                       "x-amz-security-token: " + ticket.awsSessionToken};
    // The secret key only signs the request and is not sent; the session token above travels as a
    // header.
    request.awsSignature = AwsSignature{ticket.awsAccessKeyId, ticket.awsSecretAccessKey};
    const HttpResponse response = performHttpRequest(request);
    if (response.status < 200 || response.status > 299)
        throw NotaryError::httpFailure(response.status, "The upload was refused", "");
}

SubmissionInfo NotaryClient::submissionInfo(const std::string& id) {
    // The id becomes a path segment, so it is checked before any request is made.
    if (!isValidSubmissionId(id))
        throw NotaryError(NotaryErrorCode::invalidArgument, "Not a submission id.", id);
    const Answer answer = request("GET", m_settings.submissionsUrl() + "/" + id, "");
    // operator[] on a const object requires the key to exist, so this check has to come before the
    // lookup below.
    if (!answer.json.is_object() || !answer.json.contains("data"))
        throw missing("the submission");
    return infoOf(answer.json["data"]);
}

std::optional<std::string> NotaryClient::submissionLog(const std::string& id) {
    if (!isValidSubmissionId(id))
        throw NotaryError(NotaryErrorCode::invalidArgument, "Not a submission id.", id);
    std::string url;
    try {
        const Answer answer = request("GET", m_settings.submissionsUrl() + "/" + id + "/logs", "");
        url = textAt(answer.json, {"data", "attributes", "developerLogUrl"}).value_or("");
    } catch (const NotaryError& error) {
        // 404 is the one failure that means there is no log; others, such as 401, are passed on.
        if (error.httpStatus() == 404)
            return std::nullopt;
        throw;
    }
    // A 2xx answer without an address also counts as having no log.
    if (url.empty())
        return std::nullopt;
    checkLogUrl(m_settings, url);

    // The log address carries its own authorisation; no token goes with it.
    HttpRequest request;
    request.url = url;
    request.maxResponseBytes = kMaximumLog;
    request.connectTimeout = m_settings.connectTimeout;
    const HttpResponse response = performHttpRequest(request);
    if (response.status < 200 || response.status > 299)
        throw NotaryError::httpFailure(response.status, "The log could not be downloaded", "");
    // Parsed only as a check; the caller gets the body byte for byte, not a re-serialised form.
    const Json log = ov::parseJsonOrDiscarded(response.body);
    if (log.is_discarded() || !log.is_object())
        throw NotaryError(NotaryErrorCode::invalidResponse, "The submission log is not JSON.");
    return response.body;
}

std::vector<SubmissionInfo> NotaryClient::history() {
    const Answer answer = request("GET", m_settings.submissionsUrl(), "");
    const auto data = answer.json.is_object() ? answer.json.find("data") : answer.json.end();
    if (data == answer.json.end() || !data->is_array())
        throw missing("the list of submissions");
    std::vector<SubmissionInfo> submissions;
    for (const Json& item : *data) {
        // Entries past the first 1000 are dropped. One request is made and no further pages are
        // asked for.
        if (submissions.size() >= 1000)
            break;
        // infoOf throws for an entry without a valid id, which fails the whole list rather than
        // skipping that entry.
        submissions.push_back(infoOf(item));
    }
    return submissions;
}

bool isValidSubmissionId(std::string_view id) {
    if (id.empty() || id.size() > 64)
        return false;
    // ASCII ranges keep the locale out of the test. "/", "?" and "%" are refused, so the id stays
    // a single path segment.
    for (char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-'))
            return false;
    }
    return true;
}

std::string sha256OfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw NotaryError(NotaryErrorCode::fileSystem, "The file could not be opened.",
                          file.string());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    std::vector<char> buffer(1 << 20);
    // The last read normally comes up short, sets eof and fails the stream; gcount still tells how
    // much to hash. A file of 2.5 MiB is read as 1, 1 and 0.5 MiB.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    // The loop also ends on a read error. Without this check the hash of a partly read file would
    // be returned.
    if (!in.eof())
        throw NotaryError(NotaryErrorCode::fileSystem, "The file could not be read.",
                          file.string());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return ov::hexEncodedString(std::string_view(reinterpret_cast<const char*>(digest), length),
                                ov::HexLetters::lowerCase);
}

std::string encodeObjectKey(std::string_view key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : key) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            encoded += static_cast<char>(c);
        } else {
            // Works on bytes, not characters: a space becomes %20 and a UTF-8 "é" (C3 A9) becomes
            // %C3%A9. A "%" becomes %25, so a key must be encoded only once.
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

std::string uploadUrl(const NotarySettings& settings, const SubmissionTicket& ticket) {
    const std::string object = encodeObjectKey(ticket.object);
    // A slash is added only when the object has none in front, so "a/b" and "/a/b" give the same
    // address.
    const std::string separator = object.starts_with('/') ? "" : "/";
    // Without an endpoint the bucket is part of the host name; with one it is a path segment after
    // the endpoint.
    if (settings.s3Endpoint.empty())
        return "https://" + ticket.bucket + ".s3-accelerate.amazonaws.com" + separator + object;
    std::string endpoint = settings.s3Endpoint;
    while (!endpoint.empty() && endpoint.back() == '/')
        endpoint.pop_back();
    return endpoint + "/" + ticket.bucket + separator + object;
}

} // namespace cw::notary
