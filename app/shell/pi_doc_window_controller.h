// The window of a project document, put together: the sidebar and the pane container side by
// side in a split view, the eleven panes the container switches between, the toolbar with its
// status display, and the View and Project menus. Every pane reaches the document through it.
// The jobs are done by its parts: the pane switcher picks the pane in front, the build session
// runs the window's build, the edit commands offer the edits that ask the user first.
//
// The window builds itself in its constructor: it makes the sidebar and the container, gives the
// container a maker for each pane (which attaches the pane to this window) and makes the
// installer settings pane, in front until something else is selected; the other panes are made
// the first time they are shown or asked for. It puts sidebar (250 to 350 pixels wide, never
// collapsed) and container (takes every change of the window's width) into the split view, and
// installs the toolbar last.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws;
// saving reports its failures through the document's own error presentation.
#pragma once

#include "app/document/pi_doc_window_commands.h"
#include "app/shell/pi_doc_main_container_view_controller.h"
#include "appkit/document_window.h"
#include "foundation/notification_center.h"

#include <functional>
#include <memory>

namespace ov {
class UndoManager;
}

namespace cw {

class ComponentPane;
class PIDocBuildSession;
class PIDocEditCommands;
class PIDocMainSidebarViewController;
class PIDocPaneSwitcher;
class PIDocSplitViewController;
class PIDocToolbarController;
class PIDocViewController;
class PIDocument;

class PIDocWindowController : public ov::DocumentWindow, public PIDocWindowCommands {
    Q_OBJECT

public:
    static constexpr int kSidebarMinimumWidth = 250;
    static constexpr int kSidebarMaximumWidth = 350;

    explicit PIDocWindowController(PIDocument* document);
    ~PIDocWindowController() override;

    [[nodiscard]] PIDocument& document() const override { return *m_document; }
    [[nodiscard]] ov::UndoManager& undoManager() const override;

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
    // A pane asked for is made if it has not been yet (see PIDocMainContainerViewController).
    [[nodiscard]] ComponentPane* fileListViewController() const;
    [[nodiscard]] ComponentPane* packageSettingsViewController() const;
    [[nodiscard]] PIDocViewController* pane(PIDocMainContainerViewController::Slot slot) const;

    // The window's parts with a job of their own.
    [[nodiscard]] PIDocPaneSwitcher& paneSwitcher() const { return *m_paneSwitcher; }
    [[nodiscard]] PIDocBuildSession& buildSession() const { return *m_buildSession; }
    [[nodiscard]] PIDocEditCommands& editCommands() const { return *m_editCommands; }

    // Saving before a step that needs a file (see PIDocWindowCommands).
    bool ensureDocumentIsSaved() override;
    void ensureDocumentDidSave() override;
    // Asks to stop the window's build (see PIDocBuildSession), the alert on the window.
    void confirmStoppingBuild(std::function<void(bool stopped)> done) override;

private:
    // The View menu (a key for each pane) and the Project menu (build, the add menu's commands).
    void installViewAndProjectMenus();
    // Every edit of the component list or a payload, undo and redo included, reaches the sidebar
    // at once; a replaced installer reaches the pane in front as well.
    void observeEdits();

    PIDocument* m_document;
    PIDocSplitViewController* m_mainSplitViewController;
    PIDocMainSidebarViewController* m_mainSidebarViewController;
    PIDocMainContainerViewController* m_mainContainerViewController;
    std::unique_ptr<PIDocPaneSwitcher> m_paneSwitcher;
    std::unique_ptr<PIDocBuildSession> m_buildSession;
    std::unique_ptr<PIDocEditCommands> m_editCommands;
    std::unique_ptr<PIDocToolbarController> m_toolbarController;
    ov::ObservationToken m_editObservation;
};

// The window controller `view` is attached to, or null while it is not attached: in the
// application every project window is a PIDocWindowController.
[[nodiscard]] PIDocWindowController* docWindowControllerOf(const PIDocViewController& view);

// Makes PIDocWindowController the window of every project document. Linking this file installs
// it already; the application's start-up calls it as well, so nothing rests on link order.
void installProjectDocumentWindows();

} // namespace cw
