/*
 * Edits the localized files of one installer text: readme, license, conclusion or welcome. The
 * table lists the localizations from m_listItems, whose indices are the table's rows, and the
 * selected one has its file, kind and preview shown beside it. An edit copies the whole content
 * file, changes the copy and commits it through updateContentFile(). The observation of setting
 * edits then leads to reload(), which rebuilds the list and restores the selection by code. Code
 * that acts on a row therefore takes its code out before committing.
 */
#include "app/panes/installer/pi_doc_content_file_view_controller.h"

#include "app/document/pi_document.h"
#include "app/model/pkg_localization.h"
#include "app/panes/component/dropped_files.h"
#include "app/panes/component/pkg_file_reference_control.h"
#include "app/panes/installer/content_localizations_model.h"
#include "app/panes/installer/installer_content_preview_view.h"
#include "app/panes/installer/installer_pane_support.h"
#include "app/panes/installer/installer_window_preview_layout.h"
#include "app/panes/installer/installer_window_preview_view.h"
#include "appkit/dialogs.h"
#include "appkit/ovc_input_panel.h"
#include "foundation/content_type.h"
#include "foundation/main_queue.h"
#include "foundation/undo_manager.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace cw {

namespace {

using ContentFile = PkgInstaller::LocalizedContentFile;

// With the Installer window's preview beside it, the pane fits the window's first size.
constexpr int kTableWidth = 180;
const QString kEmDash = QStringLiteral("\u2014");

// The table: the pane decides about drops and the Delete key.
class LocalesTable final : public QTableView {
public:
    // Rows take drops but cannot be dragged out. Whether a drop is welcome depends on the row and
    // the file, so the handlers below ask the pane.
    explicit LocalesTable(PIDocContentFileViewController& pane) : m_pane(pane) {
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DropOnly);
        setDropIndicatorShown(true);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Backspace is the Delete key of a Mac keyboard; Delete is the one of a PC keyboard.
        if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
            m_pane.removeSelection();
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        // The enter event lets in whatever carries URLs, because refusing it here would also stop
        // the move events, and those decide row by row.
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        // Below the last row rowAt() gives -1, which the pane refuses.
        const int row = rowAt(event->position().toPoint().y());
        if (m_pane.acceptsDrop(row, *event->mimeData())) {
            // The pane stores a reference to the file, so the drop is reported as a copy whatever
            // action the source proposed; a move could make the source delete its file.
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
    void dropEvent(QDropEvent* event) override {
        const int row = rowAt(event->position().toPoint().y());
        if (m_pane.performDrop(row, *event->mimeData())) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    PIDocContentFileViewController& m_pane;
};

// The localized description of a type, each word capitalised ("Rich Text Document").
QString capitalisedWords(const QString& text) {
    QString result = text;
    bool startOfWord = true;
    for (QChar& c : result) {
        if (startOfWord && c.isLetter())
            c = c.toUpper();
        // A word starts after white space, and its other letters stay as they are: "HTML document"
        // becomes "HTML Document", while the r in "(rich" stays small because the bracket already
        // used up the start.
        startOfWord = c.isSpace();
    }
    return result;
}

// The check to make before reading items[row].code: it turns down -1, rows past the end of the
// list and the placeholder, which stands for no localization.
bool isLocaleRow(const std::vector<ContentLocalizationItem>& items, int row) {
    return row >= 0 && row < static_cast<int>(items.size()) && !items[row].isPlaceholder();
}

} // namespace

PIDocContentFileViewController::PIDocContentFileViewController(
    LocalizedContentFileIdentifier contentIdentifier, QWidget* parent)
    : PIDocViewController(parent), m_contentIdentifier(contentIdentifier) {
    OV_ASSERT_MAIN_THREAD();
    // The editing methods do not reload the pane themselves; a committed edit shows up because
    // this observation calls refresh().
    m_settingEditsObservation = observeOwnSettingEdits(*this, [this] { refresh(); });
    setObjectName(QStringLiteral("PIDocContentFileViewController"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    scroll->setWidget(content);
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(12, 12, 12, 12);
    columns->setSpacing(8);

    // The localizations and their buttons.
    auto* tableColumn = new QVBoxLayout;
    tableColumn->setSpacing(0);
    auto* table = new LocalesTable(*this);
    m_localesTableView = table;
    table->setObjectName(QStringLiteral("localesTableView"));
    m_localesModel = new ContentLocalizationsModel(this);
    m_localesModel->setPlaceholderColor(palette().color(QPalette::PlaceholderText));
    table->setModel(m_localesModel);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // Rows of one height: the table never measures them.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lowers the header's own minimum, which could otherwise hold the rows above the height set
    // next.
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setDefaultSectionSize(kLocaleRowHeight);
    // The second column is as wide as its contents, and the first takes what is left of the fixed
    // table width.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->setShowGrid(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFixedWidth(kTableWidth);
    table->setIconSize(QSize(14, 14));
    tableColumn->addWidget(table, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    m_addButton = new QToolButton(content);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setToolTip(tr("Add a localization"));
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    m_addButton->setMenu(new QMenu(m_addButton));
    m_removeButton = new QToolButton(content);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    m_removeButton->setText(QStringLiteral("\u2212"));
    m_removeButton->setToolTip(tr("Remove the selected localization"));
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch(1);
    tableColumn->addLayout(buttons);
    columns->addLayout(tableColumn);

    // The selected localization's file and the Installer window showing it.
    auto* fileColumn = new QVBoxLayout;
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(tr("File:"), content));
    m_fileReferenceControl = new PkgFileReferenceControl(content);
    m_fileReferenceControl->setObjectName(QStringLiteral("fileReferenceControl"));
    // acceptsDrop() reads this list back from the control, so dropped files are held to the same
    // types.
    m_fileReferenceControl->setAllowedContentTypes({ov::ContentType::rtf(), ov::ContentType::rtfd(),
                                                    ov::ContentType::plainText(),
                                                    ov::ContentType::html()});
    fileRow->addWidget(m_fileReferenceControl, 1);
    fileColumn->addLayout(fileRow);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(tr("Kind:"), content));
    m_fileReferenceTypeLabel = new QLabel(kEmDash, content);
    m_fileReferenceTypeLabel->setObjectName(QStringLiteral("fileReferenceTypeLabel"));
    kindRow->addWidget(m_fileReferenceTypeLabel, 1);
    fileColumn->addLayout(kindRow);
    m_windowPreviewView = new InstallerWindowPreviewView(content);
    m_windowPreviewView->setObjectName(QStringLiteral("windowPreviewView"));
    m_windowPreviewView->setFixedSize(m_windowPreviewView->sizeHint());
    // The file shows on the page of the Installer window, as the Installer shows it.
    m_contentPreviewView = new InstallerContentPreviewView(m_windowPreviewView);
    m_contentPreviewView->setObjectName(QStringLiteral("contentPreviewView"));
    m_contentPreviewView->setFrameShape(QFrame::NoFrame);
    // Lays the preview inside the painted page box. The box {180, 46, 420, 330} is at (196, 86) in
    // the view; one unit off each side gives (197, 87) with a size of 418 x 328, which leaves the
    // painted border visible.
    m_contentPreviewView->setGeometry(
        InstallerWindowPreviewView::toViewRect(kPreviewContentBox).adjusted(1, 1, -1, -1).toRect());
    fileColumn->addWidget(m_windowPreviewView, 0, Qt::AlignLeft | Qt::AlignTop);
    fileColumn->addStretch(1);
    columns->addLayout(fileColumn, 1);

    connect(m_addButton->menu(), &QMenu::aboutToShow, this, [this] { fillAddMenu(); });
    connect(m_removeButton, &QToolButton::clicked, this, [this] { removeSelection(); });
    connect(m_fileReferenceControl, &PkgFileReferenceControl::actionSent, this,
            [this] { fileReferenceChanged(); });
    // Connected after setModel(), because the view gets a new selection model with its model and a
    // connection to the earlier one would be lost.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_ignoreSelectionChangeInTableView)
            showSelectedFile();
    });
    m_localesModel->checkHandler = [this](int row) {
        // The click on the box; the content file decides, after the table has finished with the
        // click (the commit changes the rows).
        QMetaObject::invokeMethod(
            this, [this, row] { toggleLocalization(row); }, Qt::QueuedConnection);
    };
    fillAddMenu();
}

PIDocContentFileViewController::~PIDocContentFileViewController() = default;

namespace {

// Returns the member itself, not a copy, so the same choice serves for reading the open project
// and for the editor that writes to it. Welcome leaves the switch and is returned at the end,
// which gives the function a result on every path.
PkgInstaller::LocalizedContentFile& contentFileOf(PkgInstaller& project,
                                                  LocalizedContentFileIdentifier identifier) {
    switch (identifier) {
    case LocalizedContentFileIdentifier::readme:
        return project.readmeContent;
    case LocalizedContentFileIdentifier::license:
        return project.licenseContent;
    case LocalizedContentFileIdentifier::conclusion:
        return project.conclusionContent;
    case LocalizedContentFileIdentifier::welcome:
        break;
    }
    return project.welcomeContent;
}

} // namespace

// Null while the pane has no window controller, since there is no installer to ask for then.
// Callers test for it before they read or edit.
PkgInstaller::LocalizedContentFile* PIDocContentFileViewController::mutableContentFile() const {
    if (!docWindowController())
        return nullptr;
    return &contentFileOf(installer(), m_contentIdentifier);
}

// Hands out the content file as const, so a change has to go through updateContentFile(). The
// pointer leads into the project: copy the value before committing and do not rely on the pointer
// afterwards.
const PkgInstaller::LocalizedContentFile* PIDocContentFileViewController::contentFile() const {
    OV_ASSERT_MAIN_THREAD();
    return mutableContentFile();
}

// Rebuilds the pane before it is shown, which also hands the window preview the current installer.
void PIDocContentFileViewController::viewWillAppear() {
    reload();
}

void PIDocContentFileViewController::refresh() {
    OV_ASSERT_MAIN_THREAD();
    reload();
}

// Prefers the current row, the one last clicked or moved to, as long as it is selected. A click
// that deselects a row can leave it current; then the last of the selected rows counts, and -1
// means there is none.
int PIDocContentFileViewController::selectedRow() const {
    OV_ASSERT_MAIN_THREAD();
    const QItemSelectionModel* selection = m_localesTableView->selectionModel();
    const int current = m_localesTableView->currentIndex().row();
    if (current >= 0 && selection->isRowSelected(current))
        return current;
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.last().row();
}

// None for no selection and for the placeholder row, so callers may use a code they get as that of
// a real localization.
std::optional<std::string> PIDocContentFileViewController::selectedCode() const {
    OV_ASSERT_MAIN_THREAD();
    const int row = selectedRow();
    if (!isLocaleRow(m_listItems, row))
        return std::nullopt;
    return m_listItems[row].code;
}

void PIDocContentFileViewController::reload() {
    OV_ASSERT_MAIN_THREAD();
    // The selection is noted as codes while m_listItems still matches the table. Once the list is
    // rebuilt, the same row number may belong to another localization.
    std::vector<std::string> selectedCodes;
    for (const QModelIndex& index : m_localesTableView->selectionModel()->selectedRows()) {
        if (isLocaleRow(m_listItems, index.row()))
            selectedCodes.push_back(*m_listItems[index.row()].code);
    }
    const std::optional<std::string> current = selectedCode();

    m_listItems = contentLocalizationItems(contentFile(), PkgLocalization::shared());
    // Replacing the rows can disturb the selection. The flag keeps showSelectedFile() from running
    // before the selection is restored.
    m_ignoreSelectionChangeInTableView = true;
    fillRows();
    m_ignoreSelectionChangeInTableView = false;
    selectCodes(selectedCodes, current);
    // Called directly because the selection may come out as it was and send no signal, although
    // the file behind the selected code has changed.
    showSelectedFile();

    // The preview keeps a bare pointer, so each reload renews it or clears it when there is no
    // window controller. Setting it does not repaint, hence the update.
    m_windowPreviewView->setInstaller(docWindowController() ? &installer() : nullptr);
    m_windowPreviewView->update();
}

void PIDocContentFileViewController::fillRows() {
    const ContentFile* file = contentFile();
    // One answer for the whole content file: when the types are mixed, each ticked row whose file
    // exists is marked, not just the odd one out.
    const bool mixed = file && !file->fileByLocale.empty() && file->hasMixedFileTypes();
    std::vector<ContentLocalizationRow> rows;
    rows.reserve(m_listItems.size());
    for (const ContentLocalizationItem& item : m_listItems) {
        ContentLocalizationRow row{item, {}, false, {}, false, false};
        if (item.isPlaceholder()) {
            rows.push_back(std::move(row));
            continue;
        }
        const std::string& code = *item.code;
        row.name = QString::fromStdString(PkgLocalization::shared().name(code));
        // The tick follows the set of locales, not the files: a localization may be in use before
        // a file is chosen for it.
        row.ticked = file && file->locales.contains(code);
        if (row.ticked) {
            std::optional<std::filesystem::path> url;
            if (const auto entry = file->fileByLocale.find(code); entry != file->fileByLocale.end())
                url = entry->second.url();
            std::error_code error;
            // Passing an error code keeps exists() from throwing; a failed look-up counts as a
            // missing file. The same flag covers a ticked code with no entry and a reference that
            // gives no path.
            if (url && std::filesystem::exists(*url, error)) {
                // The extension comes with its dot, so "readme.rtf" gives ".rtf" and the row shows
                // "rtf". Without an extension the kind stays empty.
                row.kind = QString::fromStdString(url->extension().string()).mid(1);
                row.mixedTypes = mixed;
            } else {
                row.missingFile = true;
            }
        }
        rows.push_back(std::move(row));
    }
    const bool placeholder = !rows.empty() && rows.front().item.isPlaceholder();
    // The row height is set again on each fill, because the placeholder row and the locale rows
    // have different heights and the list can change from one to the other.
    m_localesTableView->verticalHeader()->setDefaultSectionSize(placeholder ? kPlaceholderRowHeight
                                                                            : kLocaleRowHeight);
    m_localesModel->setRows(std::move(rows));
}

// Finds the rows by code in the present list and passes over codes no longer in it. With no code
// found, the selection is cleared.
void PIDocContentFileViewController::selectCodes(const std::vector<std::string>& codes,
                                                 const std::optional<std::string>& current) {
    QItemSelection selection;
    int currentRow = -1;
    for (const std::string& code : codes) {
        const auto found =
            std::find(m_listItems.begin(), m_listItems.end(), ContentLocalizationItem{code});
        if (found == m_listItems.end())
            continue;
        const int row = static_cast<int>(found - m_listItems.begin());
        const QModelIndex index = m_localesTableView->model()->index(row, 0);
        selection.select(index, index);
        // The first code found becomes current until the wanted one turns up: with codes {de, fr}
        // and current fr, de is taken first and fr replaces it. If fr is gone, de remains.
        if (current == code || currentRow < 0)
            currentRow = row;
    }
    QItemSelectionModel* model = m_localesTableView->selectionModel();
    // Moves the current index without touching the selection, so the selection changes in one step
    // below, when selectedRow() already finds the right current row.
    if (currentRow >= 0)
        model->setCurrentIndex(m_localesTableView->model()->index(currentRow, 0),
                               QItemSelectionModel::NoUpdate);
    // The selection holds cells of the first column; the Rows flag widens it to whole rows.
    // Without it isRowSelected() and selectedRows() would not count them, as they ask for each
    // column to be selected.
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void PIDocContentFileViewController::showSelectedFile() {
    OV_ASSERT_MAIN_THREAD();
    const ContentFile* file = contentFile();
    const std::optional<std::string> code = selectedCode();
    PkgFileReferenceControl& control = *m_fileReferenceControl;
    // Without a selected localization there is nothing to attach a file to, so the control is
    // disabled. A localization without a file, handled next, leaves it enabled so that one can be
    // chosen.
    if (!file || !code) {
        control.setEnabled(false);
        control.setFileReference(std::nullopt);
        control.updateDisplay();
        m_fileReferenceTypeLabel->setText(kEmDash);
        m_contentPreviewView->setURL(std::nullopt);
        return;
    }
    control.setEnabled(true);
    const auto entry = file->fileByLocale.find(*code);
    if (entry == file->fileByLocale.end()) {
        control.setFileReference(std::nullopt);
        control.updateDisplay();
        m_fileReferenceTypeLabel->setText(kEmDash);
        m_contentPreviewView->setURL(std::nullopt);
        return;
    }
    control.setFileReference(entry->second);
    control.updateDisplay();
    const std::optional<std::filesystem::path> url = entry->second.url();
    // The reference stays in the control although it gives no path; just the preview and the kind
    // are emptied.
    if (!url) {
        m_contentPreviewView->setURL(std::nullopt);
        m_fileReferenceTypeLabel->setText(kEmDash);
        return;
    }
    m_contentPreviewView->setURL(QString::fromStdString(url->string()));
    // The kind is the type's description with capitals, and the bare extension when the type is
    // unknown or has no description.
    const std::optional<ov::ContentType> type = ov::contentType(*url);
    if (type && !type->localizedDescription().empty())
        m_fileReferenceTypeLabel->setText(
            capitalisedWords(QString::fromStdString(type->localizedDescription())));
    else
        m_fileReferenceTypeLabel->setText(QString::fromStdString(url->extension().string()).mid(1));
}

void PIDocContentFileViewController::updateContentFile(const ContentFile& contentFile) {
    OV_ASSERT_MAIN_THREAD();
    if (!docWindowController())
        return;
    // Replaces the whole content file in one setting edit. The accessor captures the identifier by
    // value and not the pane, so it does not depend on the pane being alive when it is called.
    document().editor().setSetting([identifier = m_contentIdentifier](PkgInstaller & project)
                                       -> auto& { return contentFileOf(project, identifier); },
                                   contentFile, {});
}

void PIDocContentFileViewController::fileReferenceChanged() {
    OV_ASSERT_MAIN_THREAD();
    const std::optional<std::string> code = selectedCode();
    const ContentFile* current = contentFile();
    if (!code || !current)
        return;
    ContentFile copy = *current;
    // A reference puts the selected localization in use with that file. An emptied control takes
    // the localization out altogether, tick included.
    if (const std::optional<PkgFileReference>& reference =
            m_fileReferenceControl->fileReference()) {
        copy.locales.insert(*code);
        copy.fileByLocale.insert_or_assign(*code, *reference);
    } else {
        copy.locales.erase(*code);
        copy.fileByLocale.erase(*code);
    }
    // The alert belongs to the change: the same value sent again neither edits nor asks.
    if (copy == *current)
        return;
    updateContentFile(copy);
    // The check comes after the commit: a file of another type is kept, and the alert just tells
    // the user about it.
    if (!copy.hasMixedFileTypes())
        return;
    const std::optional<PkgFileReference>& shown = m_fileReferenceControl->fileReference();
    const std::optional<std::filesystem::path> url = shown ? shown->url() : std::nullopt;
    if (!url)
        return;
    showAlert(tr("\"%1\" does not have the same file type as other localizations.")
                  .arg(QString::fromStdString(url->filename().string())),
              tr("All localizations must have the same file type before building the installer."));
}

void PIDocContentFileViewController::showAlert(const QString& text,
                                               const QString& informativeText) {
    ov::Alert alert;
    alert.style = ov::AlertStyle::warning;
    alert.text = text;
    alert.informativeText = informativeText;
    // The alert has a single purpose, to inform, so its answer is ignored.
    ov::Dialogs::shared().runAlert(window(), alert, [](int) {});
}

// Puts the code in use and selects its row. With no file given, an earlier file of that code is
// dropped and the localization stays ticked without one.
void PIDocContentFileViewController::setLocalization(const std::string& code,
                                                     const std::optional<PkgFileReference>& file) {
    OV_ASSERT_MAIN_THREAD();
    const ContentFile* current = contentFile();
    if (!current)
        return;
    ContentFile copy = *current;
    copy.locales.insert(code);
    if (file)
        copy.fileByLocale.insert_or_assign(code, *file);
    else
        copy.fileByLocale.erase(code);
    // Committed before the row is looked up, because a new code can add a row and shift the
    // others.
    updateContentFile(copy);
    // Exactly the code's row, whatever was selected before (a code not listed changes nothing).
    if (std::find(m_listItems.begin(), m_listItems.end(), ContentLocalizationItem{code}) !=
        m_listItems.end())
        selectCodes({code}, code);
}

// Takes out the locale and its file together, so ticking the code again starts without a file. A
// code that is not in use leaves the copy equal to the original.
void PIDocContentFileViewController::removeLocalization(const std::string& code) {
    OV_ASSERT_MAIN_THREAD();
    const ContentFile* current = contentFile();
    if (!current)
        return;
    ContentFile copy = *current;
    copy.locales.erase(code);
    copy.fileByLocale.erase(code);
    updateContentFile(copy);
}

// Serves the remove button and the Delete keys. It removes the one localization selectedCode()
// names and does nothing when there is none.
void PIDocContentFileViewController::removeSelection() {
    OV_ASSERT_MAIN_THREAD();
    if (const std::optional<std::string> code = selectedCode())
        removeLocalization(*code);
}

void PIDocContentFileViewController::toggleLocalization(int row) {
    OV_ASSERT_MAIN_THREAD();
    const ContentFile* current = contentFile();
    // The call arrives queued from the table's check box, so the list may have changed since the
    // click; the row is checked again here.
    if (!current || !isLocaleRow(m_listItems, row))
        return;
    // A copy, because the edit below rebuilds m_listItems and would leave a reference into it
    // dangling.
    const std::string code = *m_listItems[row].code;
    if (current->locales.contains(code)) {
        removeLocalization(code);
        return;
    }
    // The localization is committed before the chooser opens. If no file is chosen, it stays
    // ticked and its row is marked as missing a file.
    setLocalization(code, std::nullopt);
    chooseFileForSelection();
}

// Works on the selected localization, so the caller selects the right row first, as
// setLocalization() does. The choice comes back through the control's action to
// fileReferenceChanged(), which reads the selected code again.
void PIDocContentFileViewController::chooseFileForSelection() {
    // Adding the code and choosing its file are two undo steps, also when the chooser answers
    // within this turn of the event loop.
    ov::UndoManager::endAutomaticGroups();
    m_fileReferenceControl->chooseFile();
}

void PIDocContentFileViewController::fillAddMenu() {
    QMenu* menu = m_addButton->menu();
    // Clearing deletes the actions the menu owns, and their connections with them, so filling it
    // before each showing does not pile up entries.
    menu->clear();
    QAction* custom = menu->addAction(tr("Custom\u2026"));
    connect(custom, &QAction::triggered, this, [this] { addCustomLocalization(); });
}

QString PIDocContentFileViewController::customLocalizationMessage() {
    return QStringLiteral("Enter an ISO localization code in the form of either:\n"
                          "   \u2022 language\n"
                          "   \u2022 language_region\n"
                          "\n"
                          "Where:\n"
                          "   \u2022\u00A0`language` is from ISO 639-1\n"
                          "   \u2022\u00A0`region` is from ISO 3166-1\n"
                          "\n"
                          "Examples: en, en_US, zh_HK, etc");
}

void PIDocContentFileViewController::addCustomLocalization() {
    OV_ASSERT_MAIN_THREAD();
    auto* panel = ov::OVCInputPanel::inputPanelWithTitle(tr("Add Localization"), window());
    panel->setObjectName(QStringLiteral("addLocalizationPanel"));
    panel->setMessage(customLocalizationMessage());
    // The sheet answers later, when the pane may already be gone; the guarded pointer is then null
    // and the answer is dropped. Return code 1 is the one that adds the code.
    QPointer<PIDocContentFileViewController> pane(this);
    panel->beginSheetModalForWindow(window(), [pane, panel](int returnCode) {
        if (pane && returnCode == 1)
            pane->addCustomLocalizationCode(panel->stringValue());
    });
}

void PIDocContentFileViewController::addCustomLocalizationCode(const QString& text) {
    OV_ASSERT_MAIN_THREAD();
    const ContentFile* current = contentFile();
    // Empty text is passed over without an alert, unlike text that is not a valid code.
    if (text.isEmpty() || !current)
        return;
    const std::string code = text.toStdString();
    if (!isValidLocalizationCode(code)) {
        showAlert(tr("\"%1\" is not a localization code.").arg(text),
                  tr("Enter a language code of ISO 639-1, optionally followed by a script and a "
                     "region of ISO 3166-1, for example en, en_US or zh_Hant_TW."));
        return;
    }
    if (current->locales.contains(code)) {
        // A code in use keeps its file; the chooser opens only when it has none yet.
        const auto entry = current->fileByLocale.find(code);
        const bool hasFile = entry != current->fileByLocale.end();
        // Setting the code with the file it already has leaves the content as it was, but selects
        // its row. The file is copied into the argument first, since the commit may replace the
        // map it comes from.
        setLocalization(code, hasFile ? std::optional(entry->second) : std::nullopt);
        if (hasFile)
            return;
    } else {
        setLocalization(code, std::nullopt);
    }
    chooseFileForSelection();
}

bool PIDocContentFileViewController::acceptsDrop(int row, const QMimeData& data) const {
    OV_ASSERT_MAIN_THREAD();
    // An unticked localization takes a drop as well; performDrop() then puts it in use.
    if (!isLocaleRow(m_listItems, row))
        return false;
    const auto paths = droppedFilePaths(data);
    // One file per localization: a drop of two files is refused as a whole rather than taking the
    // first.
    if (!paths || paths->size() != 1)
        return false;
    const std::optional<ov::ContentType> type = ov::contentType(paths->front());
    if (!type)
        return false;
    const auto& allowed = m_fileReferenceControl->allowedContentTypes();
    // Conforming is enough, so a more specialised type passes along with the listed ones.
    return std::any_of(allowed.begin(), allowed.end(),
                       [&type](const ov::ContentType& kind) { return type->conforms(kind); });
}

bool PIDocContentFileViewController::performDrop(int row, const QMimeData& data) {
    OV_ASSERT_MAIN_THREAD();
    // Checks again rather than relying on the last move event. Past this point the row has a code
    // and the drop holds exactly one path, which the lines below take for granted.
    if (!acceptsDrop(row, data))
        return false;
    const std::string code = *m_listItems[row].code;
    const std::filesystem::path path = droppedFilePaths(data)->front();
    // The reference is made relative to the project's folder, and setLocalization() replaces an
    // earlier file of this code.
    setLocalization(code, PkgFileReference::relativeTo(path, projectFolderOfWindow(*this)));
    return true;
}

} // namespace cw
