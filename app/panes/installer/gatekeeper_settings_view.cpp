/*
 * Lets the user choose how an installer is signed and notarized, and with which identity and
 * account. The update methods fill the pop-ups from the installer's stored values and the two
 * centers' lists, and do nothing while the pane has no window controller. A user's choice travels
 * the other way, through popupActivated or gatekeeperSchemeChanged into an edit made by the
 * document's editor. While the view is shown it also observes changes to both lists; showing it
 * reloads everything, which covers changes made while it was hidden.
 */
#include "app/panes/installer/gatekeeper_settings_view.h"

#include "app/build/code_signing_center.h"
#include "app/build/notarization_center.h"
#include "app/document/apple_id_setup_panel.h"
#include "app/document/pi_doc_view_controller.h"
#include "app/document/pi_document.h"
#include "app/model/pkg_installer.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"
#include "foundation/undo_manager.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace cw {

namespace {

// The scheme pop-up's items are told apart by these tags.
struct SchemeItem {
    // Stored as the item's data and mapped back to a scheme when the user chooses, so tags must be
    // unique within kSchemeItems.
    int tag;
    GatekeeperScheme scheme;
    const char* title;
};
constexpr SchemeItem kSchemeItems[] = {
    {0, GatekeeperScheme::none, "Do not sign"},
    {1, GatekeeperScheme::codeSignOnly, "Sign with a Developer ID"},
    {2, GatekeeperScheme::codeSignAndNotarize, "Sign with a Developer ID and notarize"},
};

int tagOf(GatekeeperScheme scheme) {
    for (const SchemeItem& item : kSchemeItems)
        if (item.scheme == scheme)
            return item.tag;
    // A scheme that the table does not list is shown as tag 0, "Do not sign".
    return 0;
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// "<Apple ID> / <team ID>", the Apple ID alone when either is empty; an API key's own title.
QString accountTitle(const NotarizationIdentity& account) {
    if (account.isAPIKey())
        return text(account.title());
    const std::string username = account.username();
    const std::string teamID = account.teamID();
    // The separator appears only between two non-empty parts, so an account without a team ID does
    // not end in a stray slash.
    if (username.empty() || teamID.empty())
        return text(username);
    return text(username + " / " + teamID);
}

// Appends an item that stands for a command. Its represented value is invalid unless one is given,
// and the identity handlers ignore an item whose represented value is not a string.
void addActionItem(QComboBox* popup, const QString& title,
                   GatekeeperSettingsView::ItemAction action, const QVariant& represented = {}) {
    popup->addItem(title);
    const int index = popup->count() - 1;
    popup->setItemData(index, static_cast<int>(action), GatekeeperSettingsView::kItemActionRole);
    popup->setItemData(index, represented, GatekeeperSettingsView::kRepresentedObjectRole);
}

// The row is returned without a parent; the layout it is added to gives it one. The form layout in
// turn makes the label and the pop-up children of the row.
QWidget* labelledRow(const QString& label, QComboBox* popup) {
    auto* row = new QWidget;
    auto* form = new QFormLayout(row);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* title = new QLabel(label);
    // Each row has a form layout of its own, so nothing aligns them with one another; the shared
    // minimum keeps the pop-ups in one column as long as no label is wider than 150.
    title->setMinimumWidth(150);
    form->addRow(title, popup);
    return row;
}

} // namespace

// The pane is dereferenced without a null check throughout, so it must be valid and stay so for as
// long as the view is used.
GatekeeperSettingsView::GatekeeperSettingsView(PIDocViewController* pane, QWidget* parent)
    : QWidget(parent), m_pane(pane), m_schemePopup(new QComboBox),
      m_codeSigningIdentitiesPopup(new QComboBox), m_notarizationIdentitiesPopup(new QComboBox) {
    setObjectName(QStringLiteral("codeSigningAndNotarizationGroup"));
    m_schemePopup->setObjectName(QStringLiteral("gatekeeper_schemePopup"));
    m_codeSigningIdentitiesPopup->setObjectName(
        QStringLiteral("gatekeeper_codeSigningIdentitiesPopup"));
    m_notarizationIdentitiesPopup->setObjectName(
        QStringLiteral("gatekeeper_notarizationIdentitiesPopup"));
    for (const SchemeItem& item : kSchemeItems)
        m_schemePopup->addItem(tr(item.title), item.tag);
    // Certificate and account names can be long. The size hint follows a length of 28 characters
    // instead of the longest item, so refilling a list does not widen the pane, and 520 caps the
    // growth.
    for (QComboBox* popup :
         {m_schemePopup, m_codeSigningIdentitiesPopup, m_notarizationIdentitiesPopup}) {
        popup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        popup->setMinimumContentsLength(28);
        popup->setMaximumWidth(520);
    }

    m_codeSigningCertContainerView =
        labelledRow(tr("Signing identity:"), m_codeSigningIdentitiesPopup);
    m_codeSigningCertContainerView->setObjectName(QStringLiteral("codeSigningCertContainerView"));
    m_notarizationAppleIDContainerView =
        labelledRow(tr("Notarization account:"), m_notarizationIdentitiesPopup);
    m_notarizationAppleIDContainerView->setObjectName(
        QStringLiteral("notarizationAppleIDContainerView"));
    // Groups the two rows below the scheme, so that one call hides both together with their
    // spacing.
    m_codeSigningAndNotarizationStack = new QWidget;
    m_codeSigningAndNotarizationStack->setObjectName(
        QStringLiteral("codeSigningAndNotarizationStack"));
    auto* stack = new QVBoxLayout(m_codeSigningAndNotarizationStack);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_codeSigningCertContainerView);
    stack->addWidget(m_notarizationAppleIDContainerView);

