// A path value: an optional root ("/") and a list of components, and the path of one file
// relative to a folder.
//
// A plain value; any thread. Building a path from text collapses repeated separators and drops a
// trailing one; it resolves neither "." nor "..".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

class FilePath {
public:
    FilePath() = default;
    explicit FilePath(std::string_view text);
    FilePath(std::optional<std::string> root, std::vector<std::string> components);

    // `url` written relative to the folder `base`, after "." and ".." are resolved in both:
    // relative when both are absolute (or both relative), else `url`'s own path. Components
    // compare exactly, letter case included, as Linux file systems do; the result keeps `url`'s
    // own spelling. `url` equal to `base` gives the empty path.
    FilePath(const std::filesystem::path& url, const std::filesystem::path& relativeTo);

    [[nodiscard]] const std::optional<std::string>& root() const { return m_root; }
    [[nodiscard]] const std::vector<std::string>& components() const { return m_components; }
    [[nodiscard]] bool isAbsolute() const { return m_root.has_value(); }
    // The root followed by the components joined by "/".
    [[nodiscard]] std::string string() const;

    friend bool operator==(const FilePath&, const FilePath&) = default;

private:
    std::optional<std::string> m_root;
    std::vector<std::string> m_components;
};

} // namespace ov
