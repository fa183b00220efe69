/*
 * Turns the bundle a template points to into the contents of an installer project.
 * fillProjectFromTemplate opens the bundle, copies Info.plist texts into the installer, edits a
 * copy of its first component and hands that copy back through installer.update at the end. The
 * other functions feed it: some reduce the executable's processor names to the installer's
 * architecture set, others convert the icon to TIFF data and pick a file name beside the project.
 * The checks that can answer false all come before the first change to the installer, while a
 * background failure is only recorded in the result.
 */
#include "app/document/project_template_filling.h"

#include "app/model/pkg_component.h"
#include "app/model/pkg_installer.h"
#include "foundation/bundle.h"
#include "platform/tools/mach_o_architectures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <cerrno>
#include <cstring>

namespace cw {

namespace fs = std::filesystem;

namespace {

// A member of the Info.plist when it is text.
std::optional<std::string> infoText(const ov::Bundle& bundle, const char* key) {
    const ov::PlistValue* value = bundle.objectForInfoDictionaryKey(key);
    if (value && value->isString()) {
        return value->asString();
    }
    return std::nullopt;
}

// The second key is read only when the first is absent or not text. An empty string still counts
// as text, so an empty first value wins over a filled second one.
std::optional<std::string> firstInfoText(const ov::Bundle& bundle, const char* first,
                                         const char* second) {
    if (auto text = infoText(bundle, first)) {
        return text;
    }
    return infoText(bundle, second);
}

void applyKindRules(PIDocTemplate::Kind kind, const ov::Bundle& bundle, PkgInstaller& installer,
                    PkgComponent& component) {
    using Destination = AllowedDestination;
    using Kind = PIDocTemplate::Kind;
    // A reference into the installer, so each assignment below replaces the whole list of
    // destinations, while the other rules land on the caller's component and take effect once it
    // is passed to installer.update.
    auto& destinations = installer.options.allowedDestinations;
    switch (kind) {
    case Kind::empty:
        return;
    case Kind::app:
        destinations = {Destination::startUpDisk, Destination::userFolder, Destination::anyDisk};
        // Without a bundle identifier there is nothing to recognise a running copy by, so the
        // component's list stays as it was.
        if (auto identifier = bundle.bundleIdentifier()) {
            component.requireAppsNotRunning = {*identifier};
        }
        return;
    case Kind::audioPlugin:
    case Kind::screensaver:
        destinations = {Destination::startUpDisk, Destination::userFolder};
        return;
    case Kind::prefPane:
        destinations = {Destination::startUpDisk, Destination::userFolder};
        component.requireAfterInstall = AfterInstallBehavior::logout;
        return;
    case Kind::kext:
        destinations = {Destination::startupDiskOnly};
        component.requireAfterInstall = AfterInstallBehavior::restart;
        component.requireAdminPassword = true;
        return;
    }
}

// The install folder the user gave in the sheet ("Applications" means "/Applications"); none
// when the field was left empty, so the kind of file decides.
std::optional<std::string> chosenDestination(const PIDocTemplate& projectTemplate) {
    // The emptiness test also protects front() below, which is undefined on an empty string.
    if (!projectTemplate.destinationPath || projectTemplate.destinationPath->empty()) {
        return std::nullopt;
    }
    std::string path = *projectTemplate.destinationPath;
    if (path.front() != '/') {
        path.insert(path.begin(), '/');
    }
    return path;
}

// Writes a file that did not exist before; never replaces one.
std::optional<ov::OVError> writeNewFile(const fs::path& path, const QByteArray& data) {
    QFile file(QString::fromStdString(path.string()));
    // The write counts as done only when every byte was accepted and flushed. QFile buffers its
    // output, so an error from the disk may show up only at the flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(data) != data.size() ||
        !file.flush()) {
        const std::string reason = file.errorString().toStdString();
        file.remove();
        ov::OVError error("NSCocoaErrorDomain", 642,
                          "The background image \u201C" + path.filename().string() +
                              "\u201D couldn\u2019t be saved.",
                          path.string());
        error.setFailureReason(reason);
        return error;
    }
    return std::nullopt;
}

} // namespace

// The result is a set, so "x86_64" with "i386" gives a single intel. For example, "x86_64",
// "arm64" gives intel and apple; "x86_64", "ppc" gives only all, because the assignment drops the
// intel gathered before it.
StoredSet<ProcessorArchitecture> architecturesFromNames(const std::vector<std::string>& names) {
    StoredSet<ProcessorArchitecture> architectures;
    for (const std::string& name : names) {
        if (name == "x86_64" || name == "i386") {
            architectures.insert(ProcessorArchitecture::intel);
        } else if (name == "arm64") {
            architectures.insert(ProcessorArchitecture::apple);
        } else {
            // A processor the installer cannot name must not be left out: install everywhere.
            architectures = {ProcessorArchitecture::all};
        }
    }
    if (architectures.empty()) {
        architectures.insert(ProcessorArchitecture::all);
    }
    return architectures;
}

