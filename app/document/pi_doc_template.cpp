/*
 * Maps each template kind to its title, image name and starting install folder through plain
 * switches. They have no default case, so a compiler that warns about unhandled enum values points
 * at each one when a kind is added. The return after a switch is reached just for values outside
 * the enumeration.
 */
#include "app/document/pi_doc_template.h"

#include <QCoreApplication>

namespace cw {

// The titles are literals inside translate() because Qt's lupdate collects strings from the source
// text.
QString PIDocTemplate::title(Kind kind) {
    switch (kind) {
    case Kind::empty:
        return QCoreApplication::translate("PIDocTemplate", "Empty Installer");
    case Kind::app:
        return QCoreApplication::translate("PIDocTemplate", "Application");
    case Kind::audioPlugin:
        return QCoreApplication::translate("PIDocTemplate", "Audio Plugin");
    case Kind::prefPane:
        return QCoreApplication::translate("PIDocTemplate", "Preference Pane");
    case Kind::kext:
        return QCoreApplication::translate("PIDocTemplate", "Kernel Extension");
    case Kind::screensaver:
        return QCoreApplication::translate("PIDocTemplate", "Screen Saver");
    }
    return {};
}

// namedImage() adds the folder and suffix: "Template_App" becomes ":/images/Template_App.png".
QString PIDocTemplate::imageName(Kind kind) {
    switch (kind) {
    case Kind::empty:
        return QStringLiteral("Template_Empty");
    case Kind::app:
        return QStringLiteral("Template_App");
    case Kind::audioPlugin:
        return QStringLiteral("Template_Plugin");
    case Kind::prefPane:
        return QStringLiteral("Template_PrefPane");
    case Kind::kext:
        return QStringLiteral("Template_Kext");
    case Kind::screensaver:
        return QStringLiteral("Template_ScreenSaver");
    }
    return {};
}

// No value means that the kind has no folder, which differs from a folder the user has cleared to
// empty text.
std::optional<std::string> PIDocTemplate::defaultDestinationPath(Kind kind) {
    switch (kind) {
    case Kind::empty:
        return std::nullopt;
    case Kind::app:
        return "Applications";
    case Kind::audioPlugin:
        return "Library/Audio/Plug-Ins/Components";
    case Kind::prefPane:
        return "Library/PreferencePanes";
    case Kind::kext:
        return "Library/Extensions";
    case Kind::screensaver:
        return "Library/Screen Savers";
    }
    return std::nullopt;
}

} // namespace cw
