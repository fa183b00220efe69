// The update framework's alerts outside its windows, in a Qt application: the new version left
// in the Downloads folder (then revealed in the file manager), plain alerts, and the offer to
// move the application into the applications folder with its "do not show again" box.
//
// GUI thread (the process's main thread) only, asserted in debug builds. The new-version alert is
// shown through the shared dialogs and the call returns at once (the reveal follows the answer);
// the plain alert and the move offer still run modally and return when the user has answered: the
// move offer answers through its return value, and the plain alert is followed at once by the
// termination of a copy that cannot be moved, which must not close it unread.
#pragma once

#include "update/update_install_presenter.h"

#include <QString>

namespace ov {

class QtUpdateInstallPresenter final : public OVUpdateInstallPresenter {
public:
    explicit QtUpdateInstallPresenter(QString applicationName);

    void presentNewVersionInDownloads(const std::filesystem::path& moved) override;
    void presentAlert(const std::string& message, const std::string& informativeText) override;
    bool confirmMove(const std::string& message, const std::string& informativeText,
                     bool& suppress) override;

private:
    QString m_applicationName;
};

} // namespace ov
