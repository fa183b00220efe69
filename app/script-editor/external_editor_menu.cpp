#include "app/script-editor/external_editor_menu.h"

#include "appkit/workspace.h"

#include <QAction>
#include <QMenu>
#include <QStyle>
#include <algorithm>

namespace ov {

void fillExternalEditorMenu(QMenu& menu, const QString& contentType,
                            const std::function<void(const ApplicationInfo&)>& open) {
    menu.clear();
    const QString header = QStringLiteral("Edit in External Editor");
    menu.addSection(header);
    // The style sizes a menu by its items only, so a header longer than every application's name
    // would be cut: the menu is made as wide as the header with the style's margins and two
    // characters' room either side.
    const int margins = 2 * (menu.style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, &menu) +
                             menu.style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, &menu) +
                             2 * menu.fontMetrics().averageCharWidth());
    menu.setMinimumWidth(menu.fontMetrics().horizontalAdvance(header) + margins);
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
