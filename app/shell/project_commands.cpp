#include "app/shell/project_commands.h"

#include "app/document/pi_document.h"

#include <QPointer>

namespace cw {

void renameInstaller(PIDocument& document, const std::string& name) {
    PkgInstaller& installer = document.installer();
    if (installer.name() == name)
        return;
    QPointer<PIDocument> weakDocument(&document);
    document.undoManager().registerUndo(&installer, [weakDocument, old = installer.name()] {
        if (weakDocument)
            renameInstaller(*weakDocument, old);
    });
    installer.setName(name);
}

} // namespace cw
