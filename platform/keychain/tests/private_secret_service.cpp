#include "platform/keychain/tests/private_secret_service.h"

#include "testing/poll_until.h"
#include "testing/run_command.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace cw::testing {

namespace {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// The process that owns the Secret Service's name on the bus of `environment`, or 0 while no
// process owns it.
pid_t secretServiceOwner(const std::map<std::string, std::string>& environment) {
    const CommandResult reply =
        runCommand({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                    "string:org.freedesktop.secrets"},
                   {.environment = environment});
    const std::size_t at = reply.outputText.find("uint32 ");
    if (reply.status != 0 || at == std::string::npos)
        return 0;
    return static_cast<pid_t>(std::stol(reply.outputText.substr(at + 7)));
}

// Ends a process that is not our child (the keyring daemon detaches itself): SIGTERM, then
// SIGKILL when it is still there after two seconds.
void stopProcess(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int waited = 0; waited < 200; ++waited) {
        if (::kill(pid, 0) != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
}

class PrivateSecretService {
public:
    PrivateSecretService() { start(); }
    ~PrivateSecretService() {
        // The keyring daemon detaches from us and does not always leave with its bus, so it is
        // stopped by its own process id first.
        if (m_keyringPid > 0)
            stopProcess(m_keyringPid);
        if (m_busPid > 0)
            ::kill(m_busPid, SIGTERM);
        if (!m_home.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_home, ignored);
        }
    }
    PrivateSecretService(const PrivateSecretService&) = delete;
    PrivateSecretService& operator=(const PrivateSecretService&) = delete;

    SecretServiceAvailability availability;

private:
    void start() {
        for (const char* program : {"dbus-daemon", "gnome-keyring-daemon"}) {
            if (!onPath(program)) {
                availability.notInstalled = true;
                availability.reason = std::string("no Secret Service can be started for the "
                                                  "secret-store tests: ") +
                                      program +
                                      " is not installed (scripts/install-deps.sh installs it)";
                return;
            }
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/cw-secret-service-XXXXXX";
        if (!::mkdtemp(templ.data())) {
            availability.reason = "cannot make a folder for the private Secret Service";
            return;
        }
        m_home = templ;
        std::filesystem::create_directories(m_home / "data");
        std::filesystem::create_directories(m_home / "runtime");
        std::filesystem::permissions(m_home / "runtime", std::filesystem::perms::owner_all);
        std::map<std::string, std::string> environment = {
            {"HOME", m_home.string()},
            {"XDG_DATA_HOME", (m_home / "data").string()},
            {"XDG_CONFIG_HOME", (m_home / "data").string()},
            {"XDG_RUNTIME_DIR", (m_home / "runtime").string()},
            // No display: the keyring must never try to show a prompt.
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
        };

        const CommandResult bus =
            runCommand({"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"},
                       {.environment = environment});
        std::istringstream lines(bus.outputText);
        std::string address, pid;
        std::getline(lines, address);
        std::getline(lines, pid);
        if (bus.status != 0 || address.empty() || pid.empty()) {
            availability.reason =
                "dbus-daemon could not start a private session bus: " + bus.errorText;
            return;
        }
        m_busPid = std::stoi(pid);
        environment["DBUS_SESSION_BUS_ADDRESS"] = address;

        // An empty password would make the keyring ask for one through a prompt, which has no
        // display here; any throw-away password creates and unlocks the login keyring at once.
        const CommandResult keyring =
            runCommand({"gnome-keyring-daemon", "--unlock", "--components=secrets"},
                       {.environment = environment, .input = "throw-away-test-keyring"});
        if (keyring.status != 0) {
            availability.reason = "gnome-keyring-daemon could not start: " + keyring.errorText;
            return;
        }
        // The daemon forks away from the command that started it; its process id is known once
        // it owns the service's name.
        (void)cw::testing::pollUntil([&] {
            m_keyringPid = secretServiceOwner(environment);
            return m_keyringPid != 0;
        });
        if (m_keyringPid == 0) {
            availability.reason = "gnome-keyring-daemon did not offer the Secret Service";
            return;
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        availability.running = true;
    }

    std::filesystem::path m_home;
    pid_t m_busPid = 0;
    pid_t m_keyringPid = 0;
};

} // namespace

const SecretServiceAvailability& privateSecretService() {
    static PrivateSecretService service;
    return service.availability;
}

} // namespace cw::testing