    auto* heading = new QLabel(tr("Signing and Notarization"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(heading);
    layout->addWidget(labelledRow(tr("Gatekeeper:"), m_schemePopup));
    layout->addWidget(m_codeSigningAndNotarizationStack);

    // `activated` is the user's choice only, never a reload.
    connect(m_schemePopup, &QComboBox::activated, this, [this] { gatekeeperSchemeChanged(); });
    // Both lists share one handler, which needs the pop-up to tell a signing identity from a
    // notarization account.
    connect(m_codeSigningIdentitiesPopup, &QComboBox::activated, this,
            [this](int index) { popupActivated(m_codeSigningIdentitiesPopup, index); });
    connect(m_notarizationIdentitiesPopup, &QComboBox::activated, this,
            [this](int index) { popupActivated(m_notarizationIdentitiesPopup, index); });
}

GatekeeperSettingsView::~GatekeeperSettingsView() = default;

void GatekeeperSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimized window is restored. The
    // matching hide was skipped too, so the observations are still in place.
    if (event->spontaneous())
        return;
    auto& center = ov::NotificationCenter::defaultCenter();
    // The callbacks hold a guarded pointer, so a notice that arrives after the view is destroyed
    // does nothing.
    QPointer<GatekeeperSettingsView> self(this);
    m_identitiesObservation =
        center.addObserver(CodeSigningIdentitiesDidChangeNotificationName, nullptr, std::nullopt,
                           [self](const ov::Notification&) {
                               if (self)
                                   self->updateCodeSigningIdentitiesPopup();
                           });
    m_accountsObservation =
        center.addObserver(NotarizationIdentitiesDidChangeNotificationName, nullptr, std::nullopt,
                           [self](const ov::Notification&) {
                               if (self)
                                   self->updateNotarizationIdentitiesPopup();
                           });
    // Comes after the observers are set, so a change cannot slip in between the reload and the
    // start of observing.
    updateGatekeeperControls();
}

void GatekeeperSettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // A hidden view does no work for list changes; the next showEvent reads both lists afresh.
    m_identitiesObservation.reset();
    m_accountsObservation.reset();
}

void GatekeeperSettingsView::popupActivated(QComboBox* popup, int index) {
    // An ordinary identity or account item carries no action, and its invalid value converts to 0.
    const auto action = static_cast<ItemAction>(popup->itemData(index, kItemActionRole).toInt());
    switch (action) {
    case ItemAction::openURLForDevID:
        openURLForDevID();
        return;
    case ItemAction::setupAppleID:
        setupAppleID();
        return;
    case ItemAction::identityChanged:
        identityChanged();
        return;
    case ItemAction::none:
        break;
    }
    // Reached by ordinary items, which say what they stand for in their represented value; the
    // pop-up decides which setting that value belongs to.
    if (popup == m_codeSigningIdentitiesPopup)
        identityChanged();
    else
        notarizationIdentityChanged();
}

void GatekeeperSettingsView::updateGatekeeperControls() {
    OV_ASSERT_MAIN_THREAD();
    if (!m_pane->docWindowController())
        return;
    // findData searches the default user role, where the constructor put the tag. Setting the
    // index from code does not emit activated, so a refresh never turns into an edit.
    m_schemePopup->setCurrentIndex(
        m_schemePopup->findData(tagOf(m_pane->installer().gatekeeperScheme)));
    updateCodeSigningIdentitiesPopup();
    updateNotarizationIdentitiesPopup();
    updateGatekeeperVisibility();
}

