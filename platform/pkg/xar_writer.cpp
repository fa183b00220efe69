/*
 * Builds an archive in one pass: each added entry becomes a node in a tree, while its data goes
 * straight to the output file behind a gap left for what must come first. The table of contents
 * can be written only at the end, when offsets, sizes and digests are known. `finish` then renders
 * the tree as XML, pads it to fill the gap exactly and writes the prefix there, or copies the data
 * into a second file when it does not fit. Files are streamed one at a time between `beginFile`
 * and `endFile`, and public calls run their work through one shared failure guard.
 */
#include "platform/pkg/xar_writer.h"

#include "foundation/base64.h"
#include "foundation/file_descriptor.h"
#include "foundation/hex_encoding.h"
#include "foundation/markup_text.h"
#include "platform/pkg/big_endian.h"
#include "platform/pkg/digest.h"
#include "platform/pkg/failure_guard.h"
#include "platform/pkg/output_file.h"
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/xar_reader.h"
#include "platform/pkg/xml_text.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace cw::pkg {

namespace {

// Size of the heap buffer, of the reads from disk and of the pieces handed to zlib.
constexpr std::size_t kChunk = 1u << 20;
// Length of a SHA-1 digest. The checksum is the first thing in the heap, so this is also the
// offset of whatever follows it.
constexpr std::size_t kChecksumSize = 20;
constexpr std::size_t kHeaderSize = 28;
// Room for the compressed table of contents before the file data: enough for a component
// package or a product of a few of them; a larger one makes finish() copy the data once.
constexpr std::size_t kTocRoom = 4096;
constexpr std::uint64_t kWritebackStep = 8u << 20;
const char* const kZlibStyle = "application/x-gzip";
const char* const kStoredStyle = "application/octet-stream";

// `TocBuilder::file` adds the size of the checksum and signature slots to `offset`. Keeping it
// relative lets signature room change after data has been written without touching the records.
struct DataRecord {
    std::uint64_t offset = 0; // relative to the first file byte; the reserved prefix is added later
    std::uint64_t length = 0;
    std::uint64_t size = 0;
    std::string encoding;
    XarChecksum archived;
    XarChecksum extracted;
};

struct Node {
    std::string name;
    XarEntryType type = XarEntryType::directory;
    XarAttributes attributes;
    bool implicit = false; // a directory made on the way to a file; addDirectory may still set it
    std::string linkTarget;
    std::optional<DataRecord> data;
    // Held by pointer so that a node keeps its address when the vector grows; `State::current` and
    // the references from `parentFor` and `newNode` depend on it.
    std::vector<std::unique_ptr<Node>> children;
};

// Formats in UTC. Entry times carry the trailing "Z", while the archive's creation time is written
// without it.
std::string isoTime(std::int64_t seconds, bool zulu) {
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&time, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, zulu ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%dT%H:%M:%S", &tm);
    return buffer;
}

// Drops the file type bits and keeps the permission, set-id and sticky bits: 0100644 becomes
// "0644".
std::string octalMode(unsigned mode) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04o", mode & 07777);
    return buffer;
}

// Splits at every slash and refuses empty parts, so "/a", "a//b" and "a/" all throw, as do "." and
// "..". "Name.pkg/Bom" gives two names, and the result holds at least one.
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> names;
    if (path.empty())
        throw PkgError(PkgErrorCode::invalidArgument, "empty entry path");
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        std::string name(
            path.substr(start, slash == std::string_view::npos ? path.npos : slash - start));
        if (name.empty() || name == "." || name == "..")
            throw PkgError(PkgErrorCode::invalidArgument, "bad entry path", std::string(path));
        // Names end up in the XML, where escaping cannot represent control characters or invalid
        // UTF-8.
        if (!isValidXmlText(name))
            throw PkgError(PkgErrorCode::invalidArgument,
                           "entry name is not valid UTF-8 or holds control characters",
                           std::string(path));
        names.push_back(std::move(name));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return names;
}

} // namespace

