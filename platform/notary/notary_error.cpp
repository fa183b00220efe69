/*
 * Builds the notary client's error values and cleans the service text they carry. httpFailure
 * passes title and detail through printableServiceText, joins what remains into one description
 * and records the status beside it.
 */
#include "platform/notary/notary_error.h"

namespace cw::notary {

NotaryError::NotaryError(NotaryErrorCode code, std::string description, std::string subject)
    : ov::OVError(kNotaryErrorDomain, static_cast<int>(code), std::move(description),
                  std::move(subject)),
      m_notaryCode(code) {}

NotaryError NotaryError::httpFailure(long status, std::string_view title, std::string_view detail) {
    std::string text = "HTTP status code: " + std::to_string(status) + ".";
    for (std::string_view part : {title, detail}) {
        std::string clean = printableServiceText(part);
        // The loop adds its own full stop, so "Not found." and "Not found" both end with one.
        while (!clean.empty() && clean.back() == '.')
            clean.pop_back();
        if (!clean.empty())
            text += " " + clean + ".";
    }
    NotaryError error(NotaryErrorCode::httpStatus, std::move(text));
    error.m_httpStatus = status;
    return error;
}

std::string printableServiceText(std::string_view text, std::size_t limit) {
    std::string clean;
    bool pendingSpace = false;
    for (unsigned char c : text) {
        const bool blank = c < 0x20 || c == 0x7f || c == ' ';
        if (blank) {
            pendingSpace = !clean.empty();
            continue;
        }
        if (pendingSpace)
            clean += ' ';
        pendingSpace = false;
        clean += static_cast<char>(c);
    }
    if (clean.size() > limit) {
        // clean[cut] is the first byte dropped; while it is a continuation byte (10xxxxxx), the
        // cut would split a character. The ellipsis adds three bytes beyond the limit.
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80)
            --cut;
        clean.resize(cut);
        clean += "\xE2\x80\xA6";
    }
    return clean;
}

} // namespace cw::notary
