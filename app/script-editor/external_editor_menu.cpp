#include "app/script-editor/external_editor_menu.h"

#include "appkit/workspace.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

namespace ov {

void fillExternalEditorMenu(QMenu& menu, const QString& contentType,
                            const std::function<void(const ApplicationInfo&)>& open) {
    menu.clear();
    menu.addSection(QStringLiteral("Edit in External Editor"));
    std::vector<ApplicationInfo> applications =
        Workspace::shared().applicationsForContentType(contentType);
    std::stable_sort(applications.begin(), applications.end(),
                     [](const ApplicationInfo& a, const ApplicationInfo& b) {
                         return QString::localeAwareCompare(a.name, b.name) < 0;
                     });
    for (const ApplicationInfo& application : applications) {
        if (application.name.isEmpty() || application.identifier.isEmpty())
            continue;
        QAction* item = menu.addAction(application.name);
        item->setData(application.identifier);
        QObject::connect(item, &QAction::triggered, &menu,
                         [open, application] { open(application); });
    }
}

void openScriptExternally(const QString& scriptPath, const ApplicationInfo& application) {
    (void)Workspace::shared().openFile(scriptPath, application.identifier);
}

} // namespace ov
