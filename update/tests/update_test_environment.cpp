#include "update/tests/update_test_environment.h"

#include "foundation/main_queue.h"
#include "foundation/user_defaults.h"
#include "update/updater.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace ov::test {

namespace {

namespace fs = std::filesystem;

// Set before any test opens the user defaults, so no test touches the real home. Removed when the
// process that made it exits, also after a run that only lists the tests (test discovery at build
// time), which runs no test environment.
const fs::path kHome = [] {
    const fs::path home =
        fs::temp_directory_path() / ("cw-update-tests-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "config");
    fs::create_directories(home / "cache");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    // Kept for the handler, which runs after kHome has been destroyed.
    static const fs::path* const made = new fs::path(home);
    static const pid_t maker = ::getpid();
    std::atexit([] {
        // A forked child that exits normally leaves the folder to its parent.
        if (::getpid() != maker)
            return;
        std::error_code ignored;
        fs::remove_all(*made, ignored);
    });
    return home;
}();

} // namespace

const fs::path& testHome() {
    return kHome;
}

void resetUpdateState() {
    UserDefaults& defaults = UserDefaults::standard();
    for (const auto& [key, value] : defaults.persistentDomain())
        defaults.remove(key);
    std::error_code ignored;
    fs::remove_all(kHome / "cache", ignored);
    fs::create_directories(kHome / "cache");
    // Observers and timers of earlier tests may have queued work.
    MainQueue::runFor(std::chrono::milliseconds(1));
}

bool runMainQueueUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        MainQueue::runFor(std::chrono::milliseconds(5));
    return done();
}

void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace ov::test
