// A fixture for tests of notarytool, stapler and spctl: a fake notary service with the test's own
// API key, a temporary folder, and a way to run our tools pointed at the service.
#pragma once

#include "platform/notary/tests/fake_notary_service.h"
#include "platform/pkg/xar_writer.h"
#include "testing/run_command.h"
#include "testing/temporary_folder.h"
#include "testing/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cw::testing {

class NotaryToolTest : public ::testing::Test {
protected:
    NotaryToolTest() : m_key(TestApiKey::generate()), m_service(m_key) {
        m_keyFile = m_folder / "AuthKey_TEST.p8";
        m_key.writePrivateKey(m_keyFile);
    }

    // Runs one of our tools with the service's settings and the test's own data folders.
    CommandResult runTool(const std::string& tool, std::vector<std::string> arguments,
                          std::map<std::string, std::string> environment = {}) const {
        arguments.insert(arguments.begin(), std::string(CW_TOOLS_OUTPUT_DIR) + "/" + tool);
        for (const auto& [name, value] : m_service.environment())
            environment.emplace(name, value);
        environment.emplace("XDG_DATA_HOME", (m_folder / "data").string());
        environment.emplace("XDG_CONFIG_HOME", (m_folder / "config").string());
        return runCommand(arguments, {.environment = environment});
    }

    [[nodiscard]] std::vector<std::string> keyArguments() const {
        return {"--key", m_keyFile.string(), "--key-id", m_key.keyId, "--issuer", m_key.issuerId};
    }

    // An unsigned product archive with a little data.
    std::filesystem::path makePackage(const std::string& name) const {
        const auto path = m_folder / name;
        pkg::XarWriter writer(path);
        writer.addFile("Distribution", "<installer-gui-script minSpecVersion=\"1\"/>");
        writer.addFile("Example.pkg/Payload", std::string(4096, 'p'), {}, pkg::XarEncoding::none);
        writer.finish();
        return path;
    }

    // Parses standard output as one JSON object, failing the test when it is not one.
    static nlohmann::json jsonOf(const CommandResult& result) {
        const auto json = nlohmann::json::parse(result.outputText, nullptr, false);
        EXPECT_TRUE(json.is_object())
            << "output: " << result.outputText << "\nerrors: " << result.errorText;
        return json;
    }

    // No secret of the test or of the service appears in anything a tool printed.
    void expectNoSecretsIn(const CommandResult& result) const {
        std::vector<std::string> secrets = {"PRIVATE KEY", m_service.uploadSecret()};
        const auto keyBody = m_key.privateKeyPem.substr(28, 40);
        secrets.push_back(keyBody);
        for (const std::string& secret : secrets) {
            if (secret.empty())
                continue;
            EXPECT_EQ(result.outputText.find(secret), std::string::npos) << secret;
            EXPECT_EQ(result.errorText.find(secret), std::string::npos) << secret;
        }
        EXPECT_EQ(result.outputText.find("FwoGZXIvYXdzEFAKESESSION"), std::string::npos);
        EXPECT_EQ(result.outputText.find("Bearer"), std::string::npos);
    }

    TemporaryFolder m_folder;
    TestApiKey m_key;
    FakeNotaryService m_service;
    std::filesystem::path m_keyFile;
};

} // namespace cw::testing
