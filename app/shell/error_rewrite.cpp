/*
 * Turns an error into texts fit for the user, and those texts into either an alert or a support
 * mail. Both go through rewriteErrorTexts, so the alert and the mail word an error alike, and the
 * alert's mail button builds its link from the original error.
 */
#include "app/shell/error_rewrite.h"

#include "app/shell/system_profile.h"
#include "appkit/workspace.h"

namespace cw {

RewrittenError rewriteErrorTexts(const ov::OVError& error) {
    RewrittenError rewritten{error.description(), error.recoverySuggestion(),
                             error.failureReason()};
    if (rewritten.description.empty())
        rewritten.description = "Whoops. An error occurred.";
    // With no suggestion the failure reason takes its place and is cleared, so the next step
    // cannot append it a second time. "Try again" with reason "Disk full" gives both, a blank line
    // between; the reason alone gives just "Disk full". The returned failure reason is always
    // empty.
    if (rewritten.recoverySuggestion.empty()) {
        rewritten.recoverySuggestion = rewritten.failureReason.empty()
                                           ? "Contact Orvane support if needed."
                                           : rewritten.failureReason;
        rewritten.failureReason.clear();
    }
    if (!rewritten.failureReason.empty()) {
        rewritten.recoverySuggestion += "\n\n" + rewritten.failureReason;
        rewritten.failureReason.clear();
    }
    return rewritten;
}

QUrl supportEmailURL(const ov::Bundle& bundle, const ov::OVError& error) {
    const ov::PlistValue* address = bundle.objectForInfoDictionaryKey("OVSupportEmailAddress");
    // Without a support address the result is an empty URL, which callers must test before opening
    // it.
    if (!address || !address->isString() || address->asString().empty())
        return {};
    const RewrittenError texts = rewriteErrorTexts(error);
    const std::string product = bundle.bundleDisplayName().value_or("Cratewright");
    const std::string version = bundle.bundleShortVersion().value_or("?") + " (" +
                                bundle.bundleVersion().value_or("?") + ")";
    std::string body = texts.description + "\n\n" + texts.recoverySuggestion +
                       "\n\nError: " + error.domain() + " " + std::to_string(error.code());
    if (!error.subject().empty())
        body += "\nConcerning: " + error.subject();
    body += "\n\n" + product + " " + version + "\n" + systemProfileText();

    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(QString::fromStdString(address->asString()));
    // Percent-encoded here: a description may hold "&" or "=", which must not end the value.
    const QString subject =
        QString::fromStdString(product + " " + version + ": " + texts.description);
    // A "&" in the description arrives here as %26, so only the literal "&body=" separates the two
    // fields.
    url.setQuery(QStringLiteral("subject=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(subject)) +
                     QStringLiteral("&body=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(body))),
                 QUrl::StrictMode);
    return url;
}

ov::PresentableError presentableError(const ov::OVError& error) {
    const RewrittenError texts = rewriteErrorTexts(error);
    ov::PresentableError presentable;
    presentable.text = QString::fromStdString(texts.description);
    presentable.informativeText = QString::fromStdString(texts.recoverySuggestion);
    presentable.recoveryOptions = {QStringLiteral("OK"), QStringLiteral("Email Support")};
    // The option is an index into recoveryOptions, so 1 is "Email Support" and must follow any
    // reordering. The error is captured by value because the handler can outlive the caller's
    // reference.
    presentable.recoveryAttempter = [error](int option) {
        if (option != 1)
            return;
        const QUrl url = supportEmailURL(ov::Bundle::main(), error);
        if (!url.isEmpty())
            ov::Workspace::shared().openURL(url);
    };
    return presentable;
}

} // namespace cw
