#include "app/build/notarization_center.h"
#include "app/document/apple_id_setup_panel.h"
#include "appkit/tests/screenshot.h"
#include "appkit/tests/scripted_dialogs.h"
#include "platform/keychain/secret_store.h"
#include "platform/keychain/tests/private_secret_service.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace cw {
namespace {

namespace fs = std::filesystem;
using Kind = NotarizationIdentity::Kind;

constexpr const char* kKey =
    "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQg\n"
    "-----END PRIVATE KEY-----";

// The shared account store, emptied after each test; sheets on a window of the test's own.
class AppleIDSetupPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        CW_REQUIRE_SECRET_SERVICE();
        auto dialogs = std::make_unique<ov::ScriptedDialogs>();
        m_dialogs = dialogs.get();
        ov::Dialogs::setShared(std::move(dialogs));
        m_parent.resize(560, 360);
        m_parent.show();
        m_folder = fs::temp_directory_path() / ("cw-sheet-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        NotarizationCenter& center = NotarizationCenter::sharedCenter();
        for (const auto& account : center.identities())
            center.removeIdentity(account);
        ov::Dialogs::setShared(nullptr);
        fs::remove_all(m_folder);
    }

    // A panel begun on the test's window; its completion records the response.
    AppleIDSetupPanel* begin(NotarizationCenter::Identity identity = nullptr) {
        auto* panel = new AppleIDSetupPanel;
        panel->identity = std::move(identity);
        m_response.reset();
        panel->beginSheetModalFor(&m_parent, [this](int response) { m_response = response; });
        return panel;
    }

    static void type(QLineEdit* field, const QString& text) { field->setText(text); }

    fs::path keyFile(const std::string& name, const std::string& contents) {
        const fs::path file = m_folder / name;
        std::ofstream(file) << contents;
        return file;
    }

    static std::vector<std::string> titles() {
        std::vector<std::string> result;
        for (const auto& account : NotarizationCenter::sharedCenter().identities())
            result.push_back(account->title());
        return result;
    }

    QWidget m_parent;
    ov::ScriptedDialogs* m_dialogs = nullptr;
    std::optional<int> m_response;
    fs::path m_folder;
};

TEST_F(AppleIDSetupPanelTest, DefaultButtonNeedsEveryTrimmedValue) {
    const struct {
        const char* appleID;
        const char* teamID;
        const char* password;
        bool enabled;
    } cases[] = {
        {"", "", "", false},
        {"a@example.com", "TEAM1", "", false},
        {"a@example.com", "  \t", "pw", false},
        {"  \n", "TEAM1", "pw", false},
        {" a@example.com ", " TEAM1", "pw ", true},
    };
    AppleIDSetupPanel* panel = begin();
    EXPECT_EQ(panel->defaultButton()->text(), QStringLiteral("Add Apple ID"));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.appleID + std::string("|") + testCase.teamID);
        type(panel->appleIDField(), QString::fromUtf8(testCase.appleID));
        type(panel->teamIDField(), QString::fromUtf8(testCase.teamID));
        type(panel->passwordField(), QString::fromUtf8(testCase.password));
        EXPECT_EQ(panel->defaultButton()->isEnabled(), testCase.enabled);
    }
    EXPECT_EQ(panel->passwordField()->echoMode(), QLineEdit::Password);

    // An API key needs its issuer, its key ID and a key file.
    panel->setKind(Kind::apiKey);
    EXPECT_EQ(panel->defaultButton()->text(), QStringLiteral("Add API Key"));
    type(panel->issuerIDField(), QStringLiteral("ISSUER"));
    type(panel->keyIDField(), QStringLiteral("KEY"));
    EXPECT_FALSE(panel->defaultButton()->isEnabled());
    m_dialogs->answer(ov::ScriptedDialogs::OpenAnswer{
        {QString::fromStdString(keyFile("AuthKey_KEY.p8", kKey).string())}});
    panel->chooseKeyFile();
    EXPECT_TRUE(panel->defaultButton()->isEnabled());
    EXPECT_EQ(panel->keyFileLabel()->text(), QStringLiteral("AuthKey_KEY.p8"));
    panel->cancel();
    EXPECT_EQ(m_response, AppleIDSetupPanel::NSModalResponseCancel);
    EXPECT_TRUE(NotarizationCenter::sharedCenter().identities().empty());
}

