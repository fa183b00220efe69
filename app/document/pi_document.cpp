#include "app/document/pi_document.h"

#include "app/document/pi_doc_template_chooser.h"
#include "app/document/pi_doc_window_commands.h"
#include "app/document/project_template_filling.h"
#include "app/model/path_text.h"
#include "app/model/random_uid.h"
#include "appkit/after_first_frame.h"
#include "appkit/error_presentation.h"
#include "foundation/atomic_file.h"
#include "foundation/main_queue.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <vector>

namespace cw {

namespace fs = std::filesystem;

fs::path projectFileLocation(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error) ? path / "Package" : path;
}

void moveFileReferences(PkgInstaller& installer, const fs::path& newDocumentURL) {
    const fs::path newRoot = standardizedDocumentFolder(newDocumentURL);
    // Saving where the project already is moves nothing: no change, no notice.
    bool anyMoves = false;
    installer.visitFileReferences([&anyMoves, &newRoot](const PkgFileReference& reference) {
        anyMoves = anyMoves || !reference.rootURL || *reference.rootURL != newRoot;
    });
    if (!anyMoves)
        return;
    // Each reference's new path depends on that reference alone, so one pass does.
    installer.forEachFileReference([&newRoot](PkgFileReference& reference) {
        const bool moves = !reference.isAbsolute() && reference.path && reference.rootURL &&
                           *reference.rootURL != newRoot;
        if (moves) {
            if (const std::optional<fs::path> file = reference.url())
                reference.path = PkgFileReference::relativeTo(*file, newRoot).path;
        }
        // Assigning a path costs more than comparing its text, and most roots are already this one.
        if (!reference.rootURL || reference.rootURL->native() != newRoot.native())
            reference.rootURL = newRoot;
    });
}

void registerProjectDocumentType(ov::DocumentController& controller) {
    controller.registerDocumentType({PIDocument::kTypeName,
                                     QStringLiteral("Cratewright Project"),
                                     {"cratewright"},
                                     "Package",
                                     [] {
                                         auto document = std::make_unique<PIDocument>();
                                         document->offersTemplatesOnFirstShow = true;
                                         return document;
                                     }});
}

PIDocument::PIDocument()
    : m_installer(makeNewProject()),
      m_editor(std::make_unique<InstallerEditor>([this]() -> PkgInstaller& { return *m_installer; },
                                                 undoManager(),
                                                 [this](std::unique_ptr<PkgInstaller> installer) {
                                                     setInstaller(std::move(installer));
                                                 })) {}

PIDocument::~PIDocument() {
    // The window's panes work on this document until they go, and a field that loses the focus
    // as its window goes hands over what was typed: the editing ends while the document is whole.
    endEditingInAllWindows();
}

std::unique_ptr<PkgInstaller> PIDocument::makeNewProject() {
    OV_ASSERT_MAIN_THREAD();
    auto installer = std::make_unique<PkgInstaller>();
    PkgComponent component;
    component.uid = randomUID();
    component.name = "Package";
    component.selectedByDefault = true;
    component.requireAfterInstall = AfterInstallBehavior::none;
    installer->setComponents({component});
    return installer;
}

void PIDocument::setInstaller(std::unique_ptr<PkgInstaller> installer) {
    OV_ASSERT_MAIN_THREAD();
    if (installer)
        m_installer = std::move(installer);
}

std::optional<fs::path> PIDocument::documentFolderURL() const {
    OV_ASSERT_MAIN_THREAD();
    if (!filePath())
        return std::nullopt;
    // The folder the model roots its references at: for the folder form, the folder itself.
    return standardizedDocumentFolder(projectFileLocation(*filePath()));
}

void PIDocument::endEditingInAllWindows() {
    OV_ASSERT_MAIN_THREAD();
    QWidget* window = this->window();
    QWidget* focused = window ? window->focusWidget() : nullptr;
    if (!focused)
        return;
    // Leaving a field delivers what was typed through its editingFinished signal.
    if (focused == QApplication::focusWidget()) {
        focused->clearFocus();
        return;
    }
    // A window in the background keeps its field without the application's focus, so clearing
    // the focus would tell the field nothing: it is told that it lost the focus instead.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(focused, &focusOut);
}

void PIDocument::endEditing() {
    OV_ASSERT_MAIN_THREAD();
    endEditingInAllWindows();
}

QStringList PIDocument::nameFilters() const {
    OV_ASSERT_MAIN_THREAD();
    return {QStringLiteral("Cratewright Project (*.cratewright)")};
}

QString PIDocument::defaultSuffix() const {
    OV_ASSERT_MAIN_THREAD();
    return QStringLiteral("cratewright");
}

