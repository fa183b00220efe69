// The menu bar of a document window: File (new, open, open recent, close, save, save as, save
// to, revert, quit), Edit (undo, redo) and Help, acting on the window's document, the document
// controller and the application delegate.
//
// Thread rules: GUI thread only.
#pragma once

class QMainWindow;

namespace ov {
class Document;
}

namespace cw {

void installApplicationActions(QMainWindow* window, ov::Document* document);

} // namespace cw