struct XarWriter::State {
    std::filesystem::path destination;
    // The archive is written in place: file data goes to the destination's temporary file from
    // `heapOrigin` on (chosen at the first byte, with room for the table of contents), and the
    // header, table of contents and signature slots are written before it at the end.
    std::optional<OutputFile> out;
    // Unset means that no data byte has reached the file, which `finish` uses to tell that nothing
    // needs to stay in place.
    std::optional<std::uint64_t> heapOrigin;
    // Counts all data accepted so far, buffered or not, and so gives the offset of the next byte.
    // Between calls it equals `heapWritten` plus the length of `heapBuffer`.
    std::uint64_t heapSize = 0;
    std::uint64_t heapWritten = 0;
    // The part of `heapWritten` already passed to `startWriteback`.
    std::uint64_t heapWrittenBack = 0;
    std::string heapBuffer;
    Node root;
    std::int64_t creationTime = 0;
    int zlibLevel = Z_DEFAULT_COMPRESSION;
    std::size_t rsaSize = 0;
    std::size_t cmsSize = 0;
    std::vector<std::string> certificates;
    FailureGuard guard;
    bool finished = false;

    // The file being streamed.
    Node* current = nullptr;
    bool currentZlib = false;
    // zlib keeps a pointer back to this struct, so it must not move while the stream is open; the
    // state lives behind a unique_ptr.
    z_stream zstream{};
    bool zstreamOpen = false;
    std::optional<Digest> archived;
    std::optional<Digest> extracted;
    std::uint64_t currentStart = 0;
    std::uint64_t currentSize = 0;

    // Releases the zlib stream of a file that was begun but never ended, for instance after an
    // error.
    ~State() {
        if (zstreamOpen)
            deflateEnd(&zstream);
    }

    void deflateInto(std::string_view bytes, int flush);

    // Gathers small pieces to save writes. When a piece would fill the buffer, the buffer goes out
    // first and then the piece directly, which keeps the bytes in order.
    void appendHeap(std::string_view bytes) {
        heapSize += bytes.size();
        if (heapBuffer.size() + bytes.size() < kChunk) {
            heapBuffer.append(bytes);
            return;
        }
        flushHeap();
        writeHeap(bytes);
    }

    // Takes over the stored bytes without decoding them, so the encoding, the size and both
    // checksums stay valid as they are. The caller must have checked that `entry.data` is present.
    // The archived checksum is tested on the way.
    DataRecord copyData(const XarReader& reader, const XarEntry& entry) {
        DataRecord data;
        data.offset = heapSize;
        reader.copyStored(entry, [&](std::string_view bytes) { appendHeap(bytes); });
        // Measured from what was actually appended.
        data.length = heapSize - data.offset;
        data.size = entry.data->size;
        data.encoding = entry.data->encoding.empty() ? kStoredStyle : entry.data->encoding;
        data.archived = entry.data->archivedChecksum;
        data.extracted = entry.data->extractedChecksum;
        return data;
    }

    void flushHeap() {
        writeHeap(heapBuffer);
        heapBuffer.clear();
    }

    void writeHeap(std::string_view bytes) {
        // Returning before the origin is chosen matters: an archive whose files are all empty
        // keeps `heapOrigin` unset.
        if (bytes.empty())
            return;
        // Fixed at the first write and never changed, since data then lies behind it. Without
        // signatures it is 28 + 4096 + 20 = 4144.
        if (!heapOrigin) {
            std::size_t certificateBytes = 0;
            for (const std::string& certificate : certificates)
                certificateBytes += certificate.size();
            // Twice in base64, which zlib barely shrinks.
            heapOrigin =
                kHeaderSize + kTocRoom + kChecksumSize + rsaSize + cmsSize + certificateBytes * 3;
        }
        out->writeAt(*heapOrigin + heapWritten, bytes);
        heapWritten += bytes.size();
        // The product is flushed to disk when it is put in place; starting on the way spreads
        // that wait over the writing.
        if (heapWritten - heapWrittenBack >= kWritebackStep) {
            out->startWriteback(*heapOrigin + heapWrittenBack, heapWritten - heapWrittenBack);
            heapWrittenBack = heapWritten;
        }
    }

