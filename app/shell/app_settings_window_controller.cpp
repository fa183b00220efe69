/*
 * Builds the settings window and keeps its two tables in step with the signing and notarization
 * stores. Buttons and double clicks change a store or open a sheet; the tables are refilled by the
 * observers set up in the constructor, not by the actions themselves. A row number is the only
 * link between an accounts row and its account, so actions fetch the list again and check the row
 * against it. The remove button follows the table's selection, and the grid colour lives in the
 * window with its swatch.
 */
#include "app/shell/app_settings_window_controller.h"

#include "app/build/code_signing_center.h"
#include "app/build/notarization_center.h"
#include "app/document/apple_id_setup_panel.h"
#include "app/document/named_image.h"
#include "appkit/dialogs.h"
#include "foundation/main_queue.h"
#include "platform/keychain/keychain_error.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace cw {

namespace {

// The QPointer turns null when the window is deleted, by whatever route, so shared() makes a new
// one instead of returning a dangling pointer.
QPointer<AppSettingsWindowController>& sharedInstance() {
    static QPointer<AppSettingsWindowController> instance;
    return instance;
}

// Makes an empty one-column list without a parent; the window's layout takes it over.
QTableWidget* makeTable(const QString& name) {
    auto* table = new QTableWidget(0, 1);
    table->setObjectName(name);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // Works with the header hidden too: the single column fills the table's width.
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without this a double click would open a text editor in the cell as well as the account
    // sheet.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setIconSize(QSize(16, 16));
    return table;
}

QLabel* makeHeading(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* makeSmallButton(const QString& text, const QString& toolTip, const QString& name) {
    auto* button = new QPushButton(text);
    button->setToolTip(toolTip);
    button->setObjectName(name);
    button->setFixedWidth(32);
    return button;
}

// Draws the picture on the colour button, 28 by 14 to match its icon size.
QIcon swatch(const QColor& color) {
    QPixmap pixmap(28, 14);
    // A new pixmap's contents are undefined; clearing it also lets a translucent colour show as
    // such.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 0, 0, 90));
    painter.setBrush(color);
    // The half-pixel inset keeps the one-pixel outline inside the pixmap: across, 0.5 + 27 = 27.5
    // of 28; down, 0.5 + 13 = 13.5 of 14.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 27, 13), 3, 3);
    return QIcon(pixmap);
}

} // namespace

// Qt::Window keeps this a window of its own even when a parent is given. The members are created
// without parents and get theirs when the layouts are put together.
AppSettingsWindowController::AppSettingsWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window), m_alignmentGridColorWell(new QPushButton),
      m_certificatesTableView(makeTable(QStringLiteral("certificatesTableView"))),
      m_accountsTableView(makeTable(QStringLiteral("accountsTableView"))),
      m_reloadCertificatesButton(new QPushButton(tr("Refresh"))),
      m_addAccountButton(makeSmallButton(QStringLiteral("+"), tr("Add an account"),
                                         QStringLiteral("addAccountButton"))),
      m_removeAccountButton(makeSmallButton(QStringLiteral("\u2212"), tr("Remove the account"),
                                            QStringLiteral("removeAccountButton"))) {
    OV_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("AppSettingsWindowController"));
    setWindowTitle(tr("Settings"));
    m_alignmentGridColorWell->setObjectName(QStringLiteral("alignmentGridColorWell"));
    m_alignmentGridColorWell->setIconSize(QSize(28, 14));
    m_alignmentGridColorWell->setIcon(swatch(m_alignmentGridColor));
    m_reloadCertificatesButton->setObjectName(QStringLiteral("reloadCertificatesButton"));
    m_reloadCertificatesButton->setToolTip(tr("List the signing identities again"));

    auto* certificatesHeader = new QHBoxLayout;
    certificatesHeader->addWidget(makeHeading(tr("Developer ID Installer Certificates")));
    certificatesHeader->addStretch(1);
    certificatesHeader->addWidget(m_reloadCertificatesButton);

    auto* accountButtons = new QHBoxLayout;
    accountButtons->setSpacing(0);
    accountButtons->addWidget(m_addAccountButton);
    accountButtons->addWidget(m_removeAccountButton);
    accountButtons->addStretch(1);

    auto* gridRow = new QHBoxLayout;
    gridRow->addWidget(new QLabel(tr("Alignment grid colour:")));
    gridRow->addWidget(m_alignmentGridColorWell);
    gridRow->addStretch(1);

    // Adding the row layouts to this one makes the window the parent, and so the owner, of the
    // widgets in them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(certificatesHeader);
    layout->addWidget(m_certificatesTableView, 1);
    layout->addSpacing(8);
    layout->addWidget(makeHeading(tr("Notarization Accounts")));
    layout->addWidget(m_accountsTableView, 1);
    layout->addLayout(accountButtons);
    layout->addSpacing(8);
    layout->addLayout(gridRow);
    resize(520, 460);

    connect(m_reloadCertificatesButton, &QPushButton::clicked, this,
            [this] { reloadCertificates(); });
    connect(m_addAccountButton, &QPushButton::clicked, this, [this] { addAccount(); });
    connect(m_removeAccountButton, &QPushButton::clicked, this, [this] { removeAccount(); });
    connect(m_accountsTableView, &QTableWidget::itemDoubleClicked, this,
            [this] { accountDoubleClicked(); });
    // Keeps the remove button right for clicks and keyboard moves alike.
    connect(m_accountsTableView, &QTableWidget::itemSelectionChanged, this,
            [this] { updateRemoveAccountButton(); });
    connect(m_alignmentGridColorWell, &QPushButton::clicked, this, [this] {
        QPointer<AppSettingsWindowController> self(this);
        auto* dialog = new QColorDialog(m_alignmentGridColor, this);
        // The grid colour may be translucent: the default has alpha 128 of 255, about half.
        dialog->setOption(QColorDialog::ShowAlphaChannel);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Sent only when the user accepts, so cancelling leaves the colour as it was.
        connect(dialog, &QColorDialog::colorSelected, this,
                [this](const QColor& color) { setAlignmentGridColor(color); });
        // Returns at once; the dialog deletes itself when closed.
        dialog->open();
    });

    // Both lists follow their stores for as long as the window exists.
    auto& center = ov::NotificationCenter::defaultCenter();
    // The callbacks use a raw this, so the tokens are members and go when the window goes.
    m_accountsObservation =
        center.addObserver(NotarizationIdentitiesDidChangeNotificationName, nullptr, std::nullopt,
                           [this](const ov::Notification&) { reloadAccounts(); });
    m_certificatesObservation =
        center.addObserver(CodeSigningIdentitiesDidChangeNotificationName, nullptr, std::nullopt,
                           [this](const ov::Notification&) { reloadCertificateTable(); });
    // The tables are still empty, so this starts the remove button disabled.
    updateRemoveAccountButton();
}

