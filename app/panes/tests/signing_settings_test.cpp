/*
 * Works the signing group's pop-ups as a user would, then compares what the group shows, what the
 * installer stores and what the undo manager counts. The identity store and the account store are
 * shared by the whole process, so SetUp writes a fresh listing and TearDown removes the accounts.
 * Tests write the starting scheme and choices straight into the installer and then open the group,
 * which fills itself from them. A later direct write needs updateGatekeeperControls() before the
 * group shows it, while changes in the two stores reach the pop-ups without that call.
 */
#include "app/build/code_signing_center.h"
#include "app/build/notarization_center.h"
#include "app/document/apple_id_setup_panel.h"
#include "app/panes/installer/gatekeeper_settings_view.h"
#include "app/panes/installer/pi_doc_installer_settings_view_controller.h"
#include "app/shell/tests/document_window_test_support.h"
#include "appkit/tests/screenshot.h"
#include "foundation/undo_manager.h"
#include "platform/keychain/tests/private_secret_service.h"
#include "testing/temporary_folder.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace cw::test {
namespace {

namespace fs = std::filesystem;
using Slot = PIDocMainContainerViewController::Slot;

// Forty hexadecimal digits, the length of a SHA-1 fingerprint. The parentheses matter: with braces
// the string would hold two characters.
const std::string kHashA(40, 'A');
const std::string kHashB(40, 'B');
const std::string kNameA = "Developer ID Installer: Alpha Maker (TEAMA00001)";
const std::string kNameB = "Developer ID Installer: Beta Maker (TEAMB00001)";

// The signing identities come from a scripted security tool whose listing a test can change;
// the shared store reads it again on refresh.
class SigningSettingsTest : public DocumentWindowTest {
protected:
    // One folder for the test process (the store keeps the tool's path), removed at its exit.
    static fs::path toolsFolder() {
        static const cw::testing::TemporaryFolder folder("cw-signing-tools");
        // The lambda runs once, on the first call, and the bool exists only to hang it on.
        // listIdentities() asks for the folder before it touches the store, so the script and the
        // variable are in place for its refresh.
        static const bool made = [] {
            // Answers only when the first two arguments are find-identity and -v; another command
            // fails. The listing is read when the script runs, so rewriting listing.txt is enough
            // to change the next answer. The unnamed stream closes at the end of the statement,
            // which leaves the script complete before it is made executable.
            std::ofstream(folder / "security")
                << "#!/bin/sh\n[ \"$1 $2\" = \"find-identity -v\" ] || exit 64\ncat '"
                << (folder / "listing.txt").string() << "'\n";
            ::chmod((folder / "security").c_str(), 0755);
            ::setenv("CRATEWRIGHT_TOOLS_DIR", folder.path().c_str(), 1);
            return true;
        }();
        (void)made;
        return folder.path();
    }

    // Replaces the whole listing and returns once the store has read it. For the two identities of
    // SetUp the entries are numbered 1) and 2), each a hash and a quoted name, and the last line
    // counts 2; an empty vector gives just the line with 0.
    static void listIdentities(const std::vector<std::pair<std::string, std::string>>& identities) {
        std::ofstream listing(toolsFolder() / "listing.txt");
        int number = 0;
        for (const auto& [hash, name] : identities)
            listing << "  " << ++number << ") " << hash << " \"" << name << "\"\n";
        listing << "     " << number << " valid identities found\n";
        // The script reads the file from another process, so the text has to leave this stream's
        // buffer before the refresh.
        listing.close();
        CodeSigningCenter::sharedCenter().refreshSigningIdentities();
        CodeSigningCenter::sharedCenter().waitForRefreshes();
        settle();
    }

