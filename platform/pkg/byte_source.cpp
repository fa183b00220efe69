/*
 * Gives the package readers random access to bytes held in a file or in memory, behind one
 * interface, and wraps plain buffers and strings as streaming ends. Both sources check the
 * requested range against their size before copying, so a bad offset found in an archive surfaces
 * as corruptArchive. The file source fixes its size when it is opened and treats a later early end
 * as corruption as well.
 */
#include "platform/pkg/byte_source.h"

#include "foundation/file_contents.h"
#include "foundation/file_descriptor.h"
#include "platform/pkg/pkg_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cw::pkg {

namespace {

// EINVAL and EISDIR mean that the path names something other than a regular file, so they become
// invalidArgument; other open failures go through throwSystemError with their errno.
ov::RegularFile openForReading(const std::filesystem::path& path) {
    try {
        return ov::openRegularFile(path);
    } catch (const ov::OVError& failure) {
        if (failure.code() == EINVAL || failure.code() == EISDIR)
            throw PkgError(PkgErrorCode::invalidArgument,
                           "not a regular file: " + failure.description(), path.string());
        throwSystemError(failure.code(), "cannot open", path.string());
    }
}

class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(const std::filesystem::path& path) : ByteSource(path.string()) {
        ov::RegularFile file = openForReading(path);
        m_fd = std::move(file.descriptor);
        m_size = file.size;
    }

    std::uint64_t size() const override { return m_size; }

    void readAt(std::uint64_t offset, void* buffer, std::size_t length) const override {
        // Written as a subtraction because offset + length could wrap around 64 bits. The first
        // test keeps the subtraction from underflowing: with size 100, offset 90 and length 20, 20
        // > 10 throws.
        if (offset > m_size || length > m_size - offset)
            throw PkgError(PkgErrorCode::corruptArchive, "data lies past the end of the file",
                           name());
        auto* out = static_cast<char*>(buffer);
        while (length > 0) {
            // pread may return fewer bytes than asked, so the loop advances until the whole range
            // is filled.
            ssize_t got = ::pread(m_fd.get(), out, length, static_cast<off_t>(offset));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throwSystemError(errno, "cannot read", name());
            }
            if (got == 0)
                throw PkgError(PkgErrorCode::corruptArchive, "file shrank while being read",
                               name());
            out += got;
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::size_t>(got);
        }
    }

private:
    ov::FileDescriptor m_fd;
    std::uint64_t m_size = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(std::string bytes, std::string name)
        : ByteSource(std::move(name)), m_bytes(std::move(bytes)) {}

    std::uint64_t size() const override { return m_bytes.size(); }

    void readAt(std::uint64_t offset, void* buffer, std::size_t length) const override {
        if (offset > m_bytes.size() || length > m_bytes.size() - offset)
            throw PkgError(PkgErrorCode::corruptArchive, "data lies past the end of the file",
                           name());
        if (length > 0)
            std::memcpy(buffer, m_bytes.data() + offset, length);
    }

private:
    std::string m_bytes;
};

} // namespace

std::shared_ptr<ByteSource> ByteSource::openFile(const std::filesystem::path& path) {
    return std::make_shared<FileByteSource>(path);
}

std::shared_ptr<ByteSource> ByteSource::fromBytes(std::string bytes, std::string name) {
    return std::make_shared<MemoryByteSource>(std::move(bytes), std::move(name));
}

// The position is shared because std::function copies its callable: copies of the reader continue
// from one place instead of each starting over. Over 10 bytes, reads of 4 return 4, 4, 2 and then
// 0.
ByteReader memoryByteReader(std::string_view bytes) {
    auto position = std::make_shared<std::size_t>(0);
    return [bytes, position](char* buffer, std::size_t size) -> std::size_t {
        std::size_t count = std::min(size, bytes.size() - *position);
        if (count > 0)
            std::memcpy(buffer, bytes.data() + *position, count);
        *position += count;
        return count;
    };
}

ByteSink stringByteSink(std::string& destination) {
    return [&destination](std::string_view bytes) { destination.append(bytes); };
}

} // namespace cw::pkg
