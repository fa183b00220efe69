// The sidebar as a drag source and drop target (see pi_doc_main_sidebar_view_controller.h).
#include "app/document/pi_document.h"
#include "app/model/pkg_inspector.h"
#include "app/model/pkg_installer.h"
#include "app/model/random_uid.h"
#include "app/model/text_helpers.h"
#include "app/shell/drag_pasteboard.h"
#include "app/shell/pasteboard_objects.h"
#include "app/shell/pi_doc_main_sidebar_view_controller.h"
#include "app/shell/pi_doc_window_controller.h"
#include "app/shell/sidebar_model.h"
#include "appkit/error_presentation.h"
#include "foundation/main_queue.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <exception>

namespace cw {

using namespace sidebar;

namespace {

using Path = std::filesystem::path;

bool hasPackageExtension(const Path& url) {
    // The case of the extension does not matter: Tool.PKG counts, while Tool.pkg.zip does not,
    // since its extension is .zip.
    return lowercasedASCII(url.extension().string()) == ".pkg";
}

void logInspectionError(const Path& url, const std::exception& error) {
    qWarning("Error when getting info for the dropped pkg file %s: \n%s",
             url.filename().string().c_str(), error.what());
}

// A component that installs an already built package.
PkgComponent componentFromPackage(const Path& url, const ComponentPkgInfo& info,
                                  const std::optional<Path>& documentFolder) {
    PkgComponent component;
    component.uid = randomUID();
    component.name = info.name;
    component.identifier = info.identifier;
    component.version = info.version;
    // The package is referred to by its absolute path, even when the project has a folder; dropped
    // payload files go through relativeTo instead.
    component.builtPackageFile = PkgFileReference::absolute(url, documentFolder);
    return component;
}

void appendComponentFromPackage(std::vector<PkgComponent>& components, const Path& url,
                                const ComponentPkgInfo& info,
                                const std::optional<Path>& documentFolder) {
    // An empty project first gets an empty component of its own. Dropping two packages on it
    // therefore gives three components: Package One and the two packages. For the second package
    // the list is no longer empty, so nothing extra is added.
    if (components.empty()) {
        PkgComponent first;
        first.uid = randomUID();
        first.name = "Package One";
        components.push_back(std::move(first));
    }
    components.push_back(componentFromPackage(url, info, documentFolder));
}

// A dragged item's source as this project names dropped files: the writer made it absolute
// where it could; it becomes relative to the project's folder once the project is saved.
PkgFileReference droppedSource(PkgFileReference source, const std::optional<Path>& folder) {
    // A source that is still relative keeps its path and is from now on read against this
    // project's folder.
    source.rootURL = folder;
    if (source.isAbsolute()) {
        if (const std::optional<Path> url = source.url())
            return PkgFileReference::relativeTo(url, folder);
    }
    return source;
}

// Finds the component by uid and not by position, so it still works after others were appended.
// Without a match the list stays as it is.
void replaceByUID(std::vector<PkgComponent>& components, const PkgComponent& component) {
    for (PkgComponent& existing : components) {
        if (existing.uid == component.uid) {
            existing = component;
            return;
        }
    }
}

} // namespace

// Rows that are not files, or whose file the installer no longer has, are left out. If nothing
// remains the result is null, so there is nothing to drag.
QMimeData* PIDocMainSidebarViewController::pasteboardWriter(const std::vector<int>& rows) const {
    OV_ASSERT_MAIN_THREAD();
    std::vector<PkgComponentFilePasteboardItem> items;
    for (const int row : rows) {
        const ListItem* item = m_model->item(row);
        const File* file = item ? std::get_if<File>(item) : nullptr;
        if (!file)
            continue;
        std::optional<PkgComponentFile> found = installer().componentFile(file->fileUID);
        if (!found)
            continue;
        // A relative path would mean another file in a project with a different folder, so the
        // item carries an absolute one where it can be worked out.
        if (std::optional<PkgFileReference> absolute = found->source.absoluteReference())
            found->source = *absolute;
        items.emplace_back(std::move(*found));
    }
    return items.empty() ? nullptr : writeComponentFiles(items);
}

// An unknown uid answers false, the same as a component with payload files, so callers must check
// separately that the component exists.
bool PIDocMainSidebarViewController::isBuiltPackage(const std::string& componentUID) const {
    OV_ASSERT_MAIN_THREAD();
    const std::optional<PkgComponent> component = installer().component(componentUID);
    return component && component->builtPackageFile;
}

// One file that is not a readable package makes the whole drag an ordinary file drag: nine
// packages and a text file give false, and so does a drag without files. It inspects the packages
// on disk, which is why validateDrop remembers the answer.
bool PIDocMainSidebarViewController::allDraggedFilesAreComponentPackages(
    const QMimeData& data) const {
    OV_ASSERT_MAIN_THREAD();
    const std::optional<std::vector<Path>> urls =
        typedPasteboardObjects<Path>(readURLObjects(data));
    if (!urls || urls->empty())
        return false;
    for (const Path& url : *urls) {
        if (!hasPackageExtension(url))
            return false;
        try {
            (void)PkgInspector::inspect(url);
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

// Returns the row the drop would land on, which may differ from the row under the pointer, or
// nothing to refuse it. acceptDrop relies on getting this row, not the proposed one.
std::optional<int> PIDocMainSidebarViewController::validateDrop(const QMimeData& data,
                                                                int proposedRow) {
    OV_ASSERT_MAIN_THREAD();
    if (!offersFilesOrComponentFiles(data))
        return std::nullopt;
    // Moves arrive continually during a drag, so the question is settled once and the answer kept
    // until draggingEnded clears it.
    if (!m_isDroppingComponentPackageFilesOnly)
        m_isDroppingComponentPackageFilesOnly = allDraggedFilesAreComponentPackages(data);
    const std::vector<ListItem>& items = listItems().items;
    const auto rowOf = [&items](const ListItem& wanted) -> std::optional<int> {
        const auto found = std::find(items.begin(), items.end(), wanted);
        if (found == items.end())
            return std::nullopt;
        return static_cast<int>(found - items.begin());
    };
    // Packages become components of the project, so they go to the group row wherever the pointer
    // is, even over empty space.
    if (*m_isDroppingComponentPackageFilesOnly)
        return rowOf(PackagesGroup{});
    const ListItem* item = m_model->item(proposedRow);
    // A row that belongs to a component is retargeted to that component's package row. Rows
    // without a component, and components that install a built package, refuse the drop.
    const std::optional<std::string> uid = item ? componentUID(*item) : std::nullopt;
    if (!uid || isBuiltPackage(*uid))
        return std::nullopt;
    return rowOf(Package{*uid});
}

void PIDocMainSidebarViewController::draggingEnded() {
    OV_ASSERT_MAIN_THREAD();
    // Without this reset the next drag would be judged by the files of the last one.
    m_isDroppingComponentPackageFilesOnly.reset();
}

// The row decides what the data becomes: on the packages group, package files become new
// components; on a package row, dragged component files or plain files join that component. True
// means the drop was taken, even if some files were skipped.
bool PIDocMainSidebarViewController::acceptDrop(const QMimeData& data, int row) {
    OV_ASSERT_MAIN_THREAD();
    if (!offersFilesOrComponentFiles(data))
        return false;
    const ListItem* item = m_model->item(row);
    if (!item)
        return false;
    PIDocWindowController& window = *docWindowControllerOf(*this);
    const std::optional<Path> folder = window.document().documentFolderURL();

    if (std::holds_alternative<PackagesGroup>(*item)) {
        const auto urls = typedPasteboardObjects<Path>(readURLObjects(data));
        if (!urls)
            return false;
        // A copy is extended and handed to the editor in one call, so the drop is a single edit
        // however many packages it holds.
        std::vector<PkgComponent> components = installer().components();
        for (const Path& url : *urls) {
            if (!hasPackageExtension(url))
                continue;
            // A package that cannot be read is logged and skipped; the others are still added.
            try {
                appendComponentFromPackage(components, url, PkgInspector::inspect(url), folder);
            } catch (const std::exception& error) {
                logInspectionError(url, error);
            }
        }
        window.document().editor().replaceComponents(std::move(components), {});
        return true;
    }

    const std::optional<std::string> uid = componentUID(*item);
    // This is a copy of the component; the additions below reach the project when it is handed to
    // commitComponent or addDroppedFiles.
    std::optional<PkgComponent> target = uid ? installer().component(*uid) : std::nullopt;
    // Files never join a component that installs a built package.
    if (!target || target->builtPackageFile)
        return false;

    // Component files are tried before plain URLs, because they carry the whole item and not just
    // its location. If there are some, URLs in the same data are not looked at.
    const auto dragged =
        typedPasteboardObjects<PkgComponentFilePasteboardItem>(readComponentFileObjects(data));
    if (dragged && !dragged->empty()) {
        for (const PkgComponentFilePasteboardItem& pasteboardItem : *dragged) {
            PkgComponentFile file = pasteboardItem.file();
            // A copy is an item of its own: the original keeps its uid.
            file.uid = randomUID();
            file.source = droppedSource(std::move(file.source), folder);
            target->files.push_back(std::move(file));
        }
        commitComponent(*target);
        return true;
    }

    const auto urls = typedPasteboardObjects<Path>(readURLObjects(data));
    if (!urls)
        return false;
    try {
        // Packages read before a failure are already in the project when the error arrives here,
        // so the drop still counts as accepted after the alert.
        addDroppedFiles(*urls, std::move(*target));
    } catch (const ov::OVError& error) {
        ov::presentError(error, window.window());
    }
    return true;
}

// Sorts a mixed drop: with readme.txt and tool.pkg dropped on component A, the text file joins A
// and the readable package is appended as a component of its own. The component is a private copy
// until replaceByUID puts it into the list.
void PIDocMainSidebarViewController::addDroppedFiles(const std::vector<Path>& urls,
                                                     PkgComponent component) {
    OV_ASSERT_MAIN_THREAD();
    const std::optional<Path> folder = docWindowControllerOf(*this)->document().documentFolderURL();
    std::vector<PkgComponent> components = installer().components();
    std::optional<std::string> firstNewFileUID;
    std::exception_ptr failure;
    for (const Path& url : urls) {
        if (hasPackageExtension(url)) {
            try {
                appendComponentFromPackage(components, url, PkgInspector::inspect(url), folder);
                continue;
            } catch (const PkgInspectionError& error) {
                // Not a component package after all: an ordinary payload file.
                logInspectionError(url, error);
            } catch (const std::exception&) {
                // The exception is held, not thrown on, so that the packages already read can be
                // committed first. Later files are not looked at.
                failure = std::current_exception();
                break;
            }
        }
        PkgComponentFile file(PkgFileReference::relativeTo(url, folder));
        // The uid is noted before the file is moved into the component. With several files the
        // first is selected at the end; packages added as components are not.
        if (!firstNewFileUID)
            firstNewFileUID = file.uid;
        component.files.push_back(std::move(file));
    }
    // One undo step for the whole drop; after a failure only the packages already read stay.
    if (!failure)
        replaceByUID(components, component);
    document().editor().replaceComponents(std::move(components), {});
    // Leaves before the selection: after a failure the component was not replaced, so its new
    // files are not in the list.
    if (failure)
        std::rethrow_exception(failure);
    // Selecting must follow the edit, because selectFile looks the file up in the sidebar's
    // current items.
    if (firstNewFileUID)
        selectFile(component.uid, *firstNewFileUID);
}

void PIDocMainSidebarViewController::selectFile(const std::string& componentUID,
                                                const std::string& fileUID) {
    // A file that is not among the listed items leaves the selection unchanged.
    const std::vector<ListItem>& items = listItems().items;
    const auto found = std::find(items.begin(), items.end(), ListItem(File{componentUID, fileUID}));
    if (found != items.end())
        selectRows({static_cast<int>(found - items.begin())});
}

// Returns true for the drag events it handles, whether the drag was accepted or refused, and false
// for other events, which are left to the caller.
bool PIDocMainSidebarViewController::handleDragEvent(QEvent* event) {
    const auto proposedRow = [this](const QDropEvent& drop) {
        // Over empty space the index is invalid and its row is -1.
        return m_itemsTableView->indexAt(drop.position().toPoint()).row();
    };
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // A new drag decides afresh whether it carries packages alone; the move that follows
        // says where it lands.
        draggingEnded();
        // Just the kind of data is checked here. Qt sends no moves after a refused enter, so
        // refusing because of the row would shut out the rows further on.
        if (enter->mimeData() && offersFilesOrComponentFiles(*enter->mimeData())) {
            enter->setDropAction(Qt::CopyAction);
            enter->accept();
        } else {
            enter->ignore();
        }
        return true;
    }
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        const std::optional<int> target =
            move->mimeData() ? validateDrop(*move->mimeData(), proposedRow(*move)) : std::nullopt;
        // Row -1 takes the mark off, so a refused position does not leave the previous target
        // marked.
        m_model->setDropTargetRow(target.value_or(-1));
        if (target) {
            move->setDropAction(Qt::CopyAction);
            move->accept();
        } else {
            move->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        m_model->setDropTargetRow(-1);
        draggingEnded();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QMimeData* data = drop->mimeData();
        // Validated again at the drop position, before draggingEnded clears the remembered answer
        // that validateDrop uses.
        const std::optional<int> target =
            data ? validateDrop(*data, proposedRow(*drop)) : std::nullopt;
        // The mark is cleared before the drop is carried out, since the edit can change which item
        // stands at that row.
        m_model->setDropTargetRow(-1);
        draggingEnded();
        // A target exists only if there was data, so checking it first covers both dereferences.
        if (target && acceptDrop(*data, *target)) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace cw
