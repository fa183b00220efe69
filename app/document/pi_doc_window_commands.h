// What a project document's window offers the panes inside it and the document itself: the way to
// the document and its undo manager, saving before a step that needs a file, and asking to stop
// the window's build before the document closes. The window composition (app/shell) implements
// it; the panes and the document see only this, so they sit below the window that holds them.
//
// Thread rules: GUI thread only. Nothing throws; saving reports its failures through the
// document's own error presentation.
#pragma once

#include <QWidget>
#include <functional>

namespace ov {
class UndoManager;
}

namespace cw {

class PIDocument;

class PIDocWindowCommands {
public:
    virtual ~PIDocWindowCommands();

    [[nodiscard]] virtual PIDocument& document() const = 0;
    [[nodiscard]] virtual ov::UndoManager& undoManager() const = 0;

    // Saves the document; true when it now has a file and no unsaved changes. Saving an
    // untitled document opens the save panel, which may still be open when this answers.
    virtual bool ensureDocumentIsSaved() = 0;
    // Runs once when a save panel opened for the new-project flow has ended: tells whether the
    // document is saved now.
    std::function<void(bool saved)> ensureDocumentIsSavedCompletionHandler;
    virtual void ensureDocumentDidSave() = 0;

    // Asks whether to stop the window's running build (at once true when none runs); on yes
    // cancels it and waits until it has ended. `done` learns whether it was stopped.
    virtual void confirmStoppingBuild(std::function<void(bool stopped)> done) = 0;

    // Makes the window of `document`; the window composition installs the maker at start-up.
    using WindowMaker = std::function<QWidget*(PIDocument& document)>;
    static void setWindowMaker(WindowMaker maker);
    [[nodiscard]] static const WindowMaker& windowMaker();
};

} // namespace cw
