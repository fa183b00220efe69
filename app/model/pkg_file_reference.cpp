/*
 * Holds a path text with an optional root folder, resolves it to a full path and converts it
 * between absolute and relative form. Which form it has is not stored but follows from a leading
 * '/'. Relative text needs the root to resolve; without one, conversions leave the reference as it
 * is. Comparison and hash use the canonical spelling of the path and ignore the root.
 */
#include "app/model/pkg_file_reference.h"

#include "app/model/path_text.h"
#include "app/model/record_reader.h"
#include "foundation/file_path.h"
#include "foundation/unicode_text.h"

#include <system_error>

namespace cw {
namespace {

// Paths compare by canonical equivalence: precomposed and decomposed spellings
// of the same characters name the same file.
std::string canonicalPath(const std::string& path) {
    return ov::decomposedCanonically(path);
}

} // namespace

PkgFileReference PkgFileReference::relativeTo(const std::optional<std::filesystem::path>& url,
                                              const std::optional<std::filesystem::path>& root) {
    PkgFileReference reference;
    // The root is standardized first because the path is then worked out against that stored form.
    if (root) {
        reference.rootURL = standardizedPath(*root);
    }
    if (!url) {
        return reference;
    }
    // With no root there is nothing to be relative to, so the standardized URL itself becomes the
    // path.
    if (!reference.rootURL) {
        reference.path = standardizedPath(*url).string();
    } else {
        reference.path = ov::FilePath(*url, *reference.rootURL).string();
    }
    return reference;
}

PkgFileReference PkgFileReference::absolute(const std::optional<std::filesystem::path>& url,
                                            std::optional<std::filesystem::path> root) {
    PkgFileReference reference;
    // Unlike in relativeTo, the root is kept exactly as passed.
    reference.rootURL = std::move(root);
    if (url) {
        reference.path = standardizedPath(*url).string();
    }
    return reference;
}

PkgFileReference PkgFileReference::fromDictionary(const nlohmann::json& dictionary,
                                                  std::optional<std::filesystem::path> rootURL,
                                                  const ReadingContext& context) {
    PkgFileReference reference;
    reference.rootURL = std::move(rootURL);
    // A value that is not an object gives a reference without a path, not an error; callers that
    // need an object check for it themselves.
    if (!dictionary.is_object()) {
        return reference;
    }
    RecordReader record(dictionary, context);
    reference.path = record.string("absoluteFilePath");
    // The absolute path wins when a record holds both.
    if (!reference.path) {
        reference.path = record.string("relativeFilePath");
    }
    // The relative key is asked for only when there is no absolute path, so it is declared here
    // for records that hold both.
    record.knows({"relativeFilePath"});
    record.finish();
    return reference;
}

nlohmann::json PkgFileReference::dictionaryRepresentation() const {
    nlohmann::json record = nlohmann::json::object();
    if (path) {
        // The form picks the key: "/a/b" is written as absoluteFilePath, "a/b" and an empty path
        // as relativeFilePath.
        record[isAbsolute() ? "absoluteFilePath" : "relativeFilePath"] = *path;
    }
    return record;
}

bool PkgFileReference::isAbsolute() const {
    // The emptiness test guards the index; an empty path counts as relative.
    return path && !path->empty() && (*path)[0] == '/';
}

std::optional<std::filesystem::path> PkgFileReference::url() const {
    if (!path) {
        return std::nullopt;
    }
    std::string text = ov::FilePath(*path).string();
    if (isAbsolute()) {
        return std::filesystem::path(text);
    }
    if (!rootURL) {
        return std::nullopt;
    }
    // Joined first and standardized afterwards, so ".." can climb out of the root: "/p/doc" with
    // "../a" becomes "/p/a".
    return standardizedPath(*rootURL / text);
}

bool PkgFileReference::fileExists() const {
    auto resolved = url();
    if (!resolved) {
        return false;
    }
    std::error_code error;
    // With the error code overload, a failed lookup counts as not existing instead of throwing.
    return std::filesystem::exists(ov::FilePath(resolved->string()).string(), error);
}

std::optional<PkgFileReference> PkgFileReference::absoluteReference() const {
    if (!path) {
        return std::nullopt;
    }
    if (isAbsolute()) {
        return *this;
    }
    auto resolved = url();
    if (!resolved) {
        // A relative path without a root cannot be resolved and is returned unchanged, still
        // relative.
        return *this;
    }
    return PkgFileReference(resolved->string(), rootURL);
}

std::optional<PkgFileReference> PkgFileReference::relativeReference() const {
    if (!path) {
        return std::nullopt;
    }
    if (!isAbsolute()) {
        return *this;
    }
    if (!rootURL) {
        // Here a missing root gives none, where absoluteReference returns the reference itself;
        // convert leaves the object alone in both cases.
        return std::nullopt;
    }
    return relativeTo(url(), rootURL);
}

void PkgFileReference::convert(bool toAbsolute) {
    // Nothing to do without a path or when the form is already the wanted one.
    if (!path || isAbsolute() == toAbsolute) {
        return;
    }
    auto replacement = toAbsolute ? absoluteReference() : relativeReference();
    if (replacement) {
        *this = std::move(*replacement);
    }
}

bool operator==(const PkgFileReference& a, const PkgFileReference& b) {
    if (a.path.has_value() != b.path.has_value()) {
        return false;
    }
    // Two absent paths are equal. Identical text is tried first, which spares decomposing both
    // paths in the common case.
    return !a.path || *a.path == *b.path || canonicalPath(*a.path) == canonicalPath(*b.path);
}

} // namespace cw

std::size_t
std::hash<cw::PkgFileReference>::operator()(const cw::PkgFileReference& reference) const noexcept {
    if (!reference.path) {
        // References without a path all compare equal, so they must share one fixed hash.
        return 0x9e3779b9u;
    }
    // Hashes the same canonical form that operator== compares; hashing the raw text would give
    // equal paths in different spellings different hashes.
    return std::hash<std::string>{}(cw::canonicalPath(*reference.path)) ^ 0x5bd1e995u;
}