std::vector<std::string> bundleExecutableArchitectures(const ov::Bundle& bundle) {
    const auto name = infoText(bundle, "CFBundleExecutable");
    // The name must be a plain file name: with fs::path, joining a name that starts with a slash
    // would discard the bundle's folder altogether, and an inner slash would lead into another
    // folder.
    if (!name || name->empty() || name->find('/') != std::string::npos) {
        return {};
    }
    // A missing or unreadable executable is not an error for the fill: the empty list returned
    // here becomes all in architecturesFromNames.
    try {
        return tools::machOArchitectures(bundle.bundlePath() / "Contents" / "MacOS" / *name);
    } catch (const std::exception&) {
        return {};
    }
}

fs::path freeBackgroundImagePath(const fs::path& projectFile) {
    const fs::path folder = projectFile.parent_path();
    const std::string stem = projectFile.stem().string();
    fs::path candidate = folder / (stem + " Background.tiff");
    std::error_code error;
    // symlink_status looks at the link itself, so a symbolic link whose target is gone still
    // counts as a taken name. With "Demo Background.tiff" present, the first pass sets "Demo
    // Background 2.tiff" and the second tests it.
    for (int number = 2; fs::exists(fs::symlink_status(candidate, error)); ++number) {
        candidate = folder / (stem + " Background " + std::to_string(number) + ".tiff");
    }
    return candidate;
}

std::optional<QByteArray> bundleIconTIFF(const ov::Bundle& bundle) {
    auto name = infoText(bundle, "CFBundleIconFile");
    if (!name || name->empty() || name->find('/') != std::string::npos) {
        return std::nullopt;
    }
    // The extension is added only when there is none: "AppIcon" becomes "AppIcon.icns", while
    // "AppIcon.png" is kept.
    if (fs::path(*name).extension().empty()) {
        *name += ".icns";
    }
    // Qt reads ICNS and writes TIFF through image format plugins. Without the one for reading, the
    // image is null here; without the one for writing, write() below fails. Both cases give no
    // icon data.
    const QImage icon(QString::fromStdString((bundle.resourcesPath() / *name).string()));
    if (icon.isNull()) {
        return std::nullopt;
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(icon)) {
        return std::nullopt;
    }
    return data;
}

TemplateFilling fillProjectFromTemplate(PkgInstaller& installer,
                                        const PIDocTemplate& projectTemplate,
                                        const fs::path& projectFile) {
    TemplateFilling result;
    if (projectTemplate.kind == PIDocTemplate::Kind::empty) {
        result.filled = true;
        return result;
    }
    // From here until the bundle is open, each early return leaves `filled` false and the
    // installer unchanged.
    if (!projectTemplate.file) {
        return result;
    }
    std::optional<ov::Bundle> opened;
    try {
        opened = ov::Bundle::atPath(*projectTemplate.file);
    } catch (const std::exception&) {
        return result;
    }
    const ov::Bundle& bundle = *opened;
    const fs::path bundlePath(*projectTemplate.file);

    // The identifier is assigned even when the bundle has none, which clears an earlier value. The
    // version and minimum system below are replaced only when the bundle supplies a text.
    installer.identifier = bundle.bundleIdentifier();
    installer.setName(firstInfoText(bundle, "CFBundleDisplayName", "CFBundleName")
                          .value_or(bundlePath.stem().string()));
    if (auto version = firstInfoText(bundle, "CFBundleShortVersionString", "CFBundleVersion")) {
        installer.version = version;
    }
    if (auto minimum = firstInfoText(bundle, "LSMinimumSystemVersion", "MinimumOSVersion")) {
        installer.options.minOSVersion = ov::OperatingSystemVersion::fromString(*minimum);
    }
    installer.options.architectures = architecturesFromNames(bundleExecutableArchitectures(bundle));

    // This is a copy, so the changes below reach the installer only through the update call near
    // the end. The installer must already have a component, since front() on an empty list is
    // undefined.
    PkgComponent component = installer.components().front();
    // Name, identifier and version are read back from the installer, so these lines must stay
    // after the ones that set them there.
    component.name = installer.name();
    component.identifier = installer.identifier;
    component.version = installer.version;
    PkgComponentFile payload(PkgFileReference::absolute(bundlePath, std::nullopt));
    // With no folder chosen, the payload keeps the destination it was constructed with.
    if (auto destination = chosenDestination(projectTemplate)) {
        payload.destination = *destination;
    }
    component.files.push_back(std::move(payload));
    applyKindRules(projectTemplate.kind, bundle, installer, component);

    if (projectTemplate.createBackgroundImage) {
        if (auto tiff = bundleIconTIFF(bundle)) {
            const fs::path target = freeBackgroundImagePath(projectFile);
            result.backgroundError = writeNewFile(target, *tiff);
            // The window options change only after the image is on disk, so a failed write leaves
            // the earlier background settings in place and the rest of the fill still goes ahead.
            if (!result.backgroundError) {
                auto& window = installer.windowOptions;
                window.backgroundImageFile =
                    PkgFileReference::relativeTo(target, projectFile.parent_path());
                window.backgroundImageDimmed = true;
                window.backgroundImagePosition = WindowBackgroundPosition::left;
                window.backgroundImageScaling = WindowBackgroundScaling::proportional;
            }
        }
    }
    installer.update(component);
    result.filled = true;
    return result;
}

} // namespace cw
