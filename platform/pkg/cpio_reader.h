// Reads cpio archives in the portable "odc" format, one entry after another, from a stream.
//
// One thread at a time. Failures throw PkgError (corruptArchive for a bad magic, bad octal field,
// bad name or truncation); after one, every later call throws it again. Names are bounded to
// 4096 bytes and symlink targets to 4096 bytes.
#pragma once

#include "platform/pkg/byte_source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace cw::pkg {

enum class CpioEntryType { file, directory, symlink, other };

struct CpioEntry {
    std::string path; // as stored: ".", "./dir/name"
    CpioEntryType type = CpioEntryType::file;
    unsigned mode = 0; // full mode with the type bits
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t nlink = 0;
    std::uint64_t inode = 0;
    std::uint32_t device = 0;
    std::int64_t modificationTime = 0;
    std::uint64_t size = 0; // data bytes (for a symlink, the target's length)
    std::string linkTarget; // symlinks only (read with the header)
};

class CpioReader {
public:
    explicit CpioReader(ByteReader reader);
    ~CpioReader();
    CpioReader(const CpioReader&) = delete;
    CpioReader& operator=(const CpioReader&) = delete;

    // The next entry, skipping any unread data of the previous one; nullopt after the trailer.
    std::optional<CpioEntry> next();
    // Streams the current entry's data (once).
    void readData(const ByteSink& sink);
    [[nodiscard]] std::string readData(std::uint64_t maxSize = 256u << 20);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace cw::pkg
