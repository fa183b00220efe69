// Writes cpio archives in the portable "odc" format (the Payload and Scripts of a package).
//
// Output goes to a ByteSink as it is produced (chain it into a compressor). Every entry is owned
// by 0:0 and numbered with sequential inodes; finish() writes the "TRAILER!!!" entry and pads the
// stream with zeros to a multiple of 512 bytes. One thread at a time. Failures throw PkgError;
// after one, every later call throws it again. A file of 8 GiB or more is refused (tooLarge):
// the odc size field holds 11 octal digits.
#pragma once

#include "platform/pkg/byte_source.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cw::pkg {

// The largest file the odc size field can describe: 8 GiB - 1.
inline constexpr std::uint64_t kCpioMaxFileSize = (std::uint64_t{1} << 33) - 1;

class CpioWriter {
public:
    explicit CpioWriter(ByteSink sink);
    ~CpioWriter();
    CpioWriter(const CpioWriter&) = delete;
    CpioWriter& operator=(const CpioWriter&) = delete;

    // `path` is written as given: "." for the root, "./dir/name" below it. `mode` holds the
    // permission bits (07777); the type bits are added here. Times are seconds since 1970.
    void addDirectory(std::string_view path, unsigned mode, std::int64_t modificationTime);
    void addSymlink(std::string_view path, std::string_view target, unsigned mode,
                    std::int64_t modificationTime);

    // A file of exactly `size` bytes, written in pieces between beginFile() and endFile().
    void beginFile(std::string_view path, unsigned mode, std::int64_t modificationTime,
                   std::uint64_t size);
    void write(std::string_view bytes);
    void endFile();
    void addFile(std::string_view path, unsigned mode, std::int64_t modificationTime,
                 std::string_view bytes);

    void finish();

    // Bytes written so far (before the final padding, all of them after finish()).
    [[nodiscard]] std::uint64_t bytesWritten() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

struct CpioTreeOptions {
    // When set, every entry gets this modification time instead of the file system's.
    std::optional<std::int64_t> modificationTime{};
    // When set, later modification times are recorded as this one.
    std::optional<std::int64_t> latestModificationTime{};
};

// Writes the archive of a folder as packages carry it: "." first, then "./…" in pre-order with
// each folder's entries sorted by name bytes (parents before children), files, folders and
// symlinks with their permission bits, owner 0:0. Other file types are refused
// (invalidArgument); symlinks are stored, never followed. Calls finish().
void writeCpioTree(const std::filesystem::path& root, CpioWriter& writer,
                   const CpioTreeOptions& options = {});

} // namespace cw::pkg