void PIDocument::writeProjectText(const fs::path& destination,
                                  const std::function<void(std::string_view)>& write) const {
    OV_ASSERT_MAIN_THREAD();
    const fs::path location = projectFileLocation(destination);
    // Written into the folder it was read from: the references are read from that folder, so
    // none moves and the model is written as it stands (copying a large project costs more
    // than writing it).
    if (filePath() && standardizedDocumentFolder(projectFileLocation(*filePath())) ==
                          standardizedDocumentFolder(location)) {
        m_installer->writeDocumentText(write);
        return;
    }
    std::unique_ptr<PkgInstaller> copy =
        PkgInstaller::fromDictionary(m_installer->dictionaryRepresentation(), std::nullopt);
    copy->setUid(m_installer->uid());
    if (filePath())
        copy->updateRootURL(projectFileLocation(*filePath()));
    moveFileReferences(*copy, location);
    copy->writeDocumentText(write);
}

void PIDocument::readFromFile(const fs::path& path, const std::string&) {
    std::unique_ptr<PkgInstaller> read = PkgInstaller::read(path);
    setInstaller(std::move(read));
}

void PIDocument::writeToFile(const fs::path& path, const std::string&, SaveOperation operation) {
    endEditingInAllWindows();
    m_saveURL = path;
    const fs::path target = projectFileLocation(path);
    // Failures (text that is not UTF-8, a file that cannot be replaced) leave the model as it was.
    ov::writeFileAtomically(
        target, [this, &path](const ov::ByteWriter& write) { writeProjectText(path, write); });
    // Only a written file moves the open model; a copy leaves it where it was.
    if (operation != SaveOperation::saveTo)
        moveFileReferences(*m_installer, target);
}

QWidget* PIDocument::makeWindow() {
    const bool firstShow = !hasShownWindowsBefore;
    hasShownWindowsBefore = true;
    const PIDocWindowCommands::WindowMaker& maker = PIDocWindowCommands::windowMaker();
    if (!maker)
        throw std::logic_error("no window maker for project documents is installed");
    QWidget* window = maker(*this);
    // Once the window is on screen: the sheet needs it, and building it first would hold the
    // window's first frame back.
    if (firstShow && offersTemplatesOnFirstShow && !filePath()) {
        ov::afterFirstFrame(window, this, [this] { showTemplateChooser(); });
    }
    return window;
}

PIDocTemplateChooser* PIDocument::templateChooser() const {
    OV_ASSERT_MAIN_THREAD();
    return m_templateChooser;
}

void PIDocument::showTemplateChooser(std::optional<PIDocTemplate> selecting) {
    OV_ASSERT_MAIN_THREAD();
    if (m_templateChooser) {
        m_templateChooser->deleteLater();
    }
    auto* chooser = new PIDocTemplateChooser(this, window());
    if (selecting) {
        chooser->projectTemplate = *selecting;
    }
    m_templateChooser = chooser;
    QPointer<PIDocument> weakSelf(this);
    chooser->run([weakSelf, chooser](const PIDocTemplateChooser::Result& result) {
        // The chooser is inside its own action: it goes once that has returned.
        chooser->deleteLater();
        if (!weakSelf) {
            return;
        }
        weakSelf->m_templateChooser = nullptr;
        if (const auto* chosen = std::get_if<PIDocTemplate>(&result)) {
            weakSelf->templateChooserDidEnd(*chosen);
        }
    });
}

void PIDocument::templateChooserDidEnd(const PIDocTemplate& chosen) {
    if (chosen.kind == PIDocTemplate::Kind::empty) {
        return;
    }
    auto* controller = dynamic_cast<PIDocWindowCommands*>(window());
    if (!controller) {
        return;
    }
    if (filePath() && !isDocumentEdited()) {
        applyTemplate(chosen);
        return;
    }
    QPointer<PIDocument> weakSelf(this);
    controller->ensureDocumentIsSavedCompletionHandler = [weakSelf, chosen](bool saved) {
        if (!weakSelf) {
            return;
        }
        if (saved) {
            weakSelf->applyTemplate(chosen);
        } else {
            // The sheet comes back with the same choice: save, choose again or cancel.
            weakSelf->showTemplateChooser(chosen);
        }
    };
    QPointer<QWidget> weakWindow(window());
    saveDocument([weakWindow, controller](bool) {
        if (weakWindow) {
            controller->ensureDocumentDidSave();
        }
    });
}

void PIDocument::applyTemplate(const PIDocTemplate& projectTemplate) {
    OV_ASSERT_MAIN_THREAD();
    if (projectTemplate.kind == PIDocTemplate::Kind::empty || !filePath()) {
        return;
    }
    const TemplateFilling filling =
        fillProjectFromTemplate(*m_installer, projectTemplate, *filePath());
    if (!filling.filled) {
        QApplication::beep();
        return;
    }
    if (filling.backgroundError) {
        ov::presentError(*filling.backgroundError, window());
    }
    saveDocument();
}

void PIDocument::canClose(Completion done) {
    OV_ASSERT_MAIN_THREAD();
    auto* window = dynamic_cast<PIDocWindowCommands*>(this->window());
    if (!window) {
        ov::Document::canClose(std::move(done));
        return;
    }
    QPointer<PIDocument> weakSelf(this);
    window->confirmStoppingBuild([weakSelf, done = std::move(done)](bool stopped) mutable {
        if (!stopped || !weakSelf) {
            done(false);
            return;
        }
        weakSelf->ov::Document::canClose(std::move(done));
    });
}

} // namespace cw
