// One item of a component's payload: a file or folder, named by a file
// reference, that the installer places into an install folder on the target disk.
//
// A plain value; one thread at a time per value. Reading a record fails with
// PkgInstallerReadingError (corrupted) when a required member is missing.
#pragma once

#include "app/model/pkg_file_reference.h"

#include <cstddef>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace cw {

struct PkgComponentFile {
    // Identity of the item within the project: ten lower-case letters when made
    // here; a project file may hold any text.
    std::string uid;
    // The file or folder to install.
    PkgFileReference source;
    // Absolute path of the install folder on the target disk ("/" is the disk's root).
    std::string destination = "/";

    PkgComponentFile() = default;
    PkgComponentFile(std::string uid, PkgFileReference source, std::string destination)
        : uid(std::move(uid)), source(std::move(source)), destination(std::move(destination)) {}

    // A new item for `source`: a new random uid and the default install folder
    // for the kind of file (defaultDestination).
    explicit PkgComponentFile(PkgFileReference source);

    // The install folder chosen from the extension of the source's last path
    // component, compared exactly ("app" → "/Applications", "ttf" → "/Library/Fonts",
    // ...); "/" when the source has no path, no extension or an unknown one.
    [[nodiscard]] static std::string defaultDestination(const PkgFileReference& source);

    // Reads the record ("source" an object, "destination" and "uid" strings, the
    // uid any text); the source takes `rootURL`. Throws PkgInstallerReadingError
    // (corrupted) naming the key path within `context`.
    [[nodiscard]] static PkgComponentFile
    fromDictionary(const nlohmann::json& dictionary, std::optional<std::filesystem::path> rootURL,
                   const ReadingContext& context = {});
    // The record with "uid", "source" and "destination".
    [[nodiscard]] nlohmann::json dictionaryRepresentation() const;

    // Compares uid, source (by path alone) and destination.
    friend bool operator==(const PkgComponentFile&, const PkgComponentFile&) = default;
};

} // namespace cw

template <> struct std::hash<cw::PkgComponentFile> {
    std::size_t operator()(const cw::PkgComponentFile& file) const noexcept;
};
