// How the application shows every error: a description that is never empty, one informative text
// that carries the failure reason once, and the buttons "OK" and "Email Support". "Email Support"
// opens a mailto: link to the support address of the application's information property list
// ("OVSupportEmailAddress"), with the error and a description of the system in the message.
//
// Thread rules: GUI thread (the e-mail link is opened through the shared Workspace). Nothing here
// throws.
#pragma once

#include "appkit/error_presentation.h"
#include "foundation/bundle.h"
#include "foundation/ov_error.h"

#include <QUrl>
#include <string>

namespace cw {

// The texts the alert shows.
struct RewrittenError {
    std::string description;
    std::string recoverySuggestion; // the informative text
    std::string failureReason;      // always empty after the rewrite: it moved into the suggestion
};

[[nodiscard]] RewrittenError rewriteErrorTexts(const ov::OVError& error);

// The mailto: link of "Email Support" for an error, or an empty URL when the bundle names no
// support address.
[[nodiscard]] QUrl supportEmailURL(const ov::Bundle& bundle, const ov::OVError& error);

// The whole rewrite: texts, the two options and the e-mail recovery.
[[nodiscard]] ov::PresentableError presentableError(const ov::OVError& error);

} // namespace cw
