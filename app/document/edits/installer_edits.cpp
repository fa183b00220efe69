/*
 * Builds new values for the editor from copies of the installer's data, leaving the installer
 * itself as it was. Component lists and payloads are copied, extended or merged and returned by
 * value, while reference conversion works on a copy of the whole installer. New components get a
 * random uid, and existing ones keep theirs, which lets the editor match old and new by uid.
 */
#include "app/document/edits/installer_edits.h"

#include "app/model/pkg_installer.h"
#include "app/model/random_uid.h"

#include <algorithm>
#include <array>

namespace cw {

namespace {

PkgComponent newComponent(std::string name) {
    PkgComponent component;
    component.uid = randomUID();
    component.name = std::move(name);
    return component;
}

bool hasComponentNamed(const std::vector<PkgComponent>& components, const std::string& name) {
    return std::any_of(components.begin(), components.end(),
                       [&name](const PkgComponent& component) { return component.name == name; });
}

// "Package Two", "Package Three", … "Package Twelve", then "Package 13", …: the first that no
// component has.
std::string freeNumberedName(const std::vector<PkgComponent>& components) {
    static constexpr std::array<const char*, 11> kWords = {
        "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Eleven", "Twelve"};
    // Index 0 stands for 2, so 12 gives "Twelve" and 13 is the first written in digits. The loop
    // ends because a finite list cannot hold every name.
    for (int number = 2;; ++number) {
        const std::string name =
            "Package " + (number - 2 < static_cast<int>(kWords.size())
                              ? std::string(kWords[static_cast<std::size_t>(number - 2)])
                              : std::to_string(number));
        if (!hasComponentNamed(components, name))
            return name;
    }
}

} // namespace

InstallerEdit<std::vector<PkgComponent>> addPackage(const PkgInstaller& installer) {
    std::string name = "Package";
    // With "Package" and "Package 2" taken, the loop tries both and stops at "Package 3".
    for (int number = 2; installer.componentNamed(name); ++number)
        name = "Package " + std::to_string(number);
    std::vector<PkgComponent> components = installer.components();
    components.push_back(newComponent(name));
    return {std::move(components), "Add Package"};
}

InstallerEdit<std::vector<PkgComponent>> convertToMultipleChoices(const PkgInstaller& installer) {
    std::vector<PkgComponent> components = installer.components();
    // An empty list thus ends up with two components, "Package One" and "Package Two". The name
    // search below must run after this, on the list as extended.
    if (components.empty())
        components.push_back(newComponent("Package One"));
    components.push_back(newComponent(freeNumberedName(components)));
    return {std::move(components), "Convert to Multiple Choices"};
}

SingleChoiceMerge convertToSingleChoice(const PkgInstaller& installer) {
    const std::vector<PkgComponent>& components = installer.components();
    // The first component's uid and settings survive the merge, so the editor sees it as the same
    // component, changed or not, and the others as removed.
    PkgComponent merged = components.empty() ? newComponent("Package") : components.front();
    SingleChoiceMerge result;
    // What a single component cannot hold: the others' scripts and built packages, and their
    // payload when the first installs a built package (its payload would never be built).
    for (std::size_t index = 1; index < components.size(); ++index) {
        const PkgComponent& other = components[index];
        // A component can appear in both lists: here for its scripts or package, and below for its
        // payload.
        if (other.preInstallScript || other.postInstallScript || other.builtPackageFile)
            result.losingScriptsOrPackages.push_back(other.name);
        if (merged.builtPackageFile) {
            if (!other.files.empty())
                result.losingFiles.push_back(other.name);
        } else {
            // Payload items are appended in list order and repeats are kept, whereas extra files
            // equal to one already present are skipped.
            merged.files.insert(merged.files.end(), other.files.begin(), other.files.end());
        }
        for (const PkgFileReference& extra : other.extraFiles) {
            if (std::find(merged.extraFiles.begin(), merged.extraFiles.end(), extra) ==
                merged.extraFiles.end())
                merged.extraFiles.push_back(extra);
        }
    }
    result.edit = {{std::move(merged)}, "Convert to Single Package"};
    return result;
}

std::optional<InstallerEdit<std::vector<PkgComponentFile>>>
addFiles(const PkgInstaller& installer, const std::string& componentUID,
         const std::vector<std::filesystem::path>& paths,
         const std::optional<std::filesystem::path>& documentFolder) {
    const std::optional<PkgComponent> component = installer.component(componentUID);
    if (!component || component->builtPackageFile)
        return std::nullopt;
    std::vector<PkgComponentFile> files = component->files;
    for (const std::filesystem::path& path : paths)
        files.emplace_back(PkgFileReference::absolute(path, documentFolder));
    // Empty `paths` gives back the stored payload, which the editor then treats as no change. The
    // action name is left empty.
    return InstallerEdit<std::vector<PkgComponentFile>>{std::move(files), {}};
}

InstallerEdit<std::unique_ptr<PkgInstaller>>
withFileReferencesConverted(const PkgInstaller& installer, bool toAbsolute) {
    std::unique_ptr<PkgInstaller> converted = installer.copy();
    // Sets the uid explicitly, so the converted installer keeps the project's identity whatever
    // uid the copy has.
    converted->setUid(installer.uid());
    converted->forEachFileReference(
        [toAbsolute](PkgFileReference& reference) { reference.convert(toAbsolute); });
    return {std::move(converted), {}};
}

} // namespace cw
