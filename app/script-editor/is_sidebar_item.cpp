/*
 * Holds the fixed reference table for install scripts and answers what text a row stands for in
 * each use. The table is one flat vector in which a group row heads the rows after it, up to the
 * next group; no row stores which group it belongs to. The three text functions work on a single
 * item and differ by its variant type: displayName() labels the list, rowText() feeds copying and
 * dragging, and insertionText() decides what may go into a script.
 */
#include "app/script-editor/is_sidebar_item.h"

namespace ov {

namespace {

// Shared by the three shell rows; the SH row appends a paragraph of its own, so an edit here shows
// in all of them.
const QString kShellNote = QStringLiteral(
    "Note that because the script may be executed in a privileged environment, the script should "
    "avoid loading untrusted settings. For example, loading user shell configuration can run user "
    "space config, with root privileges, which is susceptible to absue.");

// The name is only a label such as "Arg 1", not shell syntax, which is why insertionText() gives
// nothing for this kind.
ISSidebarItem argument(const char* name, const QString& documentation) {
    return ISSidebarVariable{ISSidebarVariable::Kind::argument, QString::fromUtf8(name),
                             documentation};
}

// Here the name must be spelled exactly as the script sees the variable, since insertionText()
// hands it to the editor unchanged.
ISSidebarItem environment(const char* name, const QString& documentation) {
    return ISSidebarVariable{ISSidebarVariable::Kind::environment, QString::fromUtf8(name),
                             documentation};
}

} // namespace

const std::vector<ISSidebarItem>& installScriptReferenceItems() {
    // Built on the first call and shared by reference afterwards. Order is meaning: index 0 heads
    // the shells at 1 to 3, index 4 the arguments at 5 to 8, and index 9 the variables at 10 to
    // 20, so a new row belongs under its own heading. The sidebar picks a heading's icon by
    // comparing its text, so a renamed heading loses its icon unless groupIcon() changes too.
    static const std::vector<ISSidebarItem> items{
        ISSidebarGroup{QStringLiteral("Shebangs"), {}},
        ISSidebarShell{QStringLiteral("Bash"), QStringLiteral("#!/bin/bash --noprofile --norc"),
                       kShellNote},
        ISSidebarShell{QStringLiteral("SH"), QStringLiteral("#!/bin/sh"),
                       kShellNote + QStringLiteral("\n\nsh in macOS won\u2019t load any external "
                                                   "settings without being explicitly told")},
        ISSidebarShell{QStringLiteral("ZSH"), QStringLiteral("#!/bin/zsh --no-rcs"), kShellNote},
        ISSidebarGroup{QStringLiteral("Arguments"), {}},
        argument("Arg 0", QStringLiteral("The path to the running script.")),
        argument("Arg 1", QStringLiteral("The path to the installer package.\n\n"
                                         "Equivalent to PACKAGE_PATH.")),
        argument("Arg 2",
                 QStringLiteral("The path to the root folder where the component package's files "
                                "are being installed into.\n\n"
                                "Example: If the user chooses to install into their user folder, "
                                "this would be /Users/the-user-name.\n\n"
                                "Equivalent to DSTROOT.")),
        argument("Arg 3", QStringLiteral("The path to the target volume the user has chosen to "
                                         "install into.\n\n"
                                         "Example: `/`")),
        ISSidebarGroup{QStringLiteral("Environment"), {}},
        environment("COMMAND_LINE_INSTALL",
                    QStringLiteral("If present, installation is running through the command line "
                                   "instead of the Installer application.")),
        environment("HOME", QStringLiteral("The path to the current user's home folder.")),
        environment("INSTALLER_PKG_SESSION_ID",
                    QStringLiteral("The component package's identifier.")),
        environment("USER", QStringLiteral("The user name of the current user.")),
        environment("DSTROOT",
                    QStringLiteral("The path to the root folder where the component package's "
                                   "files are being installed into.\n\n"
                                   "Example: If the user chooses to install into their user "
                                   "folder, this would be `/Users/the-user-name`")),
        environment("PACKAGE_PATH", QStringLiteral("The path to the installer package.")),
        environment("SCRIPT_NAME", QStringLiteral("The name of the script file.\n\n"
                                                  "Example: `postinstall` or `preinstall`")),
        environment("INSTALLER_SECURE_TEMP",
                    QStringLiteral("A temporary folder the script can use.")),
        environment("INSTALLER_PAYLOAD_DIR",
                    QStringLiteral("The root folder of the component package's payload, "
                                   "containing the files to be installed.")),
        environment("PWD", QStringLiteral("The current working directory containing the script "
                                          "files and extra resource files.")),
        environment("APPLE_PKGKIT_ESCALATING_ROOT",
                    QStringLiteral("If `1`, the script is being executed with root privileges.")),
    };
    return items;
}

// A shell is the one type whose label is not its useful text: the Bash row is listed as "Bash" but
// gives "#!/bin/bash --noprofile --norc".
QString rowText(const ISSidebarItem& item) {
    if (const auto* shell = std::get_if<ISSidebarShell>(&item))
        return shell->insert;
    return displayName(item);
}

// An empty optional means that there is nothing to insert, which callers must tell apart from a
// text. "HOME" comes back as it is, without a dollar sign; "Arg 1" and "Arguments" give no value.
std::optional<QString> insertionText(const ISSidebarItem& item) {
    if (const auto* shell = std::get_if<ISSidebarShell>(&item))
        return shell->insert;
    if (const auto* variable = std::get_if<ISSidebarVariable>(&item);
        variable && variable->kind == ISSidebarVariable::Kind::environment)
        return variable->name;
    return std::nullopt;
}

// The generic lambda is compiled for every alternative of the variant, so a new row type without a
// `name` member fails to build here.
QString displayName(const ISSidebarItem& item) {
    return std::visit([](const auto& row) { return row.name; }, item);
}

} // namespace ov
