// Reads xar archives (flat packages): the header, the table of contents, and each entry's data,
// verifying the TOC checksum on open and every entry checksum as data is read.
//
// Thread rules: a constructed XarReader is immutable; any number of threads may read entries at
// once. Failures throw PkgError: corruptArchive for a bad header, a TOC that does not inflate or
// parse, a checksum mismatch or data past the end; unsupported for an encoding we do not decode.
// The reader accepts what Apple's tools write: ids out of order, repeated <name>, missing modes
// and times, files without <data>, and unreferenced bytes after the heap.
#pragma once

#include "platform/pkg/byte_source.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cw::pkg {

enum class XarEntryType { file, directory, symlink, other };

struct XarChecksum {
    std::string style;  // "sha1", "md5", ... ; empty when the entry carries none
    std::string digest; // raw bytes
};

struct XarData {
    std::uint64_t offset = 0; // from the start of the heap
    std::uint64_t length = 0; // stored bytes
    std::uint64_t size = 0;   // extracted bytes
    std::string encoding; // e.g. "application/x-gzip" (a zlib stream), "application/octet-stream"
    XarChecksum archivedChecksum;
    XarChecksum extractedChecksum;
};

struct XarEntry {
    std::uint64_t id = 0;
    std::string name;
    std::string path; // names from the top joined with '/': "Name.pkg/Bom"
    int depth = 0;    // 0 for top-level entries
    XarEntryType type = XarEntryType::file;
    std::string typeName; // the TOC's <type> text
    std::optional<unsigned> mode;
    std::optional<std::uint32_t> uid;
    std::optional<std::uint32_t> gid;
    std::string user;
    std::string group;
    std::optional<std::int64_t> modificationTime; // seconds since 1970, UTC
    std::string linkTarget;                       // symlinks only
    std::optional<XarData> data;                  // absent for directories and (often) empty files
};

struct XarHeader {
    std::uint16_t headerSize = 0;
    std::uint16_t version = 0;
    std::uint64_t tocCompressedLength = 0;
    std::uint64_t tocUncompressedLength = 0;
    std::uint32_t checksumAlgorithm = 0; // 0 none, 1 sha1, 2 md5, 3 sha256, 4 sha512
};

// A signature slot described by the TOC (<signature style="RSA">, <x-signature style="CMS">).
struct XarSignature {
    std::string element;      // "signature" or "x-signature"
    std::string style;        // "RSA", "CMS"
    std::uint64_t offset = 0; // heap offset
    std::uint64_t size = 0;
    std::vector<std::string> certificatesDER; // leaf first, as listed in KeyInfo
};

class XarReader {
public:
    // Reads and checks the header and the TOC; entry data is read on demand.
    explicit XarReader(std::shared_ptr<ByteSource> source);
    static XarReader open(const std::filesystem::path& path);

    [[nodiscard]] const XarHeader& header() const { return m_header; }
    [[nodiscard]] const std::string& tocXml() const { return m_tocXml; }
    [[nodiscard]] std::uint64_t heapStart() const { return m_heapStart; }
    // The digest of the compressed TOC as computed (it matched the heap's copy when non-empty).
    [[nodiscard]] const std::string& tocChecksum() const { return m_tocChecksum; }
    [[nodiscard]] std::uint64_t tocChecksumOffset() const { return m_tocChecksumOffset; }
    [[nodiscard]] const std::vector<XarSignature>& signatures() const { return m_signatures; }
    [[nodiscard]] const ByteSource& source() const { return *m_source; }

    // Every entry, parents before children, siblings in TOC order.
    [[nodiscard]] const std::vector<XarEntry>& entries() const { return m_entries; }
    // The first entry with this path, or null.
    [[nodiscard]] const XarEntry* find(std::string_view path) const;

    // Streams the extracted bytes of a file entry to `sink`, checking the archived and extracted
    // checksums and sizes. The sink has seen the bytes before a late mismatch is detected, so a
    // caller writing a file must discard it when this throws. An entry without data yields nothing.
    void extract(const XarEntry& entry, const ByteSink& sink) const;
    // The extracted bytes in memory; throws tooLarge past `maxSize`.
    [[nodiscard]] std::string readAll(const XarEntry& entry,
                                      std::uint64_t maxSize = 256u << 20) const;
    // Streams the stored (still encoded) bytes, checking the archived checksum.
    void copyStored(const XarEntry& entry, const ByteSink& sink) const;
    // Reads raw heap bytes (signature slots); throws corruptArchive past the end.
    [[nodiscard]] std::string readHeap(std::uint64_t offset, std::uint64_t length) const;

    // Decodes every entry and checks every checksum; throws on the first fault.
    void verify() const;

private:
    void parseToc();

    std::shared_ptr<ByteSource> m_source;
    XarHeader m_header;
    std::string m_tocXml;
    std::uint64_t m_heapStart = 0;
    std::string m_tocChecksum;
    std::uint64_t m_tocChecksumOffset = 0;
    std::vector<XarSignature> m_signatures;
    std::vector<XarEntry> m_entries;
};

} // namespace cw::pkg