    // Walks all names but the last and creates missing directories as implicit ones with default
    // attributes. A path with a single name returns the root.
    Node& parentFor(const std::vector<std::string>& names, const std::string& path) {
        Node* node = &root;
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            Node* next = nullptr;
            for (auto& c : node->children)
                if (c->name == names[i])
                    next = c.get();
            if (next == nullptr) {
                auto made = std::make_unique<Node>();
                made->name = names[i];
                made->attributes = XarAttributes::directory();
                made->implicit = true;
                next = made.get();
                node->children.push_back(std::move(made));
            } else if (next->type != XarEntryType::directory) {
                throw PkgError(PkgErrorCode::invalidArgument, "a parent is not a directory", path);
            }
            node = next;
        }
        return *node;
    }

    Node* existingChild(Node& parent, const std::string& name) {
        for (auto& c : parent.children)
            if (c->name == name)
                return c.get();
        return nullptr;
    }

    // The one place where new leaf entries are made: it rejects a second entry with the same path
    // and any entry begun while a file is open. An implicit directory also counts as existing
    // here, so callers that may take one over look for it first.
    Node& newNode(std::string_view path, XarEntryType type) {
        if (current != nullptr)
            throw PkgError(PkgErrorCode::invalidArgument, "a file is still being written",
                           std::string(path));
        auto names = splitPath(path);
        Node& parent = parentFor(names, std::string(path));
        if (existingChild(parent, names.back()) != nullptr)
            throw PkgError(PkgErrorCode::invalidArgument, "entry added twice", std::string(path));
        auto node = std::make_unique<Node>();
        node->name = names.back();
        node->type = type;
        // Taken before the move; the node itself stays where it is when its owner goes into the
        // vector.
        Node& result = *node;
        parent.children.push_back(std::move(node));
        return result;
    }
};

XarWriter::XarWriter(std::filesystem::path destination) : m_state(std::make_unique<State>()) {
    m_state->destination = std::move(destination);
    m_state->guard = FailureGuard(m_state->destination.string());
    m_state->out.emplace(m_state->destination);
    m_state->creationTime = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
}

XarWriter::~XarWriter() = default;

// After a successful `finish`, further calls are refused here. When a failure is on record, the
// call goes on to the guard instead.
template <typename Function> auto XarWriter::guarded(Function&& function) {
    State& state = *m_state;
    if (state.finished && !state.guard.hasFailed())
        throw PkgError(PkgErrorCode::invalidArgument, "the archive is already finished",
                       state.destination.string());
    return state.guard.run(std::forward<Function>(function));
}

void XarWriter::setCreationTime(std::int64_t seconds) {
    guarded([&] { m_state->creationTime = seconds; });
}

// Takes effect from the next `beginFile`, which reads the level; a file already open keeps its
// own.
void XarWriter::setZlibLevel(int level) {
    guarded([&] {
        if (level < 1 || level > 9)
            throw PkgError(PkgErrorCode::invalidArgument, "zlib levels run from 1 to 9");
        m_state->zlibLevel = level;
    });
}

// Best called before any data is added: the gap is sized at the first write. Called later, the
// archive still comes out right, but `finish` may have to copy the data.
void XarWriter::reserveSignatures(std::size_t rsaSize, std::size_t cmsSize,
                                  std::vector<std::string> certificatesDER) {
    guarded([&] {
        m_state->rsaSize = rsaSize;
        m_state->cmsSize = cmsSize;
        m_state->certificates = std::move(certificatesDER);
    });
}

void XarWriter::addDirectory(std::string_view path, const XarAttributes& attributes) {
    guarded([&] {
        auto names = splitPath(path);
        Node& parent = m_state->parentFor(names, std::string(path));
        // A directory first made on the way to a file takes its real attributes here and stops
        // being implicit, so a second explicit add throws. Its children stay as they are.
        if (Node* existing = m_state->existingChild(parent, names.back())) {
            if (!existing->implicit)
                throw PkgError(PkgErrorCode::invalidArgument, "entry added twice",
                               std::string(path));
            existing->attributes = attributes;
            existing->implicit = false;
            return;
        }
        Node& node = m_state->newNode(path, XarEntryType::directory);
        node.attributes = attributes;
    });
}

