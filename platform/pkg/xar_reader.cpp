/*
 * Opening an archive goes once through the fixed header, the inflated table of contents and its
 * parsed elements, and leaves a reader whose const methods fetch data by position in the file.
 * Parsing flattens the XML into lists and checks each recorded range against the heap, so later
 * reads can add offsets without checking them again. Lengths stated in the header are bounded
 * before memory is allocated for them. Reading an entry pulls stored bytes in chunks, feeds them
 * to digests and, for zlib data, to inflate, and hands each piece to the caller's sink.
 */
#include "platform/pkg/xar_reader.h"

#include "foundation/base64.h"
#include "foundation/hex_encoding.h"
#include "platform/pkg/big_endian.h"
#include "platform/pkg/digest.h"
#include "platform/pkg/pkg_error.h"

#include <cstring>
#include <ctime>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <mutex>
#include <openssl/evp.h>
#include <zlib.h>

namespace cw::pkg {

namespace {

// The fixed fields add up to this: 4 bytes of magic, two 2-byte numbers, two 8-byte numbers and
// one 4-byte number make 28. A header may state a larger size, and the table of contents then
// starts after that larger size.
constexpr std::size_t kHeaderSize = 28;
// A TOC larger than this is not a package we make or meet; refusing it bounds memory.
constexpr std::uint64_t kMaxTocLength = 64u << 20;
// Upper bound for one read and for one inflate output, so memory use while streaming does not grow
// with the entry.
constexpr std::size_t kChunk = 256u << 10;

[[noreturn]] void corrupt(const std::string& what, const std::string& subject) {
    throw PkgError(PkgErrorCode::corruptArchive, what, subject);
}

// Algorithm 0 means no checksum and is handled by the caller before this is asked. Null for an
// unknown number lets the caller report "unsupported" instead of treating the archive as corrupt.
const char* checksumStyleForAlgorithm(std::uint32_t algorithm) {
    switch (algorithm) {
    case 1:
        return "sha1";
    case 2:
        return "md5";
    case 3:
        return "sha256";
    case 4:
        return "sha512";
    default:
        return nullptr;
    }
}

// Inflates in steps of 64 KiB and demands both a proper end of stream and exactly `expected`
// bytes. The input length must fit zlib's `uInt`, which the constructor's limit ensures.
std::string inflateToc(const std::string& compressed, std::uint64_t expected,
                       const std::string& subject) {
    // Grow with the output rather than trusting the header's length up front.
    std::string out;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw PkgError(PkgErrorCode::ioFailure, "cannot start zlib", subject);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int result = Z_OK;
    char buffer[64u << 10];
    // Runs while inflate reports progress. Input that stops too early makes inflate return
    // Z_BUF_ERROR, which leaves the loop and fails the end-of-stream test below.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
        // Stops a stream that yields more than the header announced; at most one buffer beyond
        // `expected` is ever held.
        if (out.size() > expected)
            break;
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END || out.size() != expected)
        corrupt("the table of contents does not inflate", subject);
    return out;
}

// Element helpers over libxml2's tree.
bool isElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Looks at direct children only and returns the first match, so when an element is repeated the
// earlier one counts.
const xmlNode* child(const xmlNode* parent, const char* name) {
    for (const xmlNode* node = parent->children; node != nullptr; node = node->next)
        if (isElement(node, name))
            return node;
    return nullptr;
}

// Accepts null so that it can wrap `child` directly: a missing element reads as empty text.
// libxml2 allocates the returned content, hence the copy and the xmlFree.
std::string text(const xmlNode* node) {
    if (node == nullptr)
        return {};
    xmlChar* content = xmlNodeGetContent(node);
    std::string value = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return value;
}

// Like `text`, gives an empty string for a null node or a missing attribute, so callers cannot
// tell missing from empty.
std::string attribute(const xmlNode* node, const char* name) {
    if (node == nullptr)
        return {};
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string result = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return result;
}

std::string trimmed(std::string value) {
    const char* space = " \t\r\n";
    std::size_t first = value.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    std::size_t last = value.find_last_not_of(space);
    return value.substr(first, last - first + 1);
}

// Accepts plain digits with surrounding white space; signs, prefixes and letters give nullopt.
// Since only 0 to 9 are mapped, bases above 10 would not work. With base 8, "0755" runs through 0,
// 7, 61 and ends at 493.
std::optional<std::uint64_t> parseUnsigned(const std::string& raw, int base = 10) {
    std::string value = trimmed(raw);
    // The largest 64-bit value has 20 decimal digits; 24 leaves some room for leading zeros.
    if (value.empty() || value.size() > 24)
        return std::nullopt;
    std::uint64_t result = 0;
    for (char c : value) {
        int digit = (c >= '0' && c <= '9') ? c - '0' : -1;
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // Tests before multiplying, so nothing wraps. For 18446744073709551616 the last step has
        // result 1844674407370955161 and digit 6; the limit is then 1844674407370955160, so the
        // value is refused, while a last digit of 5 still passes.
        if (result > (UINT64_MAX - static_cast<std::uint64_t>(digit)) / static_cast<unsigned>(base))
            return std::nullopt;
        result = result * static_cast<unsigned>(base) + static_cast<std::uint64_t>(digit);
    }
    return result;
}

// For numbers the reader cannot work without, such as offsets and lengths: missing, malformed and
// overflowing values all throw. Optional metadata calls `parseUnsigned` itself and tolerates them.
std::uint64_t requiredNumber(const xmlNode* parent, const char* name, const std::string& subject) {
    auto value = parseUnsigned(text(child(parent, name)));
    if (!value)
        corrupt(std::string("missing or bad <") + name + "> in the table of contents", subject);
    return *value;
}

std::optional<std::int64_t> parseTime(const std::string& raw) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::string value = trimmed(raw);
    // All six fields must be read. Whatever follows the seconds, such as a "Z", is not looked at.
    if (std::sscanf(value.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute,
                    &second) != 6)
        return std::nullopt;
    // Second 60 is let through for leap seconds; timegm carries it into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm takes the fields as UTC, independent of the machine's time zone: 1970-01-02T00:00:00
    // gives 86400.
    return static_cast<std::int64_t>(timegm(&tm));
}

