/*
 * Runs open panels, save panels and alerts as non-blocking Qt dialogs and passes the answer to a
 * completion from the dialog's finished signal. Each run method builds its dialog, connects the
 * signals and hands it to present() last; the dialog then owns itself. For open panels,
 * openPanelLists() decides what is shown and openPanelChoice() what "Open" does, both from the
 * item's content type, so the two have to agree on what counts as a package. The active
 * implementation lives in one slot that setShared() swaps.
 */
#include "appkit/dialogs.h"

#include "foundation/content_type.h"
#include "foundation/main_queue.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QWidget>
#include <algorithm>
#include <filesystem>

namespace ov {

namespace {

// Returns the slot itself, not the dialogs in it, so that setShared() can move the old object out
// and put a new one in. It starts with Qt's dialogs.
std::unique_ptr<Dialogs>& sharedSlot() {
    static std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>();
    return dialogs;
}

// Shows `dialog` as a sheet on `parent`, or application-modal without one; it deletes itself
// when closed.
void present(QDialog* dialog, QWidget* parent) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (parent) {
        // open() makes the dialog window-modal and returns at once.
        dialog->open();
    } else {
        // Modality has to be set before show(), because Qt does not apply a change to a window
        // that is already visible.
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    }
}

// The text with a zero-width space after each run of characters long enough to need a line of
// its own (a long path or file name), so that the alert's labels can wrap it instead of clipping.
QString breakableText(const QString& text) {
    constexpr int kLongestRun = 32;
    QString result;
    result.reserve(text.size());
    int run = 0;
    for (const QChar character : text) {
        result += character;
        run = character.isSpace() ? 0 : run + 1;
        // A run of 70 characters gets a break after the 32nd and the 64th; the remaining 6 get
        // none. Whitespace restarts the count, so ordinary prose passes through unchanged.
        if (run == kLongestRun) {
            result += QChar(0x200B);
            run = 0;
        }
    }
    return result;
}

// A message box sized to its text and kept on its screen: Qt sizes it to the text when it is
// shown; a box still wider than the screen is narrowed, and an informative text too tall for the
// screen moves to the details, which scroll.
class AlertBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // The order matters: the base class first sizes the box to its text, moving text to the
    // details then changes the height, narrowing changes the size again, and the position is
    // corrected last, from the final frame.
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const QRect available = screen()->availableGeometry();
        // Details that are already set are left alone, which also keeps a second show from moving
        // the text twice.
        if (frameGeometry().height() > available.height() && detailedText().isEmpty() &&
            !informativeText().isEmpty()) {
            setDetailedText(informativeText());
            setInformativeText(QString());
            // Setting the text sizes the box again.
            setText(text());
        }
        // Qt lets a box on a small screen be as wide as the screen, frame aside.
        const QSize decoration = frameGeometry().size() - size();
        // setFixedSize() takes the size without the frame, so the frame's share is taken off: 1366
        // available pixels and a frame adding 8 give a width of 1358. Narrower text wraps onto
        // more lines, so the height is asked from the layout again for that width.
        if (frameGeometry().width() > available.width()) {
            const int width = available.width() - decoration.width();
            setFixedSize(width, layout()->hasHeightForWidth()
                                    ? layout()->totalHeightForWidth(width)
                                    : layout()->totalMinimumSize().height());
        }
        const QRect frame = frameGeometry();
        // QRect::right() is the last pixel inside, hence the + 1: with pixels 0 to 1919 available
        // and a frame 400 wide, the left edge may be at most 1520. The inner std::max keeps the
        // upper bound from falling below the lower one, which std::clamp does not allow; a frame
        // larger than the screen is aligned to its left or top edge.
        const QPoint inside(
            std::clamp(frame.left(), available.left(),
                       std::max(available.left(), available.right() - frame.width() + 1)),
            std::clamp(frame.top(), available.top(),
                       std::max(available.top(), available.bottom() - frame.height() + 1)));
        if (inside != frame.topLeft())
            move(pos() + inside - frame.topLeft());
    }
};

// The extensions named by filters such as "Projects (*.cratewright)".
QStringList filterSuffixes(const QStringList& filters) {
    // "Images (*.png *.jpg)" gives png and jpg. A catch-all "*.*" gives nothing, since an asterisk
    // is not accepted as an extension.
    QStringList suffixes;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_-]+)"));
    for (const QString& filter : filters) {
        for (auto match = pattern.globalMatch(filter); match.hasNext();)
            suffixes << match.next().captured(1);
    }
    return suffixes;
}