    void SetUp() override {
        DocumentWindowTest::SetUp();
        // The store outlives a test, so the listing is set again here; otherwise a test would
        // start with whatever the one before it listed.
        listIdentities({{kHashA, kNameA}, {kHashB, kNameB}});
    }
    void TearDown() override {
        NotarizationCenter& center = NotarizationCenter::sharedCenter();
        // Accounts left in the process-wide center would change the item counts the next test
        // checks and hide the offer an empty store makes.
        for (const auto& account : center.identities())
            center.removeIdentity(account);
        DocumentWindowTest::TearDown();
    }

    static NotarizationCenter::Identity addAccount(const std::string& username,
                                                   const std::string& teamID) {
        auto account = std::make_shared<NotarizationIdentity>();
        account->setUsername(username);
        account->setTeamID(teamID);
        NotarizationCenter::sharedCenter().addIdentity(account);
        return account;
    }

    GatekeeperSettingsView& openGroup() {
        openWindow();
        m_window->paneSwitcher().switchToInstallerSettings();
        settle();
        auto* pane = qobject_cast<PIDocInstallerSettingsViewController*>(
            m_window->pane(Slot::installerSettings));
        EXPECT_NE(pane, nullptr);
        return *pane->gatekeeperSettings();
    }

    static void choose(QComboBox* popup, int index) {
        // Setting the index from code does not emit activated, which QComboBox keeps for the
        // user's own choices, so the signal is sent by hand. It goes out even when the index is
        // already current, as when a user picks the selected item again.
        popup->setCurrentIndex(index);
        emit popup->activated(index);
    }
    static void chooseText(QComboBox* popup, const std::string& title) {
        // findText() gives -1 for a missing title. The assertion then leaves this helper without
        // choosing, but the calling test goes on.
        const int index = popup->findText(QString::fromStdString(title));
        ASSERT_GE(index, 0) << title;
        choose(popup, index);
    }

    // Gives direct access to the model. An assignment through it registers no undo step and does
    // not mark the document edited, so it suits starting states but does not stand for a choice in
    // a pop-up.
    [[nodiscard]] PkgInstaller& installer() const { return m_document->installer(); }

    // What the group shows: scheme tag, signing item, account item, and the visible groups.
    struct Shown {
        int schemeTag;
        std::string identity;
        std::string account;
        bool stack;
        bool certificate;
        bool notarization;
        bool operator==(const Shown&) const = default;
    };
    // isVisibleTo() asks whether a group would be visible with the window shown, so the answer
    // depends on the scheme and not on the window's own state. A pop-up with nothing selected
    // gives an empty text.
    static Shown shown(const GatekeeperSettingsView& group) {
        return {group.schemePopup()->currentData().toInt(),
                group.codeSigningIdentitiesPopup()->currentText().toStdString(),
                group.notarizationIdentitiesPopup()->currentText().toStdString(),
                group.codeSigningAndNotarizationStack()->isVisibleTo(group.window()),
                group.codeSigningCertContainerView()->isVisibleTo(group.window()),
                group.notarizationAppleIDContainerView()->isVisibleTo(group.window())};
    }
};

// Scheme changes clear what the new scheme does not use, as one undo step.
TEST_F(SigningSettingsTest, SchemeChangesClearUnusedChoicesAsOneUndoStep) {
    const auto account = addAccount("alpha@example.com", "TEAMA00001");
    installer().gatekeeperScheme = GatekeeperScheme::codeSignAndNotarize;
    installer().codeSigningIdentity = kHashA;
    installer().notarizationIdentity = account->uuid();
    GatekeeperSettingsView& group = openGroup();
    const Shown all{2, kNameA, "alpha@example.com / TEAMA00001", true, true, true};
    EXPECT_EQ(shown(group), all);
    EXPECT_FALSE(ov::test::saveScreenshot(*m_window, QStringLiteral("signing-pane")).isEmpty());

    const struct {
        const char* name;
        GatekeeperScheme from;
        int tag;
        GatekeeperScheme scheme;
        std::optional<std::string> identity;
        std::optional<std::string> account;
        Shown after;
    } cases[] = {
        {"to none",
         GatekeeperScheme::codeSignAndNotarize,
         0,
         GatekeeperScheme::none,
         {},
         {},
         {0, "", "", false, false, false}},
        {"to sign only",
         GatekeeperScheme::codeSignAndNotarize,
         1,
         GatekeeperScheme::codeSignOnly,
         kHashA,
         {},
         {1, kNameA, "", true, true, false}},
    };
    // Each case ends by undoing its change, so the next starts again from signing and notarizing;
    // the first assertion checks that.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_EQ(installer().gatekeeperScheme, testCase.from);
        const std::size_t steps = m_document->undoManager().undoCount();
        choose(group.schemePopup(), group.schemePopup()->findData(testCase.tag));
        EXPECT_EQ(installer().gatekeeperScheme, testCase.scheme);
        EXPECT_EQ(installer().codeSigningIdentity, testCase.identity);
        EXPECT_EQ(installer().notarizationIdentity, testCase.account);
        EXPECT_EQ(shown(group), testCase.after);
        // Closes the automatic undo group still open from the choice, so that the count below
        // includes it as a finished step.
        ov::UndoManager::endAutomaticGroups();
        EXPECT_TRUE(m_document->isDocumentEdited());
        // Choosing none changes three fields, the scheme, the identity and the account, yet the
        // count may grow by one only. The single undo that follows must therefore restore all
        // three.
        EXPECT_EQ(m_document->undoManager().undoCount(), steps + 1);
        m_document->undoManager().undo();
        EXPECT_EQ(installer().gatekeeperScheme, GatekeeperScheme::codeSignAndNotarize);
        EXPECT_EQ(installer().codeSigningIdentity, kHashA);
        EXPECT_EQ(installer().notarizationIdentity, account->uuid());
        EXPECT_EQ(shown(group), all);
    }