void XarWriter::addSymlink(std::string_view path, std::string_view target,
                           const XarAttributes& attributes) {
    guarded([&] {
        // Tested before the node is made, so a refused target leaves no entry behind.
        if (!isValidXmlText(target))
            throw PkgError(PkgErrorCode::invalidArgument,
                           "symlink target is not valid UTF-8 or holds control characters",
                           std::string(path));
        Node& node = m_state->newNode(path, XarEntryType::symlink);
        node.attributes = attributes;
        node.linkTarget = target;
    });
}

// Records where the file's data starts and sets up its digests. From here until `endFile` no new
// entry can be made, because `newNode` looks at `current`.
void XarWriter::beginFile(std::string_view path, const XarAttributes& attributes,
                          XarEncoding encoding) {
    guarded([&] {
        State& s = *m_state;
        Node& node = s.newNode(path, XarEntryType::file);
        node.attributes = attributes;
        s.current = &node;
        s.currentZlib = encoding == XarEncoding::zlib;
        // Uses `heapSize`, which includes bytes still in the buffer, so the offset is right even
        // though nothing has been flushed.
        s.currentStart = s.heapSize;
        s.currentSize = 0;
        s.extracted.emplace("sha1");
        // Stored bytes are the extracted bytes: one digest serves both checksums.
        if (s.currentZlib)
            s.archived.emplace("sha1");
        else
            s.archived.reset();
        if (s.currentZlib) {
            s.zstream = z_stream{};
            if (deflateInit(&s.zstream, s.zlibLevel) != Z_OK)
                throw PkgError(PkgErrorCode::ioFailure, "cannot start zlib");
            // Set only after the initialisation succeeded, so the destructor never ends a stream
            // that was not started.
            s.zstreamOpen = true;
        }
    });
}

// Compresses one piece and appends the output to the heap, counting it for the archived digest.
// With Z_FINISH it also writes out what zlib still holds and closes the stream.
void XarWriter::State::deflateInto(std::string_view bytes, int flush) {
    State& s = *this;
    std::string out(kChunk / 4, '\0');
    s.zstream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    s.zstream.avail_in = static_cast<uInt>(bytes.size());
    for (;;) {
        s.zstream.next_out = reinterpret_cast<Bytef*>(out.data());
        s.zstream.avail_out = static_cast<uInt>(out.size());
        int result = deflate(&s.zstream, flush);
        // Z_BUF_ERROR is not a failure: it only says that this call had nothing left to do, as
        // happens when the previous one filled the output exactly.
        if (result == Z_STREAM_ERROR)
            throw PkgError(PkgErrorCode::ioFailure, "zlib compression failed");
        std::string_view produced(out.data(), out.size() - s.zstream.avail_out);
        s.archived->update(produced);
        s.appendHeap(produced);
        // With input used up and room left in the output, zlib has nothing more to give for now. A
        // full output buffer may mean that more is waiting, so the loop goes round again. When
        // finishing, only Z_STREAM_END counts.
        if (flush == Z_FINISH ? result == Z_STREAM_END
                              : (s.zstream.avail_in == 0 && s.zstream.avail_out != 0))
            break;
    }
}

void XarWriter::write(std::string_view bytes) {
    guarded([&] {
        State& s = *m_state;
        if (s.current == nullptr)
            throw PkgError(PkgErrorCode::invalidArgument, "write outside beginFile/endFile");
        // The digest and the size cover the caller's bytes before compression.
        s.extracted->update(bytes);
        s.currentSize += bytes.size();
        while (!bytes.empty()) {
            // Pieces of at most 1 MiB keep the length within zlib's `uInt`: 2.5 MiB are passed on
            // as 1, 1 and 0.5 MiB.
            std::string_view piece = bytes.substr(0, kChunk);
            bytes.remove_prefix(piece.size());
            if (s.currentZlib) {
                s.deflateInto(piece, Z_NO_FLUSH);
            } else {
                s.appendHeap(piece);
            }
        }
    });
}