AppSettingsWindowController::~AppSettingsWindowController() = default;

AppSettingsWindowController& AppSettingsWindowController::shared() {
    QPointer<AppSettingsWindowController>& instance = sharedInstance();
    if (!instance)
        instance = new AppSettingsWindowController;
    return *instance;
}

void AppSettingsWindowController::setShared(AppSettingsWindowController* controller) {
    QPointer<AppSettingsWindowController>& instance = sharedInstance();
    // Passing the stored window again must not delete it. Passing null deletes the stored one, and
    // the next shared() makes a fresh window.
    if (instance && instance != controller)
        delete instance.data();
    instance = controller;
}

void AppSettingsWindowController::showWindow() {
    OV_ASSERT_MAIN_THREAD();
    show();
    // show() alone does nothing for a window that is already visible behind others.
    raise();
    activateWindow();
    reloadCertificateTable();
    reloadAccounts();
}

// Only asks the signing store to list again; the table changes when the store's notification
// reaches reloadCertificateTable().
void AppSettingsWindowController::reloadCertificates() {
    OV_ASSERT_MAIN_THREAD();
    CodeSigningCenter::sharedCenter().refreshSigningIdentities();
}

void AppSettingsWindowController::reloadCertificateTable() {
    OV_ASSERT_MAIN_THREAD();
    const auto identities = CodeSigningCenter::sharedCenter().knownInstallerIdentities();
    // Rows beyond the new count are dropped with their items; rows that remain get new items
    // below.
    m_certificatesTableView->setRowCount(static_cast<int>(identities.size()));
    const QIcon shield = namedImage(QStringLiteral("checkmark.shield"));
    for (int row = 0; row < static_cast<int>(identities.size()); ++row) {
        auto* item = new QTableWidgetItem(
            shield, QString::fromStdString(identities[static_cast<std::size_t>(row)].name));
        // The table owns the item and deletes the one it replaces.
        m_certificatesTableView->setItem(row, 0, item);
    }
}

