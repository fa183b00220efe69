#include "testing/test_files.h"

#include "foundation/file_contents.h"

#include <fstream>
#include <limits>
#include <stdexcept>

namespace cw::testing {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    try {
        // Tests read whatever their subject wrote, however large.
        return ov::readFileContents(path, std::numeric_limits<std::uint64_t>::max());
    } catch (const ov::OVError&) {
        return {};
    }
}

void writeFile(const fs::path& path, std::string_view contents, unsigned mode) {
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        if (!out)
            throw std::runtime_error("cannot write " + path.string());
    }
    fs::permissions(path, static_cast<fs::perms>(mode), fs::perm_options::replace);
}

} // namespace cw::testing
