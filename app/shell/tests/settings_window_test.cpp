/*
 * Drives the settings window through its two tables: notarization accounts, edited in a sheet, and
 * signing certificates, listed from the keychain. Both tables show what shared centers hold, so
 * the tests change a center, the sheet or the keychain and then read the rows back. The window,
 * the centers and the dialogs are shared by the whole process, and the fixture therefore clears
 * accounts, window and dialogs after each test. Account changes show at once, while certificates
 * are listed in the background and need the main queue to run before the rows change.
 */
#include "app/build/code_signing_center.h"
#include "app/build/notarization_center.h"
#include "app/document/apple_id_setup_panel.h"
#include "app/shell/app_settings_window_controller.h"
#include "appkit/tests/screenshot.h"
#include "appkit/tests/scripted_dialogs.h"
#include "foundation/main_queue.h"
#include "platform/keychain/secret_store.h"
#include "platform/keychain/tests/private_secret_service.h"
#include "platform/tools/tests/test_certificate_authority.h"
#include "testing/run_command.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace cw {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInstallerName = "Developer ID Installer: Settings Maker (TEAM123456)";

// Reads the first column only. A row without an item there becomes "?", so the result has as many
// entries as the table has rows.
std::vector<std::string> rowsOf(const QTableWidget* table) {
    std::vector<std::string> rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows.push_back(table->item(row, 0) ? table->item(row, 0)->text().toStdString() : "?");
    return rows;
}

// Whether the icon is drawn mostly in the warning orange.
bool isOrange(const QIcon& icon) {
    // One matching pixel is enough for true. The loops use the image's own size, which may exceed
    // 16 by 16 on a scaled display, and an empty icon gives an empty image and so false.
    const QImage image = icon.pixmap(QSize(16, 16)).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Nearly opaque pixels with high red, medium green and little blue count: (255, 140,
            // 0) passes, while pure red fails on green 0 and yellow fails on green 255.
            const QColor color = image.pixelColor(x, y);
            if (color.alpha() > 200 && color.red() > 200 && color.green() > 100 &&
                color.green() < 180 && color.blue() < 60)
                return true;
        }
    return false;
}

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        CW_REQUIRE_SECRET_SERVICE();
        // The shared stores list what our security tool finds in this binary's private
        // identities folder.
        ::setenv("CRATEWRIGHT_TOOLS_DIR", CW_TOOLS_OUTPUT_DIR, 1);
        // The plain pointer is taken before the object is moved away, since the local unique_ptr
        // is null afterwards. It stays usable until TearDown replaces the shared dialogs.
        auto dialogs = std::make_unique<ov::ScriptedDialogs>();
        m_dialogs = dialogs.get();
        ov::Dialogs::setShared(std::move(dialogs));
    }
    // Accounts must go, because the account test expects to start with an empty table. Dropping
    // the shared window lets the next test open a new one.
    void TearDown() override {
        NotarizationCenter& center = NotarizationCenter::sharedCenter();
        for (const auto& account : center.identities())
            center.removeIdentity(account);
        AppSettingsWindowController::setShared(nullptr);
        ov::Dialogs::setShared(nullptr);
    }

    static AppSettingsWindowController& window() {
        AppSettingsWindowController& window = AppSettingsWindowController::shared();
        window.showWindow();
        return window;
    }

    // Gives null when no sheet is open. A finished sheet waiting for deletion is still a child and
    // would be found, so tests flush deferred deletes before looking for the next one.
    static AppleIDSetupPanel* openSheet(AppSettingsWindowController& window) {
        return window.findChild<AppleIDSetupPanel*>();
    }

    // Clearing first makes this row the only selected one, whatever was selected before.
    static void select(QTableWidget* table, int row) {
        table->clearSelection();
        table->selectRow(row);
    }

    // Not owned; the shared dialogs hold the object.
    ov::ScriptedDialogs* m_dialogs = nullptr;
};

