#include "app/model/pkg_file_reference.h"

#include "app/model/path_text.h"

#include <system_error>
#include <vector>

namespace cw {
namespace {

std::vector<std::string> components(const std::filesystem::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path.relative_path()) {
        if (!part.empty()) {
            parts.push_back(part.string());
        }
    }
    return parts;
}

// The path of `url` relative to the folder `base`, both standardized first.
std::string relativePathText(const std::filesystem::path& url, const std::filesystem::path& base) {
    std::filesystem::path target = standardizedPath(url);
    std::filesystem::path folder = standardizedPath(base);
    if (target.has_root_directory() != folder.has_root_directory()) {
        return target.string();
    }
    std::vector<std::string> t = components(target);
    std::vector<std::string> b = components(folder);
    size_t common = 0;
    while (common < t.size() && common < b.size() && t[common] == b[common]) {
        ++common;
    }
    std::string result;
    auto append = [&](const std::string& part) {
        if (!result.empty()) {
            result += '/';
        }
        result += part;
    };
    for (size_t i = common; i < b.size(); ++i) {
        append("..");
    }
    for (size_t i = common; i < t.size(); ++i) {
        append(t[i]);
    }
    return result;
}

} // namespace

PkgFileReference PkgFileReference::relativeTo(const std::optional<std::filesystem::path>& url,
                                              const std::optional<std::filesystem::path>& root) {
    PkgFileReference reference;
    if (root) {
        reference.rootURL = standardizedPath(*root);
    }
    if (!url) {
        return reference;
    }
    if (!reference.rootURL) {
        reference.path = standardizedPath(*url).string();
    } else {
        reference.path = relativePathText(*url, *reference.rootURL);
    }
    return reference;
}

PkgFileReference PkgFileReference::absolute(const std::optional<std::filesystem::path>& url,
                                            std::optional<std::filesystem::path> root) {
    PkgFileReference reference;
    reference.rootURL = std::move(root);
    if (url) {
        reference.path = standardizedPath(*url).string();
    }
    return reference;
}

PkgFileReference PkgFileReference::fromDictionary(const nlohmann::json& dictionary,
                                                  std::optional<std::filesystem::path> rootURL) {
    PkgFileReference reference;
    reference.rootURL = std::move(rootURL);
    if (!dictionary.is_object()) {
        return reference;
    }
    for (const char* key : {"absoluteFilePath", "relativeFilePath"}) {
        auto member = dictionary.find(key);
        if (member != dictionary.end() && member->is_string()) {
            reference.path = member->get<std::string>();
            break;
        }
    }
    return reference;
}

nlohmann::json PkgFileReference::dictionaryRepresentation() const {
    nlohmann::json record = nlohmann::json::object();
    if (path) {
        record[isAbsolute() ? "absoluteFilePath" : "relativeFilePath"] = *path;
    }
    return record;
}

bool PkgFileReference::isAbsolute() const {
    return path && !path->empty() && (*path)[0] == '/';
}

std::optional<std::filesystem::path> PkgFileReference::url() const {
    if (!path) {
        return std::nullopt;
    }
    std::string text = filePathText(*path);
    if (isAbsolute()) {
        return std::filesystem::path(text);
    }
    if (!rootURL) {
        return std::nullopt;
    }
    return standardizedPath(*rootURL / text);
}

bool PkgFileReference::fileExists() const {
    auto resolved = url();
    if (!resolved) {
        return false;
    }
    std::error_code error;
    return std::filesystem::exists(filePathText(resolved->string()), error);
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
        return std::nullopt;
    }
    return relativeTo(url(), rootURL);
}

void PkgFileReference::convert(bool toAbsolute) {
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
    return !a.path || *a.path == *b.path;
}

} // namespace cw

std::size_t
std::hash<cw::PkgFileReference>::operator()(const cw::PkgFileReference& reference) const noexcept {
    if (!reference.path) {
        return 0x9e3779b9u;
    }
    return std::hash<std::string>{}(*reference.path) ^ 0x5bd1e995u;
}
