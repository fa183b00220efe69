/*
 * Works on the stored path's text alone, without looking at the disk.
 */
#include "app/build/reference_item_name.h"

namespace cw {

std::optional<std::string> referenceItemName(const PkgFileReference& reference) {
    if (!reference.path) {
        return std::nullopt;
    }
    std::string path = *reference.path;
    // Stops at one character, so "/" stays and yields an empty name below.
    while (path.size() > 1 && path.ends_with('/')) {
        path.pop_back();
    }
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        return std::nullopt;
    }
    return name;
}

} // namespace cw
