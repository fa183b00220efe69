// The build's working tree, and the staging of each component's payload, scripts and extra files
// for the packaging tool.

#include "app/build/build_error.h"
#include "app/build/build_file_operations.h"
#include "app/build/build_installer_operation.h"
#include "app/build/build_working_tree.h"
#include "app/build/reference_item_name.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace cw {

namespace fs = std::filesystem;

namespace {

// The folder components of an install destination inside Root, worked out on the text alone:
// the leading "/" dropped, "." dropped, ".." taking away the component before it. None when
// the destination would leave Root.
std::optional<std::vector<std::string>> destinationComponents(const std::string& destination) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= destination.size()) {
        std::size_t end = destination.find('/', start);
        if (end == std::string::npos) {
            end = destination.size();
        }
        std::string component = destination.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            if (components.empty()) {
                return std::nullopt;
            }
            components.pop_back();
            continue;
        }
        components.push_back(component);
    }
    return components;
}

} // namespace

void BuildInstallerOperation::createTemporaryFolders() {
    logStep("Creating Temporary Directories");
    makeTemporaryFolders();
    finishStep();
}

void BuildInstallerOperation::makeTemporaryFolders() {
    try {
        makeWorkingTree(m_temporaryFolderParent);
    } catch (...) {
        log().appendLine(
            "Temporary directory: " + buildTreesFolder(m_temporaryFolderParent).string(), false);
        throw;
    }
    const fs::path tree = temporaryFolderURL();
    createFolder(tree / "Build");
    createFolder(tree / "Resources");
    for (const PkgComponent& component : installer().components()) {
        createFolder(componentRootFolderURL(component));
        createFolder(componentResourcesFolderURL(component));
        createFolder(componentScriptsFolderURL(component));
    }
}

void BuildInstallerOperation::copyComponentFiles(const PkgComponent& component) {
    const fs::path root = componentRootFolderURL(component);
    for (const PkgComponentFile& file : component.files) {
        std::optional<std::string> name = referenceItemName(file.source);
        log().appendLine("Copying " + name.value_or(kMissingItemName), false);

        std::optional<fs::path> source = file.source.url();
        if (!source || !name) {
            throw BuildError::fileDoesNotExist(name.value_or(kMissingItemName), "component file");
        }

        std::optional<std::vector<std::string>> components =
            destinationComponents(file.destination);
        if (!components) {
            throw BuildError::cannotResolveFileDestination(root.string() + " + " +
                                                           file.destination);
        }
        // Made one folder at a time, so that a link that an earlier payload item put into Root
        // is never followed out of the working tree.
        fs::path folder = root;
        for (const std::string& part : *components) {
            folder /= part;
            struct stat info {};
            if (::lstat(folder.c_str(), &info) != 0) {
                if (::mkdir(folder.c_str(), 0777) != 0) {
                    throw fileSystemError(std::error_code(errno, std::generic_category()), folder);
                }
            } else if (S_ISLNK(info.st_mode)) {
                throw BuildError::cannotResolveFileDestination(root.string() + " + " +
                                                               file.destination);
            } else if (!S_ISDIR(info.st_mode)) {
                throw fileSystemError(std::make_error_code(std::errc::not_a_directory), folder);
            }
        }
        stageItem(*source, folder / *name);
    }
}

void BuildInstallerOperation::copyScripts(const PkgComponent& component) {
    const fs::path scripts = componentScriptsFolderURL(component);
    struct Script {
        const std::optional<PkgFileReference>& reference;
        const char* kind;
        const char* target;
    };
    for (const Script& script :
         {Script{component.preInstallScript, "pre-install script file", "preinstall"},
          Script{component.postInstallScript, "post-install script file", "postinstall"}}) {
        if (!script.reference) {
            continue;
        }
        std::optional<fs::path> source = script.reference->url();
        if (!source) {
            throw BuildError::fileDoesNotExist(
                referenceItemName(*script.reference).value_or(kMissingItemName), script.kind);
        }
        // The package runs both scripts, so both must be executable whatever their source's
        // mode; copying the contents keeps the mode change inside the working tree.
        const fs::path target = scripts / script.target;
        copyFile(*source, target);
        setPermissions(target, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    }
}

void BuildInstallerOperation::copyExtraFiles(const PkgComponent& component) {
    const fs::path scripts = componentScriptsFolderURL(component);
    for (const PkgFileReference& extra : component.extraFiles) {
        std::optional<std::string> name = referenceItemName(extra);
        log().appendLine("Copying " + name.value_or(kMissingItemName), false);
        std::optional<fs::path> source = extra.url();
        if (!source || !name) {
            throw BuildError::fileDoesNotExist(name.value_or(kMissingItemName), "extra file");
        }
        copyItem(*source, scripts / *name);
    }
}

} // namespace cw
