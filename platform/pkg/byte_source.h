// Where the readers get their bytes, and where the writers put theirs.
//
// ByteSource is random access over a file or a buffer (the xar reader needs to seek into the heap);
// ByteReader and ByteSink are the streaming ends that chain the cpio, gzip and pbzx stages.
// A ByteSource is safe to read from several threads at once (reads are positional).
// Failures throw PkgError (ioFailure, or corruptArchive for a read past the end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace cw::pkg {

// Receives output in order; may throw to abort the producer.
using ByteSink = std::function<void(std::string_view bytes)>;

// Fills up to `size` bytes into `buffer` and returns how many; 0 means the end of the input.
using ByteReader = std::function<std::size_t(char* buffer, std::size_t size)>;

class ByteSource {
public:
    virtual ~ByteSource() = default;

    [[nodiscard]] virtual std::uint64_t size() const = 0;

    // Reads exactly `length` bytes at `offset`; a range past the end throws corruptArchive.
    virtual void readAt(std::uint64_t offset, void* buffer, std::size_t length) const = 0;

    // Opens a file for reading; the name is the subject of every later error.
    static std::shared_ptr<ByteSource> openFile(const std::filesystem::path& path);
    static std::shared_ptr<ByteSource> fromBytes(std::string bytes, std::string name = "<memory>");

    [[nodiscard]] const std::string& name() const { return m_name; }

protected:
    explicit ByteSource(std::string name) : m_name(std::move(name)) {}

private:
    std::string m_name;
};

// A ByteReader over a buffer that the caller keeps alive.
[[nodiscard]] ByteReader memoryByteReader(std::string_view bytes);

// A ByteSink that appends to a string the caller keeps alive.
[[nodiscard]] ByteSink stringByteSink(std::string& destination);

} // namespace cw::pkg
