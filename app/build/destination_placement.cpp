/*
 * Moves a finished file to its destination by rename, falling back to a flushed copy when the two
 * lie on different file systems. The scratch folder is made on demand and shared by scratchFile(),
 * which hands out a path in it, and place(), which uses that path for the fallback; the destructor
 * clears it when an exception cuts the work short.
 */
#include "app/build/destination_placement.h"

#include "app/build/build_file_operations.h"
#include "foundation/file_descriptor.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace cw {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(int code, const fs::path& path) {
    throw fileSystemError(std::error_code(code, std::generic_category()), path);
}

// Copies `from` to the new file `to` and flushes it to disk. Unlike a library copy, a full disk
// is reported as such (ENOSPC), naming the file that could not be written.
void copyFlushed(const fs::path& from, const fs::path& to) {
    ov::FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.isOpen()) {
        throwErrno(errno, from);
    }
    // O_EXCL refuses an existing file or link, so nothing already there is truncated or written
    // through.
    ov::FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!out.isOpen()) {
        throwErrno(errno, to);
    }
    std::vector<char> buffer(1 << 20);
    while (true) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throwErrno(errno, from);
        }
        if (got == 0) {
            break;
        }
        for (ssize_t done = 0; done < got;) {
            // A write may take fewer bytes than asked: if 600 of 1000 are taken, the next pass
            // writes the remaining 400 from offset 600.
            const ssize_t written = ::write(out.get(), buffer.data() + done, got - done);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written < 0) {
                throwErrno(errno, to);
            }
            done += written;
        }
    }
    // Flushed before the caller renames the copy, so the destination's name does not come to point
    // at data that is not yet on disk.
    if (::fsync(out.get()) != 0) {
        throwErrno(errno, to);
    }
}

} // namespace

DestinationPlacement::DestinationPlacement(fs::path destination)
    : m_destination(std::move(destination)) {}

DestinationPlacement::~DestinationPlacement() {
    removeScratch();
}

fs::path DestinationPlacement::scratchFile() {
    if (m_scratchFolder.empty()) {
        // Made beside the destination so that the final rename stays on one file system; mkdtemp
        // rewrites the X's in place and so needs a writable, terminated buffer.
        std::string pattern = (m_destination.parent_path() / ".cratewright-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) {
            throwErrno(errno, m_destination.parent_path());
        }
        m_scratchFolder = buffer.data();
    }
    // Short, whatever the destination's name: the tools add their own hidden names to it.
    fs::path file = m_scratchFolder / "product.pkg";
    // A second call returns the same path and deletes what was written there before.
    if (itemExists(file)) {
        removeItem(file);
    }
    return file;
}

void DestinationPlacement::place(const fs::path& product) {
    const fs::path& source = product;
    if (::rename(source.c_str(), m_destination.c_str()) == 0) {
        removeScratch();
        return;
    }
    const int error = errno;
    // Only a cross-device rename leads to the copy; any other error ends the placement with the
    // product still in place.
    if (error != EXDEV) {
        throwErrno(error, error == EISDIR ? m_destination : source);
    }
    const fs::path copy = scratchFile();
    copyFlushed(source, copy);
    if (::rename(copy.c_str(), m_destination.c_str()) != 0) {
        throwErrno(errno, m_destination);
    }
    removeScratch();
    // The source goes last, so a failure before this point leaves the product intact.
    removeItem(source);
}

void DestinationPlacement::removeScratch() noexcept {
    if (m_scratchFolder.empty()) {
        return;
    }
    std::error_code ignored;
    fs::remove_all(m_scratchFolder, ignored);
    // Forgotten even if the removal failed; a later scratchFile() makes a new folder.
    m_scratchFolder.clear();
}

} // namespace cw
