// What the update framework's tests share: a private home for the user defaults and the cache
// folder, running the main queue until a condition holds, and small file helpers.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace ov::test {

// The folder that stands in for $HOME, $XDG_CONFIG_HOME and $XDG_CACHE_HOME in this process.
[[nodiscard]] const std::filesystem::path& testHome();

// Forgets every update setting, record and cached file left by an earlier test.
void resetUpdateState();

// Runs the main queue until `done` answers true or `limit` has passed; answers `done()`.
bool runMainQueueUntil(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));

void writeFile(const std::filesystem::path& file, const std::string& bytes);
[[nodiscard]] std::string readFile(const std::filesystem::path& file);

} // namespace ov::test