// Fills row i from accounts[i]; accountDoubleClicked() and removeAccount() rely on this order, so
// sorting or filtering the table would make them act on the wrong account.
void AppSettingsWindowController::reloadAccounts() {
    OV_ASSERT_MAIN_THREAD();
    const auto accounts = NotarizationCenter::sharedCenter().identities();
    // Read before setRowCount(), which can move the current row when it removes rows; -1 when
    // there is none.
    const int selected = m_accountsTableView->currentRow();
    m_accountsTableView->setRowCount(static_cast<int>(accounts.size()));
    const QIcon person = namedImage(QStringLiteral("person.crop.circle"));
    const QIcon key = namedImage(QStringLiteral("key"));
    // Drawn for the window's present pixel ratio, so it stays sharp on dense screens.
    const QIcon warning =
        QIcon(tintedPixmap(namedImage(QStringLiteral("exclamationmark.triangle.fill")),
                           QSize(16, 16), devicePixelRatioF(), QColor(255, 149, 0)));
    for (int row = 0; row < static_cast<int>(accounts.size()); ++row) {
        const auto& account = accounts[static_cast<std::size_t>(row)];
        // An account that cannot notarize as it stands (no team, or no issuer) is marked.
        const bool incomplete =
            account->isAPIKey() ? account->issuerID().empty() : account->teamID().empty();
        // The warning wins over the kind of account; only complete ones show the key or the
        // person.
        const QIcon icon = incomplete ? warning : account->isAPIKey() ? key : person;
        m_accountsTableView->setItem(
            row, 0, new QTableWidgetItem(icon, QString::fromStdString(account->title())));
    }
    // With three accounts and row 2 selected, losing one leaves two: 2 >= 2, so the selection is
    // cleared rather than passing to a neighbour. The cast to int matters, as -1 compared with an
    // unsigned size would count as large.
    if (selected >= static_cast<int>(accounts.size()))
        m_accountsTableView->clearSelection();
    updateRemoveAccountButton();
}

void AppSettingsWindowController::updateRemoveAccountButton() {
    OV_ASSERT_MAIN_THREAD();
    // Asks for the selection, not the current row, which can remain after clearSelection().
    m_removeAccountButton->setEnabled(!m_accountsTableView->selectedItems().isEmpty());
}

// The panel gets no identity here, unlike in accountDoubleClicked(). Its result is ignored because
// a saved account arrives through the store's notification.
void AppSettingsWindowController::addAccount() {
    OV_ASSERT_MAIN_THREAD();
    auto* panel = new AppleIDSetupPanel;
    panel->beginSheetModalFor(this, [](int) {});
}

void AppSettingsWindowController::accountDoubleClicked() {
    OV_ASSERT_MAIN_THREAD();
    const auto selected = m_accountsTableView->selectedItems();
    if (selected.isEmpty())
        return;
    const auto accounts = NotarizationCenter::sharedCenter().identities();
    const auto row = static_cast<std::size_t>(selected.front()->row());
    // The list is fetched anew and may be shorter than the table shows; a row past its end is
    // ignored.
    if (row >= accounts.size())
        return;
    auto* panel = new AppleIDSetupPanel;
    panel->identity = accounts[row];
    panel->beginSheetModalFor(this, [](int) {});
}

void AppSettingsWindowController::removeAccount() {
    OV_ASSERT_MAIN_THREAD();
    const auto selected = m_accountsTableView->selectedItems();
    if (selected.isEmpty())
        return;
    NotarizationCenter& center = NotarizationCenter::sharedCenter();
    const auto accounts = center.identities();
    const auto row = static_cast<std::size_t>(selected.front()->row());
    if (row >= accounts.size())
        return;
    // On success the row goes through the change notification. The two handlers tell apart a
    // secret that could not be deleted and a list that could not be written.
    try {
        // Deletes the stored secret first; an account whose secret stays is kept.
        center.removeIdentity(accounts[row]);
    } catch (const keychain::KeychainError& error) {
        showError(tr("The account could not be removed from the secret store."),
                  QString::fromStdString(error.what()));
    } catch (const ov::OVError& error) {
        showError(tr("The notarization accounts could not be saved."),
                  QString::fromStdString(error.what()));
    }
    // Brings the button in line with the selection whether or not the removal worked.
    updateRemoveAccountButton();
}

// Changes the colour and its swatch together; the next colour dialog starts from this value.
void AppSettingsWindowController::setAlignmentGridColor(const QColor& color) {
    m_alignmentGridColor = color;
    m_alignmentGridColorWell->setIcon(swatch(color));
}

// Only informs: the answer to the alert is ignored.
void AppSettingsWindowController::showError(const QString& text, const QString& informativeText) {
    ov::Dialogs::shared().runAlert(this, {ov::AlertStyle::warning, text, informativeText, {}},
                                   [](int) {});
}

} // namespace cw
