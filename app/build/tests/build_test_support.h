// Helpers shared by the build engine's tests: temporary folders, small files and scripts, and a
// quiet installer operation to call steps on.
#pragma once

#include "app/build/build_installer_operation.h"
#include "app/build/build_log.h"
#include "app/model/pkg_installer.h"
#include "foundation/main_queue.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace cw::testing_support {

namespace fs = std::filesystem;

// A folder made with mkdtemp, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "cw-build-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = buffer.data();
    }
    ~TempDir() {
        std::error_code ignored;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const fs::path& path() const { return m_path; }
    [[nodiscard]] fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

inline void writeFile(const fs::path& path, const std::string& contents,
                      fs::perms permissions = fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::others_read) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    fs::permissions(path, permissions);
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A shell script that runs as one of our packaging tools.
inline void writeScript(const fs::path& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body + "\n", fs::perms::owner_all);
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value) : m_name(std::move(name)) {
        if (const char* old = std::getenv(m_name.c_str())) {
            m_old = old;
        }
        ::setenv(m_name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (m_old) {
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

inline PkgComponent component(const std::string& uid, const std::string& name) {
    PkgComponent result;
    result.uid = uid;
    result.name = name;
    return result;
}

// An installer named "Demo" with the given components.
inline std::shared_ptr<PkgInstaller> installerWith(std::vector<PkgComponent> components) {
    auto installer = std::make_shared<PkgInstaller>();
    installer->setUid("demoinstal");
    installer->setName("Demo");
    installer->setComponents(std::move(components));
    return installer;
}

// The names in a folder, sorted.
inline std::vector<std::string> folderListing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A log that keeps its text to itself.
inline std::shared_ptr<BuildLog> quietLog() {
    auto log = std::make_shared<BuildLog>();
    log->setOutputToConsole(false);
    return log;
}

// An operation without a build process, whose steps the tests call one by one.
inline std::shared_ptr<BuildInstallerOperation>
operationFor(std::shared_ptr<PkgInstaller> installer, const fs::path& temporaryFolder,
             std::shared_ptr<BuildLog> log = quietLog(),
             fs::path destination = "/nowhere/Demo.pkg") {
    return BuildInstallerOperation::make(std::move(log), std::move(installer),
                                         std::move(destination), {}, {}, BuildSteps{},
                                         temporaryFolder);
}

// The operation's progress, once the increments queued so far have been handled.
inline std::int64_t settledProgress(const BuildInstallerOperation& operation) {
    ov::MainQueue::runFor(std::chrono::milliseconds(20));
    return operation.progress();
}

} // namespace cw::testing_support
