/*
 * Shows one payload file as a row of controls and turns their changes back into a changed file.
 * setFile() stores a copy and updateFileDisplay() writes it to the controls; an edit runs the
 * other way, into the copy first, then through the display, and last to the table controller,
 * which is handed the row itself. The file keeps its destination as one string, which is split
 * into a listed folder and a sub-path for display and joined again on an edit. Without a table
 * controller, edits stay in the row's own copy.
 */
#include "app/panes/component/pi_doc_component_file_table_cell_view.h"

#include "app/panes/component/payload_files_model.h"
#include "app/panes/component/pi_doc_component_files_table_view_controller.h"
#include "app/panes/component/pkg_file_reference_control.h"
#include "appkit/workspace.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

namespace cw {

namespace {

constexpr int kIconSize = 32;

} // namespace

PIDocComponentFileTableCellView::PIDocComponentFileTableCellView(QWidget* parent)
    : QWidget(parent), m_iconImageView(new QLabel(this)), m_nameField(new QLabel(this)),
      m_referenceControl(new PkgFileReferenceControl(this)), m_destPathPopup(new QComboBox(this)),
      m_destSubpathField(new QLineEdit(this)), m_deleteButton(new QToolButton(this)) {
    m_iconImageView->setFixedSize(kIconSize, kIconSize);
    QFont bold = m_nameField->font();
    bold.setBold(true);
    m_nameField->setFont(bold);
    m_nameField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The item texts are the folders themselves: updateFileDisplay() finds the item by its text,
    // and destinationPathChanged() reads the text back as the folder.
    for (const std::string& folder : destinationFolders())
        m_destPathPopup->addItem(QString::fromStdString(folder));
    m_destSubpathField->setPlaceholderText(tr("Sub-path"));
    m_deleteButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_deleteButton->setAutoRaise(true);
    m_deleteButton->setToolTip(tr("Remove from Package"));

    // Grid columns: icon, captions and name, fields, delete button. The field column takes the
    // spare width; the source control and the destination also run on under the button.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setVerticalSpacing(4);
    layout->addWidget(m_iconImageView, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(m_nameField, 0, 1);
    layout->addWidget(m_deleteButton, 0, 3, Qt::AlignRight);
    layout->addWidget(new QLabel(tr("Source:"), this), 1, 1);
    layout->addWidget(m_referenceControl, 1, 2, 1, 2);
    layout->addWidget(new QLabel(tr("Destination:"), this), 2, 1);
    auto* destination = new QHBoxLayout;
    destination->addWidget(m_destPathPopup);
    destination->addWidget(new QLabel(QStringLiteral("/"), this));
    destination->addWidget(m_destSubpathField, 1);
    layout->addLayout(destination, 2, 2, 1, 2);
    layout->setColumnStretch(2, 1);

    connect(m_referenceControl, &PkgFileReferenceControl::actionSent, this,
            &PIDocComponentFileTableCellView::fileReferenceChanged);
    // activated comes only from a user's choice, unlike currentIndexChanged, so the
    // setCurrentIndex() in updateFileDisplay() does not come back as an edit.
    connect(m_destPathPopup, &QComboBox::activated, this,
            &PIDocComponentFileTableCellView::destinationPathChanged);
    // Sent on Return or when the field loses focus, not for each key, so a half-typed path is not
    // committed letter by letter. setText() does not send it.
    connect(m_destSubpathField, &QLineEdit::editingFinished, this,
            &PIDocComponentFileTableCellView::destinationPathChanged);
    connect(m_deleteButton, &QToolButton::clicked, this,
            &PIDocComponentFileTableCellView::deleteFile);
}

PIDocComponentFileTableCellView::~PIDocComponentFileTableCellView() = default;

// Built on the first call and kept for the life of the program, so the reference stays valid. It
// must contain "/", the fallback of destinationFolder(), or the popup would have no item for it.
const std::vector<std::string>& PIDocComponentFileTableCellView::destinationFolders() {
    static const std::vector<std::string> folders = {
        "/",
        "/Applications",
        "/Applications/Utilities",
        "/Library",
        "/Library/Application Support",
        "/Library/Audio/Plug-Ins",
        "/Library/Audio/Plug-Ins/Components",
        "/Library/Audio/Plug-Ins/VST3",
        "/Library/Components",
        "/Library/Extensions",
        "/Library/LaunchAgents",
        "/Library/LaunchDaemons",
        "/Library/QuickLook",
        "/Library/Screen Savers",
        "/Library/Services",
        "/Library/Spotlight",
        "/Library/Workflows",
    };
    return folders;
}

// Picks the longest listed folder that holds the destination. "/Library/Audio/Plug-Ins/VST3/X"
// lies in "/Library", "/Library/Audio/Plug-Ins" and "/Library/Audio/Plug-Ins/VST3"; sorting by
// length makes the last one win.
std::string PIDocComponentFileTableCellView::destinationFolder(std::string_view destination) {
    // A copy is sorted, since the shared list gives the popup its order.
    std::vector<std::string> folders = destinationFolders();
    std::stable_sort(
        folders.begin(), folders.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& folder : folders) {
        // The added separator keeps matches to whole names, so "/LibraryOld" is not in "/Library".
        // For "/" the prefix becomes "//", so "/usr/local" matches no entry and takes the fallback
        // below.
        if (destination == folder || destination.starts_with(folder + "/"))
            return folder;
    }
    return "/";
}

// The part after the folder: "/Applications/Tools" gives "Tools", and a listed folder itself gives
// an empty text. A destination under the root is returned whole, "/usr/local/bin" with its leading
// separator, which joinedDestination() drops again.
std::string PIDocComponentFileTableCellView::destinationSubpath(std::string_view destination) {
    const std::string folder = destinationFolder(destination);
    if (destination == folder)
        return {};
    const std::string prefix = folder + "/";
    if (destination.starts_with(prefix))
        destination.remove_prefix(prefix.size());
    return std::string(destination);
}

std::string PIDocComponentFileTableCellView::joinedDestination(const std::string& folder,
                                                               const std::string& subpath) {
    // One leading separator is dropped, so "Tools" and "/Tools" under "/Applications" both give
    // "/Applications/Tools".
    std::string_view rest = subpath;
    if (rest.starts_with('/'))
        rest.remove_prefix(1);
    // An empty sub-path, or a lone "/", means the folder itself, without a trailing separator.
    if (rest.empty())
        return folder;
    // The root folder already ends in the separator: "/" and "usr/local/bin" make
    // "/usr/local/bin".
    if (folder.ends_with('/'))
        return folder + std::string(rest);
    return folder + "/" + std::string(rest);
}

// The row works on its own copy, so later changes to the model's file show only after another
// call.
void PIDocComponentFileTableCellView::setFile(std::optional<PkgComponentFile> file) {
    m_file = std::move(file);
    updateFileDisplay();
}

void PIDocComponentFileTableCellView::updateFileDisplay() {
    // Index -1 leaves the popup without a choice, one of the two states in which
    // destinationPathChanged() does nothing.
    if (!m_file) {
        m_iconImageView->setPixmap(QPixmap());
        m_nameField->clear();
        m_referenceControl->setFileReference(std::nullopt);
        m_referenceControl->updateDisplay();
        m_destPathPopup->setCurrentIndex(-1);
        m_destSubpathField->clear();
        return;
    }
    const PkgFileReference& source = m_file->source;
    // Stays empty when the reference gives no location or the file does not exist. It is set all
    // the same, because a row view is refilled with other files and would otherwise keep the
    // previous icon.
    QPixmap icon;
    if (const auto url = source.url(); url && source.fileExists())
        icon = ov::Workspace::shared()
                   .iconForFile(QString::fromStdString(url->string()))
                   .pixmap(kIconSize, kIconSize);
    m_iconImageView->setPixmap(icon);

    m_nameField->setText(QString::fromStdString(PayloadFilesModel::displayName(*m_file)));

    m_referenceControl->setFileReference(source);
    m_referenceControl->updateDisplay();
    // The lookup finds an item, as destinationFolder() answers only folders from the list the
    // popup was filled with.
    m_destPathPopup->setCurrentIndex(
        m_destPathPopup->findText(QString::fromStdString(destinationFolder(m_file->destination))));
    m_destSubpathField->setText(QString::fromStdString(destinationSubpath(m_file->destination)));
}

void PIDocComponentFileTableCellView::destinationPathChanged() {
    if (m_destPathPopup->currentIndex() < 0 || !m_file)
        return;
    m_file->destination = joinedDestination(m_destPathPopup->currentText().toStdString(),
                                            m_destSubpathField->text().toStdString());
    // Splitting the joined path again may move the boundary: "/Library" with
    // "Audio/Plug-Ins/VST3/X" comes back as the folder "/Library/Audio/Plug-Ins/VST3" with the
    // sub-path "X".
    updateFileDisplay();
    if (m_tableViewController)
        m_tableViewController->updateFile(this);
}

void PIDocComponentFileTableCellView::fileReferenceChanged() {
    if (!m_file)
        return;
    const std::optional<PkgFileReference> reference = m_referenceControl->fileReference();
    // A file cannot be left without a source: when the control comes back empty, the old reference
    // is put back and nothing is committed.
    if (!reference) {
        m_referenceControl->setFileReference(m_file->source);
        m_referenceControl->updateDisplay();
        return;
    }
    m_file->source = *reference;
    // Name and icon follow the new source at once. If the model later delivers an equal file, the
    // delegate's setEditorData() leaves the row as it is.
    updateFileDisplay();
    if (m_tableViewController)
        m_tableViewController->updateFile(this);
}

// Leaves the removal to the table controller and uses nothing of the row afterwards, as the editor
// may go away with its file.
void PIDocComponentFileTableCellView::deleteFile() {
    if (m_tableViewController)
        m_tableViewController->deleteFile(this);
}

} // namespace cw
