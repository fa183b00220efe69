// The base of every pane of a project document's window: a link back to the window that owns
// the pane (seen through PIDocWindowCommands, so panes sit below the window composition), the paths
// through it to the document, its installer and its undo manager, and refresh(), through which the
// window asks a pane to reload itself from the model.
//
// A pane "appears" and "disappears" when it is shown or hidden inside its window (not when the
// whole window is minimised or restored); subclasses start and end their observations there.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). The document paths
// presuppose an attached pane (the window controller attaches every pane before showing it);
// nothing throws.
#pragma once

#include <QPointer>
#include <QWidget>

namespace ov {
class UndoManager;
}

namespace cw {

class PIDocWindowCommands;
class PIDocument;
class PkgInstaller;

class PIDocViewController : public QWidget {
    Q_OBJECT

public:
    explicit PIDocViewController(QWidget* parent = nullptr);
    ~PIDocViewController() override;

    // Not owning: the window controller owns its panes, so it outlives them.
    [[nodiscard]] PIDocWindowCommands* docWindowController() const { return m_docWindowController; }
    void setDocWindowController(PIDocWindowCommands* controller) {
        m_docWindowController = controller;
    }

    [[nodiscard]] PIDocument& document() const;
    [[nodiscard]] PkgInstaller& installer() const;
    [[nodiscard]] ov::UndoManager& undoManager() const;

    // Reloads the pane's controls from the document; the base does nothing.
    virtual void refresh() {}

protected:
    virtual void viewWillAppear() {}
    virtual void viewDidDisappear() {}

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    PIDocWindowCommands* m_docWindowController = nullptr;
};

} // namespace cw
