// Filling a new, saved project from a template's bundle: the installer's name, identifier,
// version and minimum system from the bundle's Info.plist, the processor architectures of its
// executable (read from the Mach-O headers), the kind's allowed destinations and component rules,
// the bundle as a payload item of the first component (installed into the folder the user chose
// in the sheet), and optionally an Installer background made from the bundle's icon.
//
// Thread rules: GUI thread (the icon is read with QImage; the model posts notifications).
// Nothing throws: a file that is not a bundle leaves the project untouched and answers false; a
// background that cannot be written is reported through `backgroundError` and left out.
#pragma once

#include "app/document/pi_doc_template.h"
#include "app/model/model_enums.h"
#include "foundation/ov_error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ov {
class Bundle;
}

namespace cw {

class PkgInstaller;

// The installer's architectures for the names "lipo -archs" prints: "x86_64" and "i386" give
// intel, "arm64" gives apple; any other name (exact, case-sensitive) replaces the set gathered
// so far by all, and later names still add to it. No names at all give all.
[[nodiscard]] StoredSet<ProcessorArchitecture>
architecturesFromNames(const std::vector<std::string>& names);

// The architectures of the bundle's executable (Contents/MacOS/<CFBundleExecutable>); empty when
// it names none or the file is no Mach-O file.
[[nodiscard]] std::vector<std::string> bundleExecutableArchitectures(const ov::Bundle& bundle);

// "<folder>/<project name> Background.tiff", or with " 2", " 3"... before the extension when
// that name is taken.
[[nodiscard]] std::filesystem::path
freeBackgroundImagePath(const std::filesystem::path& projectFile);

// The bundle's icon (CFBundleIconFile in Contents/Resources, ".icns" when it names no extension)
// as TIFF data; none when the bundle has no readable icon.
[[nodiscard]] std::optional<QByteArray> bundleIconTIFF(const ov::Bundle& bundle);

struct TemplateFilling {
    bool filled = false;
    std::optional<ov::OVError> backgroundError;
};

// Fills `installer` from `projectTemplate` for the project saved at `projectFile`. Kind empty
// changes nothing and answers filled.
TemplateFilling fillProjectFromTemplate(PkgInstaller& installer,
                                        const PIDocTemplate& projectTemplate,
                                        const std::filesystem::path& projectFile);

} // namespace cw
