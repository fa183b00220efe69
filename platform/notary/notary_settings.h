// Where the notary client finds Apple's services and how often it asks for a verdict: Apple's
// addresses unless the environment names others (a test service on loopback, a proxy).
//
// A plain value; any thread. Reading the environment never fails: an unusable value is ignored.
//
//   CRATEWRIGHT_NOTARY_URL            base address of the Notary API
//                                     (https://appstoreconnect.apple.com/notary/v2/)
//   CRATEWRIGHT_NOTARY_S3_ENDPOINT    upload endpoint; when set, uploads go path-style to
//                                     <endpoint>/<bucket>/<object> instead of
//                                     https://<bucket>.s3-accelerate.amazonaws.com/<object>
//   CRATEWRIGHT_TICKET_LOOKUP_URL     the ticket-delivery lookup address
//   CRATEWRIGHT_NOTARY_POLL_INTERVAL  seconds between status requests while waiting (5; fractions
//                                     allowed)
//   CRATEWRIGHT_NOTARY_CONNECT_TIMEOUT  seconds a connection to any of the services may take to
//                                     come about (30; fractions allowed)
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace cw::notary {

struct NotarySettings {
    std::string notaryBaseUrl = "https://appstoreconnect.apple.com/notary/v2/";
    std::string s3Endpoint; // empty: Apple's accelerated S3 host, virtual-hosted style
    std::string ticketLookupUrl = "https://api.apple-cloudkit.com/database/1/"
                                  "com.apple.gk.ticket-delivery/production/public/records/lookup";
    std::chrono::milliseconds pollInterval = std::chrono::seconds(5);
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(30);

    [[nodiscard]] static NotarySettings fromEnvironment();

    // The submissions address of the API, from the base address ("…/notary/v2/submissions").
    [[nodiscard]] std::string submissionsUrl() const;

    // Whether the notary base address is plain HTTP on this machine: only then may addresses the
    // service hands out (the log address) be plain HTTP on this machine too.
    [[nodiscard]] bool isLoopbackTestService() const;

    bool operator==(const NotarySettings&) const = default;
};

// Whether `url` is http or https with a loopback host (127.0.0.0/8, ::1 or localhost), read by
// libcurl's own URL parser; throws http::HttpError when libcurl cannot be loaded.
[[nodiscard]] bool isLoopbackUrl(std::string_view url, bool* isHttps = nullptr);

} // namespace cw::notary
