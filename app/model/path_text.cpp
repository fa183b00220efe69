#include "app/model/path_text.h"

namespace cw {

std::string filePathText(std::string_view path) {
    std::string text;
    text.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !text.empty() && text.back() == '/') {
            continue;
        }
        text.push_back(c);
    }
    if (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::filesystem::path standardizedPath(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string pathExtension(std::string_view path) {
    std::string text = filePathText(path);
    size_t slash = text.rfind('/');
    std::string_view name = slash == std::string::npos ? std::string_view(text)
                                                       : std::string_view(text).substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return std::string(name.substr(dot + 1));
}

} // namespace cw

namespace cw {

std::filesystem::path standardizedDocumentFolder(const std::filesystem::path& documentURL) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(documentURL, error);
    if (error) {
        absolute = documentURL;
    }
    return standardizedPath(standardizedPath(absolute).parent_path());
}

} // namespace cw
