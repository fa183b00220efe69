// The sheet in which the user adds or edits one notarization account: an Apple ID with its team
// ID and app-specific password, or an App Store Connect API key (issuer ID, key ID and the key
// file's contents, which only the secret store keeps). It writes straight into the shared
// NotarizationCenter: a new account is added there, an edited one is updated in place.
//
// Made per use: begin it with beginSheetModalFor(); it deletes itself once the sheet has ended
// and the completion has run (NSModalResponseOK after the account was stored, cancel otherwise).
// The default button is enabled only while every value is non-empty after trimming.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Failures never
// throw: a second account for the same Apple ID and team (or the same key), a key file that cannot
// be read and a secret store or list that cannot be written are told in an alert on the sheet (with
// the file or account at fault), and the sheet stays open while nothing was stored. No secret is
// ever shown in the clear or logged.
#pragma once

#include "app/build/notarization_center.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace cw {

class AppleIDSetupPanel : public QDialog {
    Q_OBJECT

public:
    static constexpr int NSModalResponseCancel = 0;
    static constexpr int NSModalResponseOK = 1;
    // Where app-specific passwords are made.
    static constexpr const char* kAppSpecificPasswordsURL =
        "https://appleid.apple.com/account/manage";
    // Where API keys are made.
    static constexpr const char* kAPIKeysURL =
        "https://appstoreconnect.apple.com/access/integrations/api";

    explicit AppleIDSetupPanel(QWidget* parent = nullptr);

    // The account being edited; none for a new one. After a successful add, the new account.
    NotarizationCenter::Identity identity;

    // Fills the fields (the stored values when editing), then opens the panel as a sheet on
    // `parent`. `completion` runs once, when the sheet ends, with the response.
    void beginSheetModalFor(QWidget* parent, std::function<void(int)> completion);

    // Actions.
    void addAppleID();
    void cancel();
    void goToWebsite();
    // Asks for the API key file (a .p8 file) and holds its contents.
    void chooseKeyFile();
    void updateDefaultButton();

    // Which kind of account the sheet shows; fixed while editing.
    [[nodiscard]] NotarizationIdentity::Kind kind() const;
    void setKind(NotarizationIdentity::Kind kind);

    [[nodiscard]] QPushButton* defaultButton() const { return m_defaultButton; }
    [[nodiscard]] QLineEdit* appleIDField() const { return m_appleIDField; }
    [[nodiscard]] QLineEdit* teamIDField() const { return m_teamIDField; }
    [[nodiscard]] QLineEdit* passwordField() const { return m_passwordField; }
    [[nodiscard]] QLineEdit* issuerIDField() const { return m_issuerIDField; }
    [[nodiscard]] QLineEdit* keyIDField() const { return m_keyIDField; }
    [[nodiscard]] QLabel* keyFileLabel() const { return m_keyFileLabel; }

private:
    // Stores the values into `target` (the secret last, once its account name is final).
    void storeInto(NotarizationIdentity& target);
    [[nodiscard]] NotarizationCenter::Identity candidate() const;
    void showError(const QString& text, const QString& informativeText);
    void finish(int response);

    QTabBar* m_kindBar;
    QStackedWidget* m_pages;
    QLineEdit* m_appleIDField;
    QLineEdit* m_teamIDField;
    QLineEdit* m_passwordField;
    QLineEdit* m_issuerIDField;
    QLineEdit* m_keyIDField;
    QLabel* m_keyFileLabel;
    QPushButton* m_chooseKeyButton;
    QLabel* m_websiteLink;
    QPushButton* m_defaultButton;
    QPushButton* m_cancelButton;
    // The key read from the chosen file; none until a file is chosen.
    std::optional<std::string> m_keyContents;
    // An edited API-key account whose key the secret store holds keeps it without a new file.
    bool m_hasStoredKey = false;
    std::function<void(int)> m_completion;
    bool m_ended = false;
};

} // namespace cw
