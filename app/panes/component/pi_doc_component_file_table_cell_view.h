// One row of a component's payload list: the item's icon and name, its source as a
// file-reference control, and its install destination as one of seventeen standard folders
// plus a free sub-path below it; a delete button removes the item.
//
// The row edits a copy of its file and hands itself to the table controller that made it,
// which commits the component; it never touches the document. A payload file cannot lose its
// source through its row: removing or clearing the source puts the stored one back.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "app/model/pkg_component_file.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace cw {

class PIDocComponentFilesTableViewController;
class PkgFileReferenceControl;

class PIDocComponentFileTableCellView : public QWidget {
    Q_OBJECT

public:
    explicit PIDocComponentFileTableCellView(QWidget* parent = nullptr);
    ~PIDocComponentFileTableCellView() override;

    // The install folders of the pop-up, in pop-up order.
    [[nodiscard]] static const std::vector<std::string>& destinationFolders();
    // The most specific folder of destinationFolders() that the destination is or lies in
    // (matched at a "/" boundary); "/" when none is.
    [[nodiscard]] static std::string destinationFolder(std::string_view destination);
    // What follows that folder and its "/"; empty when the destination is the folder; the whole
    // destination when it lies in no known folder.
    [[nodiscard]] static std::string destinationSubpath(std::string_view destination);
    // The folder alone for an empty sub-path, else folder "/" sub-path; one leading "/" of the
    // sub-path is dropped and no second separator follows a folder ending in "/".
    [[nodiscard]] static std::string joinedDestination(const std::string& folder,
                                                       const std::string& subpath);

    [[nodiscard]] PIDocComponentFilesTableViewController* tableViewController() const {
        return m_tableViewController;
    }
    void setTableViewController(PIDocComponentFilesTableViewController* controller) {
        m_tableViewController = controller;
    }
    [[nodiscard]] const std::optional<PkgComponentFile>& file() const { return m_file; }
    // Refills the controls.
    void setFile(std::optional<PkgComponentFile> file);
    void updateFileDisplay();

    [[nodiscard]] QLabel* iconImageView() const { return m_iconImageView; }
    [[nodiscard]] QLabel* nameField() const { return m_nameField; }
    [[nodiscard]] PkgFileReferenceControl* referenceControl() const { return m_referenceControl; }
    [[nodiscard]] QComboBox* destPathPopup() const { return m_destPathPopup; }
    [[nodiscard]] QLineEdit* destSubpathField() const { return m_destSubpathField; }
    [[nodiscard]] QToolButton* deleteButton() const { return m_deleteButton; }

public slots:
    void fileReferenceChanged();
    void destinationPathChanged();
    void deleteFile();

private:
    QPointer<PIDocComponentFilesTableViewController> m_tableViewController;
    std::optional<PkgComponentFile> m_file;
    QLabel* m_iconImageView;
    QLabel* m_nameField;
    PkgFileReferenceControl* m_referenceControl;
    QComboBox* m_destPathPopup;
    QLineEdit* m_destSubpathField;
    QToolButton* m_deleteButton;
};

} // namespace cw
