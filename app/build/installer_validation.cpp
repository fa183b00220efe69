// The first step of every build: checks the installer before anything is written to disk.

#include "app/build/build_error.h"
#include "app/build/build_inputs.h"
#include "app/build/build_installer_operation.h"
#include "app/build/component_packages.h"
#include "app/build/pkg_distribution_file.h"
#include "app/model/random_uid.h"
#include "foundation/unicode_text.h"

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

// Names that become one path component of the working tree must stay inside their folder.
bool staysInItsFolder(const std::string& name) {
    return name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void checkContentSet(const PkgInstaller::LocalizedContentFile& set,
                     std::vector<std::string>& issues) {
    if (set.fileByLocale.empty()) {
        return;
    }
    const std::string setLabel = PkgDistributionFile::contentBaseName(set.identifier);
    std::optional<ov::ContentType> expected = set.contentType();
    if (!expected) {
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
        if (ov::lowercased(expectedExtension) != ov::lowercased(extension)) {
            issues.push_back(std::string(kBullet) + "For " + setLabel +
                             ", was expecting file of type " +
                             (expectedExtension.empty() ? std::string("?") : expectedExtension) +
                             " but [" + locale + "] has a file of type " + extension);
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
        if (!staysInItsFolder(code)) {
            issues.push_back(std::string(kBullet) + "For " +
                             PkgDistributionFile::contentBaseName(set.identifier) +
                             ", the locale code \"" + code + "\" cannot be used as a folder name.");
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
    if (!isWellFormedUID(project.uid())) {
        issues.push_back(std::string(kBullet) + "The installer's uid \"" + project.uid() +
                         "\" must be ten lowercase letters.");
    }
    for (const PkgComponent& component : project.components()) {
        if (!isWellFormedUID(component.uid)) {
            issues.push_back(std::string(kBullet) + "The uid \"" + component.uid +
                             "\" of the component \"" + component.name +
                             "\" must be ten lowercase letters.");
        }
        if (!staysInItsFolder(component.name)) {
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
