/*
 * Splits path text into an optional root and components, joins them back, and derives the path
 * from one folder to another item. The relative constructor first passes both inputs through
 * standardized(), which itself relies on the text constructor, so shared leading components can be
 * compared one by one.
 */
#include "foundation/file_path.h"

#include <algorithm>

namespace ov {

namespace {

// "." dropped, ".." removes the component before it; at the root it stays at the root, in a
// relative path with nothing left to remove it is kept.
FilePath standardized(const std::filesystem::path& path) {
    const FilePath raw(path.native());
    std::vector<std::string> components;
    for (const std::string& component : raw.components()) {
        if (component == ".")
            continue;
        // A ".." that is already kept must not be removed by the next one: relative "a/../../b"
        // becomes "../b", while "/../b" becomes "/b".
        if (component == "..") {
            if (!components.empty() && components.back() != "..")
                components.pop_back();
            else if (!raw.isAbsolute())
                components.push_back(component);
            continue;
        }
        components.push_back(component);
    }
    return FilePath(raw.root(), std::move(components));
}

} // namespace

FilePath::FilePath(std::string_view text) {
    if (!text.empty() && text.front() == '/')
        m_root = "/";
    size_t start = 0;
    while (start < text.size()) {
        // Without a further separator find() gives npos, which min() turns into the text's end;
        // start then passes the size and ends the loop.
        const size_t end = std::min(text.find('/', start), text.size());
        if (end > start)
            m_components.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

FilePath::FilePath(std::optional<std::string> root, std::vector<std::string> components)
    : m_root(std::move(root)), m_components(std::move(components)) {}

FilePath::FilePath(const std::filesystem::path& url, const std::filesystem::path& relativeTo) {
    const FilePath base = standardized(relativeTo);
    const FilePath target = standardized(url);
    // Roots differ only when one path is absolute and the other relative, and no run of ".." can
    // join those.
    if (base.root() != target.root()) {
        *this = target;
        return;
    }
    size_t common = 0;
    const size_t shorter = std::min(base.components().size(), target.components().size());
    while (common < shorter && base.components()[common] == target.components()[common])
        ++common;
    // One ".." climbs out of each base component that is not shared: from "/a/b" to "/a/c/d" one
    // is shared, giving "../c/d".
    for (size_t i = common; i < base.components().size(); ++i)
        m_components.emplace_back("..");
    m_components.insert(m_components.end(), target.components().begin() + common,
                        target.components().end());
}

std::string FilePath::string() const {
    std::string result = m_root.value_or("");
    for (size_t i = 0; i < m_components.size(); ++i) {
        if (i > 0)
            result += '/';
        result += m_components[i];
    }
    return result;
}

} // namespace ov