// Adding, updating and refusing a duplicate, for both kinds: what the store then lists.
TEST_F(AppleIDSetupPanelTest, AddsUpdatesAndRefusesDuplicates) {
    NotarizationCenter& center = NotarizationCenter::sharedCenter();
    const std::string id = "sheet" + std::to_string(::getpid()) + "@example.com";

    AppleIDSetupPanel* panel = begin();
    type(panel->appleIDField(), QString::fromStdString("  " + id + "\n"));
    type(panel->teamIDField(), QStringLiteral(" TEAM000001 "));
    type(panel->passwordField(), QStringLiteral(" abcd-efgh-ijkl-mnop "));
    panel->defaultButton()->click();
    EXPECT_EQ(m_response, AppleIDSetupPanel::NSModalResponseOK);
    ASSERT_EQ(titles(), std::vector<std::string>{id + " / TEAM000001"});
    const auto added = center.identities().front();
    EXPECT_EQ(panel->identity, added) << "the new account is the panel's identity";
    EXPECT_EQ(added->password(), "abcd-efgh-ijkl-mnop") << "stored trimmed";

    // The same Apple ID and team again: refused with the store's message; the sheet stays open.
    panel = begin();
    type(panel->appleIDField(), QString::fromStdString(id));
    type(panel->teamIDField(), QStringLiteral("TEAM000001"));
    type(panel->passwordField(), QStringLiteral("other"));
    m_dialogs->answer(ov::ScriptedDialogs::AlertAnswer{QStringLiteral("OK")});
    panel->defaultButton()->click();
    EXPECT_FALSE(m_response);
    ASSERT_EQ(m_dialogs->asked().size(), 1U);
    EXPECT_EQ(m_dialogs->asked().back().text,
              QString::fromStdString("An account for the Apple ID " + id +
                                     " and the team TEAM000001 already exists."));
    EXPECT_EQ(added->password(), "abcd-efgh-ijkl-mnop") << "the listed account keeps its secret";
    panel->cancel();
    EXPECT_EQ(titles().size(), 1U);

    // Editing shows the stored values (the password masked) and renames in place.
    panel = begin(added);
    EXPECT_EQ(panel->defaultButton()->text(), QStringLiteral("Update Apple ID"));
    EXPECT_EQ(panel->appleIDField()->text().toStdString(), id);
    EXPECT_EQ(panel->passwordField()->text(), QStringLiteral("abcd-efgh-ijkl-mnop"));
    type(panel->teamIDField(), QStringLiteral("TEAM000002"));
    panel->defaultButton()->click();
    EXPECT_EQ(m_response, AppleIDSetupPanel::NSModalResponseOK);
    EXPECT_EQ(titles(), std::vector<std::string>{id + " / TEAM000002"});
    EXPECT_EQ(center.identities().front(), added);
    EXPECT_EQ(added->password(), "abcd-efgh-ijkl-mnop");

    // An API key account next to it; then a second one for the same key is refused.
    const std::string keyID = "K" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 2; ++attempt) {
        panel = begin();
        panel->setKind(Kind::apiKey);
        type(panel->issuerIDField(), QStringLiteral(" ISSUER-1 "));
        type(panel->keyIDField(), QString::fromStdString(keyID));
        m_dialogs->answer(ov::ScriptedDialogs::OpenAnswer{{QString::fromStdString(
            keyFile("AuthKey.p8", std::string("\n") + kKey + "\n").string())}});
        panel->chooseKeyFile();
        if (attempt == 1)
            m_dialogs->answer(ov::ScriptedDialogs::AlertAnswer{QStringLiteral("OK")});
        panel->defaultButton()->click();
        if (attempt == 0) {
            EXPECT_EQ(m_response, AppleIDSetupPanel::NSModalResponseOK);
        } else {
            EXPECT_FALSE(m_response);
            EXPECT_EQ(m_dialogs->asked().back().text,
                      QString::fromStdString("An account for the API key " + keyID +
                                             " of the issuer ISSUER-1 already exists."));
            panel->cancel();
        }
    }
    EXPECT_EQ(titles(),
              (std::vector<std::string>{id + " / TEAM000002", "API Key " + keyID + " / ISSUER-1"}));

    // The round trip: the list has the key's names but not the key; the secret store has it.
    const auto apiKey = center.identities().back();
    EXPECT_EQ(apiKey->keyContents(), kKey) << "kept trimmed";
    std::ifstream list(center.file(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(list)), {});
    EXPECT_EQ(bytes.find("PRIVATE KEY"), std::string::npos);
    EXPECT_NE(bytes.find(keyID), std::string::npos);
    const auto items = keychain::SecretStore().findGenericPasswords(
        {"Notarization API Key", apiKey->keychainAccount(), apiKey->keychainLabel()});
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(keychain::SecretStore().readGenericPassword(items.front()), kKey);

    // Editing an API key account keeps its stored key unless another file is chosen.
    panel = begin(apiKey);
    EXPECT_EQ(panel->defaultButton()->text(), QStringLiteral("Update API Key"));
    EXPECT_TRUE(panel->defaultButton()->isEnabled());
    type(panel->keyIDField(), QString::fromStdString(keyID + "B"));
    panel->defaultButton()->click();
    EXPECT_EQ(apiKey->keyID(), keyID + "B");
    EXPECT_EQ(apiKey->keyContents(), kKey);
    EXPECT_EQ(m_dialogs->unexpected(), std::vector<QString>{});
}

