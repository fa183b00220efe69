// A client of the Notary API v2: submissions, the upload of the file to the storage the service
// names, status, logs and history, authorised by tokens made from an App Store Connect API key.
//
// Blocks while it talks to the service; one client per thread. Every answer is outside input: its
// size is bounded, its JSON is parsed without trusting shapes, ids must look like ids before they
// go into an address, and the log address is followed only over https (plain http only on this
// machine, when the notary service itself is a test service here). Failures throw NotaryError;
// an error answer becomes httpStatus with the service's title and detail.
#pragma once

#include "platform/notary/api_key_token.h"
#include "platform/notary/notary_settings.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cw::notary {

// What the service hands out for one submission: its id and where and how to upload the file.
struct SubmissionTicket {
    std::string id;
    std::string awsAccessKeyId;
    std::string awsSecretAccessKey;
    std::string awsSessionToken;
    std::string bucket;
    std::string object;
};

struct SubmissionInfo {
    std::string id;
    std::string name;
    std::string createdDate;
    std::string status; // "Accepted", "In Progress", "Invalid", "Rejected"
};

// The single upload the storage takes is at most 5 GB.
inline constexpr std::uint64_t kMaximumUploadSize = 5'000'000'000;

class NotaryClient {
public:
    NotaryClient(NotarySettings settings, ApiKey key);

    // Registers a submission of a file with this name and SHA-256 (64 lowercase hex digits).
    [[nodiscard]] SubmissionTicket createSubmission(const std::string& name,
                                                    const std::string& sha256Hex);

    // Puts the file where the ticket says, signed with the ticket's temporary credentials.
    void upload(const SubmissionTicket& ticket, const std::filesystem::path& file,
                const std::string& sha256Hex,
                std::function<void(std::uint64_t sent, std::uint64_t total)> progress = {});

    [[nodiscard]] SubmissionInfo submissionInfo(const std::string& id);

    // The developer log of a finished submission, as JSON text; nullopt when the service has no
    // log for the id (not yet, or no such submission).
    [[nodiscard]] std::optional<std::string> submissionLog(const std::string& id);

    // The most recent submissions, newest first as the service lists them.
    [[nodiscard]] std::vector<SubmissionInfo> history();

    [[nodiscard]] const NotarySettings& settings() const { return m_settings; }

private:
    struct Answer;
    Answer request(const std::string& method, const std::string& url, const std::string& body);

    NotarySettings m_settings;
    ApiKey m_key;
};

// Whether a submission id can be put into an address: 1 to 64 letters, digits and hyphens.
[[nodiscard]] bool isValidSubmissionId(std::string_view id);

// The SHA-256 of a file in lowercase hex; throws fileSystem.
[[nodiscard]] std::string sha256OfFile(const std::filesystem::path& file);

// Percent-encodes an S3 object key, keeping unreserved characters and "/".
[[nodiscard]] std::string encodeObjectKey(std::string_view key);

// The address a submission is uploaded to, by the settings' S3 endpoint.
[[nodiscard]] std::string uploadUrl(const NotarySettings& settings, const SubmissionTicket& ticket);

} // namespace cw::notary
