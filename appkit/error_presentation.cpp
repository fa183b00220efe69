/*
 * Turns an error into alert contents and runs the answer's callbacks. presentError asks
 * rewriteError for the contents, which come from the installed rewrite or, while that is empty,
 * from the plain form. The rewrite is shared state for the whole process and is looked up at each
 * presentation, so installing another affects later errors only.
 */
#include "appkit/error_presentation.h"

#include "appkit/dialogs.h"

namespace ov {

namespace {

// Built on first use, so it exists even if called during static initialisation; the reference lets
// setErrorRewrite assign to it.
ErrorRewrite& installedRewrite() {
    static ErrorRewrite rewrite;
    return rewrite;
}

} // namespace

PresentableError plainPresentableError(const OVError& error) {
    PresentableError presentable;
    presentable.text = QString::fromStdString(error.description());
    QStringList details;
    for (const std::string& part : {error.failureReason(), error.recoverySuggestion()}) {
        if (!part.empty())
            details << QString::fromStdString(part);
    }
    presentable.informativeText = details.join(QStringLiteral("\n\n"));
    presentable.recoveryOptions = {QStringLiteral("OK")};
    return presentable;
}

void setErrorRewrite(ErrorRewrite rewrite) {
    installedRewrite() = std::move(rewrite);
}

PresentableError rewriteError(const OVError& error) {
    return installedRewrite() ? installedRewrite()(error) : plainPresentableError(error);
}

OVError operationError(const QString& what, const OVError& cause, const std::string& path) {
    // Domain and code stay those of the cause, so callers that test them still recognise the error
    // under its new description.
    OVError error(cause.domain(), cause.code(), what.toStdString(), path);
    std::string reason = cause.description();
    if (!cause.failureReason().empty())
        reason += " " + cause.failureReason();
    error.setFailureReason(reason);
    error.setRecoverySuggestion(cause.recoverySuggestion());
    error.addUnderlyingError(cause);
    return error;
}

void presentError(const OVError& error, QWidget* parent, std::function<void()> done) {
    PresentableError presentable = rewriteError(error);
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.text = presentable.text;
    alert.informativeText = presentable.informativeText;
    alert.buttons = presentable.recoveryOptions;
    // The callback owns both functions, so it does not depend on this call's locals if it runs
    // after the return.
    Dialogs::shared().runAlert(
        parent, alert,
        [attempter = std::move(presentable.recoveryAttempter), done = std::move(done)](int option) {
            // Recovery runs before done. Either function may be empty, and calling an empty
            // std::function throws.
            if (attempter)
                attempter(option);
            if (done)
                done();
        });
}

} // namespace ov
