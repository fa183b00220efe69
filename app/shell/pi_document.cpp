/*
 * Creates, reads and saves project documents, and keeps relative file references naming the same
 * files when a project is saved elsewhere. Saving builds the text from a copy of the model rooted
 * at the destination, writes it atomically, and then moves the open model's references too, unless
 * just a copy was saved. Closing first asks about stopping builds, then continues with the base
 * class's own check.
 */
#include "app/shell/pi_document.h"

#include "app/model/path_text.h"
#include "app/model/random_uid.h"
#include "app/shell/pi_doc_window_controller.h"
#include "foundation/atomic_file.h"

#include <QPointer>
#include <QWidget>
#include <vector>

namespace cw {

namespace fs = std::filesystem;

// A project is a plain file or a folder holding a file named Package: an existing folder
// /a/P.cratewright gives /a/P.cratewright/Package. A path that does not exist or cannot be
// examined comes back unchanged, because the error-code overload answers false instead of
// throwing.
fs::path projectFileLocation(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error) ? path / "Package" : path;
}

// Works in two passes: the first resolves the files against their old roots, the second rewrites
// the paths against the new root. With root /a and path x/f, moving to /b first records /a/x/f and
// then expresses that file relative to /b.
void moveFileReferences(PkgInstaller& installer, const fs::path& newDocumentURL) {
    const fs::path newRoot = standardizedDocumentFolder(newDocumentURL);
    // The files the relative references name now, in visiting order.
    std::vector<std::optional<fs::path>> named;
    installer.forEachFileReference([&named, &newRoot](PkgFileReference& reference) {
        const bool moves = !reference.isAbsolute() && reference.path && reference.rootURL &&
                           *reference.rootURL != newRoot;
        named.push_back(moves ? reference.url() : std::nullopt);
    });
    std::size_t index = 0;
    installer.forEachFileReference([&](PkgFileReference& reference) {
        // Pairs the passes by position, so both must visit the same references in the same order.
        const std::optional<fs::path>& file = named[index++];
        if (file)
            reference.path = PkgFileReference::relativeTo(*file, newRoot).path;
        reference.rootURL = newRoot;
    });
}

void registerProjectDocumentType(ov::DocumentController& controller) {
    controller.registerDocumentType({PIDocument::kTypeName,
                                     QStringLiteral("Cratewright Project"),
                                     {"cratewright"},
                                     "Package",
                                     [] { return std::make_unique<PIDocument>(); }});
}

PIDocument::PIDocument() : m_installer(makeNewProject()) {}

PIDocument::~PIDocument() = default;

std::unique_ptr<PkgInstaller> PIDocument::makeNewProject() {
    auto installer = std::make_unique<PkgInstaller>();
    PkgComponent component;
    component.uid = randomUID();
    component.name = "Package";
    component.selectedByDefault = true;
    component.requireAfterInstall = AfterInstallBehavior::none;
    installer->setComponents({component});
    return installer;
}

// A null installer is ignored, so the current one stays and the code that dereferences m_installer
// unchecked can go on doing so.
void PIDocument::setInstaller(std::unique_ptr<PkgInstaller> installer) {
    if (installer)
        m_installer = std::move(installer);
}

std::optional<fs::path> PIDocument::documentFolderURL() const {
    if (!filePath())
        return std::nullopt;
    // The folder the model roots its references at: for the folder form, the folder itself.
    return standardizedDocumentFolder(projectFileLocation(*filePath()));
}

void PIDocument::endEditingInAllWindows() {
    if (QWidget* window = this->window()) {
        // Leaving a field delivers what was typed through its editingFinished signal.
        if (QWidget* focused = window->focusWidget())
            focused->clearFocus();
    }
}

QStringList PIDocument::nameFilters() const {
    return {QStringLiteral("Cratewright Project (*.cratewright)")};
}

QString PIDocument::defaultSuffix() const {
    return QStringLiteral("cratewright");
}

std::string PIDocument::projectTextFor(const fs::path& destination) const {
    // The open model must not change before the file is written, so the move is made on a copy.
    // The uid is carried over separately, and the copy is rooted at the current file first so that
    // its relative references can be resolved.
    std::unique_ptr<PkgInstaller> copy =
        PkgInstaller::fromDictionary(m_installer->dictionaryRepresentation(), std::nullopt);
    copy->setUid(m_installer->uid());
    if (filePath())
        copy->updateRootURL(projectFileLocation(*filePath()));
    moveFileReferences(*copy, projectFileLocation(destination));
    return copy->documentText();
}

void PIDocument::readFromFile(const fs::path& path, const std::string&) {
    // Reading comes first: if it throws, the current installer is still in place.
    std::unique_ptr<PkgInstaller> read = PkgInstaller::read(path);
    setInstaller(std::move(read));
}

void PIDocument::writeToFile(const fs::path& path, const std::string&, SaveOperation operation) {
    // Must come before the text is made, or a name still being typed would be missing from the
    // file.
    endEditingInAllWindows();
    m_saveURL = path;
    const fs::path target = projectFileLocation(path);
    // Failures (text that is not UTF-8, a file that cannot be replaced) leave the model as it was.
    ov::writeFileAtomically(target, projectTextFor(path));
    // Only a written file moves the open model; a copy leaves it where it was.
    if (operation != SaveOperation::saveTo)
        moveFileReferences(*m_installer, target);
}

QWidget* PIDocument::makeWindow() {
    hasShownWindowsBefore = true;
    return new PIDocWindowController(this);
}

void PIDocument::canClose(Completion done) {
    auto* window = qobject_cast<PIDocWindowController*>(this->window());
    // The answer may arrive after the document is gone; the pointer is then null and closing is
    // reported as refused.
    QPointer<PIDocument> weakSelf(this);
    PIDocWindowController::confirmStoppingBuilds(
        {window}, window, [weakSelf, done = std::move(done)](bool stopped) mutable {
            if (!stopped || !weakSelf) {
                done(false);
                return;
            }
            weakSelf->ov::Document::canClose(std::move(done));
        });
}

} // namespace cw