// Takes accounts through their whole life: add, cancel, edit, load one without a team, and remove,
// checking the rows after each step and the stored secret and list file at the end.
TEST_F(SettingsWindowTest, AccountsFollowTheSheetAndTheStore) {
    AppSettingsWindowController& settings = window();
    QTableWidget* accounts = settings.accountsTableView();
    EXPECT_TRUE(rowsOf(accounts).empty());
    EXPECT_FALSE(settings.removeAccountButton()->isEnabled());
    // Nothing selected: edit and remove do nothing.
    settings.accountDoubleClicked();
    settings.removeAccount();
    EXPECT_EQ(openSheet(settings), nullptr);

    // The process id keeps this account apart from those of other runs that use the same secret
    // store.
    const std::string id = "settings" + std::to_string(::getpid()) + "@example.com";
    settings.addAccountButton()->click();
    AppleIDSetupPanel* sheet = openSheet(settings);
    ASSERT_NE(sheet, nullptr);
    sheet->appleIDField()->setText(QString::fromStdString(id));
    sheet->teamIDField()->setText(QStringLiteral("TEAM000001"));
    sheet->passwordField()->setText(QStringLiteral("app-specific"));
    sheet->defaultButton()->click();
    EXPECT_EQ(rowsOf(accounts), std::vector<std::string>{id + " / TEAM000001"});
    // deleteLater() waits for an event loop, which does not run here, so the deletion is forced
    // before another sheet is looked up.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Cancelling a second sheet changes nothing.
    settings.addAccount();
    openSheet(settings)->cancel();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rowsOf(accounts).size(), 1U);

    // Double click edits the selected account; its row follows.
    select(accounts, 0);
    EXPECT_TRUE(settings.removeAccountButton()->isEnabled());
    settings.accountDoubleClicked();
    sheet = openSheet(settings);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->appleIDField()->text().toStdString(), id);
    sheet->teamIDField()->setText(QStringLiteral("TEAM000002"));
    sheet->defaultButton()->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Still a single row with the new team: the edit replaced the account instead of adding a
    // second one.
    EXPECT_EQ(rowsOf(accounts), std::vector<std::string>{id + " / TEAM000002"});

    // An account without a team (as older lists may hold) is marked with the orange triangle.
    auto teamless = std::make_shared<NotarizationIdentity>();
    // No team is set, so the row text ends right after the slash.
    teamless->setUsername("old" + id);
    // This goes straight to the center and not through the sheet, which shows that the table
    // follows the store itself.
    NotarizationCenter::sharedCenter().addIdentity(teamless);
    EXPECT_EQ(rowsOf(accounts),
              (std::vector<std::string>{id + " / TEAM000002", "old" + id + " / "}));
    EXPECT_FALSE(isOrange(accounts->item(0, 0)->icon()));
    EXPECT_TRUE(isOrange(accounts->item(1, 0)->icon()));
    EXPECT_FALSE(ov::test::saveScreenshot(settings, QStringLiteral("settings-window")).isEmpty());

    // Removing deletes the secret and the listing; the button follows the selection.
    const auto first = NotarizationCenter::sharedCenter().identities().front();
    const keychain::GenericPasswordAttributes item{"Notarization", first->keychainAccount(),
                                                   first->keychainLabel()};
    // Finding the secret once before the removal gives the empty result afterwards its meaning:
    // the same lookup did work.
    ASSERT_EQ(keychain::SecretStore().findGenericPasswords(item).size(), 1U);
    select(accounts, 0);
    settings.removeAccountButton()->click();
    EXPECT_EQ(rowsOf(accounts), std::vector<std::string>{"old" + id + " / "});
    EXPECT_TRUE(keychain::SecretStore().findGenericPasswords(item).empty());
    // The remaining account has moved up to row 0. It is removed by calling the method, where the
    // first went through the button.
    select(accounts, 0);
    settings.removeAccount();
    EXPECT_TRUE(rowsOf(accounts).empty());
    EXPECT_FALSE(settings.removeAccountButton()->isEnabled());
    // The file must still have its "identities" entry, now as an empty list.
    const ov::PlistValue list = ov::readPlistFile(NotarizationCenter::sharedCenter().file());
    EXPECT_TRUE(list.find("identities")->asArray().empty());
    EXPECT_EQ(m_dialogs->unexpected(), std::vector<QString>{});
}

// An identity imported while the window is open shows once the list is fetched again.
TEST_F(SettingsWindowTest, CertificatesFollowAnImportWhileTheWindowIsOpen) {
    AppSettingsWindowController& settings = window();
    QTableWidget* certificates = settings.certificatesTableView();
    // The window opens on the identities as known (the cache of an earlier listing, perhaps
    // another program's); the first listing's notice brings what the keychain holds.
    CodeSigningCenter::sharedCenter().waitForRefreshes();
    (void)ov::MainQueue::runDueTasks();
    // Counted only after the first listing has arrived; otherwise its late rows could be mistaken
    // for the import.
    const std::size_t before = rowsOf(certificates).size();

    const fs::path folder =
        fs::temp_directory_path() / ("cw-settings-ca-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    {
        // The inner block ends the authority's life before the folder it works in is removed.
        cw::testing::TestCertificateAuthority authority(folder);
        // The identity file is locked with this password, and the import has to pass the same one
        // after -P.
        const fs::path identity =
            authority.makeIdentity(kInstallerName, cw::testing::LeafOptions::protectedBy("pw"));
        // The import runs in another process, so the open window learns nothing of it until the
        // list is fetched again.
        const auto imported =
            cw::testing::runCommand({std::string(CW_TOOLS_OUTPUT_DIR) + "/security", "import",
                                     identity.string(), "-P", "pw"});
        ASSERT_EQ(imported.status, 0) << imported.errorText;
    }
    fs::remove_all(folder);

    settings.reloadCertificates();
    QElapsedTimer timer;
    timer.start();
    // Waits until the row count changes, for 20 seconds at most. Each round runs the main queue's
    // tasks, which bring the listing's result, and then Qt's events.
    while (rowsOf(certificates).size() == before && timer.elapsed() < 20000) {
        (void)ov::MainQueue::runDueTasks();
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const auto rows = rowsOf(certificates);
    // Exactly one more row is required, which also ensures that row 0 exists for the icon check
    // below.
    ASSERT_EQ(rows.size(), before + 1);
    // The certificate is searched for by name, since its position depends on what else is listed.
    EXPECT_NE(std::find(rows.begin(), rows.end(), kInstallerName), rows.end());
    EXPECT_FALSE(certificates->item(0, 0)->icon().isNull());
    EXPECT_FALSE(ov::test::saveScreenshot(settings, QStringLiteral("settings-window-certificates"))
                     .isEmpty());
    // Lets a listing still under way finish before the fixture takes the window down.
    CodeSigningCenter::sharedCenter().waitForRefreshes();
}

} // namespace
} // namespace cw
