// A fixture for tests of identities and signing: a temporary folder, a private Secret Service and
// a throw-away certificate authority, made once per test.
#pragma once

#include "platform/keychain/tests/private_secret_service.h"
#include "platform/tools/tests/test_certificate_authority.h"
#include "platform/tools/tests/tool_test_support.h"
#include "testing/run_command.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace cw::testing {

class SigningTest : public ::testing::Test {
protected:
    static constexpr const char* kInstallerName = "Developer ID Installer: Test Maker (TEAM123456)";

    void SetUp() override {
        CW_REQUIRE_SECRET_SERVICE();
        std::filesystem::create_directories(m_folder / "ca");
        std::filesystem::create_directories(m_folder / "data");
        m_authority = std::make_unique<TestCertificateAuthority>(m_folder / "ca");
    }
    [[nodiscard]] std::filesystem::path identitiesFolder() const {
        return m_folder / "data" / "Cratewright" / "Identities";
    }

    // Runs one of our tools with the test's own data folder.
    CommandResult runTool(const std::string& tool, std::vector<std::string> arguments,
                          std::map<std::string, std::string> environment = {}) const {
        arguments.insert(arguments.begin(), std::string(CW_TOOLS_OUTPUT_DIR) + "/" + tool);
        environment.emplace("XDG_DATA_HOME", (m_folder / "data").string());
        return runCommand(arguments, {.environment = environment});
    }

    tools::testing::TemporaryFolder m_temporary;
    std::filesystem::path m_folder = m_temporary.path();
    std::unique_ptr<TestCertificateAuthority> m_authority;
};

} // namespace cw::testing
