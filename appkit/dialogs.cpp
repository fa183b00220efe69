#include "appkit/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>

namespace ov {

namespace {

std::unique_ptr<Dialogs>& sharedSlot() {
    static std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>();
    return dialogs;
}

// Shows `dialog` as a sheet on `parent`, or application-modal without one; it deletes itself
// when closed.
void present(QDialog* dialog, QWidget* parent) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (parent) {
        dialog->open();
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    }
}

// The extensions named by filters such as "Projects (*.cratewright)".
QStringList filterSuffixes(const QStringList& filters) {
    QStringList suffixes;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_-]+)"));
    for (const QString& filter : filters) {
        for (auto match = pattern.globalMatch(filter); match.hasNext();)
            suffixes << match.next().captured(1);
    }
    return suffixes;
}

// An open dialog whose accept button takes what is selected, folders included, where the plain
// dialog would open a selected folder.
class FilesAndFoldersDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList chosen = selectedFiles();
        const bool allExist =
            !chosen.isEmpty() && std::all_of(chosen.begin(), chosen.end(), [](const QString& path) {
                return QFileInfo::exists(path);
            });
        // The folder being shown is no choice: typing nothing and pressing accept opens nothing.
        if (allExist &&
            !(chosen.size() == 1 && QFileInfo(chosen.front()) == QFileInfo(directory().path())))
            QDialog::accept();
        else
            QFileDialog::accept();
    }
};

} // namespace

Dialogs& Dialogs::shared() {
    return *sharedSlot();
}

std::unique_ptr<Dialogs> Dialogs::setShared(std::unique_ptr<Dialogs> dialogs) {
    std::unique_ptr<Dialogs> previous = std::move(sharedSlot());
    sharedSlot() = dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>();
    return previous;
}

void QtDialogs::runOpenPanel(QWidget* parent, const OpenPanelOptions& options,
                             PathsCompletion completion) {
    auto* dialog = options.chooseFilesAndFolders
                       ? new FilesAndFoldersDialog(parent, options.title, options.directory)
                       : new QFileDialog(parent, options.title, options.directory);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!options.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, options.prompt);
    dialog->setFileMode(options.chooseFolders ? QFileDialog::Directory
                                              : QFileDialog::ExistingFiles);
    if (!options.nameFilters.isEmpty())
        dialog->setNameFilters(options.nameFilters);
    auto chosenFolder = std::make_shared<QString>();
    if (options.allowFolderDocuments && !options.chooseFolders) {
        // Entering a folder that is itself a document chooses it instead of browsing into it.
        const QStringList suffixes = filterSuffixes(options.nameFilters);
        QObject::connect(dialog, &QFileDialog::directoryEntered, dialog,
                         [dialog, suffixes, chosenFolder](const QString& folder) {
                             if (suffixes.contains(QFileInfo(folder).suffix())) {
                                 *chosenFolder = QDir::cleanPath(folder);
                                 static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
                             }
                         });
    }
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, chosenFolder, completion = std::move(completion)](int result) {
                         if (result != QDialog::Accepted)
                             completion({});
                         else if (!chosenFolder->isEmpty())
                             completion({*chosenFolder});
                         else
                             completion(dialog->selectedFiles());
                     });
    present(dialog, parent);
}

void QtDialogs::runSavePanel(QWidget* parent, const SavePanelOptions& options,
                             PathCompletion completion) {
    auto* dialog = new QFileDialog(parent, options.title, options.directory);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!options.nameFilters.isEmpty())
        dialog->setNameFilters(options.nameFilters);
    if (!options.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(options.defaultSuffix);
    if (!options.fileName.isEmpty())
        dialog->selectFile(options.fileName);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int result) {
                         const QStringList files = dialog->selectedFiles();
                         if (result != QDialog::Accepted || files.isEmpty())
                             completion(std::nullopt);
                         else
                             completion(files.first());
                     });
    present(dialog, parent);
}

void QtDialogs::runAlert(QWidget* parent, const Alert& alert, AlertCompletion completion) {
    QMessageBox::Icon icon = QMessageBox::Warning;
    if (alert.style == AlertStyle::informational)
        icon = QMessageBox::Information;
    else if (alert.style == AlertStyle::critical)
        icon = QMessageBox::Critical;
    auto* box = new QMessageBox(icon, QApplication::applicationDisplayName(), alert.text,
                                QMessageBox::NoButton, parent);
    box->setInformativeText(alert.informativeText);
    const QStringList titles =
        alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    QList<QAbstractButton*> buttons;
    for (int index = 0; index < titles.size(); ++index) {
        const QString& title = titles[index];
        QMessageBox::ButtonRole role = QMessageBox::ActionRole;
        if (index == 0)
            role = QMessageBox::AcceptRole;
        else if (title == QStringLiteral("Cancel"))
            role = QMessageBox::RejectRole;
        else if (title.startsWith(QStringLiteral("Don"))) // "Don't Save", "Don’t Save"
            role = QMessageBox::DestructiveRole;
        QPushButton* button = box->addButton(title, role);
        buttons << button;
        if (index == 0)
            box->setDefaultButton(button);
        if (role == QMessageBox::RejectRole)
            box->setEscapeButton(button);
    }
    if (!box->escapeButton())
        box->setEscapeButton(buttons.size() == 1 ? buttons.first() : buttons.last());
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, buttons, completion = std::move(completion)](int) {
                         const int index = static_cast<int>(buttons.indexOf(box->clickedButton()));
                         completion(index < 0 ? static_cast<int>(buttons.size()) - 1 : index);
                     });
    present(box, parent);
}

} // namespace ov