// Empty when no type can be told for the path; openPanelChoice() then refuses the item.
std::optional<ContentType> typeAt(const QString& path) {
    return contentType(std::filesystem::path(path.toStdString()));
}

// A directory type that is not an ordinary folder. The plain directory type is ruled out by
// equality and not by conformance, so that more specific types below it still count as packages.
bool isPackageType(const ContentType& type) {
    return type.isDirectoryType() && !type.conforms(ContentType::folder()) &&
           type != ContentType::directory();
}

// Identifiers that name no known type are skipped, so a list made up of such identifiers accepts
// nothing. An empty list gives false as well, which is why callers test for "no restriction"
// before asking.
bool conformsToAllowed(const ContentType& type, const QStringList& allowed) {
    for (const QString& identifier : allowed) {
        const auto allowedType = ContentType::withIdentifier(identifier.toStdString());
        if (allowedType && type.conforms(*allowedType))
            return true;
    }
    return false;
}

// Hides what the panel cannot choose.
class AllowedItemsFilter final : public QSortFilterProxyModel {
public:
    AllowedItemsFilter(OpenPanelOptions options, QObject* parent)
        : QSortFilterProxyModel(parent), m_options(std::move(options)) {}

protected:
    // The row and parent belong to the source model, so the path is read there and not through the
    // proxy. Without a file system model as the source there is no path to judge, and the row is
    // let through.
    bool filterAcceptsRow(int row, const QModelIndex& parentIndex) const override {
        const auto* model = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!model)
            return true;
        return openPanelLists(m_options, model->filePath(model->index(row, 0, parentIndex)));
    }

private:
    // A copy, because the panel outlives the call that supplied the options.
    OpenPanelOptions m_options;
};

// The open panel: Qt's file dialog with the choosing rules of openPanelChoice() on "Open".
class OpenPanel final : public QFileDialog {
public:
    OpenPanel(QWidget* parent, const OpenPanelOptions& options)
        : QFileDialog(parent, options.title, options.directory), m_options(options) {}

    // What was chosen by the rules; empty when Qt's own accept ended the panel.
    QStringList chosen;

    // Qt calls this for "Open" and Return. The first selected item that cannot simply be chosen
    // decides for the whole selection: a folder to browse is handed to Qt, a refused item beeps
    // and leaves the panel open. The selection is accepted only when every item in it may be
    // chosen.
    void accept() override {
        const bool ownRules = m_options.chooseFilesAndFolders || m_options.packagesAsItems ||
                              !m_options.allowedContentTypes.isEmpty();
        // Without special options, or when folders are being chosen, Qt's own handling decides and
        // `chosen` stays empty.
        if (!ownRules || m_options.chooseFolders) {
            QFileDialog::accept();
            return;
        }
        const QStringList files = selectedFiles();
        if (files.isEmpty())
            return;
        for (const QString& file : files) {
            switch (openPanelChoice(m_options, file)) {
            case OpenPanelChoice::choose:
                break;
            case OpenPanelChoice::browse:
                QFileDialog::accept(); // browses into the folder
                return;
            case OpenPanelChoice::refuse:
                QApplication::beep();
                return;
            }
        }
        // Set before accepting, since the finished handler runs inside that call and reads it.
        // QDialog's accept() is used because QFileDialog's would browse into a selected folder
        // instead of returning it.
        chosen = files;
        QDialog::accept();
    }

    // Opening a package folder that is an item chooses it.
    void chooseIfItem(const QString& folder) {
        // Runs after the dialog has entered the folder. The package test is needed besides
        // openPanelChoice(): with chooseFilesAndFolders that function also answers choose for
        // plain folders, and a double click on one of those must keep browsing.
        if (m_options.packagesAsItems && !m_options.chooseFolders &&
            openPanelChoice(m_options, folder) == OpenPanelChoice::choose) {
            if (const auto type = typeAt(folder); type && isPackageType(*type)) {
                chosen = {QDir::cleanPath(folder)};
                QDialog::accept();
            }
        }
    }

private:
    OpenPanelOptions m_options;
};

} // namespace

