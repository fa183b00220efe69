// The pane of one of the installer's four content documents (welcome, read me, licence,
// conclusion), one file per localization: a table of localizations (every code of the catalogue
// plus the codes in use, sorted by name, each with a checkbox and a mark for its file), and for
// the selected localization its file (the shared file-reference control), the file's kind, and a
// mock-up of the Installer window whose page shows the file as the Installer will.
//
//  1. Ticking a row adds its code without a file and opens the file chooser for it; unticking,
//     the remove button and the Delete key take the selected code and its file out. A code the
//     catalogue does not know comes in through "Custom…" of the add button, and must be a
//     localization code (isValidLocalizationCode); a code already in use keeps its file.
//  2. Dropping one text, RTF, RTFD or HTML file on a row makes it that row's file (relative to the
//     project folder, absolute while the project was never saved) and ticks the row.
//  3. Every edit goes through updateContentFile(): one undo step on the document's undo manager,
//     none when the value does not change; then the rows are brought to the new value (a model
//     keyed by code: only the rows that differ change), keeping the selected codes selected.
//  4. Choosing a file whose type differs from the other localizations' files warns in an alert;
//     the file stays set. Mixed types also turn every row's kind label red.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws; a
// refused code is explained in an alert.
#pragma once

#include "app/document/pi_doc_view_controller.h"
#include "app/model/pkg_installer.h"
#include "app/panes/installer/content_localizations.h"
#include "foundation/notification_center.h"

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMimeData;
class QTableView;
class QToolButton;

namespace cw {

class ContentLocalizationsModel;
class InstallerContentPreviewView;
class InstallerWindowPreviewView;
class PkgFileReferenceControl;

class PIDocContentFileViewController : public PIDocViewController {
    Q_OBJECT

public:
    static constexpr int kLocaleRowHeight = 26;
    static constexpr int kPlaceholderRowHeight = 28;

    explicit PIDocContentFileViewController(LocalizedContentFileIdentifier contentIdentifier,
                                            QWidget* parent = nullptr);
    ~PIDocContentFileViewController() override;

    [[nodiscard]] LocalizedContentFileIdentifier contentIdentifier() const {
        return m_contentIdentifier;
    }
    // The document's content file this pane edits; none while the pane has no document.
    [[nodiscard]] const PkgInstaller::LocalizedContentFile* contentFile() const;
    [[nodiscard]] const std::vector<ContentLocalizationItem>& listItems() const {
        return m_listItems;
    }

    void refresh() override;
    // Brings the rows to the content file keeping the selected codes selected, shows the
    // selection's file, and
    // hands the window preview the document's installer.
    void reload();
    // Shows the selected row's file in the control, the kind label and the content preview.
    void showSelectedFile();
    // The commit: stores `contentFile` with one undo step and reloads; nothing when unchanged.
    void updateContentFile(const PkgInstaller::LocalizedContentFile& contentFile);

    // The row the table reports as selected (the current row when it is selected); -1 for none.
    [[nodiscard]] int selectedRow() const;
    // The selected row's code; none without a selected localization row.
    [[nodiscard]] std::optional<std::string> selectedCode() const;

    // Puts `code` in use with `file` (without one: drops an earlier file), commits, selects its
    // row.
    void setLocalization(const std::string& code, const std::optional<PkgFileReference>& file);
    // Takes `code` and its file out of the content file.
    void removeLocalization(const std::string& code);
    // The checkbox of `row` was clicked: decided from the model, not from the checkbox.
    void toggleLocalization(int row);
    // The remove button and the Delete key: removes the selected localization.
    void removeSelection();
    // Asks for a code in a sheet, then addCustomLocalizationCode().
    void addCustomLocalization();
    // Adds a typed code and opens the file chooser for it; refuses an invalid code in an alert;
    // a code in use keeps its file (the chooser opens only when it has none).
    void addCustomLocalizationCode(const QString& code);
    // The action of the file-reference control.
    void fileReferenceChanged();

    // Whether a drop of `data` on `row` would be taken, and taking it.
    [[nodiscard]] bool acceptsDrop(int row, const QMimeData& data) const;
    bool performDrop(int row, const QMimeData& data);

    [[nodiscard]] QTableView* localesTableView() const { return m_localesTableView; }
    [[nodiscard]] ContentLocalizationsModel& localesModel() const { return *m_localesModel; }
    [[nodiscard]] PkgFileReferenceControl* fileReferenceControl() const {
        return m_fileReferenceControl;
    }
    [[nodiscard]] QLabel* fileReferenceTypeLabel() const { return m_fileReferenceTypeLabel; }
    [[nodiscard]] InstallerContentPreviewView* contentPreviewView() const {
        return m_contentPreviewView;
    }
    [[nodiscard]] InstallerWindowPreviewView* windowPreviewView() const {
        return m_windowPreviewView;
    }
    [[nodiscard]] QToolButton* addButton() const { return m_addButton; }

    // The message of the "Add Localization" sheet.
    [[nodiscard]] static QString customLocalizationMessage();

protected:
    void viewWillAppear() override;

private:
    [[nodiscard]] PkgInstaller::LocalizedContentFile* mutableContentFile() const;
    void fillRows();
    void fillAddMenu();
    void selectCodes(const std::vector<std::string>& codes,
                     const std::optional<std::string>& current);
    void chooseFileForSelection();
    void showAlert(const QString& text, const QString& informativeText);

    const LocalizedContentFileIdentifier m_contentIdentifier;
    std::vector<ContentLocalizationItem> m_listItems;
    bool m_ignoreSelectionChangeInTableView = false;
    ContentLocalizationsModel* m_localesModel = nullptr;
    QTableView* m_localesTableView = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_removeButton = nullptr;
    PkgFileReferenceControl* m_fileReferenceControl = nullptr;
    QLabel* m_fileReferenceTypeLabel = nullptr;
    InstallerWindowPreviewView* m_windowPreviewView = nullptr;
    InstallerContentPreviewView* m_contentPreviewView = nullptr;
    ov::ObservationToken m_settingEditsObservation;
};

} // namespace cw
