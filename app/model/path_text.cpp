/*
 * Normalizes path text and derives extensions and document folders from it. Standardizing is the
 * base step, and the folder lookup applies it both before and after taking the parent.
 */
#include "app/model/path_text.h"

#include "foundation/file_path.h"

namespace cw {

std::filesystem::path standardizedPath(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    // Normalizing keeps a trailing separator, so it is cut here; the size test preserves the root
    // "/".
    if (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string pathExtension(std::string_view path) {
    ov::FilePath value(path);
    if (value.components().empty()) {
        return {};
    }
    const std::string& name = value.components().back();
    size_t dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".profile" gives none, "a.tar.gz" gives
    // "gz".
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    return name.substr(dot + 1);
}

} // namespace cw

namespace cw {

std::filesystem::path standardizedDocumentFolder(const std::filesystem::path& documentURL) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(documentURL, error);
    // If no absolute path can be formed, the path is used as given.
    if (error) {
        absolute = documentURL;
    }
    // The inner call must come first: parent_path of "/a/b/" is "/a/b", but of "/a/b" it is "/a".
    return standardizedPath(standardizedPath(absolute).parent_path());
}

} // namespace cw
