// A file written in a stream and put in place only when complete.
//
// Bytes go to a hidden temporary file beside the destination; commit() flushes it and renames it
// over the destination, so a reader never sees a half-written archive and a failed write leaves
// the destination as it was. Destroying an uncommitted OutputFile removes the temporary file.
// One thread at a time. Failures throw PkgError (ioFailure) naming the destination.
#pragma once

#include "foundation/file_descriptor.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace cw::pkg {

class OutputFile {
public:
    // `replaceExisting` false makes commit() fail (alreadyExists) when the destination exists.
    explicit OutputFile(std::filesystem::path destination, unsigned mode = 0644,
                        bool replaceExisting = true);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view bytes);
    // Writes `bytes` at `offset` (before or past the end; a gap reads as zeros).
    void writeAt(std::uint64_t offset, std::string_view bytes);
    // Starts writing a range to disk without waiting, so that commit() has less left to flush.
    void startWriteback(std::uint64_t offset, std::uint64_t length);
    // Appends (after the last byte written) `length` bytes of `fd` from `offset` on, copied inside
    // the kernel where the file systems allow it.
    void copyFrom(int fd, std::uint64_t offset, std::uint64_t length);
    [[nodiscard]] std::uint64_t size() const { return m_size; }
    // The temporary file's descriptor, for reading back what was written (until commit()).
    [[nodiscard]] int descriptor() const { return m_file.get(); }
    void commit();

    [[nodiscard]] const std::filesystem::path& destination() const { return m_destination; }

private:
    std::filesystem::path m_destination;
    std::filesystem::path m_temporary;
    unsigned m_mode;
    bool m_replaceExisting;
    ov::FileDescriptor m_file; // none once committed
    std::uint64_t m_size = 0;
};

// Writes all of `bytes` to `fd` (retrying short writes); throws ioFailure naming `subject`.
void writeAllToDescriptor(int fd, std::string_view bytes, const std::string& subject);

} // namespace cw::pkg
