/*
 * Lists the files an installer project refers to, and reports those that cannot be packaged and a
 * destination that cannot be used. buildInputs() gathers the paths, each with a flag for links
 * that are packaged as links; specialFileIssues() uses that flag to choose between looking at the
 * link and at its target. destinationIssues() checks the destination, then its folder, then
 * whether it collides with the document or an input, and returns early where later checks would
 * mean nothing. appendBuildInputIssues() runs both over the same list. Problems come back as
 * bulleted texts, and nothing on disk is changed.
 */
#include "app/build/build_inputs.h"

#include <sys/stat.h>
#include <unistd.h>

namespace cw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBullet = "\u2022 ";

std::string quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

void addReference(std::vector<BuildInput>& inputs, const std::optional<PkgFileReference>& reference,
                  bool copiedAsLink = false) {
    if (!reference) {
        return;
    }
    // A reference that yields no path is skipped, so the list can be shorter than the project's
    // references.
    if (std::optional<fs::path> url = reference->url()) {
        inputs.push_back({*url, copiedAsLink});
    }
}

// What a special file is, for the message; none for files, folders and links.
std::optional<std::string> specialKind(mode_t mode) {
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return std::nullopt;
}

// The path as the file system resolves it, links and ".." included, as far as it exists.
fs::path resolved(const fs::path& path) {
    // The part that exists has its links resolved and the rest is only normalized: with /a/link
    // pointing to /b, "/a/link/new.pkg" becomes "/b/new.pkg". On an error the result is empty and
    // the path is normalized as text instead.
    std::error_code ignored;
    fs::path result = fs::weakly_canonical(path, ignored);
    return result.empty() ? path.lexically_normal() : result;
}

// Compares whole components, so /a/b/c is inside /a/b but /a/bc is not, though a plain prefix test
// would accept it. Neither path is resolved here; the caller must do that first.
bool isSameOrInside(const fs::path& path, const fs::path& folder) {
    auto inner = path.begin();
    for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
        if (outer->empty() && std::next(outer) == folder.end()) {
            break; // a trailing separator
        }
        if (inner == path.end() || *inner != *outer) {
            return false;
        }
    }
    return true;
}

bool sameFile(const struct stat& one, const fs::path& other) {
    // Device and inode together identify a file under whatever name. stat() follows a link at
    // `other`, so a link to the file matches as well, and a missing `other` does not.
    struct stat info {};
    return ::stat(other.c_str(), &info) == 0 && info.st_dev == one.st_dev &&
           info.st_ino == one.st_ino;
}

} // namespace

std::vector<BuildInput> buildInputs(const PkgInstaller& installer) {
    std::vector<BuildInput> inputs;
    for (const PkgComponent& component : installer.components()) {
        for (const PkgComponentFile& file : component.files) {
            // Component files and extra files are packaged as links when they are links. Scripts,
            // images and the other references keep the default, so the file behind the link is
            // what counts.
            addReference(inputs, file.source, true);
        }
        addReference(inputs, component.preInstallScript);
        addReference(inputs, component.postInstallScript);
        for (const PkgFileReference& extra : component.extraFiles) {
            addReference(inputs, extra, true);
        }
        addReference(inputs, component.builtPackageFile);
    }
    addReference(inputs, installer.options.installScript);
    addReference(inputs, installer.windowOptions.backgroundImageFile);
    addReference(inputs, installer.windowOptions.darkBackgroundImageFile);
    for (const PkgInstaller::LocalizedContentFile* set :
         {&installer.welcomeContent, &installer.readmeContent, &installer.licenseContent,
          &installer.conclusionContent}) {
        // Each locale adds its own entry; a file used for two locales is listed twice, as
        // duplicates are not removed.
        for (const auto& [locale, reference] : set->fileByLocale) {
            addReference(inputs, reference);
        }
    }
    return inputs;
}

