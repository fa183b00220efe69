// Lexical path operations the file references rest on.
//
// Pure functions; any thread may call them; no file-system access; nothing fails.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace cw {

// The path with "." and ".." segments resolved and no trailing separator, as
// file URLs are standardized.
[[nodiscard]] std::filesystem::path standardizedPath(const std::filesystem::path& path);

// The text of the file name extension of the path's last component: the text
// after its last "."; empty for a name without a dot or whose only dot is its
// first character.
[[nodiscard]] std::string pathExtension(std::string_view path);

} // namespace cw

namespace cw {

// The folder that holds `documentURL`, made absolute and standardized first.
[[nodiscard]] std::filesystem::path
standardizedDocumentFolder(const std::filesystem::path& documentURL);

} // namespace cw
