// Whole-file reading and writing for tests.
//
// Test support only; any thread. readFile gives the empty text for a file it cannot read (the
// comparison that follows fails and shows it); writeFile throws std::runtime_error.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace cw::testing {

[[nodiscard]] std::string readFile(const std::filesystem::path& path);

// Makes the parent folders, replaces any file of that name and sets its permission bits.
void writeFile(const std::filesystem::path& path, std::string_view contents, unsigned mode = 0644);

} // namespace cw::testing
