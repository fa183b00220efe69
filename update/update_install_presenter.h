// What the update framework shows outside its windows while installing: the alerts of the
// fallback to the Downloads folder and of moving into the applications folder. The framework has
// no toolkit of its own; the application installs a presenter that shows them (the default only
// logs, answers at once and declines every offer).
//
// Every call returns at once; an answer comes through the call's completion, exactly once, on the
// main thread, after the user has answered.
//
// Main thread only: shared(), setShared() and the default presenter assert it in debug builds.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace ov {

class OVUpdateInstallPresenter {
public:
    using AlertCompletion = std::function<void()>;
    using MoveCompletion = std::function<void(bool accepted, bool suppress)>;

    virtual ~OVUpdateInstallPresenter() = default;

    // The one in use; never null.
    [[nodiscard]] static OVUpdateInstallPresenter& shared();
    // Installs `presenter` (not owned; null restores the default).
    static void setShared(OVUpdateInstallPresenter* presenter);

    // "The new version is ready for you to install."; once answered, the moved application is
    // revealed.
    virtual void presentNewVersionInDownloads(const std::filesystem::path& moved);
    // An alert with a message, an informative text and one button; `answered` runs once it has
    // been dismissed.
    virtual void presentAlert(const std::string& message, const std::string& informativeText,
                              AlertCompletion answered);
    // The offer to move into the applications folder; `answered` learns whether the user accepted
    // and whether "Do not show this message again" was ticked.
    virtual void confirmMove(const std::string& message, const std::string& informativeText,
                             MoveCompletion answered);
};

} // namespace ov
