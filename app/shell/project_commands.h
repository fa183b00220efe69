// Edits of the project model that the document window makes, each undoable on the document's
// undo manager (undoing registers the redo).
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include <string>

namespace cw {

class PIDocument;

// Renames the installer; a name equal to the current one changes nothing.
void renameInstaller(PIDocument& document, const std::string& name);

} // namespace cw
