// The window of a project document: the sidebar and the pane container side by side in a split
// view, the eleven panes the container switches between, the toolbar with its status display,
// and the window's current (or last) build. Every pane reaches the document through it.
//
// The window builds everything in its constructor: it makes the sidebar, the container and the
// panes, attaches each pane to itself, installs the panes in the container (installer settings
// first, so that pane is in front until something else is selected), puts sidebar (250 to 350
// pixels wide, never collapsed) and container (takes every change of the window's width) into
// the split view, and installs the toolbar last.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws;
// saving reports its failures through the document's own error presentation.
#pragma once

#include "app/document/pi_doc_window_commands.h"
#include "app/shell/pi_doc_main_container_view_controller.h"
#include "appkit/document_window.h"
#include "foundation/notification_center.h"

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace ov {
class UndoManager;
}

namespace cw {

class BuildProcess;
class BuildProgressPanel;
class ComponentPane;
class PIDocMainSidebarViewController;
class PIDocSplitViewController;
class PIDocToolbarController;
class PIDocViewController;
class PIDocument;
class PkgComponent;
struct PkgComponentFile;
class PkgInstaller;

class PIDocWindowController : public ov::DocumentWindow, public PIDocWindowCommands {
    Q_OBJECT

public:
    static constexpr int kSidebarMinimumWidth = 250;
    static constexpr int kSidebarMaximumWidth = 350;

    explicit PIDocWindowController(PIDocument* document);
    ~PIDocWindowController() override;

    [[nodiscard]] PIDocument& document() const override { return *m_document; }
    [[nodiscard]] ov::UndoManager& undoManager() const override;

    // The running or last build started from this window; a new build replaces it.
    [[nodiscard]] BuildProcess* buildProcess() const { return m_buildProcess.get(); }
    [[nodiscard]] const std::shared_ptr<BuildProcess>& sharedBuildProcess() const {
        return m_buildProcess;
    }
    void setBuildProcess(std::shared_ptr<BuildProcess> buildProcess);

    [[nodiscard]] PIDocToolbarController* toolbarController() const {
        return m_toolbarController.get();
    }
    [[nodiscard]] PIDocSplitViewController* mainSplitViewController() const {
        return m_mainSplitViewController;
    }
    [[nodiscard]] PIDocMainSidebarViewController* mainSidebarViewController() const {
        return m_mainSidebarViewController;
    }
    [[nodiscard]] PIDocMainContainerViewController* mainContainerViewController() const {
        return m_mainContainerViewController;
    }
    [[nodiscard]] ComponentPane* fileListViewController() const { return m_fileListViewController; }
    [[nodiscard]] ComponentPane* packageSettingsViewController() const {
        return m_packageSettingsViewController;
    }
    [[nodiscard]] PIDocViewController* pane(PIDocMainContainerViewController::Slot slot) const;

    // Build: ends the editing in progress, makes sure the document is saved, asks where the
    // package goes (a sheet named after the installer, in the folder of the last destination),
    // then starts the build there.
    void build();
    // Starts a build of a copy of the document's installer to `destination`, shows the progress
    // sheet and, 0.1 seconds later, the build-log pane. A successful package is revealed in the
    // file manager.
    std::shared_ptr<BuildProcess> startBuild(const std::filesystem::path& destination);
    // Whether this window's build is still running.
    [[nodiscard]] bool isBuilding() const;
    // Cancels the running build and waits until it has ended and cleaned up.
    void stopBuildAndWait();
    // Asks whether to stop the builds running in `windows` (at once true when none runs); on
    // yes cancels them and waits until each has ended. `done` learns whether they were stopped.
    static void confirmStoppingBuilds(const std::vector<PIDocWindowController*>& windows,
                                      QWidget* parent, std::function<void(bool stopped)> done);
    // The same for this window alone, the alert on it.
    void confirmStoppingBuild(std::function<void(bool stopped)> done) override;
    // The progress sheet of the current build, while it is up.
    [[nodiscard]] BuildProgressPanel* buildProgressPanel() const;

