/*
 * Builds paths inside the application's own support folder, in two parallel families that differ
 * in how the folder is named: the plain functions use the bundle identifier, the ov_ ones prefer a
 * dedicated Info.plist key. Both go through folderFor, which decides whether there is a folder at
 * all, and the path functions pass its empty answer on before touching the disk. Folders are
 * created only on request.
 */
#include "app/model/application_support.h"

#include "foundation/standard_paths.h"

#include <system_error>

namespace cw {
namespace {

std::optional<std::filesystem::path> folderFor(SearchPathDomain domain,
                                               const std::optional<std::string>& name) {
    if (domain != SearchPathDomain::user || !name || name->empty()) {
        return std::nullopt;
    }
    return ov::applicationSupportFolder(*name);
}

// Creates `folder` and its parents when nothing is there; errors are left to
// whoever uses the path.
void createFolderIfMissing(const std::filesystem::path& folder) {
    // The error_code overloads keep these calls from throwing. If the existence check itself fails
    // it gives false, so creation is still tried; anything already at the path, even a plain file,
    // is left alone.
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
    }
}

} // namespace

std::optional<std::string> applicationSupportFolderName(const ov::Bundle& bundle) {
    return bundle.bundleIdentifier();
}

std::optional<std::string> ov_applicationSupportFolderName(const ov::Bundle& bundle) {
    const ov::PlistValue* name = bundle.infoDictionary().find("OVApplicationSupportFolderName");
    // A value that is not text falls back to the identifier, but an empty text does not: it is
    // returned as it is, and folderFor then gives no path.
    if (name && name->isString()) {
        return name->asString();
    }
    return bundle.bundleIdentifier();
}

std::optional<std::filesystem::path> applicationSupportDirectory(SearchPathDomain domain,
                                                                 const ov::Bundle& bundle) {
    return folderFor(domain, applicationSupportFolderName(bundle));
}

std::optional<std::filesystem::path> ov_applicationSupportDirectory(SearchPathDomain domain,
                                                                    const ov::Bundle& bundle) {
    return folderFor(domain, ov_applicationSupportFolderName(bundle));
}

std::optional<std::filesystem::path>
directoryInApplicationSupportDirectory(std::string_view name, SearchPathDomain domain,
                                       bool createDirectories, const ov::Bundle& bundle) {
    auto folder = applicationSupportDirectory(domain, bundle);
    if (!folder) {
        return std::nullopt;
    }
    // `name` should be relative, because joining an absolute path would replace the application's
    // folder instead of extending it.
    std::filesystem::path result = *folder / name;
    if (createDirectories) {
        createFolderIfMissing(result);
    }
    return result;
}

std::optional<std::filesystem::path> pathInApplicationSupportDirectory(std::string_view name,
                                                                       SearchPathDomain domain,
                                                                       bool createDirectories,
                                                                       const ov::Bundle& bundle) {
    auto folder = applicationSupportDirectory(domain, bundle);
    if (!folder) {
        return std::nullopt;
    }
    if (createDirectories) {
        // Only the application's folder is made, not folders within `name`: for "Logs/run.txt" the
        // caller has to create "Logs".
        createFolderIfMissing(*folder);
    }
    return *folder / name;
}

std::optional<std::filesystem::path>
ov_pathInApplicationSupportDirectory(std::string_view name, SearchPathDomain domain,
                                     bool isDirectory, bool createDirectories,
                                     const ov::Bundle& bundle) {
    auto folder = ov_applicationSupportDirectory(domain, bundle);
    if (!folder) {
        return std::nullopt;
    }
    std::filesystem::path result = *folder / name;
    if (createDirectories) {
        createFolderIfMissing(*folder);
        // `isDirectory` has an effect only together with `createDirectories`; it never changes the
        // returned path.
        if (isDirectory) {
            createFolderIfMissing(result);
        }
    }
    return result;
}

} // namespace cw
