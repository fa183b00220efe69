// The menu of a script's edit button that opens the script in another application: a section
// header "Edit in External Editor", then every desktop application that opens the content type,
// sorted by name, each opening the script through the workspace.
//
// Thread rules: GUI thread only. Nothing throws; a failure to start the application is not
// reported.
#pragma once

#include <QString>
#include <functional>

class QMenu;

namespace ov {

struct ApplicationInfo;

inline constexpr const char* kShellScriptContentType = "application/x-shellscript";

// Rebuilds `menu`. Choosing an application calls `open` with it; an application without a name
// is left out.
void fillExternalEditorMenu(QMenu& menu, const QString& contentType,
                            const std::function<void(const ApplicationInfo&)>& open);
// Opens the script with the application (its desktop entry id) through the shared workspace.
void openScriptExternally(const QString& scriptPath, const ApplicationInfo& application);

} // namespace ov
