#include "update-helpers/installer/installer_job.h"

#include "foundation/bundle.h"
#include "foundation/child_process.h"
#include "foundation/file_manager.h"
#include "foundation/standard_paths.h"
#include "update-helpers/launcher/launcher.h"

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace cw::update_helpers {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSupportAddress = "support@orvanegroup.com";

std::string versionOf(const fs::path& bundle) {
    try {
        return ov::Bundle::atPath(bundle).bundleVersion().value_or("");
    } catch (const std::exception&) {
        return "";
    }
}

bool writable(const fs::path& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

// pkexec from its fixed places only: PATH is the user's to change.
fs::path standardPkexec() {
    for (const char* candidate : {"/usr/bin/pkexec", "/bin/pkexec"}) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string valueOfLine(const std::string& output, const std::string& key) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + ": ", 0) == 0)
            return line.substr(key.size() + 2);
    }
    return "";
}

} // namespace

std::optional<InstallerArguments> parseInstallerArguments(const std::vector<std::string>& argv) {
    if (argv.size() != 5)
        return std::nullopt;
    InstallerArguments arguments;
    arguments.hostProcess = static_cast<pid_t>(std::strtol(argv[1].c_str(), nullptr, 10));
    arguments.newApplication = argv[2];
    arguments.oldApplication = argv[3];
    arguments.archive = argv[4];
    return arguments;
}

std::string launchedIncorrectlyText(const std::vector<std::string>& argv) {
    std::string list = "(\n";
    for (const auto& argument : argv)
        list += "    \"" + argument + "\",\n";
    list += ")";
    return "Arguments:\n" + list + "\n\nPlease contact Orvane Support using the email address " +
           kSupportAddress;
}

InstallerJob::InstallerJob(InstallerArguments arguments) : m_arguments(std::move(arguments)) {
    std::error_code ignored;
    m_helperFolder = fs::read_symlink("/proc/self/exe", ignored).parent_path();
}

fs::path InstallerJob::pkexecPath() const {
    return m_pkexec ? *m_pkexec : standardPkexec();
}

void InstallerJob::log(const std::string& message) {
    syslog(LOG_INFO, "%s", message.c_str());
    if (!m_logOpened) {
        m_logOpened = true;
        try {
            const auto identifier =
                ov::Bundle::atPath(m_arguments.oldApplication).bundleIdentifier();
            if (identifier && !identifier->empty() && identifier->find('/') == std::string::npos) {
                const fs::path folder = ov::logsFolder() / *identifier;
                fs::create_directories(folder);
                m_log.open(folder / "update.log", std::ios::trunc);
            }
        } catch (const std::exception&) {
            // Without a bundle identifier only the system log gets the lines.
        }
    }
    if (!m_log.is_open())
        return;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%x %X", &local);
    m_log << stamp << ": " << message << "\n" << std::flush;
}

InstallerOutcome InstallerJob::swap(std::string& oldCopy) {
    const fs::path& old = m_arguments.oldApplication;
    const bool needsRights =
        m_administratorRights.value_or(!writable(old) || !writable(old.parent_path()));
    ov::ProcessOptions options;
    if (needsRights) {
        // Root runs only the swap program of the installed, root-owned application, never a copy
        // in a folder this user may write; the program checks the rest itself.
        struct stat status {};
        if (::lstat(old.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != 0)
            return {1, "Could not install the application update.",
                    old.string() + " can't be written and is not owned by root, so it can't be "
                                   "updated with administrator rights either."};
        const fs::path pkexec = pkexecPath();
        if (pkexec.empty())
            return {1, "Could not install the application update.",
                    "Couldn't get authorization to launch the installer tool. pkexec is not "
                    "installed."};
        options.executable = pkexec.string();
        options.arguments = {(old / "Contents" / "Helpers" / "OVUpdateInstallerSwap").string(),
                             "--remove-old-copy"};
    } else {
        options.executable = (m_helperFolder / "OVUpdateInstallerSwap").string();
    }
    options.arguments.insert(options.arguments.end(), {old.string(), m_arguments.archive.string(),
                                                       m_arguments.archive.string() + ".sig"});
    log("OVUpdateInstaller: Replacing old app version " + old.string() + " with " +
        m_arguments.newApplication.string() + (needsRights ? " (as administrator)" : ""));
    ov::ProcessResult result;
    try {
        result = ov::runProcess(options);
    } catch (const std::exception& error) {
        return {1, "Could not install the application update.", error.what()};
    }
    if (!result.stderrText.empty())
        log("OVUpdateInstaller: " + result.stderrText);
    if (needsRights && (result.status == 126 || result.status == 127))
        return {1, "Could not install the application update.",
                "Couldn't get authorization to launch the installer tool. " +
                    std::to_string(result.status)};
    if (result.status != 0) {
        std::string reason = result.stderrText;
        while (!reason.empty() && reason.back() == '\n')
            reason.pop_back();
        return {1, "Could not install the application update.",
                reason.empty() ? "The swap step failed." : reason};
    }
    oldCopy = valueOfLine(result.stdoutText, "old-copy");
    return {};
}

void InstallerJob::cleanUp(const std::string& oldCopy) {
    log("OVUpdateInstaller: Cleaning up");
    bool trashed = oldCopy.empty(); // removed already by the privileged step
    if (!oldCopy.empty()) {
        try {
            ov::FileManager::trashItem(oldCopy);
            trashed = true;
        } catch (const std::exception& error) {
            log(std::string("OVUpdateInstaller: ") + error.what());
        }
    }
    std::error_code ignored;
    if (trashed) {
        fs::remove_all(m_arguments.newApplication, ignored);
        fs::remove(m_arguments.archive, ignored);
        fs::remove(m_arguments.archive.string() + ".sig", ignored);
    }
    // Only the copy the application made for this run removes itself.
    if (m_helperFolder.filename() == "OVUpdateInstaller") {
        std::error_code error;
        fs::remove_all(m_helperFolder, error);
        log(error ? "The installer helper tool could not remove itself. " + error.message()
                  : "Installer helper tool removed itself from " + m_helperFolder.string());
    }
}

InstallerOutcome InstallerJob::run() {
    log("OVUpdateInstaller waiting for app to exit...");
    waitForProcessToEnd(m_arguments.hostProcess);
    log("OVUpdateInstaller app exited. Beginning installation");
    log("Old version: " + versionOf(m_arguments.oldApplication));
    log("New version: " + versionOf(m_arguments.newApplication));
    std::string oldCopy;
    InstallerOutcome outcome = swap(oldCopy);
    if (outcome.exitStatus != 0) {
        log("OVUpdateInstaller: failed with error " + outcome.errorReason);
        return outcome;
    }
    log("OVUpdateInstaller: Launching new app version at path: " +
        m_arguments.oldApplication.string());
    try {
        // As this user: the swap may have run as root, the application never does.
        launchBundle(m_arguments.oldApplication);
    } catch (const std::exception& error) {
        log(std::string("OVUpdateInstaller: failed with error ") + error.what());
        return {1, "Could not install the application update.", error.what()};
    }
    cleanUp(oldCopy);
    return {};
}

} // namespace cw::update_helpers
