// What the update framework shows outside its windows while installing: the alerts of the
// fallback to the Downloads folder and of moving into the applications folder. The framework has
// no toolkit of its own; the application installs a presenter that shows them (the default only
// logs, and declines every offer).
//
// Main thread only: shared(), setShared() and the default presenter assert it in debug builds.
#pragma once

#include <filesystem>
#include <string>

namespace ov {

class OVUpdateInstallPresenter {
public:
    virtual ~OVUpdateInstallPresenter() = default;

    // The one in use; never null.
    [[nodiscard]] static OVUpdateInstallPresenter& shared();
    // Installs `presenter` (not owned; null restores the default).
    static void setShared(OVUpdateInstallPresenter* presenter);

    // "The new version is ready for you to install."; once answered, the moved application is
    // revealed.
    virtual void presentNewVersionInDownloads(const std::filesystem::path& moved);
    // An alert with a message, an informative text and one button.
    virtual void presentAlert(const std::string& message, const std::string& informativeText);
    // The offer to move into the applications folder; true when the user accepts. Sets
    // `suppress` when the user ticked "Do not show this message again".
    virtual bool confirmMove(const std::string& message, const std::string& informativeText,
                             bool& suppress);
};

} // namespace ov
