// Helpers shared by the build engine's tests: temporary folders, small files and scripts, and a
// quiet installer operation to call steps on.
#pragma once

#include "app/build/build_installer_operation.h"
#include "app/build/build_log.h"
#include "app/model/pkg_installer.h"
#include "foundation/main_queue.h"
#include "testing/scoped_environment.h"
#include "testing/temporary_folder.h"
#include "testing/test_files.h"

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

using cw::testing::readFile;
using cw::testing::ScopedEnvironment;
using TempDir = cw::testing::TemporaryFolder;
using cw::testing::writeFile;

// A shell script that runs as one of our packaging tools.
inline void writeScript(const fs::path& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body + "\n", 0700);
}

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