    // Back to notarizing from sign-only: the identity stays, the account is to be chosen.
    choose(group.schemePopup(), 1);
    choose(group.schemePopup(), 2);
    EXPECT_EQ(installer().codeSigningIdentity, kHashA);
    EXPECT_EQ(installer().notarizationIdentity, std::nullopt);
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(shown(group), (Shown{2, kNameA, "", true, true, true}));

    // The stored scheme again: nothing happens, even with choices that scheme would clear.
    installer().gatekeeperScheme = GatekeeperScheme::none;
    // Ends the group of the two choices above before counting, or they could be taken for a result
    // of the next choice.
    ov::UndoManager::endAutomaticGroups();
    const std::size_t steps = m_document->undoManager().undoCount();
    choose(group.schemePopup(), 0);
    // A real change to none clears the identity, as the first case shows, so the hash still being
    // here means the choice was ignored.
    EXPECT_EQ(installer().codeSigningIdentity, kHashA);
    ov::UndoManager::endAutomaticGroups();
    EXPECT_EQ(m_document->undoManager().undoCount(), steps);
}

// Takes a choice in either pop-up through undo and redo, then covers a stored hash without a
// listed identity and an account that arrives while the pop-up is on screen. The loop ends on
// redo, so the account without a team is still stored for the last check.
TEST_F(SigningSettingsTest, IdentityAndAccountChoicesAreUndoable) {
    const auto alpha = addAccount("alpha@example.com", "TEAMA00001");
    const auto teamless = addAccount("old@example.com", "");
    installer().gatekeeperScheme = GatekeeperScheme::codeSignAndNotarize;
    GatekeeperSettingsView& group = openGroup();
    QComboBox* identities = group.codeSigningIdentitiesPopup();
    QComboBox* accounts = group.notarizationIdentitiesPopup();
    EXPECT_EQ(identities->count(), 2);
    EXPECT_EQ(identities->currentIndex(), -1);
    EXPECT_EQ(accounts->itemText(0).toStdString(), "alpha@example.com / TEAMA00001");
    EXPECT_EQ(accounts->itemText(1).toStdString(), "old@example.com");

    const struct {
        const char* name;
        QComboBox* popup;
        std::string item;
        std::optional<std::string> PkgInstaller::*field;
        std::optional<std::string> stored;
    } cases[] = {
        {"identity", identities, kNameB, &PkgInstaller::codeSigningIdentity, kHashB},
        {"account", accounts, "old@example.com", &PkgInstaller::notarizationIdentity,
         teamless->uuid()},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        chooseText(testCase.popup, testCase.item);
        EXPECT_EQ(installer().*testCase.field, testCase.stored);
        EXPECT_EQ(testCase.popup->currentText().toStdString(), testCase.item);
        m_document->undoManager().undo();
        EXPECT_EQ(installer().*testCase.field, std::nullopt);
        EXPECT_EQ(testCase.popup->currentIndex(), -1);
        m_document->undoManager().redo();
        EXPECT_EQ(installer().*testCase.field, testCase.stored);
    }

    // A hash no listed identity has stays stored, shown as its own item after a separator.
    const std::string unknown(40, 'C');
    installer().codeSigningIdentity = unknown;
    group.updateGatekeeperControls();
    EXPECT_EQ(identities->currentText().toStdString(), unknown);
    EXPECT_EQ(identities->currentIndex(), 3) << "two identities, a separator, the stored hash";

    // An account added while on screen shows at once; the choice stays selected.
    auto extra = std::make_shared<NotarizationIdentity>(NotarizationIdentity::Kind::apiKey);
    extra->setIssuerID("ISSUER");
    extra->setKeyID("KEY1");
    NotarizationCenter::sharedCenter().addIdentity(extra);
    // Two accounts plus the new one. No separator or extra item is added, because the stored
    // account is among them.
    EXPECT_EQ(accounts->count(), 3);
    EXPECT_EQ(accounts->itemText(2).toStdString(), "API Key KEY1 / ISSUER");
    EXPECT_EQ(accounts->currentText().toStdString(), "old@example.com");
    (void)alpha;
}

