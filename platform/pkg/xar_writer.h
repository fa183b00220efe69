// Writes xar archives (flat packages) in a stream: file data goes to a scratch heap as it is
// produced, and finish() writes header, TOC and heap to the destination and puts it in place.
//
// One thread at a time; the writer has identity (no copies). Failures throw PkgError; after a
// failure the writer is finished for good and every later call throws the same error. Nothing is
// left at the destination unless finish() succeeds; an unfinished writer removes its scratch files.
//
// What the archives hold, and where we differ from Apple's xar:
//  - sha1 for the TOC checksum and for archived and extracted checksums (bsdtar refuses the
//    sha256 and sha512 that newer Apple tools write);
//  - entry ids in pre-order; directories named by a file's path are made on the way (0755 unless
//    addDirectory, before or after, gives them attributes);
//  - an empty file still carries a <data> element (Apple's omits it; readers accept both);
//  - no Finder or device attributes, and creation-time without "Z" as Apple writes it.
//
// Signing. The TOC checksum (the sha1 of the compressed TOC) is what a signature covers, and the
// TOC describes where the signatures lie, so the room is reserved before the TOC is made:
//   heap offset 0:                 TOC checksum (20 bytes)
//   heap offset 20:                RSA slot   (rsaSize bytes)          <signature style="RSA">
//   heap offset 20 + rsaSize:      CMS slot   (cmsSize bytes)          <x-signature style="CMS">
//   then the file data.
// Either pass a signer to finish(), which gets the TOC checksum and returns the signatures (the
// CMS one is zero-padded to its slot), or finish without one and fill the slots of the returned
// XarWriteResult later at heapStart + offset (the slots hold zeros until then).
#pragma once

#include "platform/pkg/byte_source.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cw::pkg {

class XarReader;
struct XarEntry;

enum class XarEncoding {
    zlib, // "application/x-gzip": a zlib stream
    none, // "application/octet-stream": stored as is (for data already compressed)
};

struct XarAttributes {
    unsigned mode = 0644;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::string user = "root";
    std::string group = "wheel";
    std::optional<std::int64_t>
        modificationTime; // seconds since 1970; written as mtime/atime/ctime

    static XarAttributes directory(unsigned mode = 0755) {
        XarAttributes attributes;
        attributes.mode = mode;
        return attributes;
    }
};

struct XarSignatures {
    std::string rsa; // exactly the reserved RSA size
    std::string cms; // at most the reserved CMS size
};

// Gets the raw TOC checksum (20 sha1 bytes) and returns the signatures over it.
using XarSigner = std::function<XarSignatures(std::string_view tocChecksum)>;

struct XarWriteResult {
    std::string tocChecksum;     // raw sha1 of the compressed TOC
    std::uint64_t heapStart = 0; // file offset of heap offset 0
    std::uint64_t rsaOffset = 0; // heap offsets of the slots; sizes 0 when none were reserved
    std::uint64_t rsaSize = 0;
    std::uint64_t cmsOffset = 0;
    std::uint64_t cmsSize = 0;
};

class XarWriter {
public:
    // The destination is replaced only when finish() succeeds.
    explicit XarWriter(std::filesystem::path destination);
    ~XarWriter();
    XarWriter(const XarWriter&) = delete;
    XarWriter& operator=(const XarWriter&) = delete;

    // Seconds since 1970 for <creation-time>; defaults to now.
    void setCreationTime(std::int64_t seconds);
    // The zlib level (1-9) of files zlib-encoded from now on; defaults to zlib's own (6).
    void setZlibLevel(int level);

    // Reserves the signature slots; certificates (DER, leaf first) go into both KeyInfo lists.
    // May be called any time before finish().
    void reserveSignatures(std::size_t rsaSize, std::size_t cmsSize,
                           std::vector<std::string> certificatesDER);

    // Paths are relative, '/'-separated names ("Name.pkg/Bom"); "", ".", "..", control
    // characters and invalid UTF-8 are refused (invalidArgument), as is a path added twice.
    void addDirectory(std::string_view path,
                      const XarAttributes& attributes = XarAttributes::directory());
    void addSymlink(std::string_view path, std::string_view target,
                    const XarAttributes& attributes = XarAttributes::directory(0755));

    // A file whose data is written in pieces between beginFile() and endFile().
    void beginFile(std::string_view path, const XarAttributes& attributes, XarEncoding encoding);
    void write(std::string_view bytes);
    void endFile();

    void addFile(std::string_view path, std::string_view bytes,
                 const XarAttributes& attributes = {}, XarEncoding encoding = XarEncoding::zlib);
    // Streams a file from disk (it must be a regular file; symlinks are not followed).
    void addFileFromDisk(std::string_view path, const std::filesystem::path& source,
                         const XarAttributes& attributes, XarEncoding encoding);
    // Copies an entry of another archive with its stored bytes, encoding, checksums and
    // attributes unchanged (re-signing keeps the data byte for byte). Directories and symlinks
    // are copied without their children.
    void copyEntry(const XarReader& reader, const XarEntry& entry);
    // Copies a file entry of another archive to `path` with the given attributes; its stored
    // bytes, encoding and checksums are kept (nothing is decompressed or hashed again).
    void copyFile(std::string_view path, const XarAttributes& attributes, const XarReader& reader,
                  const XarEntry& entry);

    // Writes the archive and puts it in place; returns the checksum and the slot places.
    XarWriteResult finish(const XarSigner& signer = {});

private:
    struct State;
    // Runs one step; a failure makes every later call fail the same way.
    template <typename Function> auto guarded(Function&& function);

    std::unique_ptr<State> m_state;
};

} // namespace cw::pkg