// A missing element gives an empty style, which later means "nothing to check". A present one must
// hold hexadecimal text, decoded here so that it compares directly with the raw digest bytes.
XarChecksum parseChecksum(const xmlNode* node, const std::string& subject) {
    XarChecksum checksum;
    if (node == nullptr)
        return checksum;
    checksum.style = attribute(node, "style");
    std::optional<std::string> digest = ov::hexDecodedBytes(trimmed(text(node)));
    if (!digest)
        corrupt("a checksum in the table of contents is not hexadecimal", subject);
    checksum.digest = std::move(*digest);
    return checksum;
}

// Removes the line breaks and blanks first, because the length test and the decoder work on the
// bare characters. Empty text passes the length test and goes on to the decoder.
std::string decodeBase64(const std::string& raw, const std::string& subject) {
    std::string compact;
    for (char c : raw)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            compact.push_back(c);
    // The table of contents holds padded standard base64, broken into lines.
    std::optional<std::string> bytes =
        compact.size() % 4 == 0 ? ov::base64Decode(compact) : std::nullopt;
    if (!bytes)
        corrupt("a certificate in the table of contents is not base64", subject);
    return *bytes;
}

// Unrecognised or empty type text becomes `other` instead of failing; the text itself stays
// available in `typeName`.
XarEntryType entryType(const std::string& name) {
    if (name == "file")
        return XarEntryType::file;
    if (name == "directory")
        return XarEntryType::directory;
    if (name == "symlink")
        return XarEntryType::symlink;
    return XarEntryType::other;
}

// Owns the parsed tree, so it is freed also when `corrupt` throws halfway through parsing. Node
// pointers taken from the tree are valid only while this object lives.
struct XmlDocument {
    xmlDoc* doc = nullptr;
    ~XmlDocument() { xmlFreeDoc(doc); }
};

