/*
 * Builds a two-page account form as a window-modal sheet and carries its values into the secret
 * store and the shared account list. The caller sets identity when editing, then calls
 * beginSheetModalFor(), which fills the fields and opens the sheet. The tab bar's index decides
 * the kind of account, and text edits, tab changes and a chosen key file lead back to
 * updateDefaultButton(). addAppleID() checks for a duplicate, stores the values and updates the
 * list, in that order. Cancel, Escape and success meet in finish(), where m_ended lets the first
 * through and turns later ones away.
 */
#include "app/document/apple_id_setup_panel.h"

#include "app/build/notarization_key_file.h"
#include "appkit/dialogs.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"
#include "platform/keychain/keychain_error.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

namespace cw {

namespace {

// These serve as indexes of both the tab bar and the page stack, so tabs and pages have to be
// added in this order.
constexpr int kAppleIDPage = 0;
constexpr int kAPIKeyPage = 1;

// The enabled test, the duplicate test and the storing step read fields through this, so a value
// of spaces counts as empty in each of them.
std::string trimmedText(const QLineEdit* field) {
    return field->text().trimmed().toStdString();
}

// The field has no parent yet; the form layout it is added to gives it one, and with that an
// owner.
QLineEdit* makeField(const QString& placeholder, const QString& name) {
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setObjectName(name);
    field->setMinimumWidth(300);
    return field;
}

QLabel* makeNote(const QString& text) {
    auto* note = new QLabel(text);
    note->setWordWrap(true);
    QFont font = note->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    note->setFont(font);
    note->setForegroundRole(QPalette::PlaceholderText);
    return note;
}

} // namespace

// The widgets start without parents and are adopted through the layouts installed below. Fields
// stay empty here, because identity can be set only after construction; beginSheetModalFor() fills
// them.
AppleIDSetupPanel::AppleIDSetupPanel(QWidget* parent)
    : QDialog(parent), m_kindBar(new QTabBar), m_pages(new QStackedWidget),
      m_appleIDField(makeField(QStringLiteral("name@example.com"), QStringLiteral("appleIDField"))),
      m_teamIDField(makeField(QStringLiteral("ABCDE12345"), QStringLiteral("teamIDField"))),
      m_passwordField(
          makeField(QStringLiteral("xxxx-xxxx-xxxx-xxxx"), QStringLiteral("passwordField"))),
      m_issuerIDField(makeField(QStringLiteral("57246542-96fe-1a63-e053-0824d011072a"),
                                QStringLiteral("issuerIDField"))),
      m_keyIDField(makeField(QStringLiteral("2X9R4HXF34"), QStringLiteral("keyIDField"))),
      m_keyFileLabel(new QLabel(tr("No key file chosen"))),
      m_chooseKeyButton(new QPushButton(tr("Choose Key File\u2026"))), m_websiteLink(new QLabel),
      m_defaultButton(new QPushButton(tr("Add Apple ID"))),
      m_cancelButton(new QPushButton(tr("Cancel"))) {
    setObjectName(QStringLiteral("AppleIDSetupPanel"));
    setWindowTitle(tr("Notarization Account"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_keyFileLabel->setObjectName(QStringLiteral("keyFileLabel"));
    m_defaultButton->setObjectName(QStringLiteral("defaultButton"));
    m_defaultButton->setDefault(true);

    m_kindBar->addTab(tr("Apple ID"));
    m_kindBar->addTab(tr("API Key"));
    m_kindBar->setExpanding(false);
    m_kindBar->setDrawBase(false);

    auto* appleIDPage = new QWidget;
    auto* appleIDForm = new QFormLayout(appleIDPage);
    appleIDForm->addRow(tr("Apple ID:"), m_appleIDField);
    appleIDForm->addRow(tr("Team ID:"), m_teamIDField);
    appleIDForm->addRow(tr("App-Specific Password:"), m_passwordField);
    appleIDForm->addRow(makeNote(
        tr("Notarizing from Linux needs an App Store Connect API key; an Apple ID account is "
           "kept for the projects that name it.")));

    auto* apiKeyPage = new QWidget;
    auto* apiKeyForm = new QFormLayout(apiKeyPage);
    apiKeyForm->addRow(tr("Issuer ID:"), m_issuerIDField);
    apiKeyForm->addRow(tr("Key ID:"), m_keyIDField);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(m_keyFileLabel, 1);
    keyRow->addWidget(m_chooseKeyButton);
    apiKeyForm->addRow(tr("Key File:"), keyRow);
    apiKeyForm->addRow(makeNote(tr("The key is kept in the secret store, not in the list of "
                                   "accounts.")));

    m_pages->addWidget(appleIDPage);
    m_pages->addWidget(apiKeyPage);

    // The link is handled by goToWebsite() through linkActivated, so the "#" in its markup is just
    // a placeholder and the address is chosen at click time.
    m_websiteLink->setTextFormat(Qt::RichText);
    m_websiteLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
    connect(m_websiteLink, &QLabel::linkActivated, this, [this] { goToWebsite(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_websiteLink);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_defaultButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_kindBar, 0, Qt::AlignHCenter);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);

    // Connected after the tabs were added, since adding the first tab already emits
    // currentChanged.
    connect(m_kindBar, &QTabBar::currentChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        updateDefaultButton();
    });
    // textChanged also fires for setText(), so filling the fields from code refreshes the button
    // as typing does.
    for (QLineEdit* field :
         {m_appleIDField, m_teamIDField, m_passwordField, m_issuerIDField, m_keyIDField})
        connect(field, &QLineEdit::textChanged, this, [this] { updateDefaultButton(); });
    connect(m_chooseKeyButton, &QPushButton::clicked, this, [this] { chooseKeyFile(); });
    connect(m_defaultButton, &QPushButton::clicked, this, [this] { addAppleID(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    // Escape and closing the sheet are a cancel.
    connect(this, &QDialog::rejected, this, [this] { finish(NSModalResponseCancel); });
}

// The tab bar is the one place the kind is kept; the page stack follows it.
NotarizationIdentity::Kind AppleIDSetupPanel::kind() const {
    OV_ASSERT_MAIN_THREAD();
    return m_kindBar->currentIndex() == kAPIKeyPage ? NotarizationIdentity::Kind::apiKey
                                                    : NotarizationIdentity::Kind::appleID;
}

void AppleIDSetupPanel::setKind(NotarizationIdentity::Kind kind) {
    OV_ASSERT_MAIN_THREAD();
    m_kindBar->setCurrentIndex(kind == NotarizationIdentity::Kind::apiKey ? kAPIKeyPage
                                                                          : kAppleIDPage);
    // QTabBar emits nothing when the index stays the same, so the page and the button are brought
    // in line here without relying on the signal.
    m_pages->setCurrentIndex(m_kindBar->currentIndex());
    updateDefaultButton();
}

// When editing, identity has to be set before this call, because the fields and the fixed kind are
// taken from it here. The call returns as soon as the sheet is open; the outcome arrives through
// the completion.
void AppleIDSetupPanel::beginSheetModalFor(QWidget* parent, std::function<void(int)> completion) {
    OV_ASSERT_MAIN_THREAD();
    m_completion = std::move(completion);
    if (identity) {
        // An account keeps its kind: the other kind's page is not offered.
        setKind(identity->kind());
        m_kindBar->setEnabled(false);
        if (identity->isAPIKey()) {
            m_issuerIDField->setText(QString::fromStdString(identity->issuerID()));
            m_keyIDField->setText(QString::fromStdString(identity->keyID()));
            // The key itself is not copied into the panel; this flag is enough to let the account
            // be updated without a new file.
            m_hasStoredKey = identity->keyContents().has_value();
            if (m_hasStoredKey)
                m_keyFileLabel->setText(tr("Kept in the secret store"));
        } else {
            m_appleIDField->setText(QString::fromStdString(identity->username()));
            m_teamIDField->setText(QString::fromStdString(identity->teamID()));
            // An account without a stored password gets an empty field, which keeps the button
            // disabled until one is typed.
            m_passwordField->setText(QString::fromStdString(identity->password().value_or("")));
        }
    }
    // Runs after the fields and m_hasStoredKey are set, and also covers a new account, for which
    // nothing above refreshed the button.
    updateDefaultButton();
    if (parent) {
        // The parent and the window flags are set before open(), because changing the parent of a
        // widget hides it.
        setParent(parent, Qt::Sheet | Qt::Dialog);
        setWindowModality(Qt::WindowModal);
    }
    open();
}

// Derives button titles, link and enabled state afresh from the current kind, identity and fields,
// so it can be called after any change. For example, editing an API key account with a stored key
// enables the button with no file chosen, while a new account with the same two IDs stays disabled
// until a key file is read.
void AppleIDSetupPanel::updateDefaultButton() {
    OV_ASSERT_MAIN_THREAD();
    const bool apiKey = kind() == NotarizationIdentity::Kind::apiKey;
    const bool editing = identity != nullptr;
    if (apiKey) {
        m_defaultButton->setText(editing ? tr("Update API Key") : tr("Add API Key"));
        m_websiteLink->setText(
            QStringLiteral("<a href=\"#\">%1</a>").arg(tr("Create an API key…")));
        // An edited account keeps its stored key unless another file is chosen.
        const bool hasKey = m_keyContents || m_hasStoredKey;
        m_defaultButton->setEnabled(!trimmedText(m_issuerIDField).empty() &&
                                    !trimmedText(m_keyIDField).empty() && hasKey);
    } else {
        m_defaultButton->setText(editing ? tr("Update Apple ID") : tr("Add Apple ID"));
        m_websiteLink->setText(
            QStringLiteral("<a href=\"#\">%1</a>").arg(tr("Create an app-specific password…")));
        m_defaultButton->setEnabled(!trimmedText(m_appleIDField).empty() &&
                                    !trimmedText(m_teamIDField).empty() &&
                                    !trimmedText(m_passwordField).empty());
    }
}

void AppleIDSetupPanel::goToWebsite() {
    OV_ASSERT_MAIN_THREAD();
    const bool apiKey = kind() == NotarizationIdentity::Kind::apiKey;
    ov::Workspace::shared().openURL(
        QUrl(QString::fromLatin1(apiKey ? kAPIKeysURL : kAppSpecificPasswordsURL)));
}

void AppleIDSetupPanel::chooseKeyFile() {
    OV_ASSERT_MAIN_THREAD();
    ov::OpenPanelOptions options;
    options.title = tr("Choose the API Key File");
    options.nameFilters = {tr("API Key Files (*.p8)"), tr("All Files (*)")};
    // The panel deletes itself after finish(), so the callback holds a guarded pointer that turns
    // null if the file dialog outlives it.
    QPointer<AppleIDSetupPanel> self(this);
    ov::Dialogs::shared().runOpenPanel(this, options, [self](const QStringList& paths) {
        if (!self || paths.isEmpty())
            return;
        try {
            // The assignment happens after a successful read, so an unreadable file leaves an
            // earlier chosen key and its label in place.
            self->m_keyContents = readAPIKeyFile(paths.front().toStdString());
            self->m_keyFileLabel->setText(QFileInfo(paths.front()).fileName());
        } catch (const ov::OVError& error) {
            self->showError(QString::fromStdString(error.description()),
                            QString::fromStdString(error.failureReason()));
        }
        self->updateDefaultButton();
    });
}

NotarizationCenter::Identity AppleIDSetupPanel::candidate() const {
    // The account as it would be stored, without its secret: what the duplicate test compares.
    auto candidate = std::make_shared<NotarizationIdentity>(kind());
    // The candidate carries the edited account's uuid, so it can be told apart from a different
    // account with the same names.
    if (identity)
        candidate->setUuid(identity->uuid());
    if (kind() == NotarizationIdentity::Kind::apiKey) {
        candidate->setIssuerID(trimmedText(m_issuerIDField));
        candidate->setKeyID(trimmedText(m_keyIDField));
    } else {
        candidate->setUsername(trimmedText(m_appleIDField));
        candidate->setTeamID(trimmedText(m_teamIDField));
    }
    return candidate;
}

// Writes the trimmed fields into the account and its secret into the secret store, which may throw
// KeychainError. For an API key with no new file chosen, setKeyContents() is not called and the
// stored key stays as it is.
void AppleIDSetupPanel::storeInto(NotarizationIdentity& target) {
    // The secret is filed under the account name, so the names are set before it.
    if (target.isAPIKey()) {
        target.setIssuerID(trimmedText(m_issuerIDField));
        target.setKeyID(trimmedText(m_keyIDField));
        if (m_keyContents)
            target.setKeyContents(*m_keyContents);
    } else {
        target.setUsername(trimmedText(m_appleIDField));
        target.setTeamID(trimmedText(m_teamIDField));
        target.setPassword(trimmedText(m_passwordField));
    }
}

// Leaves the sheet open after a duplicate, a secret store failure or a refused add, so the user
// can correct the values and try again. Success ends it at once; a list that could not be written
// ends it after an alert.
void AppleIDSetupPanel::addAppleID() {
    OV_ASSERT_MAIN_THREAD();
    // This can be called without a click, so the button's state is checked here as the test for
    // complete values. A sheet that has ended stores nothing more.
    if (!m_defaultButton->isEnabled() || m_ended)
        return;
    NotarizationCenter& center = NotarizationCenter::sharedCenter();
    // Tested on a separate candidate before storeInto() runs, so a duplicate changes neither the
    // account nor the secret store.
    if (const auto duplicate = center.duplicateAccountError(candidate())) {
        showError(QString::fromStdString(duplicate->description()),
                  tr("Edit that account instead, or remove it first."));
        return;
    }
    const bool editing = identity != nullptr;
    // Editing works on the caller's own shared object, while a new account gets a fresh one that
    // stays out of identity for now.
    NotarizationCenter::Identity target =
        editing ? identity : std::make_shared<NotarizationIdentity>(kind());
    try {
        storeInto(*target);
    } catch (const keychain::KeychainError& error) {
        showError(tr("The account could not be kept in the secret store."),
                  QString::fromStdString(error.what()));
        return;
    }
    try {
        if (editing) {
            center.updatedIdentity(target);
        } else {
            center.addIdentity(target);
            // Set once addIdentity() has returned. After a refusal identity is still empty, so the
            // next attempt is again an add and not an update.
            identity = target;
        }
    } catch (const ov::OVError& error) {
        // The error domain separates a refusal by the center from a failure to write the list,
        // which is handled further down.
        if (!editing && error.domain() == kNotarizationCenterErrorDomain) {
            // Refused after all: take the secret back out, it belongs to the account listed.
            try {
                target->setPassword(std::nullopt);
            } catch (const keychain::KeychainError&) {
            }
            showError(QString::fromStdString(error.description()), {});
            return;
        }
        // The account is in the store, but its list could not be written: say so, then end.
        QPointer<AppleIDSetupPanel> self(this);
        // The sheet ends from the alert's callback, so the user has read the message before it
        // closes. The response is OK although the list was not written.
        ov::Dialogs::shared().runAlert(this,
                                       {ov::AlertStyle::warning,
                                        tr("The notarization accounts could not be saved."),
                                        QString::fromStdString(error.what()),
                                        {}},
                                       [self](int) {
                                           if (self)
                                               self->finish(NSModalResponseOK);
                                       });
        return;
    }
    finish(NSModalResponseOK);
}

// Takes the Cancel button's path straight to finish(); Escape gets there through the rejected
// signal.
void AppleIDSetupPanel::cancel() {
    OV_ASSERT_MAIN_THREAD();
    finish(NSModalResponseCancel);
}

// The empty callback means that dismissing the alert changes nothing and the sheet stays open.
void AppleIDSetupPanel::showError(const QString& text, const QString& informativeText) {
    ov::Dialogs::shared().runAlert(this, {ov::AlertStyle::warning, text, informativeText, {}},
                                   [](int) {});
}

// Ends the sheet once, whichever path comes first. The flag has to be set before done(), because
// done() with Rejected emits rejected, whose handler calls finish() again; that inner call must
// return at the check above, or the completion would run twice.
void AppleIDSetupPanel::finish(int response) {
    if (m_ended)
        return;
    m_ended = true;
    done(response == NSModalResponseOK ? QDialog::Accepted : QDialog::Rejected);
    if (m_completion) {
        // Moved into a local first, so the panel no longer holds the callback while it runs.
        auto completion = std::move(m_completion);
        completion(response);
    }
    // Deletion is deferred because this often runs inside a signal of the panel or its buttons,
    // and it comes after the completion so that the completion can still read identity.
    deleteLater();
}

} // namespace cw
