// A file in memory for the fuzz targets whose readers take a path: each input is written to it
// whole, and path() names it. One per target process; not thread-safe.
#pragma once

#include "foundation/file_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace cw::fuzzing {

class MemoryFile {
public:
    MemoryFile() : m_file(::memfd_create("fuzz-input", MFD_CLOEXEC)) {}

    // Replaces the file's bytes; false when it cannot be written.
    bool hold(const std::uint8_t* data, std::size_t size) {
        if (!m_file.isOpen() || ::ftruncate(m_file.get(), 0) != 0)
            return false;
        for (std::size_t done = 0; done < size;) {
            const ssize_t written = ::pwrite(m_file.get(), data + done, size - done, done);
            if (written <= 0)
                return false;
            done += static_cast<std::size_t>(written);
        }
        return true;
    }

    [[nodiscard]] std::filesystem::path path() const {
        return "/proc/self/fd/" + std::to_string(m_file.get());
    }

private:
    ov::FileDescriptor m_file;
};

} // namespace cw::fuzzing