void GatekeeperSettingsView::updateCodeSigningIdentitiesPopup() {
    OV_ASSERT_MAIN_THREAD();
    if (!m_pane->docWindowController())
        return;
    const auto identities = CodeSigningCenter::sharedCenter().knownInstallerIdentities();
    QComboBox* popup = m_codeSigningIdentitiesPopup;
    // Rebuilt from nothing each time. A combo box selects the first item added to an empty list by
    // itself, so each path below must set the index explicitly, or an identity nobody chose would
    // appear chosen.
    popup->clear();
    for (const CodeSigningIdentity& identity : identities) {
        popup->addItem(text(identity.name));
        // The hash is what gets stored and compared; the name is for display alone, so two
        // certificates with the same name stay distinct.
        popup->setItemData(popup->count() - 1, text(identity.hash), kRepresentedObjectRole);
    }
    if (identities.empty()) {
        popup->insertSeparator(popup->count());
        addActionItem(popup,
                      tr("A \u201cDeveloper ID: Installer\u201d certificate is required\u2026"),
                      ItemAction::openURLForDevID);
    }
    const std::optional<std::string>& stored = m_pane->installer().codeSigningIdentity;
    if (!stored) {
        // Nothing is stored, so nothing is shown as selected, even when identities are listed.
        popup->setCurrentIndex(-1);
        return;
    }
    int found = popup->findData(text(*stored), kRepresentedObjectRole);
    if (found < 0) {
        // A hash that no listed identity has stays stored and is shown as it is.
        popup->insertSeparator(popup->count());
        // With two identities listed, the separator takes index 2 and this item index 3, which
        // becomes the selection. The item carries the hash as its represented value, so choosing
        // it stores the same hash again.
        addActionItem(popup, text(*stored), ItemAction::identityChanged, text(*stored));
        found = popup->count() - 1;
    }
    popup->setCurrentIndex(found);
}

void GatekeeperSettingsView::updateNotarizationIdentitiesPopup() {
    OV_ASSERT_MAIN_THREAD();
    if (!m_pane->docWindowController())
        return;
    const auto accounts = NotarizationCenter::sharedCenter().identities();
    QComboBox* popup = m_notarizationIdentitiesPopup;
    popup->clear();
    for (const auto& account : accounts) {
        popup->addItem(accountTitle(*account));
        // The account is stored by its UUID, so a changed title does not break the link to it.
        popup->setItemData(popup->count() - 1, text(account->uuid()), kRepresentedObjectRole);
    }
    if (accounts.empty()) {
        popup->insertSeparator(popup->count());
        addActionItem(popup, tr("Enter your Apple ID credentials\u2026"), ItemAction::setupAppleID);
    }
    // Undoes the combo box's own selection of the first account added; it stays undone unless the
    // test below finds a stored account.
    popup->setCurrentIndex(-1);
    const PkgInstaller& installer = m_pane->installer();
    // An account counts only under the notarizing scheme. If its UUID is no longer listed,
    // findData gives -1 and the pop-up stays blank; unlike a signing hash, it is not added as an
    // item.
    if (installer.gatekeeperScheme == GatekeeperScheme::codeSignAndNotarize &&
        installer.notarizationIdentity)
        popup->setCurrentIndex(
            popup->findData(text(*installer.notarizationIdentity), kRepresentedObjectRole));
}

void GatekeeperSettingsView::updateGatekeeperVisibility() {
    OV_ASSERT_MAIN_THREAD();
    if (!m_pane->docWindowController())
        return;
    const GatekeeperScheme scheme = m_pane->installer().gatekeeperScheme;
    // Signing alone shows the stack with the identity row and hides the account row; notarizing
    // shows both rows; "Do not sign" hides everything below the scheme.
    m_codeSigningAndNotarizationStack->setVisible(scheme != GatekeeperScheme::none);
    m_codeSigningCertContainerView->setVisible(scheme != GatekeeperScheme::none);
    m_notarizationAppleIDContainerView->setVisible(scheme == GatekeeperScheme::codeSignAndNotarize);
}