void XarWriter::endFile() {
    guarded([&] {
        State& s = *m_state;
        if (s.current == nullptr)
            throw PkgError(PkgErrorCode::invalidArgument, "endFile without beginFile");
        if (s.currentZlib) {
            // Must come before the length is taken below, as it appends the last compressed bytes.
            // An empty file with zlib encoding therefore has size 0 but a length above 0.
            s.deflateInto({}, Z_FINISH);
            deflateEnd(&s.zstream);
            // Keeps the destructor from ending the stream a second time.
            s.zstreamOpen = false;
        }
        DataRecord data;
        data.offset = s.currentStart;
        data.length = s.heapSize - s.currentStart;
        data.size = s.currentSize;
        data.encoding = s.currentZlib ? kZlibStyle : kStoredStyle;
        data.extracted = {"sha1", s.extracted->finish()};
        // For stored files the two checksums are equal, and the digest computed once is recorded
        // under both names.
        data.archived = s.currentZlib ? XarChecksum{"sha1", s.archived->finish()} : data.extracted;
        s.current->data = std::move(data);
        s.current = nullptr;
    });
}

void XarWriter::addFile(std::string_view path, std::string_view bytes,
                        const XarAttributes& attributes, XarEncoding encoding) {
    beginFile(path, attributes, encoding);
    write(bytes);
    endFile();
}

void XarWriter::addFileFromDisk(std::string_view path, const std::filesystem::path& source,
                                const XarAttributes& attributes, XarEncoding encoding) {
    // Declared outside the guarded block so that the descriptor stays open until the last read.
    ov::FileDescriptor file;
    guarded([&] {
        // O_NONBLOCK: a FIFO put in place after the walk must not block the open.
        file = ov::FileDescriptor(
            ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.isOpen())
            throwSystemError(errno, "cannot open", source.string());
        struct stat info {};
        // Asks the opened descriptor, not the path, so the file checked is the file read even if
        // the path changes in between.
        if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
            throw PkgError(PkgErrorCode::invalidArgument, "not a regular file", source.string());
    });
    const int fd = file.get();
    beginFile(path, attributes, encoding);
    std::string buffer(kChunk, '\0');
    for (;;) {
        // Reads until the end of the file; the recorded size comes from the bytes actually read,
        // not from fstat.
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved at once, because later calls may overwrite errno. Throwing inside `guarded`
            // lets the guard see a failure that happened outside the other guarded calls.
            int error = errno;
            guarded([&] { throwSystemError(error, "cannot read", source.string()); });
        }
        if (got == 0)
            break;
        write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    endFile();
}

void XarWriter::copyEntry(const XarReader& reader, const XarEntry& entry) {
    guarded([&] {
        State& s = *m_state;
        // Entries of an unrecognised type are written as plain files.
        XarEntryType type = entry.type == XarEntryType::other ? XarEntryType::file : entry.type;
        Node* node = nullptr;
        auto names = splitPath(entry.path);
        Node& parent = s.parentFor(names, entry.path);
        Node* existing = s.existingChild(parent, names.back());
        // Allows a child to be copied before its directory: the implicit node then takes the
        // directory's real attributes.
        if (existing != nullptr && existing->implicit && type == XarEntryType::directory) {
            node = existing;
            node->implicit = false;
        } else {
            node = &s.newNode(entry.path, type);
        }
        XarAttributes attributes;
        // Fills in what the source archive leaves out: 0755 or 0644, ids 0, "root" and "wheel". A
        // missing time stays missing, and no time elements are written for it.
        attributes.mode = entry.mode.value_or(type == XarEntryType::directory ? 0755 : 0644);
        attributes.uid = entry.uid.value_or(0);
        attributes.gid = entry.gid.value_or(0);
        attributes.user = entry.user.empty() ? "root" : entry.user;
        attributes.group = entry.group.empty() ? "wheel" : entry.group;
        attributes.modificationTime = entry.modificationTime;
        node->attributes = attributes;
        node->linkTarget = entry.linkTarget;
        if (entry.data)
            node->data = s.copyData(reader, entry);
    });
}

// Unlike `copyEntry`, places the data under a path and attributes chosen by the caller, and
// accepts only file entries. The data is not compressed again.
void XarWriter::copyFile(std::string_view path, const XarAttributes& attributes,
                         const XarReader& reader, const XarEntry& entry) {
    guarded([&] {
        State& s = *m_state;
        if (entry.type != XarEntryType::file)
            throw PkgError(PkgErrorCode::invalidArgument, "not a file", entry.path);
        Node& node = s.newNode(path, XarEntryType::file);
        node.attributes = attributes;
        if (entry.data)
            node.data = s.copyData(reader, entry);
    });
}

