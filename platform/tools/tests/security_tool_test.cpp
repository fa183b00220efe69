/*
 * Tests the import and find-identity commands of the security tool against identities made by a
 * throw-away certificate authority. Files go in through import, or are copied directly into the
 * identities folder when import would refuse them, and the listing is then parsed in the way the
 * build engine does it. The tests also hold that a refused import leaves no file behind, and that
 * protected identities depend on a running Secret Service.
 */
#include "platform/tools/tests/signing_test_support.h"

#include <fstream>
#include <regex>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;
using cw::testing::LeafOptions;

namespace {

class SecurityTool : public cw::testing::SigningTest {
protected:
    // The pairs [hash, name] that the build engine reads from a listing.
    static std::set<std::pair<std::string, std::string>>
    parsedIdentities(const std::string& output) {
        // The raw string needs its own delimiter, because the pattern contains a closing
        // parenthesis followed by a quote, which would end a plain one. Group 1 is the hash of 40
        // hex digits and group 2 the name up to the closing quote, so an entry without "Developer
        // ID", a word and a colon is not matched.
        const std::regex expression(R"re(([A-F0-9]{40}) "(Developer ID \w+\:[^"]*)")re",
                                    std::regex::ECMAScript | std::regex::icase);
        // A set ignores order and also hides duplicates, so an identity listed twice would only
        // show in the count line that the test checks separately.
        std::set<std::pair<std::string, std::string>> pairs;
        for (std::sregex_iterator match(output.begin(), output.end(), expression), end;
             match != end; ++match)
            pairs.emplace((*match)[1].str(), (*match)[2].str());
        return pairs;
    }

    // Gives 0 when the path does not exist, which then fails the comparison with an expected mode.
    // The mask removes the file type: 0100600 becomes 0600.
    static unsigned modeOf(const fs::path& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
    }
};

TEST_F(SecurityTool, ListsImportedValidIdentitiesInTheLayoutTheEngineParses) {
    const auto installer =
        m_authority->makeIdentity(kInstallerName, LeafOptions::protectedBy("p12-secret"));
    const std::string installerHash = cw::testing::TestCertificateAuthority::fingerprintOf(
        m_authority->leafCertificate(kInstallerName));
    const std::string applicationName = "Developer ID Application: Test Maker (TEAM123456)";
    const auto application = m_authority->makeIdentity(applicationName, LeafOptions::legacy());
    const std::string applicationHash = cw::testing::TestCertificateAuthority::fingerprintOf(
        m_authority->leafCertificate(applicationName));
    const auto expired = m_authority->makeIdentity("Developer ID Installer: Old Maker (OLD1234567)",
                                                   LeafOptions::expired());

    // The first pair is spelled out because it fixes the element type of the list, to which the
    // shorter ones convert.
    for (const auto& [file, password] :
         {std::pair{installer, std::string("p12-secret")}, {application, ""}, {expired, ""}}) {
        // An empty password stands for a file made without one, and then -P is left out
        // altogether.
        std::vector<std::string> arguments = {"import", file.string()};
        if (!password.empty())
            arguments.insert(arguments.end(), {"-P", password});
        // The expired identity has to import like the others. It is the listing that leaves it
        // out.
        const auto imported = runTool("security", arguments);
        ASSERT_EQ(imported.status, 0) << file << ": " << imported.errorText;
        EXPECT_EQ(imported.outputText, "1 identity imported.\n");
    }
    // A certificate without its key is no identity, even when it lies in the folder.
    fs::copy_file(m_authority->makeIdentity("Developer ID Installer: Keyless (KEYLESS123)",
                                            LeafOptions::keyless()),
                  identitiesFolder() / "keyless.p12");

    EXPECT_EQ(modeOf(identitiesFolder()), 0700u);
    // An imported identity is stored under its hash, and only the owner may read or write it.
    EXPECT_EQ(modeOf(identitiesFolder() / (installerHash + ".p12")), 0600u);

    for (const auto& arguments : {std::vector<std::string>{"find-identity", "-v"},
                                  std::vector<std::string>{"find-identity", "-v", "-p", "basic"}}) {
        const auto listed = runTool("security", arguments);
        ASSERT_EQ(listed.status, 0) << listed.errorText;
        // The sets must be equal, so the expired and the keyless identity may not appear, with or
        // without the -p option.
        EXPECT_EQ(parsedIdentities(listed.outputText),
                  (std::set<std::pair<std::string, std::string>>{
                      {installerHash, kInstallerName}, {applicationHash, applicationName}}))
            << listed.outputText;
        EXPECT_NE(listed.outputText.find("\n     2 valid identities found\n"), std::string::npos)
            << listed.outputText;
        EXPECT_EQ(listed.outputText.find("Old Maker"), std::string::npos);
    }
}

TEST_F(SecurityTool, RefusesFilesItCannotImportAndImportsNothing) {
    const auto protectedFile =
        m_authority->makeIdentity(kInstallerName, LeafOptions::protectedBy("right"));
    const auto keyless = m_authority->makeIdentity(kInstallerName, LeafOptions::keyless());
    const fs::path notPkcs12 = m_folder / "not.p12";
    std::ofstream(notPkcs12) << "plain text";

    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // A wrong password and a missing one have separate messages, so a user can tell whether to add
    // -P or to correct it.
    const std::vector<Case> cases = {
        {{"import", protectedFile.string(), "-P", "wrong"}, "the password is wrong"},
        {{"import", protectedFile.string()}, "protected by a password"},
        {{"import", keyless.string()}, "holds no private key"},
        {{"import", notPkcs12.string()}, "not a PKCS#12 file"},
        {{"import", (m_folder / "missing.p12").string()}, "cannot be read"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto result = runTool("security", cases[i].arguments);
        EXPECT_EQ(result.status, 1) << "case " << i;
        EXPECT_NE(result.errorText.find(cases[i].message), std::string::npos)
            << "case " << i << ": " << result.errorText;
    }
    // An absent folder is as good as an empty one. The order of the two conditions matters, as
    // is_empty() throws for a path that does not exist.
    EXPECT_FALSE(fs::exists(identitiesFolder()) && !fs::is_empty(identitiesFolder()));
}

TEST_F(SecurityTool, ProtectedIdentityNeedsTheSecretServiceAndNeverFallsBackToAFile) {
    const auto protectedFile =
        m_authority->makeIdentity(kInstallerName, LeafOptions::protectedBy("secret"));
    // Points the tool at a session bus socket that does not exist. The variable is set for the
    // single runs that receive this map, so the import further down still reaches the private
    // service.
    const std::map<std::string, std::string> noService = {
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/cratewright-bus"}};
    const auto refused =
        runTool("security", {"import", protectedFile.string(), "-P", "secret"}, noService);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.errorText.find("No Secret Service is running"), std::string::npos)
        << refused.errorText;
    EXPECT_FALSE(fs::exists(identitiesFolder()) && !fs::is_empty(identitiesFolder()));

    // Imported with the service, listed without it: the identity is left out with a warning.
    ASSERT_EQ(runTool("security", {"import", protectedFile.string(), "-P", "secret"}).status, 0);
    // The run succeeds with a count of zero, and the warning goes to the error output, so a
    // program that parses the listing does not see it.
    const auto listed = runTool("security", {"find-identity", "-v"}, noService);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.outputText, "     0 valid identities found\n");
    EXPECT_NE(listed.errorText.find("No Secret Service is running"), std::string::npos);
}

} // namespace