    // Makes `components` the installer's list as one undo step (undo puts the previous list
    // back) through the document's editor, whose notice rebuilds the sidebar. An equal list
    // changes nothing.
    void replaceComponents(std::vector<PkgComponent> components);
    // Makes `files` the payload of the component `componentUID` as one undo step; nothing when
    // there is no such component or its payload is equal.
    void replaceFiles(std::vector<PkgComponentFile> files, const std::string& componentUID);

    // The add menu's commands, each one undo step (package_commands.cpp).
    // Lets the user choose files and folders (a sheet) and appends them, as absolute references,
    // to the payload of `componentUID`, or of the component selected in the sidebar when none
    // is given. Nothing for a missing component or one that installs a built package.
    void addFilesToPackage(std::optional<std::string> componentUID);
    // Appends a component named "Package", "Package 2", … (the first free name).
    void addPackage();
    // After confirmation, appends a component named "Package Two", "Package Three", … (the
    // first free name).
    void convertToMultipleChoices();
    // After confirmation, merges every component into the first: the others' payload items
    // (unless the first installs a built package) and extra files join it; the alert names
    // what cannot be kept (the others' scripts and built packages).
    void convertToSingleChoice();
    // Refills the toolbar's add menu (named "toolbarAdd") or the Project menu's (named
    // "projectAdd") for the current components; any other menu stays.
    void fillAddMenu(QMenu& menu);

    // Makes `installer` the document's installer as one undo step (undo puts a copy of the
    // previous one back) and reloads the sidebar and the pane in front.
    void replaceInstaller(std::unique_ptr<PkgInstaller> installer);
    // Rewrites every file reference of the project (payload, extra files, scripts, built
    // packages, the installer script, localized contents, backgrounds) to an absolute path or to
    // a path relative to the project's folder, as one undo step. A reference that cannot be
    // converted stays as it is. An untitled project only gets an alert.
    void changeAllFileReferences(bool toAbsolute);

    // Saving before a step that needs a file (see PIDocWindowCommands).
    bool ensureDocumentIsSaved() override;
    void ensureDocumentDidSave() override;

public slots:
    void switchToInstallerSettings();
    // Also selects the sidebar's "Build Log" row, when it has one.
    void switchToBuildLog();
    void switchToInstallerChoices();
    void switchToInstallerScript();
    void switchToPackageSettings();
    void switchToFileList();
    void switchToWindowSettings();
    void switchToIntroduction();
    void switchToReadMe();
    void switchToLicense();
    void switchToSummary();

signals:
    void buildProcessChanged();

private:
    void switchTo(PIDocMainContainerViewController::Slot slot);
    // The View menu (a key for each pane) and the Project menu (build, the add menu's commands).
    void installViewAndProjectMenus();

    PIDocument* m_document;
    std::shared_ptr<BuildProcess> m_buildProcess;
    PIDocSplitViewController* m_mainSplitViewController;
    PIDocMainSidebarViewController* m_mainSidebarViewController;
    PIDocMainContainerViewController* m_mainContainerViewController;
    ComponentPane* m_fileListViewController = nullptr;
    ComponentPane* m_packageSettingsViewController = nullptr;
    std::unique_ptr<PIDocToolbarController> m_toolbarController;
    QPointer<QWidget> m_buildProgressPanel;
    ov::ObservationToken m_editObservation;
};

// The window controller `view` is attached to, or null while it is not attached: in the
// application every project window is a PIDocWindowController.
[[nodiscard]] PIDocWindowController* docWindowControllerOf(const PIDocViewController& view);

// Makes PIDocWindowController the window of every project document. Linking this file installs
// it already; the application's start-up calls it as well, so nothing rests on link order.
void installProjectDocumentWindows();

} // namespace cw