namespace {

struct TocBuilder {
    std::string xml;
    // Ids are handed out in the order the elements are written, so a directory has a lower id than
    // anything inside it.
    std::uint64_t nextId = 1;
    // Heap offset of the first file byte, after the checksum and signature slots. It must be set
    // before `file` is called.
    std::uint64_t dataBase = 0;

    // Writes `text` as it is, so callers have to escape values first; `element` does so for its
    // value.
    void line(int indent, const std::string& text) {
        xml.append(static_cast<std::size_t>(indent), ' ');
        xml += text;
        xml += '\n';
    }

    void element(int indent, const char* name, const std::string& value) {
        line(indent,
             std::string("<") + name + ">" + ov::escapedMarkupText(value) + "</" + name + ">");
    }

    void checksum(int indent, const char* name, const XarChecksum& checksum) {
        if (checksum.style.empty())
            return;
        line(indent, std::string("<") + name + " style=\"" + ov::escapedMarkupText(checksum.style) +
                         "\">" + ov::hexEncodedString(checksum.digest, ov::HexLetters::lowerCase) +
                         "</" + name + ">");
    }

    // Writes one entry and then, by recursion, its children inside the same element; the nesting
    // of the XML alone carries the paths.
    void file(const Node& node, int indent) {
        line(indent, "<file id=\"" + std::to_string(nextId++) + "\">");
        const int inner = indent + 1;
        if (node.data) {
            const DataRecord& data = *node.data;
            line(inner, "<data>");
            element(inner + 1, "length", std::to_string(data.length));
            element(inner + 1, "offset", std::to_string(dataBase + data.offset));
            element(inner + 1, "size", std::to_string(data.size));
            line(inner + 1, "<encoding style=\"" + ov::escapedMarkupText(data.encoding) + "\"/>");
            checksum(inner + 1, "extracted-checksum", data.extracted);
            checksum(inner + 1, "archived-checksum", data.archived);
            line(inner, "</data>");
        }
        const XarAttributes& a = node.attributes;
        if (a.modificationTime) {
            // The single time kept per entry is written for all three fields.
            const std::string time = isoTime(*a.modificationTime, true);
            element(inner, "ctime", time);
            element(inner, "mtime", time);
            element(inner, "atime", time);
        }
        element(inner, "group", a.group);
        element(inner, "gid", std::to_string(a.gid));
        element(inner, "user", a.user);
        element(inner, "uid", std::to_string(a.uid));
        element(inner, "mode", octalMode(a.mode));
        switch (node.type) {
        case XarEntryType::directory:
            element(inner, "type", "directory");
            break;
        case XarEntryType::symlink:
            element(inner, "type", "symlink");
            line(inner,
                 "<link type=\"file\">" + ov::escapedMarkupText(node.linkTarget) + "</link>");
            break;
        default:
            element(inner, "type", "file");
            break;
        }
        element(inner, "name", node.name);
        for (const auto& c : node.children)
            file(*c, inner);
        line(indent, "</file>");
    }

