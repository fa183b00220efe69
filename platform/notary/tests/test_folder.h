// A temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdlib.h>
#include <string>

namespace cw::testing {

// Owns a uniquely named directory from construction to destruction.
class TestFolder {
public:
    TestFolder() {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // string, and m_path is set from it afterwards.
        std::string templ = (std::filesystem::temp_directory_path() / "cw-notary-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = templ;
    }
    ~TestFolder() {
        std::error_code ignored;
        // The overload with an error code is used because a destructor must not throw; a failed
        // removal is ignored.
        std::filesystem::remove_all(m_path, ignored);
    }
    // With two copies, the first one destroyed would delete the folder under the other.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const {
        return m_path / name;
    }

    static void write(const std::filesystem::path& file, const std::string& bytes) {
        // The temporary stream is closed at the end of the statement, so the bytes can be read
        // back at once.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    std::filesystem::path m_path;
};

} // namespace cw::testing