// Checks and counts stored and extracted bytes while data flows.
class DataCheck {
public:
    // Keeps references to both arguments, so they must outlive the check. A digest is created only
    // where a style is recorded; callers refuse unknown styles beforehand.
    DataCheck(const XarData& data, const std::string& subject) : m_data(data), m_subject(subject) {
        if (!data.archivedChecksum.style.empty())
            m_archived.emplace(data.archivedChecksum.style);
        if (!data.extractedChecksum.style.empty())
            m_extracted.emplace(data.extractedChecksum.style);
    }
    void stored(std::string_view bytes) {
        if (m_archived)
            m_archived->update(bytes);
    }
    // Called before the bytes go to the sink, so data past the recorded size never reaches it.
    // With a recorded size of 10 and pieces of 8 and 4 bytes, the second piece makes 12 and throws
    // before it is delivered.
    void extracted(std::string_view bytes) {
        m_extractedSize += bytes.size();
        if (m_extractedSize > m_data.size)
            corrupt("the data is larger than its recorded size", m_subject);
        if (m_extracted)
            m_extracted->update(bytes);
    }
    void finishStored() {
        if (m_archived && m_archived->finish() != m_data.archivedChecksum.digest)
            corrupt("archived checksum mismatch", m_subject);
    }
    // `extracted` has already ruled out too many bytes, so a difference here means too few. The
    // size is tested first and so names the fault more precisely than a digest mismatch would.
    void finishExtracted() {
        if (m_extractedSize != m_data.size)
            corrupt("the data is smaller than its recorded size", m_subject);
        if (m_extracted && m_extracted->finish() != m_data.extractedChecksum.digest)
            corrupt("extracted checksum mismatch", m_subject);
    }

private:
    const XarData& m_data;
    const std::string& m_subject;
    std::optional<Digest> m_archived;
    std::optional<Digest> m_extracted;
    std::uint64_t m_extractedSize = 0;
};

bool isZlibEncoding(const std::string& encoding) {
    return encoding == "application/x-gzip";
}

// An entry without an encoding is read as unencoded bytes.
bool isStoredEncoding(const std::string& encoding) {
    return encoding.empty() || encoding == "application/octet-stream";
}

} // namespace

XarReader XarReader::open(const std::filesystem::path& path) {
    return XarReader(ByteSource::openFile(path));
}

XarReader::XarReader(std::shared_ptr<ByteSource> source) : m_source(std::move(source)) {
    const std::string& subject = m_source->name();
    // Must come first: the fixed-size read below needs 28 bytes to exist.
    if (m_source->size() < kHeaderSize)
        corrupt("not an xar archive (too short)", subject);
    std::string header(kHeaderSize, '\0');
    m_source->readAt(0, header.data(), kHeaderSize);
    if (header.compare(0, 4, "xar!") != 0)
        corrupt("not an xar archive (bad magic)", subject);
    m_header.headerSize = static_cast<std::uint16_t>(readBigEndian(header, 4, 2));
    m_header.version = static_cast<std::uint16_t>(readBigEndian(header, 6, 2));
    m_header.tocCompressedLength = readBigEndian(header, 8, 8);
    m_header.tocUncompressedLength = readBigEndian(header, 16, 8);
    m_header.checksumAlgorithm = static_cast<std::uint32_t>(readBigEndian(header, 24, 4));
    // The upper bound also keeps the subtraction in the next range check from wrapping below zero.
    if (m_header.headerSize < kHeaderSize || m_header.headerSize > m_source->size())
        corrupt("bad xar header size", subject);
    if (m_header.version != 1)
        corrupt("unknown xar version " + std::to_string(m_header.version), subject);
    // Written as a subtraction so that a huge length cannot overflow a sum. In a 1000-byte file
    // with a 28-byte header, the compressed table may take at most 972 bytes.
    if (m_header.tocCompressedLength == 0 || m_header.tocUncompressedLength == 0 ||
        m_header.tocCompressedLength > m_source->size() - m_header.headerSize)
        corrupt("the table of contents lies past the end of the file", subject);
    // Checked before either length is used for an allocation. The limit of 64 MiB also keeps the
    // later casts to `uInt` for zlib and `int` for libxml2 in range.
    if (m_header.tocUncompressedLength > kMaxTocLength ||
        m_header.tocCompressedLength > kMaxTocLength)
        throw PkgError(PkgErrorCode::tooLarge, "the table of contents is too large", subject);
    // Heap offsets in the table of contents count from here. The checks above ensure that this
    // does not exceed the file size, which every `size() - m_heapStart` relies on.
    m_heapStart = m_header.headerSize + m_header.tocCompressedLength;

    std::string compressed(static_cast<std::size_t>(m_header.tocCompressedLength), '\0');
    m_source->readAt(m_header.headerSize, compressed.data(), compressed.size());
    m_tocXml = inflateToc(compressed, m_header.tocUncompressedLength, subject);
    // Parsing has to come before the checksum comparison, because the position of the stored
    // checksum is itself recorded in the table of contents.
    parseToc();

    if (m_header.checksumAlgorithm != 0) {
        const char* style = checksumStyleForAlgorithm(m_header.checksumAlgorithm);
        if (style == nullptr)
            throw PkgError(PkgErrorCode::unsupported,
                           "unknown TOC checksum algorithm " +
                               std::to_string(m_header.checksumAlgorithm),
                           subject);
        // The digest covers the compressed bytes as they lie in the file, not the XML.
        m_tocChecksum = Digest::of(compressed, style);
        // The length read is that of the computed digest, not the size stated in the XML, so
        // `readHeap` checks the range anew.
        std::string stored = readHeap(m_tocChecksumOffset, m_tocChecksum.size());
        if (stored != m_tocChecksum)
            corrupt("table of contents checksum mismatch", subject);
    }
}

