/*
 * Assembles a product archive in two phases. The first parses the Distribution, finds and opens
 * each package it names, and enters the size and version from each PackageInfo into the
 * Distribution. The second creates the output and writes components, resources and finally the
 * updated Distribution. The readers opened in the first phase stay open, because the second copies
 * the entries out of them.
 */
#include "platform/pkg/product_archive_writer.h"

#include "foundation/file_contents.h"
#include "platform/pkg/file_tree_walk.h"
#include "platform/pkg/package_info.h"
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/product_distribution.h"
#include "platform/pkg/xar_reader.h"
#include "platform/pkg/xar_writer.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

namespace cw::pkg {

namespace fs = std::filesystem;

namespace {

std::string readTextFile(const fs::path& path) {
    try {
        return ov::readFileContents(path, ov::kContentFileSizeLimit);
    } catch (const ov::OVError& failure) {
        // Rethrown as PkgError, the type this module promises its callers.
        throw PkgError(PkgErrorCode::ioFailure, "cannot read the file: " + failure.description(),
                       path.string());
    }
}

fs::path findPackage(const std::string& name, const std::vector<fs::path>& folders) {
    // With these names refused, folder / name stays directly inside the folder. An empty name
    // passes but finds only the folder itself, which is not a regular file.
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        throw PkgError(PkgErrorCode::invalidArgument,
                       "the Distribution names \"" + name + "\", which is not a package file name");
    for (const fs::path& folder : folders) {
        struct stat st {};
        const fs::path candidate = folder / name;
        // The first folder with a match wins. stat() follows symbolic links, so a link to a
        // regular file is accepted.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return candidate;
    }
    std::string searched;
    for (const fs::path& folder : folders)
        searched += (searched.empty() ? "" : ", ") + folder.string();
    throw PkgError(PkgErrorCode::invalidArgument,
                   "the Distribution names the package \"" + name + "\", which is not in " +
                       (searched.empty() ? std::string("any package path") : searched));
}

// Whether the entry's bytes are stored unencoded with one checksum for both views, so that a
// copy of its stored bytes is what extracting and storing them again would give.
bool isStoredAsIs(const XarEntry& entry) {
    if (!entry.data)
        return false;
    const XarData& data = *entry.data;
    // An empty checksum style is refused, since two absent checksums would compare equal without
    // proving anything.
    return (data.encoding.empty() || data.encoding == "application/octet-stream") &&
           data.length == data.size && !data.archivedChecksum.style.empty() &&
           data.archivedChecksum.style == data.extractedChecksum.style &&
           data.archivedChecksum.digest == data.extractedChecksum.digest;
}

void addComponent(XarWriter& xar, const std::string& name, const XarReader& component) {
    xar.addDirectory(name, XarAttributes::directory(0700));
    // Takes only the files at the top level of the component; directories and anything below them
    // are skipped.
    for (const XarEntry& entry : component.entries()) {
        if (entry.depth != 0 || entry.type != XarEntryType::file)
            continue;
        // Payload and Scripts are compressed archives already; encoding them again breaks
        // Installer.
        const bool stored = entry.name == "Payload" || entry.name == "Scripts";
        const std::string path = name + "/" + entry.name;
        if (stored && isStoredAsIs(entry)) {
            // Already as the product keeps it: copy the stored bytes (their checksum is checked
            // on the way) rather than extracting, hashing and writing them again.
            xar.copyFile(path, {}, component, entry);
            continue;
        }
        // A Payload or Scripts that failed the test above is extracted and stored unencoded; the
        // other entries are compressed.
        xar.beginFile(path, {}, stored ? XarEncoding::none : XarEncoding::zlib);
        component.extract(entry, [&](std::string_view bytes) { xar.write(bytes); });
        xar.endFile();
    }
}

void addResources(XarWriter& xar, const fs::path& resources,
                  std::optional<std::int64_t> latestTime) {
    const std::vector<FileTreeEntry> entries = walkFileTree(resources);
    for (const FileTreeEntry& e : entries) {
        // The root "." becomes "Resources"; below it the leading dot is dropped, so "./en.lproj/a"
        // becomes "Resources/en.lproj/a".
        const std::string path = e.relativePath == "." ? std::string("Resources")
                                                       : "Resources" + e.relativePath.substr(1);
        XarAttributes attributes;
        // Keeps the permission, set-id and sticky bits and drops the file type: 0100644 becomes
        // 0644.
        attributes.mode = e.mode & 07777;
        // With a limit of 1000, a time of 1500 is recorded as 1000 and one of 800 stays.
        attributes.modificationTime = latestTime ? std::min(e.mtime, *latestTime) : e.mtime;
        switch (e.type) {
        case BomEntryType::directory:
            xar.addDirectory(path, attributes);
            break;
        case BomEntryType::symlink:
            xar.addSymlink(path, e.linkTarget, attributes);
            break;
        case BomEntryType::file:
            xar.addFileFromDisk(path, e.sourcePath(resources), attributes, XarEncoding::zlib);
            break;
        // Device nodes are left out without an error.
        case BomEntryType::device:
            break;
        }
    }
}

} // namespace

std::vector<std::string> writeProductArchive(const ProductArchiveOptions& options,
                                             const fs::path& output) {
    const std::string text = readTextFile(options.distribution);
    // Optional, so that parsing can happen inside the try block while the result outlives it.
    std::optional<ProductDistribution> parsed;
    try {
        parsed.emplace(text);
    } catch (const PkgError& e) {
        throw e.withSubject(options.distribution.string());
    }
    ProductDistribution& distribution = *parsed;
    // Taken before resolvePackage() changes the references, and used for the lookup, the folder
    // names and the result.
    const std::vector<std::string> names = distribution.packageFileNames();

    std::vector<std::pair<std::string, XarReader>> components;
    for (const std::string& name : names) {
        const fs::path path = findPackage(name, options.packagePaths);
        try {
            XarReader reader = XarReader::open(path);
            // The pointer is used up before the reader is moved into the list.
            const XarEntry* packageInfo = reader.find("PackageInfo");
            if (!packageInfo)
                throw PkgError(PkgErrorCode::corruptArchive,
                               "not a component package (no PackageInfo)");
            const PackageInfo info = PackageInfo::fromXml(reader.readAll(*packageInfo));
            distribution.resolvePackage(name, info.installKBytes, info.version);
            components.emplace_back(name, std::move(reader));
        } catch (const PkgError& e) {
            // Names the package file as the subject, since the errors raised inside need not say
            // which package they concern.
            throw e.withSubject(path.string());
        }
    }
    // An identifier without a version gets "1"; a version without an identifier has no effect.
    if (options.identifier)
        distribution.setProduct(*options.identifier, options.version.value_or("1"));

    // Created only now, so a bad Distribution or package fails before the output is touched.
    XarWriter xar(output);
    if (options.sourceDateEpoch)
        xar.setCreationTime(*options.sourceDateEpoch);
    for (const auto& [name, reader] : components)
        addComponent(xar, name, reader);
    if (options.resources)
        addResources(xar, *options.resources, options.sourceDateEpoch);
    // Serialized after every package is resolved and the product is set, so the stored text holds
    // all those changes.
    xar.addFile("Distribution", distribution.xml(), {}, XarEncoding::zlib);
    xar.finish();
    return names;
}

} // namespace cw::pkg
