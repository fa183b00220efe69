/*
 * Makes identities with a test certificate authority, imports them into a store in the test's own
 * folder, then looks them up by text or loads their key and chain. Lookup and loading both build
 * on a finished import, so each store test starts with one. The last test stands apart: it touches
 * just the environment variable that chooses the identities folder.
 */
#include "platform/tools/signing/identity_store.h"
#include "platform/tools/tests/signing_test_support.h"

#include <cstdlib>
#include <openssl/x509.h>

namespace fs = std::filesystem;
using cw::testing::LeafOptions;
using cw::tools::IdentityError;
using cw::tools::IdentityStore;

namespace {

class IdentityStoreTest : public cw::testing::SigningTest {};

// The zeroed buffer makes a certificate without a common name read as an empty string; a name over
// 255 characters is cut to fit.
std::string commonNameOf(X509* certificate) {
    char text[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, text,
                              sizeof text);
    return text;
}

TEST_F(IdentityStoreTest, FindsAnIdentityByHashOrNameAndRefusesUnclearNames) {
    IdentityStore store(identitiesFolder());
    const auto installer = store.importIdentity(
        m_authority->makeIdentity(kInstallerName, LeafOptions::protectedBy("pw")), "pw");
    (void)store.importIdentity(
        m_authority->makeIdentity("Developer ID Installer: Other Maker (OTHER12345)"), "");

    struct Case {
        std::string text;
        bool found;
    };
    // Hash lookup must ignore case. The cast to unsigned char is needed because tolower is
    // undefined for negative values.
    std::string lowerHash = installer.hash;
    for (char& c : lowerHash)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A text must settle on a single identity. The empty text is part of any name, so a plain
    // substring search would match both identities; it has to be refused.
    const std::vector<Case> cases = {
        {installer.hash, true},
        {lowerHash, true},
        {kInstallerName, true},
        {"Test Maker", true},
        {"Developer ID Installer", false}, // both identities
        {"Nobody", false},
        {"", false},
    };
    // Both outcomes are checked: a returned identity must be expected and be the first one
    // imported, and a thrown error must belong to a case marked false.
    for (size_t i = 0; i < cases.size(); ++i) {
        try {
            const auto found = store.findIdentity(cases[i].text);
            EXPECT_TRUE(cases[i].found) << "case " << i << ": " << cases[i].text;
            EXPECT_EQ(found.hash, installer.hash) << "case " << i;
        } catch (const IdentityError& error) {
            EXPECT_FALSE(cases[i].found) << "case " << i << ": " << error.what();
        }
    }
}

TEST_F(IdentityStoreTest, SigningMaterialHasTheKeyAndTheChainLeafFirst) {
    IdentityStore store(identitiesFolder());
    const auto identity = store.importIdentity(
        m_authority->makeIdentity(kInstallerName, LeafOptions::protectedBy("pw")), "pw");
    const auto material = store.loadSigningMaterial(identity);
    ASSERT_TRUE(material.privateKey);
    ASSERT_EQ(material.chain.size(), 3u);
    EXPECT_EQ(commonNameOf(material.chain[0].get()), kInstallerName);
    EXPECT_EQ(commonNameOf(material.chain[1].get()),
              "Cratewright Test Developer ID Certification Authority");
    EXPECT_EQ(commonNameOf(material.chain[2].get()), "Cratewright Test Root CA");

    // The second argument stands in for the current time, so one hour past notAfter tests expiry
    // without waiting for it.
    try {
        (void)store.loadSigningMaterial(identity, identity.notAfter + std::chrono::hours(1));
        ADD_FAILURE() << "an expired certificate signed";
    } catch (const IdentityError& error) {
        EXPECT_NE(std::string(error.what()).find("expired"), std::string::npos) << error.what();
    }
}

} // namespace

namespace {

TEST(IdentitiesFolder, IsASettingWithTheSupportFolderAsDefault) {
    const char* savedSetting = std::getenv("CRATEWRIGHT_IDENTITIES_DIR");
    // Copied before setenv, which may invalidate the text getenv pointed to. The old pointer is
    // later used just to tell unset from empty.
    const std::string saved = savedSetting ? savedSetting : "";
    ::setenv("CRATEWRIGHT_IDENTITIES_DIR", "/srv/signing/identities", 1);
    EXPECT_EQ(cw::tools::defaultIdentitiesFolder(), fs::path("/srv/signing/identities"));
    ::unsetenv("CRATEWRIGHT_IDENTITIES_DIR");
    // The folders above these two depend on the user's environment, so they are left unchecked.
    EXPECT_EQ(cw::tools::defaultIdentitiesFolder().filename(), "Identities");
    EXPECT_EQ(cw::tools::defaultIdentitiesFolder().parent_path().filename(), "Cratewright");
    if (savedSetting)
        ::setenv("CRATEWRIGHT_IDENTITIES_DIR", saved.c_str(), 1);
}

} // namespace
