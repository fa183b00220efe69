/*
 * Builds a component package by walking the root once and sending each entry to the Payload's cpio
 * stream, the Bom and the size tally in the same pass. Payload bytes flow from CpioWriter through
 * CompressedStream into the currently open xar entry, so the stages have to be finished in that
 * same order. Scripts, if there are any, follow through a second chain of the same shape. The Bom
 * and PackageInfo come last because they depend on what the Payload pass collected.
 */
#include "platform/pkg/component_package_writer.h"

#include "platform/pkg/bom_writer.h"
#include "platform/pkg/cpio_writer.h"
#include "platform/pkg/file_tree_walk.h"
#include "platform/pkg/gzip_parallel.h"
#include "platform/pkg/pbzx.h"
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/posix_cksum.h"
#include "platform/pkg/xar_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace cw::pkg {

namespace fs = std::filesystem;

namespace {

// Size of the copy buffer that all files share, and also the threshold for the read-ahead hint.
constexpr std::size_t kReadChunk = 1 << 20;

// The compressed stream of a cpio archive, in the package's chosen format.
class CompressedStream {
public:
    // Creates exactly one of the two writers; write and finish pick the target by testing m_gzip,
    // so the other pointer stays null for the object's lifetime.
    CompressedStream(PayloadCompression compression, ByteSink sink, unsigned threads) {
        if (compression == PayloadCompression::pbzx) {
            PbzxOptions options;
            options.threads = threads;
            m_pbzx = std::make_unique<PbzxWriter>(std::move(sink), options);
        } else {
            GzipOptions options;
            options.threads = threads;
            m_gzip = std::make_unique<GzipParallelWriter>(std::move(sink), options);
        }
    }
    void write(std::string_view bytes) { m_gzip ? m_gzip->write(bytes) : m_pbzx->write(bytes); }
    void finish() { m_gzip ? m_gzip->finish() : m_pbzx->finish(); }

private:
    std::unique_ptr<GzipParallelWriter> m_gzip;
    std::unique_ptr<PbzxWriter> m_pbzx;
};

// Sequential read-ahead pays off only for files larger than one read.
constexpr std::uint64_t kReadAheadFrom = kReadChunk;

// One payload file opened for sequential reading. It keeps references to the root and the entry,
// only to build the path for error messages, so both must outlive it.
class OpenFile {
public:
    OpenFile(FileTreeOpener& opener, std::size_t index, const fs::path& root,
             const FileTreeEntry& entry)
        : m_file(opener.open(index)), m_root(root), m_entry(entry) {
        // This is only a hint to the kernel, so its result is ignored: a failure changes speed,
        // not the bytes read.
        if (entry.size > kReadAheadFrom)
            ::posix_fadvise(m_file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    // Returns whatever one read delivers, which may be less than size; 0 means the end of the
    // file. Only an interrupted call is repeated here, so the caller has to loop.
    std::size_t read(char* buffer, std::size_t size) {
        for (;;) {
            const ssize_t n = ::read(m_file.get(), buffer, size);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                throwSystemError(errno, "cannot read the file", path());
        }
    }
    [[nodiscard]] std::string path() const { return m_entry.sourcePath(m_root).string(); }

private:
    ov::FileDescriptor m_file;
    const fs::path& m_root;
    const FileTreeEntry& m_entry;
};

BomEntry bomEntryFor(const FileTreeEntry& e, std::int64_t mtime) {
    BomEntry b;
    b.path = e.relativePath;
    b.type = e.type;
    // Keeps all 16 mode bits, file type included, while the cpio calls get only the 07777
    // permission bits because the method called already tells the type.
    b.mode = static_cast<std::uint16_t>(e.mode & 0177777);
    b.mtime = static_cast<std::uint32_t>(mtime);
    b.size = e.size;
    b.linkTarget = e.linkTarget;
    return b;
}

// Streams the file's bytes into the cpio entry and returns their CRC; the size
// recorded when the tree was walked must still hold, or the archive would lie. Each read asks
// for one byte more than is left, so a short read shows the end without another call.
std::uint32_t copyFile(OpenFile& file, const FileTreeEntry& e, std::int64_t mtime, CpioWriter& cpio,
                       std::string& buffer) {
    PosixCksum sum;
    cpio.beginFile(e.relativePath, e.mode & 07777, mtime, e.size);
    std::uint64_t remaining = e.size;
    for (;;) {
        // For a 10-byte file this asks for 11 and gets 10, which ends the loop in one call. When
        // exactly a full buffer is left, the read is capped at the buffer size, so another round
        // asking for 1 byte must return 0 to prove the end.
        const std::size_t wanted = std::min<std::uint64_t>(buffer.size(), remaining + 1);
        const std::size_t n = file.read(buffer.data(), wanted);
        // The extra byte arrived, so the file is longer than the size already written in the cpio
        // header. Checking before the subtraction also keeps remaining from wrapping below zero.
        if (n > remaining)
            throw PkgError(PkgErrorCode::ioFailure, "the file grew while it was read", file.path());
        if (n == 0 && remaining > 0)
            throw PkgError(PkgErrorCode::ioFailure, "the file became shorter while it was read",
                           file.path());
        const std::string_view bytes(buffer.data(), n);
        sum.update(bytes);
        cpio.write(bytes);
        remaining -= n;
        // Both conditions are needed: a short read with data still owed just continues, and a full
        // read that reaches zero has not yet shown the end of the file.
        if (remaining == 0 && n < wanted)
            break;
    }
    cpio.endFile();
    return sum.value();
}

// Scripts are gzip-compressed whatever format the Payload uses. The xar entry must be open before
// the stream writes its first byte, and the stream must be finished before the entry is closed.
void writeScripts(const fs::path& scripts, XarWriter& xar, unsigned threads,
                  std::optional<std::int64_t> latestTime) {
    xar.beginFile("Scripts", {}, XarEncoding::none);
    CompressedStream stream(
        PayloadCompression::gzip, [&](std::string_view b) { xar.write(b); }, threads);
    CpioWriter cpio([&](std::string_view b) { stream.write(b); });
    writeCpioTree(scripts, cpio, {.latestModificationTime = latestTime});
    stream.finish();
    xar.endFile();
}

// stat follows symlinks, so a link to a regular file counts; a missing path or any other stat
// failure gives false.
bool isRegularFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

ComponentPackageSummary writeComponentPackage(const ComponentPackageOptions& options,
                                              const fs::path& output) {
    const unsigned threads = options.threads;
    const std::vector<FileTreeEntry> entries = walkFileTree(options.root);
    // Refuse before any work: the odc header cannot describe such a file.
    for (const FileTreeEntry& e : entries)
        if (e.type == BomEntryType::file && e.size > kCpioMaxFileSize)
            throw PkgError(
                PkgErrorCode::tooLarge,
                "the file is 8 GiB or larger, more than a Payload's cpio (odc) entry can hold",
                e.sourcePath(options.root).string());

    // An empty scripts folder (the usual case) gives no Scripts archive.
    bool hasScripts = false;
    if (options.scripts) {
        std::error_code error;
        // The error_code overload keeps a filesystem_error from escaping, so a missing or
        // unreadable folder is reported as a PkgError like other failures.
        hasScripts = !fs::is_empty(*options.scripts, error);
        if (error)
            throw PkgError(PkgErrorCode::ioFailure,
                           "cannot read the scripts folder: " + error.message(),
                           options.scripts->string());
    }

    // Created only after the walk, the size check and the scripts check have passed, so those
    // failures occur before there is any output to undo.
    XarWriter xar(output);
    if (options.sourceDateEpoch)
        xar.setCreationTime(*options.sourceDateEpoch);
    // Caps times but never raises them: with an epoch of 1000, 1500 is recorded as 1000 and 900
    // stays 900. The cpio entry and the Bom record both use the result, so they agree.
    const auto recordedTime = [&](std::int64_t mtime) {
        return options.sourceDateEpoch ? std::min(mtime, *options.sourceDateEpoch) : mtime;
    };
    BomWriter bom;
    PayloadTally tally;
    {
        // Stored without xar encoding because the stream below already compresses the data.
        xar.beginFile("Payload", {}, XarEncoding::none);
        CompressedStream stream(
            options.compression, [&](std::string_view b) { xar.write(b); }, threads);
        CpioWriter cpio([&](std::string_view b) { stream.write(b); });
        std::string buffer(kReadChunk, '\0');
        FileTreeOpener opener(options.root, entries);
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const FileTreeEntry& e = entries[index];
            const std::int64_t mtime = recordedTime(e.mtime);
            BomEntry record = bomEntryFor(e, mtime);
            switch (e.type) {
            case BomEntryType::directory:
                cpio.addDirectory(e.relativePath, e.mode & 07777, mtime);
                break;
            case BomEntryType::symlink:
                cpio.addSymlink(e.relativePath, e.linkTarget, e.mode & 07777, mtime);
                // A symlink's checksum covers its target text, the same bytes that addSymlink is
                // given.
                record.checksum = PosixCksum::of(e.linkTarget);
                break;
            case BomEntryType::file: {
                OpenFile file(opener, index, options.root, e);
                record.checksum = copyFile(file, e, mtime, cpio, buffer);
                break;
            }
            case BomEntryType::device:
                break;
            }
            // The Bom requires a parent to be added before its children, so this loop relies on
            // the walk listing "." first and each folder ahead of its contents.
            bom.add(record);
            tally.add(e.type, e.size, e.relativePath == ".");
        }
        // The order matters: the cpio trailer must pass into the compressor before the compressor
        // flushes its tail, and that tail must reach the xar entry before the entry closes.
        cpio.finish();
        stream.finish();
        xar.endFile();
    }

    ComponentPackageSummary summary;
    summary.numberOfFiles = tally.numberOfFiles();
    summary.installKBytes = tally.installKBytes();

    PackageInfo info;
    info.identifier = options.identifier;
    info.version = options.version;
    info.installLocation = options.installLocation;
    info.generatorVersion = options.generatorVersion;
    info.minimumSystemVersion = options.minimumSystemVersion;
    info.numberOfFiles = summary.numberOfFiles;
    info.installKBytes = summary.installKBytes;
    info.bundles = options.bundles;
    if (hasScripts) {
        summary.hasScripts = true;
        info.hasPreinstall = isRegularFile(*options.scripts / "preinstall");
        info.hasPostinstall = isRegularFile(*options.scripts / "postinstall");
        // Runs after the Payload entry is closed, since both chains write to whichever entry of
        // the same xar is open.
        writeScripts(*options.scripts, xar, threads, options.sourceDateEpoch);
    }

    // Level 1: a large Bom takes a third of a second at the default level for 2 % less.
    xar.setZlibLevel(1);
    xar.addFile("Bom", bom.bytes(), {}, XarEncoding::zlib);
    xar.addFile("PackageInfo", info.xml(), {}, XarEncoding::zlib);
    // Completes the archive, so every entry must have been added by now; an exception earlier in
    // the function skips this call.
    xar.finish();
    return summary;
}

} // namespace cw::pkg
