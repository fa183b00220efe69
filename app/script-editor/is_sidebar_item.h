// The rows of the install-script reference: the shebang lines of the shells, the arguments an
// install script receives and the environment variables it finds, under three headings. A fixed
// table built into the application.
//
// Thread rules: any thread (plain values). Nothing throws.
#pragma once

#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace ov {

struct ISSidebarGroup {
    QString name;
    QString description;
};

struct ISSidebarVariable {
    enum class Kind { argument, environment };
    Kind kind = Kind::environment;
    QString name;
    QString documentation;
};

struct ISSidebarShell {
    QString name;
    QString insert; // the shebang line
    QString documentation;
};

using ISSidebarItem = std::variant<ISSidebarGroup, ISSidebarVariable, ISSidebarShell>;

// The 21 rows in order.
[[nodiscard]] const std::vector<ISSidebarItem>& installScriptReferenceItems();
// What copying or dragging the row gives: a heading's or variable's name, a shell's line.
[[nodiscard]] QString rowText(const ISSidebarItem& item);
// What double-clicking inserts into the script: an environment variable's name or a shell's
// line; nothing for headings and arguments.
[[nodiscard]] std::optional<QString> insertionText(const ISSidebarItem& item);
// The name shown in the list.
[[nodiscard]] QString displayName(const ISSidebarItem& item);

} // namespace ov
