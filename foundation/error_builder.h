// Building errors (ov::OVError) from named parts, and testing and reshaping them.
//
// Two builders share the parts: NSErrorBuilder (starts "Uninitialized domain" /
// "Uninitialized description" and always sets the description) and OVNSErrorBuilder (starts in
// the Cocoa domain with "Unknown error.", whose description may be cleared; its accessors are
// each indivisible, so one builder may be filled from several threads).
//
// The user-information entries under the standard keys below feed the error's fields when the
// named part is absent; a named part always wins over an entry of the same key. OVError has no
// dictionary of further user information, so entries under other keys are not carried.
// No operation here fails; launchThrowing() turns a launch failure into an error value.
#pragma once

#include "foundation/child_process.h"
#include "foundation/ov_error.h"
#include "foundation/plist_value.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ov {

inline constexpr int kUserCancelledError = 3072;

inline constexpr char kLocalizedDescriptionKey[] = "NSLocalizedDescription";
inline constexpr char kLocalizedFailureReasonErrorKey[] = "NSLocalizedFailureReason";
inline constexpr char kLocalizedRecoverySuggestionErrorKey[] = "NSLocalizedRecoverySuggestion";
inline constexpr char kURLErrorKey[] = "NSURL";
inline constexpr char kFilePathErrorKey[] = "NSFilePath";

class NSErrorBuilder {
public:
    std::string domain = "Uninitialized domain";
    std::int64_t code = 0;
    PlistValue::Dictionary userInfo;
    std::string localizedDescription = "Uninitialized description";
    std::optional<std::string> localizedFailureReason;
    std::optional<std::string> localizedRecoverySuggestion;
    std::optional<OVError> underlyingError;
    std::optional<std::string> URL;
    // The file concerned; becomes the error's subject (before URL).
    std::optional<std::string> filePath;

    // Merges `entries` into userInfo; for a key in both, the given value wins.
    void appendUserInfo(const PlistValue::Dictionary& entries);

    // A new error from the current parts; the builder stays usable.
    [[nodiscard]] OVError error() const;

    // A builder with the initial parts, filled by `fill`, built.
    [[nodiscard]] static OVError build(const std::function<void(NSErrorBuilder&)>& fill);
    // A builder filled from `error` (domain, code, description, failure reason, recovery
    // suggestion; its subject and underlying errors pass through), changed by `change`, built.
    [[nodiscard]] static OVError rebuild(const OVError& error,
                                         const std::function<void(NSErrorBuilder&)>& change);

private:
    std::vector<OVError> m_passedUnderlyingErrors;
};

class OVNSErrorBuilder {
public:
    OVNSErrorBuilder() = default;
    OVNSErrorBuilder(const OVNSErrorBuilder&) = delete;
    OVNSErrorBuilder& operator=(const OVNSErrorBuilder&) = delete;

    [[nodiscard]] std::string domain() const;
    void setDomain(std::string domain);
    [[nodiscard]] std::int64_t code() const;
    void setCode(std::int64_t code);
    [[nodiscard]] PlistValue::Dictionary userInfo() const;
    void setUserInfo(PlistValue::Dictionary userInfo);
    [[nodiscard]] std::optional<std::string> localizedDescription() const;
    void setLocalizedDescription(std::optional<std::string> description);
    [[nodiscard]] std::optional<std::string> localizedFailureReason() const;
    void setLocalizedFailureReason(std::optional<std::string> reason);
    [[nodiscard]] std::optional<std::string> localizedRecoverySuggestion() const;
    void setLocalizedRecoverySuggestion(std::optional<std::string> suggestion);
    [[nodiscard]] std::optional<OVError> underlyingError() const;
    void setUnderlyingError(std::optional<OVError> error);
    [[nodiscard]] std::optional<std::string> URL() const;
    void setURL(std::optional<std::string> url);
    [[nodiscard]] std::optional<std::string> filePath() const;
    void setFilePath(std::optional<std::string> path);

    // Replaces userInfo by its entries followed by `entries` (the given value wins).
    void appendUserInfo(const PlistValue::Dictionary& entries);

    // A new error from the current parts.
    [[nodiscard]] OVError error() const;

    [[nodiscard]] static OVError buildError(const std::function<void(OVNSErrorBuilder&)>& fill);

private:
    mutable std::mutex m_mutex;
    std::string m_domain = kCocoaErrorDomain;
    std::int64_t m_code = 0;
    PlistValue::Dictionary m_userInfo;
    std::optional<std::string> m_localizedDescription = std::string("Unknown error.");
    std::optional<std::string> m_localizedFailureReason;
    std::optional<std::string> m_localizedRecoverySuggestion;
    std::optional<OVError> m_underlyingError;
    std::optional<std::string> m_URL;
    std::optional<std::string> m_filePath;
};

// Makes an OVNSErrorBuilder, passes it to `fill` and returns its error.
[[nodiscard]] OVError OVMakeError(const std::function<void(OVNSErrorBuilder&)>& fill);

// Whether `error` has exactly this domain and code.
[[nodiscard]] bool matches(const OVError& error, const std::string& domain, std::int64_t code);
// Whether both errors have equal domains and codes (nothing else is compared).
[[nodiscard]] bool matches(const OVError& error, const OVError& other);

// The failure reason and the recovery suggestion, each when present, joined by one space.
[[nodiscard]] std::string localizedReasonAndOrSuggestion(const OVError& error);

// The error for an operation that the user cancelled (Cocoa domain, code 3072).
[[nodiscard]] OVError userCancelled();

// Starts `process`; on a launch failure returns false and, when `error` is not null, stores an
// error of the Cocoa domain with code 0 whose underlying error is the launch failure.
bool launchThrowing(ChildProcess& process, const ProcessOptions& options, OVError* error,
                    ChildProcess::OutputCallback onStandardOutput = {},
                    ChildProcess::OutputCallback onStandardError = {});

} // namespace ov
