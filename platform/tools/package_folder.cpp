/*
 * Walks a folder tree and hands each entry to a XarWriter. flattenPackageFolder creates the
 * writer, sets the creation time, adds the folder's children as top-level entries through
 * addPathToXar and calls finish last. addPathToXar recurses into folders, taking names in sorted
 * order and capping times at a limit, so directory order and late file times do not alter the
 * archive.
 */
#include "platform/tools/package_folder.h"

#include "platform/pkg/pkg_error.h"

#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <vector>

namespace cw::tools {

namespace fs = std::filesystem;
using cw::pkg::XarAttributes;
using cw::pkg::XarEncoding;

namespace {

XarAttributes attributesOf(const fs::path& path, std::optional<std::int64_t> latestTime) {
    struct stat info {};
    // lstat describes a symlink itself, in line with symlink_status in addPathToXar.
    if (::lstat(path.c_str(), &info) != 0)
        throw fs::filesystem_error("cannot read", path,
                                   std::error_code(errno, std::generic_category()));
    XarAttributes attributes;
    // Drops the file type bits: 0100644 is recorded as 0644.
    attributes.mode = info.st_mode & 07777;
    const auto time = static_cast<std::int64_t>(info.st_mtime);
    // With a limit of 1000, a time of 1500 is recorded as 1000 and a time of 400 stays 400.
    attributes.modificationTime = latestTime ? std::min(time, *latestTime) : time;
    return attributes;
}

std::vector<fs::path> sortedChildren(const fs::path& folder) {
    std::vector<fs::path> children;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        children.push_back(entry.path());
    // directory_iterator gives entries in no specified order.
    std::sort(children.begin(), children.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    return children;
}

} // namespace

void addPathToXar(cw::pkg::XarWriter& writer, const fs::path& source, const std::string& entryPath,
                  const EncodingChooser& encodingFor, std::optional<std::int64_t> latestTime) {
    const fs::file_status status = fs::symlink_status(source);
    const XarAttributes attributes = attributesOf(source, latestTime);
    switch (status.type()) {
    case fs::file_type::regular:
        writer.addFileFromDisk(entryPath, source, attributes, encodingFor(entryPath));
        break;
    case fs::file_type::symlink:
        writer.addSymlink(entryPath, fs::read_symlink(source).string(), attributes);
        break;
    case fs::file_type::directory:
        // The folder's own entry goes in before those of its children.
        writer.addDirectory(entryPath, attributes);
        for (const fs::path& child : sortedChildren(source))
            addPathToXar(writer, child, entryPath + "/" + child.filename().string(), encodingFor,
                         latestTime);
        break;
    default:
        throw cw::pkg::PkgError(cw::pkg::PkgErrorCode::invalidArgument,
                                "only files, folders and symlinks can be archived",
                                source.string());
    }
}

XarEncoding packageEncodingFor(const std::string& entryPath) {
    // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
    const std::string name = entryPath.substr(entryPath.rfind('/') + 1);
    return name == "Payload" || name == "Scripts" ? XarEncoding::none : XarEncoding::zlib;
}

void flattenPackageFolder(const fs::path& folder, const fs::path& package,
                          std::optional<std::int64_t> sourceDateEpoch) {
    if (!fs::is_directory(folder))
        throw cw::pkg::PkgError(cw::pkg::PkgErrorCode::invalidArgument, "not a folder",
                                folder.string());
    cw::pkg::XarWriter writer(package);
    if (sourceDateEpoch)
        writer.setCreationTime(*sourceDateEpoch);
    std::vector<fs::path> children = sortedChildren(folder);
    // Being stable, the partition keeps the sorted order of the rest: Distribution, Resources,
    // base.pkg becomes Resources, base.pkg, Distribution.
    std::stable_partition(children.begin(), children.end(),
                          [](const fs::path& child) { return child.filename() != "Distribution"; });
    for (const fs::path& child : children)
        addPathToXar(writer, child, child.filename().string(), packageEncodingFor, sourceDateEpoch);
    writer.finish();
}

} // namespace cw::tools