TEST_F(AppleIDSetupPanelTest, AFileThatIsNoKeyIsRefusedNamingIt) {
    AppleIDSetupPanel* panel = begin();
    panel->setKind(Kind::apiKey);
    m_dialogs->answer(ov::ScriptedDialogs::OpenAnswer{
        {QString::fromStdString(keyFile("notes.txt", "just some text").string())}});
    panel->chooseKeyFile();
    ASSERT_EQ(m_dialogs->asked().size(), 2U);
    EXPECT_EQ(m_dialogs->asked().back().text,
              QStringLiteral("The API key file \u201cnotes.txt\u201d cannot be used."));
    EXPECT_EQ(panel->keyFileLabel()->text(), QStringLiteral("No key file chosen"));
    panel->cancel();
}

TEST_F(AppleIDSetupPanelTest, Screenshot) {
    AppleIDSetupPanel* panel = begin();
    type(panel->appleIDField(), QStringLiteral("developer@example.com"));
    type(panel->teamIDField(), QStringLiteral("ABCDE12345"));
    type(panel->passwordField(), QStringLiteral("abcd-efgh-ijkl-mnop"));
    panel->adjustSize();
    EXPECT_FALSE(ov::test::saveScreenshot(*panel, QStringLiteral("apple-id-sheet")).isEmpty());
    // What was typed is on the sheet: every field of the kind lies whole inside it.
    const auto expectInside = [panel](QWidget* field, const char* name) {
        EXPECT_TRUE(field->isVisibleTo(panel)) << name;
        EXPECT_TRUE(panel->rect().contains(QRect(field->mapTo(panel, QPoint()), field->size())))
            << name;
    };
    expectInside(panel->appleIDField(), "Apple ID");
    expectInside(panel->teamIDField(), "team ID");
    expectInside(panel->passwordField(), "password");
    panel->setKind(Kind::apiKey);
    type(panel->issuerIDField(), QStringLiteral("57246542-96fe-1a63-e053-0824d011072a"));
    type(panel->keyIDField(), QStringLiteral("2X9R4HXF34"));
    EXPECT_FALSE(
        ov::test::saveScreenshot(*panel, QStringLiteral("apple-id-sheet-api-key")).isEmpty());
    expectInside(panel->issuerIDField(), "issuer ID");
    expectInside(panel->keyIDField(), "key ID");
    EXPECT_FALSE(panel->appleIDField()->isVisibleTo(panel)) << "the Apple ID is not asked for";
    panel->cancel();
}

} // namespace
} // namespace cw