std::vector<std::string> destinationIssues(const fs::path& destination,
                                           const std::optional<fs::path>& document,
                                           const std::vector<BuildInput>& inputs) {
    std::vector<std::string> issues;
    const fs::path normal = destination.lexically_normal();
    struct stat target {};
    // stat() follows links, so a link to a folder is treated as a folder, while a dangling link
    // counts as nothing there.
    const bool exists = ::stat(destination.c_str(), &target) == 0;
    const std::string name = normal.filename().string();
    // The name tests catch folder paths that do not exist yet: "/tmp/out/" has an empty last
    // component and is refused even when there is no such folder.
    if ((exists && S_ISDIR(target.st_mode)) || name.empty() || name == "." || name == "..") {
        issues.push_back(std::string(kBullet) + "The destination " + quoted(destination) +
                         " is a folder. Give the path of the package file to write.");
        return issues;
    }
    // Only a package file (or a link to one) is ever replaced: a device, FIFO or socket, or a
    // link to one, would be turned into a file, and whoever read or wrote it would be cut off.
    if (exists && !S_ISREG(target.st_mode)) {
        issues.push_back(std::string(kBullet) + "The destination " + quoted(destination) + " is " +
                         specialKind(target.st_mode).value_or("not a regular file") +
                         ". Give the path of a package file to write.");
        return issues;
    }

    const fs::path folder = normal.parent_path();
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
        issues.push_back(std::string(kBullet) + "The destination's folder " + quoted(folder) +
                         " does not exist.");
        return issues;
    }
    // Creating an entry in a folder needs both write and search permission. There is no return
    // here: the folder exists, so the comparisons below still make sense and can add their own
    // issues.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        issues.push_back(std::string(kBullet) + "The destination's folder " + quoted(folder) +
                         " is not writable.");
    }

    // A link at the destination is replaced itself, so only the folder is resolved; a file at
    // the destination is also compared by identity, which catches hard links.
    const fs::path place = resolved(folder) / normal.filename();
    struct stat placeInfo {};
    // lstat() keeps a link at the destination from being taken for its target, so identity is
    // compared only when a regular file itself stands there.
    const bool placeIsFile = ::lstat(place.c_str(), &placeInfo) == 0 && S_ISREG(placeInfo.st_mode);
    // The first test works by path: the destination /p/src/out.pkg collides with the input folder
    // /p/src. The second works by inode and finds an input that is the same file under another
    // name.
    auto collides = [&](const fs::path& input) {
        return isSameOrInside(place, resolved(input)) ||
               (placeIsFile && sameFile(placeInfo, input));
    };
    if (document && collides(*document)) {
        issues.push_back(std::string(kBullet) + "The destination " + quoted(destination) +
                         " is the project document " + quoted(*document) + ".");
    }
    for (const BuildInput& input : inputs) {
        if (collides(input.path)) {
            issues.push_back(std::string(kBullet) + "The destination " + quoted(destination) +
                             " is, or lies inside, " + quoted(input.path) +
                             ", which the build reads.");
            // One colliding input is enough to refuse the destination, so the others are not
            // listed.
            break;
        }
    }
    // Replacing a file with other hard links would silently leave them with the old contents.
    struct stat linkInfo {};
    // Checked only when nothing else is wrong. The link count includes this name, so 1 is the
    // usual value; a file with two more names is reported as having 3 hard links.
    if (issues.empty() && ::lstat(destination.c_str(), &linkInfo) == 0 &&
        S_ISREG(linkInfo.st_mode) && linkInfo.st_nlink > 1) {
        issues.push_back(std::string(kBullet) + "The destination " + quoted(destination) + " has " +
                         std::to_string(linkInfo.st_nlink) +
                         " hard links; replacing it would separate them. Remove the other links "
                         "or give another path.");
    }
    return issues;
}

std::vector<std::string> specialFileIssues(const std::vector<BuildInput>& inputs) {
    std::vector<std::string> issues;
    auto report = [&issues](const fs::path& path, const std::string& kind) {
        issues.push_back(std::string(kBullet) + quoted(path) + " is " + kind +
                         ", not a file or folder that can be built into a package.");
    };
    for (const BuildInput& input : inputs) {
        struct stat info {};
        // A component file that is a link to a device passes, because the link itself is packaged.
        // A script that is such a link is reported, because the build reads what it points to.
        const int result = input.copiedAsLink ? ::lstat(input.path.c_str(), &info)
                                              : ::stat(input.path.c_str(), &info);
        if (result != 0) {
            // An input that cannot be examined, a missing one included, gives no issue here; this
            // function reports only special files.
            continue;
        }
        if (std::optional<std::string> kind = specialKind(info.st_mode)) {
            report(input.path, *kind);
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            continue;
        }
        // Links inside a folder are copied as links, so they are not followed here either.
        std::error_code code;
        for (fs::recursive_directory_iterator
                 entry(input.path, fs::directory_options::skip_permission_denied, code),
             end;
             !code && entry != end; entry.increment(code)) {
            // The type comes with the folder listing, so no file is examined one by one.
            const fs::file_type type = entry->symlink_status(code).type();
            // An error sets `code` and ends the walk of this input without an issue, and the next
            // input is still checked. Subfolders that deny access are passed over by the
            // iterator's option.
            if (code) {
                break;
            }
            const char* kind = type == fs::file_type::character || type == fs::file_type::block
                                   ? "a device"
                               : type == fs::file_type::fifo   ? "a FIFO"
                               : type == fs::file_type::socket ? "a socket"
                                                               : nullptr;
            if (kind) {
                report(entry->path(), kind);
                // Only the first special file in a folder is reported, which keeps a folder full
                // of them from flooding the list.
                break;
            }
        }
    }
    return issues;
}

void appendBuildInputIssues(const PkgInstaller& installer, const fs::path& destination,
                            const std::optional<fs::path>& document,
                            std::vector<std::string>& issues) {
    // The list is made once and serves both checks. Entries already in `issues` stay in front,
    // followed by the special files and then the destination.
    const std::vector<BuildInput> inputs = buildInputs(installer);
    for (std::vector<std::string> found :
         {specialFileIssues(inputs), destinationIssues(destination, document, inputs)}) {
        issues.insert(issues.end(), found.begin(), found.end());
    }
}

} // namespace cw
