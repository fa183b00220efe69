// The update framework's alerts outside its windows, in a Qt application: the new version left
// in the Downloads folder (then revealed in the file manager), plain alerts, and the offer to
// move the application into the applications folder with its "do not show again" box.
//
// GUI thread (the process's main thread) only, asserted in debug builds. Every alert is shown
// through the shared dialogs and the call returns at once; what follows the answer (the reveal,
// the move, the termination of a copy that cannot be moved) runs in the completion. The move
// offer is a sheet on the application's front window, so that it is not lost behind a document
// window that opened a moment ago.
#pragma once

#include "update/update_install_presenter.h"

namespace ov {

class QtUpdateInstallPresenter final : public OVUpdateInstallPresenter {
public:
    QtUpdateInstallPresenter() = default;

    void presentNewVersionInDownloads(const std::filesystem::path& moved) override;
    void presentAlert(const std::string& message, const std::string& informativeText,
                      AlertCompletion answered) override;
    void confirmMove(const std::string& message, const std::string& informativeText,
                     MoveCompletion answered) override;
};

} // namespace ov
