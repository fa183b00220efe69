/*
 * Hands the new name to the document's editor, not the model.
 */
#include "app/shell/project_commands.h"

#include "app/document/pi_document.h"

namespace cw {

void renameInstaller(PIDocument& document, const std::string& name) {
    document.editor().rename(name, {});
}

} // namespace cw
