// A private temporary folder for one test, removed with everything in it when the test ends.
//
// Test support only; one owner. Making the folder throws std::runtime_error; removal never fails
// (what cannot be removed stays behind).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace cw::testing {

class TemporaryFolder {
public:
    // `prefix` names the folder after its test, so a folder left behind says where it came from.
    explicit TemporaryFolder(const std::string& prefix = "cw-test");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const {
        return m_path / name;
    }

    // Writes `contents` to `name` inside the folder, making parent folders; returns its path.
    std::filesystem::path write(const std::string& name, std::string_view contents) const;

private:
    std::filesystem::path m_path;
};

} // namespace cw::testing
