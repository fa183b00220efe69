// A file that a project names: a path, absolute or relative to the folder that
// holds the project document, together with that folder (the root).
//
// A plain value; one thread at a time per value. Only fileExists touches the
// file system. Nothing fails: a path that cannot be resolved gives no URL.
#pragma once

#include "app/model/reading_context.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace cw {

class PkgFileReference {
public:
    // The folder that holds the project document (for a project package, the
    // package folder itself). Never written to the project file.
    std::optional<std::filesystem::path> rootURL;
    // The path as the user chose it: absolute when it starts with "/", otherwise
    // relative to rootURL ("~" forms included). Absent for an empty reference.
    std::optional<std::string> path;

    PkgFileReference() = default;
    explicit PkgFileReference(std::optional<std::string> path,
                              std::optional<std::filesystem::path> rootURL = std::nullopt)
        : rootURL(std::move(rootURL)), path(std::move(path)) {}

    // A reference to `url` relative to `root`: the root is standardized; without
    // a root the path is the standardized URL's absolute path; with one it climbs
    // with ".." where the URL lies outside the root, and is the empty (present)
    // path when the URL is the root itself.
    [[nodiscard]] static PkgFileReference
    relativeTo(const std::optional<std::filesystem::path>& url,
               const std::optional<std::filesystem::path>& root);
    // A reference with the standardized absolute path of `url`; `root` is kept unchanged.
    [[nodiscard]] static PkgFileReference absolute(const std::optional<std::filesystem::path>& url,
                                                   std::optional<std::filesystem::path> root);
    // Reads the record: "absoluteFilePath" when it holds a text, else
    // "relativeFilePath", else no path. Never fails; other members are ignored
    // (with a warning into `context`).
    [[nodiscard]] static PkgFileReference
    fromDictionary(const nlohmann::json& dictionary, std::optional<std::filesystem::path> rootURL,
                   const ReadingContext& context = {});
    // The record: one member, "absoluteFilePath" or "relativeFilePath", or none
    // for an empty reference.
    [[nodiscard]] nlohmann::json dictionaryRepresentation() const;

    // The file the reference names: an absolute path as it stands (repeated and
    // trailing separators dropped, "." and ".." kept); a relative one resolved
    // against rootURL and standardized; none without a path, or for a relative
    // path without a root. No file-system access.
    [[nodiscard]] std::optional<std::filesystem::path> url() const;
    // True when a file or folder exists at url().
    [[nodiscard]] bool fileExists() const;
    // The reference with an absolute path; itself when already absolute or when a
    // relative path cannot be resolved; none without a path.
    [[nodiscard]] std::optional<PkgFileReference> absoluteReference() const;
    // The reference with a path relative to rootURL; itself when already
    // relative; none without a path, or for an absolute path without a root.
    [[nodiscard]] std::optional<PkgFileReference> relativeReference() const;
    // Converts in place to the asked form; stays as it is when that is not possible.
    void convert(bool toAbsolute);

    // True when the path is present and starts with "/".
    [[nodiscard]] bool isAbsolute() const;

    // Equality looks at the path alone, never at the root; paths that differ only
    // in how their characters are composed are equal.
    friend bool operator==(const PkgFileReference& a, const PkgFileReference& b);
};

} // namespace cw

template <> struct std::hash<cw::PkgFileReference> {
    std::size_t operator()(const cw::PkgFileReference& reference) const noexcept;
};
