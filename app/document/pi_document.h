// The project document: one open project, its installer model, reading and writing the project
// file (or the folder form: a folder "X.cratewright" holding "Package").
//
// Writing is atomic and made from a copy of the model, so a failed save changes nothing in the
// model. Saving into another folder (save as, save to) rewrites every relative file reference of
// the written project so that it names the same file from the new folder; save as then moves the
// open model to the new folder the same way, save to leaves the open model alone.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Failures: reading
// throws the model reader's error (PkgInstallerReadingError or OVError) naming the file; writing
// throws OVError naming the file.
#pragma once

#include "app/document/edits/installer_editor.h"
#include "app/document/pi_doc_template.h"
#include "app/model/pkg_installer.h"
#include "appkit/document.h"
#include "appkit/document_controller.h"

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace cw {

class PIDocTemplateChooser;

class PIDocument : public ov::Document {
    Q_OBJECT

public:
    static constexpr const char* kTypeName = "com.orvane.cratewright.project";

    PIDocument();
    ~PIDocument() override;

    // The project every document starts with: a new installer whose one component is named
    // "Package".
    [[nodiscard]] static std::unique_ptr<PkgInstaller> makeNewProject();

    bool hasShownWindowsBefore = false;
    // Whether the first showing of the window, while the document is untitled, offers the
    // templates; set for the new documents the application makes.
    bool offersTemplatesOnFirstShow = false;

    // Puts the template sheet on the document's window, starting from `selecting` when given.
    void showTemplateChooser(std::optional<PIDocTemplate> selecting = std::nullopt);
    // The chooser while its sheet is up.
    [[nodiscard]] PIDocTemplateChooser* templateChooser() const;
    // Fills the saved project from the template's bundle, then saves it; a file that is not a
    // bundle only beeps.
    void applyTemplate(const PIDocTemplate& projectTemplate);
    // The destination of the latest save of any kind.
    [[nodiscard]] const std::optional<std::filesystem::path>& saveURL() const { return m_saveURL; }

    [[nodiscard]] PkgInstaller& installer() { return *m_installer; }
    void setInstaller(std::unique_ptr<PkgInstaller> installer);
    // The one way the window and its panes edit the installer (see installer_editor.h).
    [[nodiscard]] InstallerEditor& editor() { return *m_editor; }

    // The folder of the project file; none while untitled.
    [[nodiscard]] std::optional<std::filesystem::path> documentFolderURL() const;

    // Makes every window of the document end the editing in progress, so the model holds what
    // the user typed.
    void endEditingInAllWindows();
    void endEditing() override;

    // Asks first to stop the window's running build, then about unsaved changes.
    void canClose(Completion done) override;

    [[nodiscard]] QStringList nameFilters() const override;
    [[nodiscard]] QString defaultSuffix() const override;

    // The project text written for `destination`, handed to `write` in pieces as it is made: the
    // model's references as seen from the destination's folder (see above). The model itself is
    // not changed.
    void writeProjectText(const std::filesystem::path& destination,
                          const std::function<void(std::string_view)>& write) const;

protected:
    void readFromFile(const std::filesystem::path& path, const std::string& type) override;
    void writeToFile(const std::filesystem::path& path, const std::string& type,
                     SaveOperation operation) override;
    QWidget* makeWindow() override;

private:
    void templateChooserDidEnd(const PIDocTemplate& chosen);

    std::unique_ptr<PkgInstaller> m_installer;
    std::unique_ptr<InstallerEditor> m_editor;
    QPointer<PIDocTemplateChooser> m_templateChooser;
    std::optional<std::filesystem::path> m_saveURL;
};

// Re-expresses every relative file reference of `installer` (rooted at its current folder) from
// `newDocumentURL`'s folder, naming the same files, then roots the installer there. Absolute
// references and references without a root are left as they are.
void moveFileReferences(PkgInstaller& installer, const std::filesystem::path& newDocumentURL);

// Makes the controller open project documents: the extension "cratewright", as a file or as a
// folder holding "Package".
void registerProjectDocumentType(ov::DocumentController& controller);

// Where the project text of a document at `path` goes: "Package" inside a folder document, the
// path itself otherwise.
[[nodiscard]] std::filesystem::path projectFileLocation(const std::filesystem::path& path);

} // namespace cw
