// Presenting errors to the user: every error passes through the application's rewrite (set once
// at start-up) and is shown as an alert whose buttons are the rewrite's recovery options.
//
// Thread rules: GUI thread. Nothing throws; the rewrite must not throw.
#pragma once

#include "foundation/ov_error.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace ov {

// What an alert for one error shows, and what its buttons do.
struct PresentableError {
    QString text;
    QString informativeText;
    QStringList recoveryOptions; // button titles, the first is the default
    // Called with the index of the chosen option; may be empty.
    std::function<void(int option)> recoveryAttempter;
};

using ErrorRewrite = std::function<PresentableError(const OVError&)>;

// Without a rewrite: the description, then the failure reason and the recovery suggestion, "OK".
[[nodiscard]] PresentableError plainPresentableError(const OVError& error);

// Installs the application's rewrite (an empty function restores the plain one).
void setErrorRewrite(ErrorRewrite rewrite);
[[nodiscard]] PresentableError rewriteError(const OVError& error);

// An error that says what failed (`what`, which names the file) with `cause` as its failure
// reason, recovery suggestion and underlying error; the subject is `path`.
[[nodiscard]] OVError operationError(const QString& what, const OVError& cause,
                                     const std::string& path);

// Shows the rewritten error as an alert (a sheet on `parent` when given) through
// Dialogs::shared(), runs the recovery attempter with the chosen option, then `done`.
void presentError(const OVError& error, QWidget* parent, std::function<void()> done = {});

} // namespace ov