// The order of the tests carries the rules. With packagesAsItems set and "public.image" as the one
// allowed type, an application package is refused, a plain folder is browsed into and an image
// file is chosen.
OpenPanelChoice openPanelChoice(const OpenPanelOptions& options, const QString& path) {
    const std::optional<ContentType> type = typeAt(path);
    if (!type)
        return OpenPanelChoice::refuse;
    const bool allowed = options.allowedContentTypes.isEmpty() ||
                         conformsToAllowed(*type, options.allowedContentTypes);
    if (!type->isDirectoryType()) {
        if (options.chooseFolders)
            return OpenPanelChoice::refuse;
        return allowed ? OpenPanelChoice::choose : OpenPanelChoice::refuse;
    }
    // When choosing folders, any directory will do: the allowed types are not consulted.
    if (options.chooseFolders)
        return OpenPanelChoice::choose;
    // Tested before the general folder rule, so that a package of a type that is not allowed is
    // refused and not opened up for browsing.
    if (options.packagesAsItems && isPackageType(*type))
        return allowed ? OpenPanelChoice::choose : OpenPanelChoice::refuse;
    // A plain folder whose type is not allowed falls through to browsing, which keeps the files
    // below it reachable.
    if (options.chooseFilesAndFolders && allowed)
        return OpenPanelChoice::choose;
    return OpenPanelChoice::browse;
}

// Without allowed types everything is listed, without looking up a type at all. With them, an item
// whose type cannot be told is hidden.
bool openPanelLists(const OpenPanelOptions& options, const QString& path) {
    if (options.allowedContentTypes.isEmpty())
        return true;
    const std::optional<ContentType> type = typeAt(path);
    if (!type)
        return false;
    // Folders stay visible whatever their type, or the user could not navigate through them.
    // Packages get the same treatment unless they count as items.
    if (type->isDirectoryType() && !(options.packagesAsItems && isPackageType(*type)))
        return true;
    return conformsToAllowed(*type, options.allowedContentTypes);
}

// The reference is good until setShared() moves the object out; from then on its life is up to
// whoever holds the returned pointer.
Dialogs& Dialogs::shared() {
    return *sharedSlot();
}

// An implementation whose runAlert() is built on runSuppressibleAlert(), as QtDialogs' is, has to
// override this method too, or the two would call each other without end.
void Dialogs::runSuppressibleAlert(QWidget* parent, const Alert& alert,
                                   SuppressibleAlertCompletion completion) {
    OV_ASSERT_MAIN_THREAD();
    runAlert(parent, alert,
             [completion = std::move(completion)](int button) { completion(button, false); });
}

std::unique_ptr<Dialogs> Dialogs::setShared(std::unique_ptr<Dialogs> dialogs) {
    // The move leaves the slot null for a moment. The next line always fills it, because shared()
    // dereferences it without a test.
    std::unique_ptr<Dialogs> previous = std::move(sharedSlot());
    sharedSlot() = dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>();
    return previous;
}

void QtDialogs::runOpenPanel(QWidget* parent, const OpenPanelOptions& options,
                             PathsCompletion completion) {
    OV_ASSERT_MAIN_THREAD();
    auto* dialog = new OpenPanel(parent, options);
    // The proxy model set below filters the list that Qt's own dialog draws, so the platform's
    // dialog is not used.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!options.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, options.prompt);
    // allowsMultipleSelection has no effect when folders are chosen.
    if (options.chooseFolders)
        dialog->setFileMode(QFileDialog::Directory);
    else
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                            : QFileDialog::ExistingFile);
    if (!options.nameFilters.isEmpty())
        dialog->setNameFilters(options.nameFilters);
    // The dialog is the filter's parent and deletes it along with itself.
    if (!options.allowedContentTypes.isEmpty())
        dialog->setProxyModel(new AllowedItemsFilter(options, dialog));
    if (options.packagesAsItems)
        QObject::connect(dialog, &QFileDialog::directoryEntered, dialog,
                         [dialog](const QString& folder) { dialog->chooseIfItem(folder); });
    // Shared because two handlers use it after this method has returned: one stores the entered
    // folder, the other reads it when the dialog finishes.
    auto chosenFolder = std::make_shared<QString>();
    if (options.allowFolderDocuments && !options.chooseFolders) {
        // Entering a folder that is itself a document chooses it instead of browsing into it.
        const QStringList suffixes = filterSuffixes(options.nameFilters);
        QObject::connect(dialog, &QFileDialog::directoryEntered, dialog,
                         [dialog, suffixes, chosenFolder](const QString& folder) {
                             if (suffixes.contains(QFileInfo(folder).suffix())) {
                                 *chosenFolder = QDir::cleanPath(folder);
                                 // Called through QDialog because QFileDialog makes done()
                                 // protected. It also bypasses accept(), whose rules would judge
                                 // the current selection and not the folder just entered.
                                 static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
                             }
                         });
    }
    // The sources are tried from the most specific to the most general: a folder document that was
    // entered, then what the panel's own rules chose, then Qt's selection. A cancelled panel
    // reports an empty list whatever was selected.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, chosenFolder, completion = std::move(completion)](int result) {
                         if (result != QDialog::Accepted)
                             completion({});
                         else if (!chosenFolder->isEmpty())
                             completion({*chosenFolder});
                         else if (!dialog->chosen.isEmpty())
                             completion(dialog->chosen);
                         else
                             completion(dialog->selectedFiles());
                     });
    present(dialog, parent);
}