// While on screen, the identity pop-up is refilled by the store's notice alone, each time from
// the new listing; the stored choice stays stored and selected (as its hash while no listed
// identity has it), and a refill is no edit.
TEST_F(SigningSettingsTest, TheIdentityPopupFollowsTheStoreWithoutAnEdit) {
    const std::string kHashD(40, 'D');
    const std::string kNameD = "Developer ID Installer: Delta Maker (TEAMD00001)";
    const std::string kRequired =
        "A \u201cDeveloper ID: Installer\u201d certificate is required\u2026";
    installer().gatekeeperScheme = GatekeeperScheme::codeSignOnly;
    GatekeeperSettingsView& group = openGroup();
    QComboBox* identities = group.codeSigningIdentitiesPopup();
    ov::UndoManager::endAutomaticGroups();
    ASSERT_FALSE(m_document->isDocumentEdited());
    const std::size_t steps = m_document->undoManager().undoCount();

    const struct {
        const char* name;
        std::string stored;
        std::vector<std::pair<std::string, std::string>> listed;
        // The items' texts, a separator as "".
        std::vector<std::string> items;
        std::string shown;
    } cases[] = {
        {"one more listed", kHashA, {{kHashA, kNameA}, {kHashD, kNameD}}, {kNameA, kNameD}, kNameA},
        {"the stored one not listed", kHashD, {{kHashA, kNameA}}, {kNameA, "", kHashD}, kHashD},
        {"the stored one listed now",
         kHashD,
         {{kHashA, kNameA}, {kHashD, kNameD}},
         {kNameA, kNameD},
         kNameD},
        {"none listed", kHashA, {}, {"", kRequired, "", kHashA}, kHashA},
    };
    // The cases run in order over one open group, each starting with the listing the previous one
    // left. In the second, the Delta hash is stored while its identity is still listed; dropping
    // the identity turns the selected item into the bare hash, and the third case turns it back
    // into the name.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        installer().codeSigningIdentity = testCase.stored;
        // Called before the listing changes and not after it, so the refill checked below has to
        // come from the store's notice.
        group.updateGatekeeperControls();
        listIdentities(testCase.listed);
        std::vector<std::string> items;
        for (int index = 0; index < identities->count(); ++index)
            items.push_back(identities->itemText(index).toStdString());
        EXPECT_EQ(items, testCase.items);
        EXPECT_EQ(identities->currentText().toStdString(), testCase.shown);
        // Refilling a combo box can move its current index, and that must not be written back as a
        // choice.
        EXPECT_EQ(installer().codeSigningIdentity, testCase.stored);
        ov::UndoManager::endAutomaticGroups();
        EXPECT_EQ(m_document->undoManager().undoCount(), steps);
        EXPECT_FALSE(m_document->isDocumentEdited());
    }
}

