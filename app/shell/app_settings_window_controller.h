// The application's settings window: the Developer ID Installer signing identities (with a button
// that lists them again) and the saved notarization accounts (Apple ID and API-key accounts),
// which are added, edited (double click) and removed here through the Apple ID sheet; plus the
// colour well of the alignment grid. Both lists follow their store's change notification, so an
// identity imported or an account added while the window is open shows at once.
//
// One window per run (shared()); closing it hides it. The rows are not copied: every reload reads
// the stores afresh, the identities as the signing store knows them, so showing the window never
// waits for a keychain listing (the listing's notice fills the table).
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Failures: a secret
// that cannot be deleted or a list that cannot be written is told in an alert; the window itself
// throws nothing.
#pragma once

#include "foundation/notification_center.h"

#include <QColor>
#include <QWidget>

class QPushButton;
class QTableWidget;

namespace cw {

class AppSettingsWindowController : public QWidget {
    Q_OBJECT

public:
    explicit AppSettingsWindowController(QWidget* parent = nullptr);
    ~AppSettingsWindowController() override;

    // The one instance, made on first use. setShared() replaces (and deletes) the stored one.
    [[nodiscard]] static AppSettingsWindowController& shared();
    static void setShared(AppSettingsWindowController* controller);

    // Shows the window with freshly loaded tables.
    void showWindow();

    // Actions.
    void reloadCertificates();
    void addAccount();
    void accountDoubleClicked();
    void removeAccount();

    void reloadAccounts();
    void reloadCertificateTable();
    void updateRemoveAccountButton();

    [[nodiscard]] QTableWidget* certificatesTableView() const { return m_certificatesTableView; }
    [[nodiscard]] QTableWidget* accountsTableView() const { return m_accountsTableView; }
    [[nodiscard]] QPushButton* addAccountButton() const { return m_addAccountButton; }
    [[nodiscard]] QPushButton* removeAccountButton() const { return m_removeAccountButton; }
    [[nodiscard]] QPushButton* alignmentGridColorWell() const { return m_alignmentGridColorWell; }
    [[nodiscard]] QColor alignmentGridColor() const { return m_alignmentGridColor; }

private:
    void setAlignmentGridColor(const QColor& color);
    void showError(const QString& text, const QString& informativeText);

    QPushButton* m_alignmentGridColorWell;
    QTableWidget* m_certificatesTableView;
    QTableWidget* m_accountsTableView;
    QPushButton* m_reloadCertificatesButton;
    QPushButton* m_addAccountButton;
    QPushButton* m_removeAccountButton;
    QColor m_alignmentGridColor{0, 122, 255, 128};
    ov::ObservationToken m_accountsObservation;
    ov::ObservationToken m_certificatesObservation;
};

} // namespace cw
