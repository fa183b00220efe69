#include "app/build/notarization_center.h"
#include "app/build/tests/build_test_support.h"
#include "foundation/notification_center.h"
#include "foundation/ov_error.h"
#include "platform/keychain/secret_store.h"
#include "platform/keychain/tests/private_secret_service.h"

#include <unistd.h>

using namespace cw;
using namespace cw::testing_support;
using cw::keychain::GenericPasswordAttributes;
using cw::keychain::SecretStore;

namespace {

class NotarizationCenterTest : public ::testing::Test {
protected:
    void SetUp() override { CW_REQUIRE_SECRET_SERVICE(); }

    [[nodiscard]] fs::path listFile() const { return m_folder / "Cratewright" / "list.plist"; }

    // An account whose Apple ID is unique to the running test, so tests never share a secret.
    static NotarizationCenter::Identity account(const std::string& name, const std::string& team) {
        auto identity = std::make_shared<NotarizationIdentity>();
        identity->setUsername(name + "." +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                              "@example.com");
        identity->setTeamID(team);
        return identity;
    }

    // The references of the items stored under the account's current name.
    static std::vector<keychain::ItemReference> itemsOf(const NotarizationIdentity& identity) {
        return SecretStore().findGenericPasswords(
            {"Notarization", identity.keychainAccount(), identity.keychainLabel()});
    }

    static ov::PlistValue::Dictionary firstStoredAccount(const fs::path& file) {
        const ov::PlistValue list = ov::readPlistFile(file);
        return list.find("identities")->asArray().at(0).asDictionary();
    }

