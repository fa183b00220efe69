// The first step of every build: checks the installer before anything is written to disk.

#include "app/build/build_error.h"
#include "app/build/build_inputs.h"
#include "app/build/build_installer_operation.h"
#include "app/build/component_packages.h"
#include "app/build/pkg_distribution_file.h"
#include "app/build/reference_item_name.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace cw {

namespace {

constexpr const char* kBullet = "\u2022 ";

// The extension of a file name as the system gives it: without the dot, empty for none.
std::string pathExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

// Names that become one path component of the working tree must stay inside their folder, and
// must name something: an empty one would stand for the folder itself.
bool staysInItsFolder(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void checkContentSet(const PkgInstaller::LocalizedContentFile& set,
                     std::vector<std::string>& issues) {
    if (set.fileByLocale.empty()) {
        return;
    }
    const std::string setLabel = PkgDistributionFile::contentBaseName(set.identifier);
    std::optional<ov::ContentType> expected = set.contentType();
    // A type without an extension of its own (plain data, a folder) is no type an installer
    // shows: the set's documents cannot be judged against it.
    if (!expected || expected->filenameExtensions().empty()) {
        issues.push_back(std::string(kBullet) + "Could not determine the expected file type for " +
                         setLabel + ".");
        return;
    }
    const std::string& expectedExtension = expected->preferredFilenameExtension();
    bool mismatch = false;
    for (const std::string& locale : set.locales) {
        auto entry = set.fileByLocale.find(locale);
        if (entry == set.fileByLocale.end()) {
            continue;
        }
        std::optional<std::filesystem::path> url = entry->second.url();
        if (!url) {
            continue;
        }
        std::string extension = pathExtension(*url);
        // Every document is copied under the type's preferred extension, so any extension of
        // the type matches ("htm" in a set judged as HTML).
        if (!expected->claimsFilenameExtension(extension)) {
            issues.push_back(std::string(kBullet) + "For " + setLabel +
                             ", was expecting file of type " + expectedExtension + " but [" +
                             locale + "] has a file of type " + extension);
            mismatch = true;
        }
    }
    if (mismatch) {
        issues.push_back(std::string(kBullet) + "All of the localized files for " + setLabel +
                         " need to have the same file type.");
    }
}

// Locale codes name the ".lproj" folders of the product's resources.
void checkLocaleCodes(const PkgInstaller::LocalizedContentFile& set,
                      std::vector<std::string>& issues) {
    std::set<std::string> codes = set.locales;
    for (const auto& [code, reference] : set.fileByLocale) {
        codes.insert(code);
    }
    for (const std::string& code : codes) {
        if (code.empty()) {
            issues.push_back(std::string(kBullet) + "For " +
                             PkgDistributionFile::contentBaseName(set.identifier) +
                             ", a document has an empty locale code.");
        } else if (!staysInItsFolder(code)) {
            issues.push_back(std::string(kBullet) + "For " +
                             PkgDistributionFile::contentBaseName(set.identifier) +
                             ", the locale code \"" + code + "\" cannot be used as a folder name.");
        }
    }
}

// The installer compares system versions as 32-bit numbers: a larger one wraps around.
constexpr std::int64_t kLargestVersionNumber = 2147483647;

void checkSystemVersion(const char* label, const std::optional<ov::OperatingSystemVersion>& version,
                        const std::optional<std::string>& unreadableText,
                        std::vector<std::string>& issues) {
    if (!version) {
        return;
    }
    // The text only counts while the version is still what it was read as.
    if (unreadableText && ov::OperatingSystemVersion::fromString(*unreadableText) == version) {
        issues.push_back(std::string(kBullet) + "The " + label + " system version \"" +
                         *unreadableText + "\" is not a version such as 13.2 or 13.2.1.");
        return;
    }
    for (std::int64_t number :
         {version->majorVersion, version->minorVersion, version->patchVersion}) {
        if (number < 0 || number > kLargestVersionNumber) {
            issues.push_back(std::string(kBullet) + "The " + label + " system version " +
                             version->string() + " has a number outside 0 to " +
                             std::to_string(kLargestVersionNumber) + ".");
            return;
        }
    }
}

void checkSystemVersions(const PkgInstaller::Options& options, std::vector<std::string>& issues) {
    checkSystemVersion("minimum", options.minOSVersion, options.unreadableMinOSVersion, issues);
    checkSystemVersion("maximum", options.maxOSVersion, options.unreadableMaxOSVersion, issues);
}

void checkAllowedDestinations(const PkgInstaller::Options& options,
                              std::vector<std::string>& issues) {
    if (!options.offersInstallDestination()) {
        issues.push_back(std::string(kBullet) +
                         "The installer allows no install destination. Allow at least one of the "
                         "user's home folder, the startup disk and any disk.");
    }
}

void checkPayloadDestinations(const std::vector<PkgComponent>& components,
                              std::vector<std::string>& issues) {
    for (const PkgComponent& component : components) {
        for (const PkgComponentFile& file : component.files) {
            const std::string& destination = file.destination;
            const std::string item = "The destination \"" + destination + "\" of \"" +
                                     referenceItemName(file.source).value_or(kMissingItemName) +
                                     "\" in the component \"" + component.name + "\"";
            if (destination.starts_with("~")) {
                // Installers take destinations from the disk's root and never expand "~".
                issues.push_back(std::string(kBullet) + item +
                                 " starts with \"~\": the installer does not expand it and would "
                                 "make a folder named \"~\" at the disk's root. Use a path from "
                                 "the disk's root, such as /usr/local/bin.");
                continue;
            }
            const std::filesystem::path path(destination);
            if (std::find(path.begin(), path.end(), "..") != path.end()) {
                issues.push_back(std::string(kBullet) + item +
                                 " contains \"..\". Use a path from the disk's root without "
                                 "\"..\".");
            }
        }
    }
}

} // namespace

void BuildInstallerOperation::validateInstaller() {
    logStep("Validating Installer");
    checkInstaller();
    finishStep();
}

void BuildInstallerOperation::checkInstaller() {
    const PkgInstaller& project = installer();
    std::vector<std::string> issues;

    if (project.name().empty()) {
        issues.push_back(std::string(kBullet) + "You must set a name for the installer package.");
    }
    const PkgInstaller::LocalizedContentFile* sets[] = {
        &project.welcomeContent, &project.readmeContent, &project.licenseContent,
        &project.conclusionContent};
    for (const auto* set : sets) {
        checkContentSet(*set, issues);
    }

    // The uids, component names and locale codes become folder and file names of the working
    // tree and the product; a crafted project must not reach outside them.
    if (!staysInItsFolder(project.uid())) {
        issues.push_back(std::string(kBullet) + "The installer's uid \"" + project.uid() +
                         "\" cannot be used as a folder name.");
    }
    for (const PkgComponent& component : project.components()) {
        if (!staysInItsFolder(component.uid)) {
            issues.push_back(std::string(kBullet) + "The uid \"" + component.uid +
                             "\" of the component \"" + component.name +
                             "\" cannot be used as a folder name.");
        }
        if (component.name.empty()) {
            issues.push_back(std::string(kBullet) + "A component has no name; give it one.");
        } else if (!staysInItsFolder(component.name)) {
            issues.push_back(std::string(kBullet) + "The component name \"" + component.name +
                             "\" cannot be used as a file name.");
        }
    }
    for (const auto* set : sets) {
        checkLocaleCodes(*set, issues);
    }
    // Each component's package is a file named after the component; two components that give
    // the same file name would leave only the later package in the product.
    std::map<std::string, const PkgComponent*> packageOwners;
    for (const PkgComponent& component : project.components()) {
        const std::string fileName = componentPackageFileName(component);
        auto [owner, inserted] = packageOwners.emplace(fileName, &component);
        if (!inserted) {
            issues.push_back(std::string(kBullet) + "The components \"" + owner->second->name +
                             "\" and \"" + component.name + "\" both make the package file \"" +
                             fileName + "\". Rename one of them.");
        }
    }

    appendBuildInputIssues(project, installerDestinationURL(), m_documentURL, issues);
    checkSystemVersions(project.options, issues);
    checkAllowedDestinations(project.options, issues);
    checkPayloadDestinations(project.components(), issues);

    if (issues.empty()) {
        log().appendLine("No issues.", false);
        return;
    }
    std::string message;
    for (const std::string& issue : issues) {
        log().appendLine(issue, false);
        if (!message.empty()) {
            message += '\n';
        }
        message += issue;
    }
    throw BuildError::validationError(message);
}

} // namespace cw