    // The sizes written here are the reserved ones. They are fixed before signing, because the
    // signature is made over the digest of this very text.
    void signature(const char* element, const char* style, std::uint64_t offset, std::uint64_t size,
                   const std::vector<std::string>& certificates) {
        line(2, std::string("<") + element + " style=\"" + style + "\">");
        line(3, "<offset>" + std::to_string(offset) + "</offset>");
        line(3, "<size>" + std::to_string(size) + "</size>");
        line(3, "<KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\">");
        line(4, "<X509Data>");
        for (const std::string& certificate : certificates)
            line(5, "<X509Certificate>" + ov::base64Encode(certificate) + "</X509Certificate>");
        line(4, "</X509Data>");
        line(3, "</KeyInfo>");
        line(2, std::string("</") + element + ">");
    }
};

// The table of contents compressed to exactly `size` bytes, so that the file data already
// written after it need not move: the XML, then as many spaces after it as fill the room, in
// stored deflate blocks (five bytes of framing each). Nothing when it does not fit.
std::optional<std::string> compressTocToSize(const std::string& xml, std::uint64_t size,
                                             std::string& paddedXml) {
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        throw PkgError(PkgErrorCode::ioFailure, "cannot compress the table of contents");
    // `deflateBound` is meant for a finished stream; the extra 64 bytes leave room for the marker
    // of the sync flush.
    std::string out(deflateBound(&stream, static_cast<uLong>(xml.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
    stream.avail_in = static_cast<uInt>(xml.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // A sync flush ends the compressed part on a byte boundary, where stored blocks may follow.
    const int result = deflate(&stream, Z_SYNC_FLUSH);
    const std::size_t used = stream.total_out;
    // Output room left over shows that the flush is complete; a full buffer could mean that part
    // of it is still held back.
    const bool complete = result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    deflateEnd(&stream);
    if (!complete)
        throw PkgError(PkgErrorCode::ioFailure, "cannot compress the table of contents");
    out.resize(used);

    constexpr std::uint64_t kBlockFraming = 5;
    constexpr std::uint64_t kMaxStored = 65535;
    constexpr std::uint64_t kAdlerSize = 4;
    // At least one stored block, possibly empty, is needed to mark the end of the stream, plus the
    // checksum after it.
    if (size < used + kBlockFraming + kAdlerSize)
        return std::nullopt;
    // Example: with size 4096 and used 1000, room is 3092, which takes one block and 3087 spaces;
    // 1000 + 5 + 3087 + 4 is 4096 again.
    const std::uint64_t room = size - used - kAdlerSize;
    const std::uint64_t blocks =
        (room + kMaxStored + kBlockFraming - 1) / (kMaxStored + kBlockFraming);
    std::uint64_t spaces = room - blocks * kBlockFraming;
    // The caller must use this padded text for the uncompressed length in the header, because the
    // spaces inflate along with the XML. White space after the root element is allowed in XML.
    paddedXml = xml;
    paddedXml.append(static_cast<std::size_t>(spaces), ' ');
    for (std::uint64_t block = 0; block < blocks; ++block) {
        const auto length = static_cast<std::uint16_t>(std::min(spaces, kMaxStored));
        // A stored block repeats its length as the one's complement, both low byte first; inflate
        // rejects the block when they disagree.
        const auto inverse = static_cast<std::uint16_t>(~length);
        out.push_back(block + 1 == blocks ? '\x01' : '\x00'); // final bit, stored type
        out.push_back(static_cast<char>(length & 0xff));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(inverse & 0xff));
        out.push_back(static_cast<char>(inverse >> 8));
        out.append(length, ' ');
        spaces -= length;
    }
    // zlib's trailing checksum covers the uncompressed bytes, so it is computed over the padding
    // too, and is written high byte first.
    const uLong adler =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(paddedXml.data()),
                static_cast<uInt>(paddedXml.size()));
    appendBigEndian(out, adler, 4);
    return out;
}

std::string compressToc(const std::string& xml) {
    uLongf length = compressBound(static_cast<uLong>(xml.size()));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                  reinterpret_cast<const Bytef*>(xml.data()), static_cast<uLong>(xml.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw PkgError(PkgErrorCode::ioFailure, "cannot compress the table of contents");
    out.resize(length);
    return out;
}

} // namespace

XarWriteResult XarWriter::finish(const XarSigner& signer) {
    return guarded([&] {
        State& s = *m_state;
        if (s.current != nullptr)
            throw PkgError(PkgErrorCode::invalidArgument, "a file is still being written");
        // Brings every data byte into the file and settles whether `heapOrigin` is set, on which
        // the choices below depend.
        s.flushHeap();

        XarWriteResult result;
        const bool signing = s.rsaSize > 0 || s.cmsSize > 0;
        if (signing) {
            // The heap starts with the checksum, then the RSA slot, the CMS slot and the file
            // data. With slots of 256 and 8192 bytes, they lie at 20 and 276, and file data starts
            // at 8468.
            result.rsaOffset = kChecksumSize;
            result.rsaSize = s.rsaSize;
            result.cmsOffset = kChecksumSize + s.rsaSize;
            result.cmsSize = s.cmsSize;
        }

        TocBuilder toc;
        toc.dataBase = kChecksumSize + s.rsaSize + s.cmsSize;
        toc.line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        toc.line(0, "<xar>");
        toc.line(1, "<toc>");
        toc.element(2, "creation-time", isoTime(s.creationTime, false));
        toc.line(2, "<checksum style=\"sha1\">");
        toc.line(3, "<offset>0</offset>");
        toc.line(3, "<size>20</size>");
        toc.line(2, "</checksum>");
        if (signing) {
            toc.signature("signature", "RSA", result.rsaOffset, result.rsaSize, s.certificates);
            toc.signature("x-signature", "CMS", result.cmsOffset, result.cmsSize, s.certificates);
        }
        for (const auto& c : s.root.children)
            toc.file(*c, 2);
        toc.line(1, "</toc>");
        toc.line(0, "</xar>");

        // In place when the table of contents fills its room exactly; otherwise the file data
        // is copied after it into a new file.
        std::string xml = std::move(toc.xml);
        std::optional<std::string> compressed;
        if (s.heapOrigin) {
            const std::uint64_t dataBase = toc.dataBase;
            std::string padded;
            // Guards the subtraction in the next line against wrapping, which could happen when
            // signature room was reserved after the gap had been sized.
            if (*s.heapOrigin >= kHeaderSize + dataBase)
                compressed = compressTocToSize(xml, *s.heapOrigin - kHeaderSize - dataBase, padded);
            if (compressed)
                xml = std::move(padded);
        }
        // Without any data on disk there is nothing to keep in place, so an ordinary compressed
        // table of any length will do.
        const bool inPlace = compressed.has_value() || !s.heapOrigin;
        if (!compressed)
            compressed = compressToc(xml);
        // Computed over the final compressed bytes, padding included; nothing in them may change
        // after this, or the checksum and the signatures would no longer match.
        result.tocChecksum = Digest::of(*compressed, "sha1");
        result.heapStart = kHeaderSize + compressed->size();

        // Slots start out as zero bytes. They stay so when no signer is given, and the offsets in
        // the result tell the caller where they are.
        std::string rsa(s.rsaSize, '\0');
        std::string cms(s.cmsSize, '\0');
        if (signer && signing) {
            XarSignatures signatures = signer(result.tocChecksum);
            // The RSA signature must fill its slot exactly, while a shorter CMS one is accepted
            // and followed by zeros.
            if (signatures.rsa.size() != s.rsaSize)
                throw PkgError(PkgErrorCode::invalidArgument,
                               "the RSA signature does not fill its reserved room");
            if (signatures.cms.size() > s.cmsSize)
                throw PkgError(PkgErrorCode::invalidArgument,
                               "the CMS signature is larger than its reserved room");
            rsa = std::move(signatures.rsa);
            cms.replace(0, signatures.cms.size(), signatures.cms);
        }

        std::string prefix = "xar!";
        appendBigEndian(prefix, kHeaderSize, 2);
        appendBigEndian(prefix, 1, 2);
        appendBigEndian(prefix, compressed->size(), 8);
        // `xml` is the padded text when the table was fitted into the gap, so this matches what
        // inflating it yields.
        appendBigEndian(prefix, xml.size(), 8);
        appendBigEndian(prefix, 1, 4); // sha1
        prefix += *compressed;
        prefix += result.tocChecksum;
        prefix += rsa;
        prefix += cms;

        if (inPlace) {
            // In place, the prefix ends exactly at `heapOrigin`: without signatures 28 + 4096 + 20
            // = 4144. One byte more would overwrite file data.
            s.out->writeAt(0, prefix);
            s.out->commit();
        } else {
            OutputFile copy(s.destination);
            copy.write(prefix);
            // The recorded offsets count from the first file byte, so the data can move behind a
            // prefix of another length without changing the table.
            copy.copyFrom(s.out->descriptor(), *s.heapOrigin, s.heapSize);
            copy.commit();
        }
        // Set only after the commit, so a failure before it does not mark the archive as finished.
        s.finished = true;
        return result;
    });
}

} // namespace cw::pkg