void QtDialogs::runSavePanel(QWidget* parent, const SavePanelOptions& options,
                             PathCompletion completion) {
    OV_ASSERT_MAIN_THREAD();
    auto* dialog = new QFileDialog(parent, options.title, options.directory);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // The name may belong to a file that does not exist yet.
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
                         // Only the first path counts, and an accepted panel without a path is
                         // reported like a cancelled one.
                         if (result != QDialog::Accepted || files.isEmpty())
                             completion(std::nullopt);
                         else
                             completion(files.first());
                     });
    present(dialog, parent);
}

// Goes through the suppressible form, so that both kinds of alert are built in one place; the
// check box state is dropped.
void QtDialogs::runAlert(QWidget* parent, const Alert& alert, AlertCompletion completion) {
    OV_ASSERT_MAIN_THREAD();
    runSuppressibleAlert(parent, alert, [completion = std::move(completion)](int button, bool) {
        completion(button);
    });
}

void QtDialogs::runSuppressibleAlert(QWidget* parent, const Alert& alert,
                                     SuppressibleAlertCompletion completion) {
    OV_ASSERT_MAIN_THREAD();
    QMessageBox::Icon icon = QMessageBox::Warning;
    if (alert.style == AlertStyle::informational)
        icon = QMessageBox::Information;
    else if (alert.style == AlertStyle::critical)
        icon = QMessageBox::Critical;
    // Starts without standard buttons, since the caller's titles are added one by one below.
    auto* box = new AlertBox(icon, QApplication::applicationDisplayName(),
                             breakableText(alert.text), QMessageBox::NoButton, parent);
    box->setInformativeText(breakableText(alert.informativeText));
    if (!alert.suppressionButtonTitle.isEmpty()) {
        auto* checkBox = new QCheckBox(alert.suppressionButtonTitle);
        // A footnote to the question, smaller than the texts.
        QFont small = checkBox->font();
        // For example, a 10 point font becomes 8.5 points.
        small.setPointSizeF(small.pointSizeF() * 0.85);
        checkBox->setFont(small);
        box->setCheckBox(checkBox);
    }
    const QStringList titles =
        alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    // Kept in the caller's order. Qt arranges the visible buttons by role and platform, so their
    // position in the box says nothing about the index to report.
    QList<QAbstractButton*> buttons;
    for (int index = 0; index < titles.size(); ++index) {
        const QString& title = titles[index];
        // The role follows from position and title: "Save", "Don't Save", "Cancel" become accept,
        // destructive and reject. Titles that match nothing, such as a middle "Replace", remain
        // plain actions.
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
    // The result code is ignored because Qt gives no usable meaning to it for custom buttons; the
    // clicked button is looked up in the list instead.
    QObject::connect(
        box, &QMessageBox::finished, box, [box, buttons, completion = std::move(completion)](int) {
            const int index = static_cast<int>(buttons.indexOf(box->clickedButton()));
            // False when the alert was built without a check box.
            const bool suppressed = box->checkBox() && box->checkBox()->isChecked();
            completion(index < 0 ? static_cast<int>(buttons.size()) - 1 : index, suppressed);
        });
    present(box, parent);
}

} // namespace ov