void GatekeeperSettingsView::gatekeeperSchemeChanged() {
    OV_ASSERT_MAIN_THREAD();
    const PkgInstaller& installer = m_pane->installer();
    // Copies, because the values are cleared below before they reach the editor; the installer
    // itself must change only through the edit.
    std::optional<std::string> identity = installer.codeSigningIdentity;
    std::optional<std::string> account = installer.notarizationIdentity;
    const int tag = m_schemePopup->currentData().toInt();
    // Starts from the stored scheme, so a tag that matches no item leaves the scheme as it was.
    GatekeeperScheme scheme = installer.gatekeeperScheme;
    for (const SchemeItem& item : kSchemeItems)
        if (item.tag == tag)
            scheme = item.scheme;
    // A choice that the new scheme cannot use is dropped. Going from notarizing to signing alone
    // keeps the identity and clears the account; going to "Do not sign" clears both, and returning
    // later does not bring them back.
    if (scheme == GatekeeperScheme::none)
        identity.reset();
    if (scheme != GatekeeperScheme::codeSignAndNotarize)
        account.reset();
    // The scheme and both choices go out in one call, so the editor receives a consistent set
    // rather than three separate changes.
    setGatekeeper(scheme, identity, account);
}

void GatekeeperSettingsView::setGatekeeper(GatekeeperScheme scheme,
                                           const std::optional<std::string>& codeSigningIdentity,
                                           const std::optional<std::string>& notarizationIdentity) {
    OV_ASSERT_MAIN_THREAD();
    // The pane shows the stored values again when the editor's notice comes.
    m_pane->document().editor().setGatekeeper(scheme, codeSigningIdentity, notarizationIdentity,
                                              {});
}

void GatekeeperSettingsView::identityChanged() {
    OV_ASSERT_MAIN_THREAD();
    const QVariant represented = m_codeSigningIdentitiesPopup->currentData(kRepresentedObjectRole);
    // Rejects an item without a represented string, and also the invalid value that currentData
    // gives when nothing is selected.
    if (represented.typeId() != QMetaType::QString)
        return;
    setCodeSigningIdentity(represented.toString().toStdString());
}

void GatekeeperSettingsView::notarizationIdentityChanged() {
    OV_ASSERT_MAIN_THREAD();
    const QVariant represented = m_notarizationIdentitiesPopup->currentData(kRepresentedObjectRole);
    if (represented.typeId() != QMetaType::QString)
        return;
    // The account is looked up again because the list may have changed since the pop-up was
    // filled; if it is gone, the stored choice stays as it is.
    if (const auto account = NotarizationCenter::sharedCenter().identityWithUUID(
            represented.toString().toStdString()))
        setNotarizationIdentity(account->uuid());
}

void GatekeeperSettingsView::setCodeSigningIdentity(const std::optional<std::string>& identity) {
    OV_ASSERT_MAIN_THREAD();
    setIdentity(&PkgInstaller::codeSigningIdentity, identity);
}

void GatekeeperSettingsView::setNotarizationIdentity(const std::optional<std::string>& identity) {
    OV_ASSERT_MAIN_THREAD();
    setIdentity(&PkgInstaller::notarizationIdentity, identity);
}

// Shared by both setters. The member pointer names the field to change, and the explicit reference
// return lets the editor write to that field in place rather than to a copy.
void GatekeeperSettingsView::setIdentity(IdentityField field,
                                         const std::optional<std::string>& identity) {
    m_pane->document().editor().setSetting([field](PkgInstaller &
                                                   installer) -> auto& { return installer.*field; },
                                           identity, {});
}

void GatekeeperSettingsView::setupAppleID() {
    OV_ASSERT_MAIN_THREAD();
    // The user picked a command, not an account, so its title must not stay in the pop-up as if it
    // were the selection.
    m_notarizationIdentitiesPopup->setCurrentIndex(-1);
    auto* panel = new AppleIDSetupPanel;
    // The sheet answers after this method has returned, and the view may be gone by then.
    QPointer<GatekeeperSettingsView> self(this);
    panel->beginSheetModalFor(window(), [self, panel](int response) {
        // Closing the sheet without OK, or without an account, leaves the stored choice alone.
        if (!self || response != AppleIDSetupPanel::NSModalResponseOK || !panel->identity)
            return;
        // The new account becomes the project's choice as an edit of its own: undoable, and the
        // document counts as edited, so the choice is saved with it.
        self->setNotarizationIdentity(panel->identity->uuid());
        // Must follow the edit, because the refill reads the selection back from the installer.
        self->updateNotarizationIdentitiesPopup();
    });
}

// Leads to the page for obtaining a certificate and changes no setting, so a stored identity is
// kept.
void GatekeeperSettingsView::openURLForDevID() {
    OV_ASSERT_MAIN_THREAD();
    ov::Workspace::shared().openURL(QUrl(QString::fromLatin1(kDeveloperIDURL)));
}

} // namespace cw