    TempDir m_folder;
};

TEST_F(NotarizationCenterTest, SavesAndLoadsAccountsWithBothTeamKeys) {
    NotarizationCenter center(listFile());
    EXPECT_TRUE(center.identities().empty());
    center.save();
    EXPECT_FALSE(fs::exists(listFile())) << "an empty list never creates the file";

    const auto first = account("first", "TEAM000001");
    first->setPassword("first-password");
    const auto second = account("second", "TEAM000002");
    center.addIdentity(first);
    center.addIdentity(second);

    const std::string bytes = readFile(listFile());
    ASSERT_TRUE(bytes.starts_with("bplist00")) << "written as a binary property list";
    const auto stored = firstStoredAccount(listFile());
    EXPECT_EQ(stored.at("uuid").asString(), first->uuid());
    EXPECT_EQ(stored.at("teamID").asString(), "TEAM000001");
    EXPECT_EQ(stored.at("ascProvider").asString(), "TEAM000001");
    EXPECT_TRUE(stored.at("keychainItemReference").isData());
    EXPECT_EQ(bytes.find("first-password"), std::string::npos);

    NotarizationCenter reloaded(listFile());
    const auto accounts = reloaded.identities();
    ASSERT_EQ(accounts.size(), 2U);
    EXPECT_EQ(accounts[0]->dictionary(), first->dictionary());
    EXPECT_EQ(accounts[1]->dictionary(), second->dictionary());
    EXPECT_EQ(accounts[0]->password(), "first-password");
    EXPECT_EQ(accounts[1]->password(), std::nullopt);
    EXPECT_EQ(reloaded.identityWithUUID(second->uuid()), accounts[1]);
    EXPECT_EQ(reloaded.identityWithUUID(""), nullptr);
    EXPECT_EQ(reloaded.identityWithUsername(second->username(), "TEAM000002"), accounts[1]);

    reloaded.removeIdentity(accounts[0]);
    reloaded.removeIdentity(accounts[1]);
    const ov::PlistValue emptied = ov::readPlistFile(listFile());
    EXPECT_TRUE(emptied.find("identities")->asArray().empty())
        << "an empty list overwrites an existing file";
}

TEST_F(NotarizationCenterTest, ReadsTheTeamFromTheOlderKeyAndTakesOverTheSiblingList) {
    const fs::path legacy = m_folder / "Diskloom" / "Notarization Identities.plist";
    fs::create_directories(legacy.parent_path());
    ov::PlistValue::Dictionary older{{"uuid", "C0FFEE00-0000-4000-8000-000000000001"},
                                     {"username", "old@example.com"},
                                     {"ascProvider", "OLDTEAM001"}};
    writeFile(legacy, ov::writeXmlPlist(ov::PlistValue(ov::PlistValue::Dictionary{
                          {"identities", ov::PlistValue::Array{older}}})));

    NotarizationCenter center(listFile(), legacy);
    ASSERT_TRUE(fs::exists(listFile())) << "the sibling's list is copied in";
    ASSERT_EQ(center.identities().size(), 1U);
    EXPECT_EQ(center.identities()[0]->teamID(), "OLDTEAM001");
    EXPECT_EQ(center.identities()[0]->uuid(), "C0FFEE00-0000-4000-8000-000000000001");

    center.save();
    const auto saved = firstStoredAccount(listFile());
    EXPECT_EQ(saved.at("teamID").asString(), "OLDTEAM001");
    EXPECT_EQ(saved.at("ascProvider").asString(), "OLDTEAM001");

    // Later loads read the store's own file, whatever the sibling's says.
    fs::remove(legacy);
    EXPECT_EQ(NotarizationCenter(listFile(), legacy).identities().size(), 1U);
}

TEST_F(NotarizationCenterTest, UnreadableListsLoadAsNoAccounts) {
    const std::vector<std::pair<const char*, std::string>> contents = {
        {"not a property list", "garbage \x01\x02"},
        {"not a dictionary",
         ov::writeXmlPlist(ov::PlistValue(ov::PlistValue::Array{ov::PlistValue("x")}))},
        {"identities not dictionaries",
         ov::writeXmlPlist(ov::PlistValue(ov::PlistValue::Dictionary{
             {"identities", ov::PlistValue::Array{ov::PlistValue::Dictionary{}, "text"}}}))},
    };
    for (const auto& [name, bytes] : contents) {
        SCOPED_TRACE(name);
        writeFile(listFile(), bytes);
        EXPECT_TRUE(NotarizationCenter(listFile()).identities().empty());
    }
}

TEST_F(NotarizationCenterTest, RefusesASecondAccountWithTheSameAppleIDAndTeam) {
    NotarizationCenter center(listFile());
    const auto first = account("same", "TEAM000001");
    center.addIdentity(first);
    const auto twin = account("same", "TEAM000001");
    try {
        center.addIdentity(twin);
        FAIL() << "the duplicate was added";
    } catch (const ov::OVError& error) {
        EXPECT_EQ(error.domain(), kNotarizationCenterErrorDomain);
    }
    EXPECT_EQ(center.identities(), std::vector{first});
    center.addIdentity(account("same", "TEAM000002"));
    EXPECT_EQ(center.identities().size(), 2U);
}

// An API-key account sits next to the Apple ID accounts: the list keeps its issuer and key ID, the
// secret store alone its key (under a service of its own, so no Apple ID account can collide).
TEST_F(NotarizationCenterTest, KeepsAnAPIKeyAccountsKeyOnlyInTheSecretStore) {
    const std::string key =
        "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49\n-----END PRIVATE KEY-----";
    const std::string keyID = "K" + std::to_string(::getpid());
    NotarizationCenter center(listFile());
    const auto apple = account("apple", "TEAM000001");
    center.addIdentity(apple);
    auto apiKey = std::make_shared<NotarizationIdentity>(NotarizationIdentity::Kind::apiKey);
    apiKey->setIssuerID("ISSUER-1");
    apiKey->setKeyID(keyID);
    apiKey->setKeyContents(key);
    center.addIdentity(apiKey);
    EXPECT_EQ(apiKey->title(), "API Key " + keyID + " / ISSUER-1");
    EXPECT_EQ(apiKey->keychainService(), "Notarization API Key");

    EXPECT_EQ(readFile(listFile()).find("PRIVATE KEY"), std::string::npos);
    const ov::PlistValue list = ov::readPlistFile(listFile());
    const auto stored = list.find("identities")->asArray().at(1).asDictionary();
    EXPECT_EQ(stored.at("kind").asString(), "apiKey");
    EXPECT_EQ(stored.at("issuerID").asString(), "ISSUER-1");
    EXPECT_EQ(stored.at("keyID").asString(), keyID);
    EXPECT_EQ(stored.count("username"), 0U);
    EXPECT_EQ(firstStoredAccount(listFile()), apple->dictionary()) << "Apple ID records unchanged";
    const auto items = SecretStore().findGenericPasswords(
        {"Notarization API Key", keyID + ".ISSUER-1", "Diskloom: " + keyID + ".ISSUER-1"});
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(SecretStore().readGenericPassword(items.front()), key);

    NotarizationCenter reloaded(listFile());
    const auto accounts = reloaded.identities();
    ASSERT_EQ(accounts.size(), 2U);
    EXPECT_FALSE(accounts[0]->isAPIKey());
    ASSERT_TRUE(accounts[1]->isAPIKey());
    EXPECT_EQ(accounts[1]->keyID(), keyID);
    EXPECT_EQ(accounts[1]->keyContents(), key);

    // A second account for the same key is refused with a message that names it; changing the
    // issuer moves the stored key.
    auto twin = std::make_shared<NotarizationIdentity>(NotarizationIdentity::Kind::apiKey);
    twin->setIssuerID("ISSUER-1");
    twin->setKeyID(keyID);
    ASSERT_TRUE(reloaded.duplicateAccountError(twin));
    EXPECT_EQ(reloaded.duplicateAccountError(twin)->description(),
              "An account for the API key " + keyID + " of the issuer ISSUER-1 already exists.");
    EXPECT_THROW(reloaded.addIdentity(twin), ov::OVError);
    EXPECT_FALSE(reloaded.duplicateAccountError(accounts[1])) << "an account is not its own twin";
    accounts[1]->setIssuerID("ISSUER-2");
    EXPECT_EQ(accounts[1]->keyContents(), key);
    EXPECT_EQ(SecretStore()
                  .findGenericPasswords({"Notarization API Key", keyID + ".ISSUER-2",
                                         "Diskloom: " + keyID + ".ISSUER-2"})
                  .size(),
              1U);
    reloaded.removeIdentity(accounts[1]);
    reloaded.removeIdentity(accounts[0]);
    EXPECT_TRUE(SecretStore()
                    .findGenericPasswords({"Notarization API Key", keyID + ".ISSUER-2",
                                           "Diskloom: " + keyID + ".ISSUER-2"})
                    .empty());
}

TEST_F(NotarizationCenterTest, AnnouncesAChangeBeforeTheFileIsWritten) {
    NotarizationCenter center(listFile());
    int posts = 0;
    bool fileExistedAtPost = true;
    auto token = ov::NotificationCenter::defaultCenter().addObserver(
        NotarizationIdentitiesDidChangeNotificationName, nullptr, std::nullopt,
        [&](const ov::Notification&) {
            ++posts;
            fileExistedAtPost = fs::exists(listFile());
        });
    center.addIdentity(account("announced", "TEAM000001"));
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(fileExistedAtPost);
    EXPECT_TRUE(fs::exists(listFile()));
}

TEST_F(NotarizationCenterTest, AFailedSaveIsReportedWithTheFileName) {
    const fs::path blocker = m_folder / "blocker";
    writeFile(blocker, "a file where the support folder should be");
    NotarizationCenter center(blocker / "list.plist");
    try {
        center.addIdentity(account("unsaved", "TEAM000001"));
        FAIL() << "the save into a file's place succeeded";
    } catch (const ov::OVError& error) {
        EXPECT_NE(std::string(error.what()).find("list.plist"), std::string::npos) << error.what();
    }
}

TEST_F(NotarizationCenterTest, ChangingThePasswordAlwaysStoresTheNewOne) {
    const auto identity = account("changing", "TEAM000001");
    identity->setPassword("first");
    const auto reference = identity->keychainItemReference();
    ASSERT_TRUE(reference);

    identity->setPassword("second");
    EXPECT_EQ(identity->keychainItemReference(), reference);
    EXPECT_EQ(SecretStore().readGenericPassword(*reference), "second");

    // Another object for the same account (its reference lost) meets the existing item: the
    // item takes the new password and the object adopts its reference.
    auto sameAccount = std::make_shared<NotarizationIdentity>(identity->dictionary());
    sameAccount->setKeychainItemReference(std::nullopt);
    sameAccount->setPassword("third");
    EXPECT_EQ(sameAccount->keychainItemReference(), reference);
    EXPECT_EQ(SecretStore().readGenericPassword(*reference), "third");
    EXPECT_EQ(itemsOf(*identity).size(), 1U);

    // An item deleted outside the program is added again under a new reference.
    SecretStore().deleteGenericPassword(*reference);
    identity->setPassword("fourth");
    ASSERT_TRUE(identity->keychainItemReference());
    EXPECT_NE(identity->keychainItemReference(), reference);
    EXPECT_EQ(SecretStore().readGenericPassword(*identity->keychainItemReference()), "fourth");
    identity->setPassword(std::nullopt);
}

TEST_F(NotarizationCenterTest, EmptyPasswordAndRemovalDeleteTheStoredSecret) {
    NotarizationCenter center(listFile());
    const auto identity = account("deleting", "TEAM000001");
    identity->setPassword("kept-until-emptied");
    center.addIdentity(identity);

    // A fresh load has never read the password: emptying it still deletes the item.
    NotarizationCenter reloaded(listFile());
    const auto loaded = reloaded.identities().at(0);
    loaded->setPassword("");
    EXPECT_TRUE(itemsOf(*identity).empty());
    EXPECT_EQ(loaded->keychainItemReference(), std::nullopt);
    EXPECT_EQ(loaded->password(), std::nullopt);

    const auto removed = account("removed", "TEAM000001");
    removed->setPassword("gone-with-the-account");
    center.addIdentity(removed);
    NotarizationCenter again(listFile());
    again.removeIdentity(again.identityWithUUID(removed->uuid()));
    EXPECT_TRUE(itemsOf(*removed).empty());
    EXPECT_EQ(NotarizationCenter(listFile()).identityWithUUID(removed->uuid()), nullptr);
}

TEST_F(NotarizationCenterTest, RenamingMovesTheSecretToTheNewAccountName) {
    const auto identity = account("renamed", "TEAM000001");
    identity->setPassword("moving");
    const auto oldItems = itemsOf(*identity);
    ASSERT_EQ(oldItems.size(), 1U);

    identity->setUsername("new-" + identity->username());
    identity->setTeamID("TEAM000009");
    EXPECT_EQ(itemsOf(*identity), oldItems) << "one item, under the new account name";
    EXPECT_EQ(SecretStore().readGenericPassword(oldItems[0]), "moving");
    EXPECT_EQ(SecretStore()
                  .findGenericPasswords({"Notarization", identity->keychainAccount(), ""})
                  .size(),
              1U);

    // A name another account's secret already has is refused, and the account keeps its name.
    const auto other = account("taken", "TEAM000001");
    other->setPassword("other");
    identity->setTeamID("TEAM000001");
    const std::string before = identity->username();
    EXPECT_THROW(identity->setUsername(other->username()), keychain::KeychainError);
    EXPECT_EQ(identity->username(), before);
    EXPECT_EQ(SecretStore().readGenericPassword(*other->keychainItemReference()), "other");
    identity->setPassword(std::nullopt);
    other->setPassword(std::nullopt);
}

TEST_F(NotarizationCenterTest, AnAccountWhoseItemIsGoneForgetsItsReference) {
    NotarizationCenter center(listFile());
    const auto identity = account("forgotten", "TEAM000001");
    identity->setPassword("short-lived");
    center.addIdentity(identity);
    SecretStore().deleteGenericPassword(*identity->keychainItemReference());

    NotarizationCenter reloaded(listFile());
    const auto loaded = reloaded.identities().at(0);
    EXPECT_EQ(loaded->password(), std::nullopt);
    EXPECT_EQ(loaded->keychainItemReference(), std::nullopt);
    reloaded.save();
    EXPECT_EQ(firstStoredAccount(listFile()).count("keychainItemReference"), 0U);
}

} // namespace