void XarReader::parseToc() {
    const std::string& subject = m_source->name();
    // libxml2 must be initialised once before threads parse at the same time.
    static std::once_flag xmlInitialised;
    std::call_once(xmlInitialised, [] { xmlInitParser(); });
    XmlDocument document;
    document.doc =
        xmlReadMemory(m_tocXml.data(), static_cast<int>(m_tocXml.size()), "toc.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document.doc == nullptr)
        corrupt("the table of contents is not well-formed XML", subject);
    const xmlNode* root = xmlDocGetRootElement(document.doc);
    if (root == nullptr || !isElement(root, "xar"))
        corrupt("the table of contents has no <xar> root", subject);
    const xmlNode* toc = child(root, "toc");
    if (toc == nullptr)
        corrupt("the table of contents has no <toc>", subject);

    const std::uint64_t heapSize = m_source->size() - m_heapStart;
    // Comparing against `heapSize - offset` avoids overflow in `offset + length`; the first test
    // keeps that subtraction valid. With a heap of 100 bytes, offset 90 and length 20 fail, since
    // only 10 remain.
    auto checkRange = [&](std::uint64_t offset, std::uint64_t length, const std::string& what) {
        if (offset > heapSize || length > heapSize - offset)
            corrupt(what + " lies past the end of the file", subject);
    };

    if (m_header.checksumAlgorithm != 0) {
        const xmlNode* checksum = child(toc, "checksum");
        if (checksum == nullptr)
            corrupt("the table of contents has no <checksum>", subject);
        m_tocChecksumOffset = requiredNumber(checksum, "offset", subject);
        checkRange(m_tocChecksumOffset, requiredNumber(checksum, "size", subject),
                   "the TOC checksum");
    }

    for (const xmlNode* node = toc->children; node != nullptr; node = node->next) {
        // Both kinds of slot go into one list in document order, told apart by `element`.
        if (!isElement(node, "signature") && !isElement(node, "x-signature"))
            continue;
        XarSignature signature;
        signature.element = reinterpret_cast<const char*>(node->name);
        signature.style = attribute(node, "style");
        signature.offset = requiredNumber(node, "offset", subject);
        signature.size = requiredNumber(node, "size", subject);
        checkRange(signature.offset, signature.size, "a signature");
        // The certificates are optional: a slot without KeyInfo or X509Data is still recorded,
        // with an empty list.
        if (const xmlNode* keyInfo = child(node, "KeyInfo"))
            if (const xmlNode* x509 = child(keyInfo, "X509Data"))
                for (const xmlNode* cert = x509->children; cert != nullptr; cert = cert->next)
                    if (isElement(cert, "X509Certificate"))
                        signature.certificatesDER.push_back(decodeBase64(text(cert), subject));
        m_signatures.push_back(std::move(signature));
    }

    // Depth-first over nested <file> elements; an explicit stack keeps deep trees off the C stack.
    struct Pending {
        // Points into the XML tree, which `document` keeps alive for the whole walk.
        const xmlNode* node;
        std::string parentPath;
        int depth;
    };
    std::vector<Pending> stack;
    auto pushChildren = [&](const xmlNode* parent, const std::string& parentPath, int depth) {
        std::vector<const xmlNode*> files;
        for (const xmlNode* node = parent->children; node != nullptr; node = node->next)
            if (isElement(node, "file"))
                files.push_back(node);
        // Pushed in reverse so that the first sibling is popped first. For A, holding C, followed
        // by B, the stack takes B then A; A is popped, C is pushed above B, and the entries come
        // out as A, C, B.
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            stack.push_back({*it, parentPath, depth});
    };
    pushChildren(toc, "", 0);
    while (!stack.empty()) {
        // Copied, not referenced: the pop below destroys the stack element, and `pushChildren` may
        // reallocate the stack.
        Pending pending = stack.back();
        stack.pop_back();
        const xmlNode* node = pending.node;
        XarEntry entry;
        // A missing or bad id becomes 0, so ids need not be unique.
        entry.id = parseUnsigned(attribute(node, "id")).value_or(0);
        entry.name = text(child(node, "name"));
        entry.path =
            pending.parentPath.empty() ? entry.name : pending.parentPath + "/" + entry.name;
        entry.depth = pending.depth;
        entry.typeName = trimmed(text(child(node, "type")));
        entry.type = entryType(entry.typeName);
        // Unusable mode, uid or gid values leave the field empty instead of failing the archive;
        // whoever uses the entry picks a default.
        if (auto mode = parseUnsigned(text(child(node, "mode")), 8); mode && *mode <= 07777)
            entry.mode = static_cast<unsigned>(*mode);
        if (auto uid = parseUnsigned(text(child(node, "uid"))); uid && *uid <= UINT32_MAX)
            entry.uid = static_cast<std::uint32_t>(*uid);
        if (auto gid = parseUnsigned(text(child(node, "gid"))); gid && *gid <= UINT32_MAX)
            entry.gid = static_cast<std::uint32_t>(*gid);
        entry.user = text(child(node, "user"));
        entry.group = text(child(node, "group"));
        entry.modificationTime = parseTime(text(child(node, "mtime")));
        if (entry.type == XarEntryType::symlink)
            entry.linkTarget = text(child(node, "link"));
        if (const xmlNode* dataNode = child(node, "data")) {
            XarData data;
            const std::string entrySubject = subject + ": " + entry.path;
            data.offset = requiredNumber(dataNode, "offset", entrySubject);
            data.length = requiredNumber(dataNode, "length", entrySubject);
            data.size = requiredNumber(dataNode, "size", entrySubject);
            data.encoding = attribute(child(dataNode, "encoding"), "style");
            data.archivedChecksum =
                parseChecksum(child(dataNode, "archived-checksum"), entrySubject);
            data.extractedChecksum =
                parseChecksum(child(dataNode, "extracted-checksum"), entrySubject);
            // Checked once here, so `copyStored` and `extract` can add offsets within the entry
            // without testing them again.
            checkRange(data.offset, data.length, "the data of \"" + entry.path + "\"");
            entry.data = std::move(data);
        }
        // Has to come before the entry is moved into the list, since it still needs `entry.path`.
        // Any element may have nested files here, whatever its type.
        pushChildren(node, entry.path, pending.depth + 1);
        m_entries.push_back(std::move(entry));
    }
}

// A linear search. The pointer refers into the reader's own list and is valid as long as the
// reader is.
const XarEntry* XarReader::find(std::string_view path) const {
    for (const XarEntry& entry : m_entries)
        if (entry.path == path)
            return &entry;
    return nullptr;
}

std::string XarReader::readHeap(std::uint64_t offset, std::uint64_t length) const {
    const std::uint64_t heapSize = m_source->size() - m_heapStart;
    // Repeats the range check from parsing because callers may pass any offset and length; it runs
    // before the buffer is allocated.
    if (offset > heapSize || length > heapSize - offset)
        corrupt("heap range lies past the end of the file", m_source->name());
    std::string bytes(static_cast<std::size_t>(length), '\0');
    m_source->readAt(m_heapStart + offset, bytes.data(), bytes.size());
    return bytes;
}

void XarReader::copyStored(const XarEntry& entry, const ByteSink& sink) const {
    if (!entry.data)
        return;
    const std::string subject = m_source->name() + ": " + entry.path;
    const XarData& data = *entry.data;
    if (!data.archivedChecksum.style.empty() && !Digest::isKnownStyle(data.archivedChecksum.style))
        throw PkgError(PkgErrorCode::unsupported,
                       "unknown checksum style \"" + data.archivedChecksum.style + "\"", subject);
    // Serves only the archived side here: the bytes are passed on as stored, so the extracted size
    // and digest are not tested.
    DataCheck check(data, subject);
    std::string buffer;
    std::uint64_t done = 0;
    while (done < data.length) {
        std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, data.length - done));
        buffer.resize(count);
        m_source->readAt(m_heapStart + data.offset + done, buffer.data(), count);
        check.stored(buffer);
        sink(buffer);
        done += count;
    }
    check.finishStored();
}