// With nothing in the stores, each pop-up offers its way to get one.
TEST_F(SigningSettingsTest, EmptyStoresOfferTheDeveloperIDPageAndTheAppleIDSheet) {
    CW_REQUIRE_SECRET_SERVICE();
    useScriptedDialogs();
    listIdentities({});
    installer().gatekeeperScheme = GatekeeperScheme::codeSignAndNotarize;
    GatekeeperSettingsView& group = openGroup();
    QComboBox* identities = group.codeSigningIdentitiesPopup();
    // An empty item and the offer. With no hash stored there is no separator and no item for it.
    ASSERT_EQ(identities->count(), 2);
    choose(identities, 1);
    ASSERT_EQ(m_workspace->requests().size(), 1U);
    EXPECT_EQ(m_workspace->requests()[0].first,
              QString::fromLatin1(GatekeeperSettingsView::kDeveloperIDURL));
    EXPECT_EQ(installer().codeSigningIdentity, std::nullopt);
    ov::UndoManager::endAutomaticGroups();
    EXPECT_FALSE(m_document->isDocumentEdited());

    QComboBox* accounts = group.notarizationIdentitiesPopup();
    ASSERT_EQ(accounts->count(), 2);
    EXPECT_EQ(accounts->itemText(1), QStringLiteral("Enter your Apple ID credentials\u2026"));
    // Cancelled: nothing stored.
    choose(accounts, 1);
    auto* sheet = m_window->findChild<AppleIDSetupPanel*>();
    ASSERT_NE(sheet, nullptr);
    sheet->cancel();
    // Carries out pending deleteLater() calls now. A cancelled sheet awaiting deletion would still
    // be a child of the window, and the next findChild() could return it instead of the new sheet.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(installer().notarizationIdentity, std::nullopt);

    choose(accounts, 1);
    sheet = m_window->findChild<AppleIDSetupPanel*>();
    ASSERT_NE(sheet, nullptr);
    const std::string id = "pane" + std::to_string(::getpid()) + "@example.com";
    sheet->appleIDField()->setText(QString::fromStdString(id));
    sheet->teamIDField()->setText(QStringLiteral("TEAM000009"));
    sheet->passwordField()->setText(QStringLiteral("app-specific"));
    EXPECT_FALSE(
        ov::test::saveScreenshot(*m_window, QStringLiteral("signing-pane-sheet")).isEmpty());
    sheet->defaultButton()->click();
    const auto added = NotarizationCenter::sharedCenter().identities();
    ASSERT_EQ(added.size(), 1U);
    EXPECT_EQ(installer().notarizationIdentity, added[0]->uuid());
    // The empty item and the offer are gone once there is an account to choose.
    EXPECT_EQ(accounts->count(), 1);
    EXPECT_EQ(accounts->currentText().toStdString(), id + " / TEAM000009");
    // The choice is an edit of the document like any other: marked edited, and undoable.
    ov::UndoManager::endAutomaticGroups();
    EXPECT_TRUE(m_document->isDocumentEdited());
    m_document->undoManager().undo();
    EXPECT_EQ(installer().notarizationIdentity, std::nullopt);
    EXPECT_EQ(m_dialogs->unexpected(), std::vector<QString>{});
}

} // namespace
} // namespace cw::test
