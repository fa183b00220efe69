/*
 * Turns loosely filled parts into an OVError, and reads, compares and reports such errors. Both
 * builders end in error(), which copies their fields into a Parts value and hands it to
 * makeError(), the one place where the precedence between named parts and user-information entries
 * is decided. NSErrorBuilder is plain data without a lock, while OVNSErrorBuilder takes its mutex
 * for each access and for the copy, then assembles the error unlocked. rebuild() runs the path
 * backwards first, spreading an existing error over a fresh builder before the caller changes it.
 */
#include "foundation/error_builder.h"

#include <system_error>

namespace ov {

namespace {

// Looks up one standard entry; a missing key and a value that is not a string both count as
// absent, so an entry of the wrong type is ignored instead of failing the build.
std::optional<std::string> stringEntry(const PlistValue::Dictionary& userInfo, const char* key) {
    const auto found = userInfo.find(key);
    if (found == userInfo.end() || !found->second.isString())
        return std::nullopt;
    return found->second.asString();
}

// The parts common to both builders, with the standard entries of `userInfo` beneath them.
struct Parts {
    // Both error() methods fill this struct by position, so the field order must match their
    // lists. Neighbouring fields share a type, so swapping two of them would still compile and put
    // texts in the wrong place.
    std::string domain;
    std::int64_t code = 0;
    PlistValue::Dictionary userInfo;
    std::optional<std::string> description;
    std::optional<std::string> failureReason;
    std::optional<std::string> recoverySuggestion;
    std::optional<OVError> underlyingError;
    std::optional<std::string> URL;
    std::optional<std::string> filePath;
};

OVError makeError(const Parts& parts, const std::vector<OVError>& passedUnderlyingErrors) {
    // A part that is set wins even when it holds an empty string; the entry is consulted only when
    // the part is unset, and with neither the result is empty.
    auto pick = [&](const std::optional<std::string>& part, const char* key) {
        return part ? *part : stringEntry(parts.userInfo, key).value_or("");
    };
    OVError error(parts.domain, static_cast<int>(parts.code),
                  pick(parts.description, kLocalizedDescriptionKey));
    error.setFailureReason(pick(parts.failureReason, kLocalizedFailureReasonErrorKey));
    error.setRecoverySuggestion(
        pick(parts.recoverySuggestion, kLocalizedRecoverySuggestionErrorKey));
    // The subject is the first found of: named file path, named URL, file path entry, URL entry. A
    // builder with a named URL and an NSFilePath entry therefore gets the URL, because named parts
    // come before entries.
    std::optional<std::string> subject = parts.filePath ? parts.filePath : parts.URL;
    if (!subject)
        subject = stringEntry(parts.userInfo, kFilePathErrorKey);
    if (!subject)
        subject = stringEntry(parts.userInfo, kURLErrorKey);
    if (subject)
        error.setSubject(*subject);
    // A named underlying error replaces the passed list as a whole; the two are never combined.
    if (parts.underlyingError) {
        error.addUnderlyingError(*parts.underlyingError);
    } else {
        for (const OVError& underlying : passedUnderlyingErrors)
            error.addUnderlyingError(underlying);
    }
    return error;
}

} // namespace

void NSErrorBuilder::appendUserInfo(const PlistValue::Dictionary& entries) {
    for (const auto& [key, value] : entries)
        userInfo[key] = value;
}

OVError NSErrorBuilder::error() const {
    // localizedDescription is a plain string here, so the optional in Parts is always set and an
    // NSLocalizedDescription entry never shows through.
    return makeError(Parts{domain, code, userInfo, localizedDescription, localizedFailureReason,
                           localizedRecoverySuggestion, underlyingError, URL, filePath},
                     m_passedUnderlyingErrors);
}

OVError NSErrorBuilder::build(const std::function<void(NSErrorBuilder&)>& fill) {
    NSErrorBuilder builder;
    // An empty function is allowed and gives the error of the initial parts.
    if (fill)
        fill(builder);
    return builder.error();
}

OVError NSErrorBuilder::rebuild(const OVError& error,
                                const std::function<void(NSErrorBuilder&)>& change) {
    NSErrorBuilder builder;
    builder.domain = error.domain();
    builder.code = error.code();
    // The subject goes in as an entry, not as filePath, so that it ranks lowest. Were it stored in
    // filePath, a URL set by `change` could not replace it.
    if (!error.subject().empty())
        builder.userInfo[kFilePathErrorKey] = error.subject();
    builder.localizedDescription = error.description();
    // An empty text means the error has none, so the part stays unset; a matching entry that
    // `change` adds to userInfo can then still supply it.
    if (!error.failureReason().empty())
        builder.localizedFailureReason = error.failureReason();
    if (!error.recoverySuggestion().empty())
        builder.localizedRecoverySuggestion = error.recoverySuggestion();
    // The list is carried privately and survives unless `change` sets underlyingError, which then
    // takes its place.
    builder.m_passedUnderlyingErrors = error.underlyingErrors();
    if (change)
        change(builder);
    return builder.error();
}

// Each getter returns a copy made while the lock is held, so no reference to a guarded member
// escapes. Reading a value and then setting it takes the lock twice, and another thread may write
// in between.
#define OV_GUARDED_ACCESSORS(Type, getter, setter, member)                                         \
    Type OVNSErrorBuilder::getter() const {                                                        \
        std::lock_guard guard(m_mutex);                                                            \
        return member;                                                                             \
    }                                                                                              \
    void OVNSErrorBuilder::setter(Type value) {                                                    \
        std::lock_guard guard(m_mutex);                                                            \
        member = std::move(value);                                                                 \
    }

OV_GUARDED_ACCESSORS(std::string, domain, setDomain, m_domain)
OV_GUARDED_ACCESSORS(std::int64_t, code, setCode, m_code)
OV_GUARDED_ACCESSORS(PlistValue::Dictionary, userInfo, setUserInfo, m_userInfo)
OV_GUARDED_ACCESSORS(std::optional<std::string>, localizedDescription, setLocalizedDescription,
                     m_localizedDescription)
OV_GUARDED_ACCESSORS(std::optional<std::string>, localizedFailureReason, setLocalizedFailureReason,
                     m_localizedFailureReason)
OV_GUARDED_ACCESSORS(std::optional<std::string>, localizedRecoverySuggestion,
                     setLocalizedRecoverySuggestion, m_localizedRecoverySuggestion)
OV_GUARDED_ACCESSORS(std::optional<OVError>, underlyingError, setUnderlyingError, m_underlyingError)
OV_GUARDED_ACCESSORS(std::optional<std::string>, URL, setURL, m_URL)
OV_GUARDED_ACCESSORS(std::optional<std::string>, filePath, setFilePath, m_filePath)

#undef OV_GUARDED_ACCESSORS

void OVNSErrorBuilder::appendUserInfo(const PlistValue::Dictionary& entries) {
    // The whole merge happens under one lock, so concurrent merges do not lose each other's
    // entries as a getter followed by a setter could.
    std::lock_guard guard(m_mutex);
    for (const auto& [key, value] : entries)
        m_userInfo[key] = value;
}

OVError OVNSErrorBuilder::error() const {
    Parts parts;
    {
        // One lock covers all the copies, so the error reflects a single moment even while other
        // threads set parts. The lock ends with this block, before makeError() does its work.
        std::lock_guard guard(m_mutex);
        parts = Parts{m_domain,
                      m_code,
                      m_userInfo,
                      m_localizedDescription,
                      m_localizedFailureReason,
                      m_localizedRecoverySuggestion,
                      m_underlyingError,
                      m_URL,
                      m_filePath};
    }
    // This builder has no list carried over from an earlier error, so only its named underlying
    // error can appear.
    return makeError(parts, {});
}

OVError OVNSErrorBuilder::buildError(const std::function<void(OVNSErrorBuilder&)>& fill) {
    OVNSErrorBuilder builder;
    if (fill)
        fill(builder);
    return builder.error();
}

OVError OVMakeError(const std::function<void(OVNSErrorBuilder&)>& fill) {
    return OVNSErrorBuilder::buildError(fill);
}

bool matches(const OVError& error, const std::string& domain, std::int64_t code) {
    return error.domain() == domain && error.code() == code;
}

bool matches(const OVError& error, const OVError& other) {
    return error.domain() == other.domain() && error.code() == other.code();
}

std::string localizedReasonAndOrSuggestion(const OVError& error) {
    std::string text = error.failureReason();
    if (!error.recoverySuggestion().empty()) {
        // The space is added only between two texts: "Disk full." and "Free some space." give
        // "Disk full. Free some space.", while a suggestion alone gets no leading space.
        if (!text.empty())
            text += ' ';
        text += error.recoverySuggestion();
    }
    return text;
}

OVError userCancelled() {
    // The description is empty, so callers recognise this error by domain and code, for example
    // with matches().
    return OVError(kCocoaErrorDomain, kUserCancelledError, "");
}

bool launchThrowing(ChildProcess& process, const ProcessOptions& options, OVError* error,
                    ChildProcess::OutputCallback onStandardOutput,
                    ChildProcess::OutputCallback onStandardError) {
    // Only the two exception types below become a false result; anything else that start() throws
    // reaches the caller. On success `*error` is left as it was.
    try {
        process.start(options, std::move(onStandardOutput), std::move(onStandardError));
        return true;
    } catch (const OVError& failure) {
        if (error != nullptr) {
            *error = OVError(kCocoaErrorDomain, 0, failure.what());
            error->addUnderlyingError(failure);
        }
        return false;
    } catch (const std::system_error& failure) {
        // The process wrapper reports an executable it cannot start with the errno it got.
        if (error != nullptr) {
            *error = OVError(kCocoaErrorDomain, 0, failure.what());
            // The numeric code is kept in the underlying error, so a caller can still tell one
            // launch failure from another although the outer code is 0.
            error->addUnderlyingError(
                OVError(kPOSIXErrorDomain, failure.code().value(), failure.what()));
        }
        return false;
    }
}

} // namespace ov