void XarReader::extract(const XarEntry& entry, const ByteSink& sink) const {
    if (!entry.data)
        return;
    const std::string subject = m_source->name() + ": " + entry.path;
    const XarData& data = *entry.data;
    // Unknown styles are refused before the first byte is delivered, so the sink sees nothing of
    // such an entry.
    for (const XarChecksum* checksum : {&data.archivedChecksum, &data.extractedChecksum})
        if (!checksum->style.empty() && !Digest::isKnownStyle(checksum->style))
            throw PkgError(PkgErrorCode::unsupported,
                           "unknown checksum style \"" + checksum->style + "\"", subject);
    DataCheck check(data, subject);

    if (isStoredEncoding(data.encoding)) {
        // `copyStored` reads the data and tests the archived checksum with a check of its own; the
        // outer check sees the same bytes as extracted data. A stored length that differs from the
        // recorded size is therefore caught as well.
        copyStored(entry, [&](std::string_view bytes) {
            check.extracted(bytes);
            sink(bytes);
        });
        check.finishExtracted();
        return;
    }
    if (!isZlibEncoding(data.encoding))
        throw PkgError(PkgErrorCode::unsupported, "unsupported encoding \"" + data.encoding + "\"",
                       subject);

    z_stream stream{};
    // 15 + 32 accepts a zlib or a gzip header: both have been seen under this encoding name.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        throw PkgError(PkgErrorCode::ioFailure, "cannot start zlib", subject);
    // Ends the zlib stream on every way out, including exceptions from the sink or the checks. It
    // is created only after the initialisation has succeeded.
    struct StreamEnd {
        z_stream* stream;
        ~StreamEnd() { inflateEnd(stream); }
    } streamEnd{&stream};

    std::string input;
    std::string output(kChunk, '\0');
    std::uint64_t done = 0;
    // The next chunk of the stored bytes, counted for the archived checksum.
    auto readStored = [&] {
        std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, data.length - done));
        input.resize(count);
        m_source->readAt(m_heapStart + data.offset + done, input.data(), count);
        done += count;
        check.stored(input);
        return count;
    };
    bool ended = false;
    // Stops feeding inflate at the end of the first stream, even when stored bytes remain.
    while (done < data.length && !ended) {
        const std::size_t count = readStored();
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(count);
        // One input chunk can inflate to many output buffers, so inflate is called until the chunk
        // is used up or the stream ends.
        while (stream.avail_in > 0 && !ended) {
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = static_cast<uInt>(output.size());
            int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                ended = true;
            else if (result != Z_OK && result != Z_BUF_ERROR)
                corrupt("the data does not inflate", subject);
            std::size_t produced = output.size() - stream.avail_out;
            if (produced > 0) {
                std::string_view bytes(output.data(), produced);
                check.extracted(bytes);
                // No output and no progress: leaving the inner loop for more input avoids spinning
                // on the same call.
                sink(bytes);
            } else if (result == Z_BUF_ERROR) {
                break;
            }
        }
    }
    // Drain what inflate still holds once all input is in.
    while (!ended) {
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(output.size());
        int result = inflate(&stream, Z_NO_FLUSH);
        std::size_t produced = output.size() - stream.avail_out;
        if (produced > 0) {
            std::string_view bytes(output.data(), produced);
            check.extracted(bytes);
            sink(bytes);
        }
        if (result == Z_STREAM_END)
            ended = true;
        else if (produced == 0)
            corrupt("the data ends before its zlib stream does", subject);
    }
    // Stored bytes past the end of the stream still count for the archived checksum.
    while (done < data.length)
        readStored();
    check.finishStored();
    check.finishExtracted();
}

// Testing the recorded size up front is enough to bound memory, because `extract` throws as soon
// as the data exceeds that size.
std::string XarReader::readAll(const XarEntry& entry, std::uint64_t maxSize) const {
    if (entry.data && entry.data->size > maxSize)
        throw PkgError(PkgErrorCode::tooLarge, "entry is too large to read into memory",
                       m_source->name() + ": " + entry.path);
    std::string bytes;
    extract(entry, stringByteSink(bytes));
    return bytes;
}

// Discards the output; the checks inside `extract` do the work. Entries without data pass at once.
void XarReader::verify() const {
    for (const XarEntry& entry : m_entries)
        extract(entry, [](std::string_view) {});
}

} // namespace cw::pkg
