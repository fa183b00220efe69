// Offers to move an application that runs from the Downloads folder, the desktop, another folder
// or a read-only volume into the applications folder (~/Applications, or /opt when that cannot be
// written), asking once per folder and version; copies it there under a temporary name, renames
// the copy into place (an older copy there goes to the Trash only once the new one is complete),
// puts the running copy in the Trash, and relaunches the moved copy through the launcher while the
// application quits. A folder this account cannot write is written by the swap helper's move mode
// through pkexec, which asks for an administrator's password and blocks until it is answered.
//
// Main thread only (the moves assert it in debug builds). The moves return at once and report
// their result through a completion once the user has answered the offer and any alert; the copy
// itself runs on the main thread (a pkexec move waits for the password dialog). Nothing throws: a
// failed move shows "Could not move to Applications folder." and answers kMoveFailed once that
// alert has been dismissed. Alerts go through OVUpdateInstallPresenter.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ov {

class OVUpdateAppMover {
public:
    static constexpr int kMoveNotNeeded = 1;
    static constexpr int kMoveDeclined = 0;
    static constexpr int kMoveFailed = -1;
    // Moved; the launcher waits for the application, which has been asked to quit.
    static constexpr int kMovedAndQuitting = 2;

    // Receives one of the results above.
    using Completion = std::function<void(int result)>;

    // The running application and ~/Applications.
    static void moveToApplicationsFolderIfNecessary(Completion done = {});
    static void moveToApplicationsFolderWithoutAsking(Completion done = {});

    OVUpdateAppMover(std::filesystem::path bundle, std::filesystem::path applicationsFolder,
                     std::string name, std::string version);

    // Offers the move unless it is not needed (an installed bundle, a folder asked about before,
    // a version the user asked not to be offered again) and moves once the user accepts.
    void moveIfNecessary(Completion done = {});
    // Moves, relaunches the moved copy and requests termination. When a copy in the applications
    // folder is already running, says so and requests termination once that has been read.
    void moveWithoutAsking(Completion done = {});

    [[nodiscard]] bool isInApplicationsFolder() const;
    // Whether the bundle was installed rather than unpacked somewhere: in an applications folder,
    // under /usr, /opt or ~/.local, or in a prefix whose share/applications holds a desktop entry
    // that starts it. An installed bundle is never offered a move, which would strand its entry.
    [[nodiscard]] bool isInstalled() const;
    [[nodiscard]] bool isInDownloadsFolder() const;
    [[nodiscard]] bool isInDesktopFolder() const;
    [[nodiscard]] bool isOnReadOnlyVolume() const;
    [[nodiscard]] std::filesystem::path destinationPath() const;
    [[nodiscard]] bool needsAuthorization() const;
    // Overrides whether the applications folder needs administrator rights.
    void setNeedsAuthorization(bool needed) { m_needsAuthorization = needed; }
    // The pkexec program; /usr/bin/pkexec or /bin/pkexec unless set (tests set a stand-in).
    void setPkexec(std::filesystem::path program) { m_pkexec = std::move(program); }
    // Whether `program` and every folder above it are root's and no other account can change
    // them: only such a program is run as root.
    [[nodiscard]] static bool isRootOwnedPlace(const std::filesystem::path& program);
    // The offer's informative text.
    [[nodiscard]] std::string offerText() const;

private:
    // After a move: the user's desktop entries that started the old place start the new one;
    // when none did, one is written for the new place ($XDG_DATA_HOME/applications/<name>.desktop).
    void updateDesktopEntries() const;
    bool performMove();
    bool performAuthorizedMove();
    bool performUnauthorizedMove();

    std::filesystem::path m_bundle;
    std::filesystem::path m_applicationsFolder;
    std::string m_name;
    std::string m_version;
    std::optional<bool> m_needsAuthorization;
    std::optional<std::filesystem::path> m_pkexec;
};

} // namespace ov
