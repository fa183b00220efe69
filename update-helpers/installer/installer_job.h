// The installer helper's job, without its window: wait for the application to quit, swap the
// bundles (through pkexec when the application's folder needs administrator rights: then the swap
// program of the installed, root-owned application runs, never a copy), start the new
// application as this user, put the old copy in the Trash, remove the unpacked update, the archive
// and the helper's own copy. Every step goes to the log "update.log" in
// $XDG_STATE_HOME/<bundle identifier of the application>/ (emptied at each run) and the system log.
//
// Thread rules: run() blocks and may run on any thread; the status callback runs on that thread.
// Failures: run() answers InstallerOutcome with the error text to show; nothing throws.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace cw::update_helpers {

struct InstallerArguments {
    pid_t hostProcess = 0;
    std::filesystem::path newApplication; // unpacked by the application
    std::filesystem::path oldApplication; // the one to replace
    std::filesystem::path archive;        // its signature lies beside it, "<archive>.sig"
};

// The argument vector (element 0 the program); none unless it holds exactly five elements.
[[nodiscard]] std::optional<InstallerArguments>
parseInstallerArguments(const std::vector<std::string>& argv);

// "OVUpdateInstaller was launched incorrectly." explained, listing the arguments.
[[nodiscard]] std::string launchedIncorrectlyText(const std::vector<std::string>& argv);

struct InstallerOutcome {
    int exitStatus = 0;
    std::string errorDescription; // empty on success
    std::string errorReason;
};

class InstallerJob {
public:
    explicit InstallerJob(InstallerArguments arguments);

    // Where the swap program lies; beside this program unless set.
    void setHelperFolder(std::filesystem::path folder) { m_helperFolder = std::move(folder); }

    // Whether the swap runs through pkexec; decided from the permissions of the application and
    // its folder unless set.
    void setAdministratorRights(bool needed) { m_administratorRights = needed; }

    // The pkexec program; /usr/bin/pkexec or /bin/pkexec unless set (tests set a stand-in).
    void setPkexec(std::filesystem::path program) { m_pkexec = std::move(program); }

    InstallerOutcome run();

    void log(const std::string& message);

private:
    InstallerOutcome swap(std::string& oldCopy);
    void cleanUp(const std::string& oldCopy);
    [[nodiscard]] std::filesystem::path pkexecPath() const;

    InstallerArguments m_arguments;
    std::filesystem::path m_helperFolder;
    std::ofstream m_log;
    bool m_logOpened = false;
    std::optional<bool> m_administratorRights;
    std::optional<std::filesystem::path> m_pkexec;
};

} // namespace cw::update_helpers
