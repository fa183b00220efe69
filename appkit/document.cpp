/*
 * Ties a document's contents to a file, an edited state and a window. Changes reported by the undo
 * manager move a counter, and setChangeCount() alone turns the counter into the title mark and the
 * editedChanged signal. Reading and writing go through readFrom() and saveToFile(), which call the
 * subclass's hooks and update path, file time and counter only after these succeed. The
 * interactive commands first commit open edits, then ask through Dialogs and continue in the
 * completion, so they usually return before the work is done.
 */
#include "appkit/document.h"

#include "appkit/dialogs.h"
#include "appkit/error_presentation.h"
#include "foundation/error_builder.h"
#include "foundation/main_queue.h"
#include "foundation/user_defaults.h"

#include <QFileInfo>
#include <QWidget>
#include <system_error>

namespace ov {

namespace {

namespace fs = std::filesystem;

// For a folder document, the newest of the folder and what it directly holds: saving replaces
// the file inside, which may leave the folder's own time alone.
std::optional<fs::file_time_type> modificationTime(const fs::path& path) {
    std::error_code error;
    fs::file_time_type newest = fs::last_write_time(path, error);
    // Nothing can be said about a path whose time cannot be read, such as a missing file.
    if (error)
        return std::nullopt;
    if (fs::is_directory(path, error)) {
        for (const auto& entry : fs::directory_iterator(path, error)) {
            // With the folder at 10:00 and a file in it at 10:05, the answer is 10:05. Entries
            // whose time cannot be read are passed over, and deeper levels are not visited.
            const fs::file_time_type time = fs::last_write_time(entry.path(), error);
            if (!error && time > newest)
                newest = time;
        }
    }
    return newest;
}

QString quoted(const QString& name) {
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

QString fileName(const fs::path& path) {
    return QString::fromStdString(path.filename().string());
}

// Runs `operation`, turning any failure into an OVError.
template <class F> void asOVError(const fs::path& path, F&& operation) {
    // The handlers go from specific to general: an OVError passes unchanged, and
    // std::system_error, which includes file system errors, comes before its base std::exception
    // so that its code survives. A permission failure on Linux, for instance, arrives as code 13
    // in the POSIX domain.
    try {
        operation();
    } catch (const OVError&) {
        throw;
    } catch (const std::system_error& failure) {
        throw OVError(kPOSIXErrorDomain, failure.code().value(), failure.what(), path.string());
    } catch (const std::exception& failure) {
        throw OVError(kCocoaErrorDomain, 0, failure.what(), path.string());
    }
}

} // namespace

Document::Document(QObject* parent) : QObject(parent) {
    OV_ASSERT_MAIN_THREAD();
    m_undoManager.addChangeHandler([this](UndoManager::Change change) {
        switch (change) {
        case UndoManager::Change::done:
            updateChangeCount(ChangeType::done);
            break;
        case UndoManager::Change::undone:
            updateChangeCount(ChangeType::undone);
            break;
        case UndoManager::Change::redone:
            updateChangeCount(ChangeType::redone);
            break;
        }
    });
}

Document::~Document() {
    // Deleting null does nothing. A window that close() has already given to deleteLater() may be
    // deleted here first, since Qt then discards the pending deletion.
    delete m_window.data();
}

void Document::storeWindowGeometry() const {
    // A hidden window is skipped, so close() has to call this before it hides the window.
    if (!m_window || !m_filePath || !m_window->isVisible())
        return;
    const QByteArray geometry = m_window->saveGeometry();
    try {
        UserDefaults& defaults = UserDefaults::standard();
        std::optional<PlistValue> stored = defaults.object(kWindowGeometryKey);
        // The stored dictionary holds the frames of other documents too, keyed by path. It is
        // read, changed in one entry and written back whole; a stored value of another kind is
        // replaced by a new dictionary.
        PlistValue::Dictionary frames =
            stored && stored->isDictionary() ? stored->asDictionary() : PlistValue::Dictionary{};
        frames[m_filePath->string()] =
            PlistValue(PlistValue::Data(geometry.begin(), geometry.end()));
        defaults.set(kWindowGeometryKey, PlistValue(std::move(frames)));
    } catch (const OVError&) {
        // The window's place is a convenience: a preferences file that cannot be written loses it.
    }
}

void Document::restoreWindowGeometry() {
    if (!m_window || !m_filePath)
        return;
    const std::optional<PlistValue> stored = UserDefaults::standard().object(kWindowGeometryKey);
    if (!stored || !stored->isDictionary())
        return;
    const auto found = stored->asDictionary().find(m_filePath->string());
    // Without a usable entry for this path, the window keeps the geometry makeWindow() gave it.
    if (found == stored->asDictionary().end() || !found->second.isData())
        return;
    const PlistValue::Data& data = found->second.asData();
    m_window->restoreGeometry(QByteArray(reinterpret_cast<const char*>(data.data()),
                                         static_cast<qsizetype>(data.size())));
}

// Called before the edited state is examined or a save begins; otherwise a change still open in an
// editor would be missed, and canClose() could let it go without asking.
void Document::commitEditing() {
    endEditing();
    // What the ended editing changed counts now, not at the end of this turn of the event loop.
    UndoManager::endAutomaticGroups();
}

const std::optional<fs::path>& Document::filePath() const {
    OV_ASSERT_MAIN_THREAD();
    return m_filePath;
}

QString Document::displayName() const {
    OV_ASSERT_MAIN_THREAD();
    if (!m_filePath)
        return m_untitledName;
    // Only the last extension is removed: "Song.v2.txt" is shown as "Song.v2".
    return QFileInfo(QString::fromStdString(m_filePath->string())).completeBaseName();
}

void Document::setUntitledName(QString name) {
    OV_ASSERT_MAIN_THREAD();
    m_untitledName = std::move(name);
    updateWindowTitle();
}

// The count is signed and measures the distance from the last saved or loaded state. Undoing once
// right after a save gives -1, and redoing brings it back to 0, the state on disk.
void Document::updateChangeCount(ChangeType change) {
    OV_ASSERT_MAIN_THREAD();
    switch (change) {
    case ChangeType::done:
    case ChangeType::redone:
        setChangeCount(m_changeCount + 1);
        break;
    case ChangeType::undone:
        setChangeCount(m_changeCount - 1);
        break;
    case ChangeType::cleared:
        setChangeCount(0);
        break;
    }
}

void Document::setChangeCount(int count) {
    const bool wasEdited = isDocumentEdited();
    m_changeCount = count;
    // Signals only when the edited state flips, not for every step of the count. The new count is
    // already stored by then, so receivers see the current state.
    if (wasEdited != isDocumentEdited()) {
        updateWindowTitle();
        emit editedChanged(isDocumentEdited());
    }
}

void Document::setFilePath(std::optional<fs::path> path) {
    m_filePath = std::move(path);
    updateWindowTitle();
    emit filePathChanged();
}

void Document::rememberFileModificationTime() {
    // The baseline for fileChangedOnDisk(), empty when the document has no file.
    m_fileModificationTime = m_filePath ? modificationTime(*m_filePath) : std::nullopt;
}

bool Document::fileChangedOnDisk() const {
    if (!m_filePath || !m_fileModificationTime)
        return false;
    const auto now = modificationTime(*m_filePath);
    // Any difference counts, an older time included, as when a backup was copied over the file. A
    // file that has vanished does not count as changed.
    return now && *now != *m_fileModificationTime;
}

void Document::readFrom(const fs::path& path, const std::string& type) {
    OV_ASSERT_MAIN_THREAD();
    // Filling the document from the file must not become something the user can undo. Registration
    // has to come back on both paths, success and failure, or later edits would not be recorded.
    m_undoManager.disableUndoRegistration();
    try {
        asOVError(path, [&] { readFromFile(path, type); });
    } catch (...) {
        m_undoManager.enableUndoRegistration();
        throw;
    }
    m_undoManager.enableUndoRegistration();
    // The old actions describe contents that have just been replaced. A failed read never gets
    // here, so it leaves the history, path, type and count as they were.
    m_undoManager.removeAllActions();
    m_fileType = type;
    setFilePath(path);
    rememberFileModificationTime();
    updateChangeCount(ChangeType::cleared);
}

void Document::saveToFile(const fs::path& path, SaveOperation operation) {
    OV_ASSERT_MAIN_THREAD();
    // Throws OVError on failure, before any of the document's state below is touched.
    asOVError(path, [&] { writeToFile(path, m_fileType, operation); });
    // A copy leaves the document with its former file and still edited.
    if (operation == SaveOperation::saveTo)
        return;
    // The test keeps an ordinary save from announcing a path change.
    if (!m_filePath || *m_filePath != path)
        setFilePath(path);
    // The write itself changed the file's time; with the old baseline, the next save would report
    // a change by another application.
    rememberFileModificationTime();
    updateChangeCount(ChangeType::cleared);
}

void Document::revertToContentsOfFile(const fs::path& path) {
    OV_ASSERT_MAIN_THREAD();
    readFrom(path, m_fileType);
}

// `done` may be empty. It is told true after a successful write, and false once the error has been
// presented, so whatever the caller does next does not cover the message.
void Document::writeInteractively(const fs::path& path, SaveOperation operation,
                                  const Completion& done) {
    try {
        saveToFile(path, operation);
    } catch (const OVError& failure) {
        const QString what =
            operation == SaveOperation::save
                ? QStringLiteral("The document %1 could not be saved.").arg(quoted(displayName()))
                : QStringLiteral("The document %1 could not be saved as %2.")
                      .arg(quoted(displayName()), quoted(fileName(path)));
        presentError(operationError(what, failure, path.string()), m_window, [done] {
            if (done)
                done(false);
        });
        return;
    }
    if (done)
        done(true);
}

void Document::saveDocument(Completion done) {
    commitEditing();
    finishPendingWrites();
    if (!m_filePath) {
        saveDocumentAs(std::move(done));
        return;
    }
    // A copy, because the answer to the alert below may come after the member has changed.
    const fs::path path = *m_filePath;
    if (!fileChangedOnDisk()) {
        writeInteractively(path, SaveOperation::save, done);
        return;
    }
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.text = QStringLiteral("The file for the document %1 has been changed by another "
                                "application since you opened or saved it.")
                     .arg(quoted(displayName()));
    alert.informativeText =
        QStringLiteral("The changes made by the other application will be lost if you save.");
    alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Save Anyway")};
    Dialogs::shared().runAlert(m_window, alert, [this, path, done = std::move(done)](int button) {
        if (button == 1) {
            writeInteractively(path, SaveOperation::save, done);
        } else if (done) {
            done(false);
        }
    });
}

void Document::runSavePanel(SaveOperation operation, Completion done) {
    SavePanelOptions options;
    options.title = operation == SaveOperation::saveTo ? QStringLiteral("Save a Copy")
                                                       : QStringLiteral("Save As");
    if (m_filePath)
        options.directory = QString::fromStdString(m_filePath->parent_path().string());
    // The name is rebuilt from the display name, so with a default suffix of "txt" the file
    // "Notes.md" is offered as "Notes.txt".
    options.fileName =
        displayName() +
        (defaultSuffix().isEmpty() ? QString() : QStringLiteral(".") + defaultSuffix());
    options.nameFilters = nameFilters();
    options.defaultSuffix = defaultSuffix();
    Dialogs::shared().runSavePanel(
        m_window, options,
        [this, operation, done = std::move(done)](const std::optional<QString>& chosen) {
            if (!chosen) {
                if (done)
                    done(false);
                return;
            }
            QString path = *chosen;
            // Makes sure of the suffix whatever the Dialogs implementation returned: "Song"
            // becomes "Song.txt", while a name that already has an extension is kept.
            if (!defaultSuffix().isEmpty() && QFileInfo(path).suffix().isEmpty())
                path += QStringLiteral(".") + defaultSuffix();
            writeInteractively(fs::path(path.toStdString()), operation, done);
        });
}

void Document::saveDocumentAs(Completion done) {
    runSavePanel(SaveOperation::saveAs, std::move(done));
}

void Document::saveDocumentTo(Completion done) {
    runSavePanel(SaveOperation::saveTo, std::move(done));
}

void Document::revertDocumentToSaved() {
    OV_ASSERT_MAIN_THREAD();
    commitEditing();
    if (!m_filePath || !isDocumentEdited())
        return;
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.text = QStringLiteral(
                     "Do you want to revert to the most recently saved version of the document %1?")
                     .arg(quoted(displayName()));
    alert.informativeText = QStringLiteral("Your current changes will be lost.");
    alert.buttons = {QStringLiteral("Revert"), QStringLiteral("Cancel")};
    Dialogs::shared().runAlert(m_window, alert, [this](int button) {
        // Tested again because the document may have lost its path while the alert was open.
        if (button != 0 || !m_filePath)
            return;
        const fs::path path = *m_filePath;
        try {
            revertToContentsOfFile(path);
        } catch (const OVError& failure) {
            presentError(operationError(QStringLiteral("The document %1 could not be reverted.")
                                            .arg(quoted(displayName())),
                                        failure, path.string()),
                         m_window);
        }
    });
}

// `done` must not be empty: unlike in the save methods, it is called without a test.
void Document::canClose(Completion done) {
    OV_ASSERT_MAIN_THREAD();
    commitEditing();
    if (!isDocumentEdited()) {
        done(true);
        return;
    }
    // The alert is a sheet on the document's window, so the window is made and brought forward
    // first.
    showWindows();
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.text = QStringLiteral("Do you want to save the changes made to the document %1?")
                     .arg(quoted(displayName()));
    alert.informativeText =
        QStringLiteral("Your changes will be lost if you don\u2019t save them.");
    alert.buttons = {QStringLiteral("Save"), QStringLiteral("Don\u2019t Save"),
                     QStringLiteral("Cancel")};
    Dialogs::shared().runAlert(m_window, alert, [this, done = std::move(done)](int button) {
        // After "Save" the save's own outcome is the answer, so a failed write or a cancelled save
        // panel keeps the document open. "Don't Save" answers true, "Cancel" false.
        if (button == 0)
            saveDocument(done);
        else
            done(button == 1);
    });
}

void Document::close() {
    OV_ASSERT_MAIN_THREAD();
    if (m_closed)
        return;
    // Set before anything else, so that a nested call returns at once and closed() is emitted a
    // single time.
    m_closed = true;
    storeWindowGeometry();
    m_undoManager.removeAllActions();
    if (m_window) {
        m_window->hide();
        // Deferred to the event loop, since close() may be running inside one of the window's own
        // event handlers.
        m_window->deleteLater();
    }
    emit closed();
}

void Document::showWindows() {
    OV_ASSERT_MAIN_THREAD();
    // The window is made on first use. Its geometry is restored before it is shown, so it does not
    // appear in one place and jump to another.
    if (!m_window) {
        m_window = makeWindow();
        updateWindowTitle();
        restoreWindowGeometry();
    }
    // makeWindow() may give no window; the document then simply has nothing to show.
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void Document::updateWindowTitle() {
    if (!m_window)
        return;
    // "[*]" is where Qt shows the edited mark.
    m_window->setWindowTitle(displayName() + QStringLiteral("[*]"));
    // Comes after the title, because Qt warns when a window is marked as modified while its title
    // lacks the placeholder.
    m_window->setWindowModified(isDocumentEdited());
}

} // namespace ov
