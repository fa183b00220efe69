/*
 * Parses a stream of odc cpio entries: next decodes one header and name, and readData delivers the
 * data that follows. The count of unread data bytes in State links the two, telling next how much
 * to skip when the caller read nothing. All input passes through one refill buffer, because the
 * source can only move forward. Parsing and streaming run inside a shared FailureGuard, so a
 * failure in one call also affects later ones.
 */
#include "platform/pkg/cpio_reader.h"

#include "platform/pkg/failure_guard.h"
#include "platform/pkg/pkg_error.h"

#include <algorithm>
#include <sys/stat.h>

namespace cw::pkg {

namespace {

// Eight 6-character fields, then 11 for the time, 6 for the name size and 11 for the file size: 48
// + 11 + 6 + 11 = 76.
constexpr std::size_t kHeaderSize = 76;
// Not counting the terminating NUL, which is why the name size check allows one more. The limits
// are tested before allocating, so a corrupt length cannot demand a huge string.
constexpr std::size_t kMaxName = 4096;
constexpr std::size_t kMaxLinkTarget = 4096;

[[noreturn]] void corrupt(const std::string& what) {
    throw PkgError(PkgErrorCode::corruptArchive, what, "cpio archive");
}

// Accepts only the digits 0 to 7, so blanks or a sign count as corruption. "000644" gives 420. The
// widest field, 11 digits, needs 33 bits and cannot overflow the result. The caller must keep
// offset + width inside the header.
std::uint64_t octalField(std::string_view header, std::size_t offset, std::size_t width,
                         const char* field) {
    std::uint64_t value = 0;
    for (std::size_t i = offset; i < offset + width; ++i) {
        char c = header[i];
        if (c < '0' || c > '7')
            corrupt(std::string("bad octal digit in the ") + field + " field");
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

CpioEntryType typeOf(unsigned mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return CpioEntryType::file;
    case S_IFDIR:
        return CpioEntryType::directory;
    case S_IFLNK:
        return CpioEntryType::symlink;
    default:
        return CpioEntryType::other;
    }
}

} // namespace

// Keeps the reader's place in the stream: bytes of buffer before position are consumed, the rest
// are waiting to be used.
struct CpioReader::State {
    ByteReader reader;
    std::string buffer;
    std::size_t position = 0;
    std::uint64_t remaining = 0; // unread data of the current entry
    bool ended = false;
    FailureGuard guard;

    // Reads exactly `length` bytes (or fewer only at the end of input).
    std::size_t read(char* out, std::size_t length) {
        std::size_t done = 0;
        while (done < length) {
            // Refills only once the buffer is used up, so nothing unread is overwritten. The
            // reader may return less than 64 KiB; the buffer shrinks to what came, and 0 ends the
            // loop with a short count.
            if (position == buffer.size()) {
                buffer.resize(64u << 10);
                std::size_t got = reader(buffer.data(), buffer.size());
                buffer.resize(got);
                position = 0;
                if (got == 0)
                    break;
            }
            std::size_t count = std::min(length - done, buffer.size() - position);
            std::copy_n(buffer.data() + position, count, out + done);
            position += count;
            done += count;
        }
        return done;
    }

    void readExactly(char* out, std::size_t length, const char* what) {
        if (read(out, length) != length)
            corrupt(std::string("the archive ends inside ") + what);
    }

    // Discards data by reading it, as a ByteReader cannot seek; an archive that ends within the
    // skipped data is therefore still detected.
    void skip(std::uint64_t length) {
        char scratch[8192];
        while (length > 0) {
            std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(sizeof scratch, length));
            readExactly(scratch, count, "an entry's data");
            length -= count;
        }
    }
};

CpioReader::CpioReader(ByteReader reader) : m_state(std::make_unique<State>()) {
    m_state->reader = std::move(reader);
}

CpioReader::~CpioReader() = default;

namespace {} // namespace

std::optional<CpioEntry> CpioReader::next() {
    return m_state->guard.run([&]() -> std::optional<CpioEntry> {
        State& s = *m_state;
        if (s.ended)
            return std::nullopt;
        // Must come before the header read, or leftover data of the previous entry would be parsed
        // as a header.
        s.skip(s.remaining);
        s.remaining = 0;

        char raw[kHeaderSize];
        std::size_t got = s.read(raw, kHeaderSize);
        // Even an end exactly between two entries is an error, since only the trailer entry marks
        // a complete archive.
        if (got == 0)
            corrupt("the archive ends without its trailer");
        if (got != kHeaderSize)
            corrupt("the archive ends inside a header");
        std::string_view header(raw, kHeaderSize);
        if (header.substr(0, 6) != "070707")
            corrupt("bad magic (not an odc cpio archive)");

        CpioEntry entry;
        entry.device = static_cast<std::uint32_t>(octalField(header, 6, 6, "device"));
        entry.inode = octalField(header, 12, 6, "inode");
        entry.mode = static_cast<unsigned>(octalField(header, 18, 6, "mode"));
        entry.uid = static_cast<std::uint32_t>(octalField(header, 24, 6, "owner"));
        entry.gid = static_cast<std::uint32_t>(octalField(header, 30, 6, "group"));
        entry.nlink = static_cast<std::uint32_t>(octalField(header, 36, 6, "link count"));
        entry.modificationTime = static_cast<std::int64_t>(octalField(header, 48, 11, "time"));
        std::uint64_t nameSize = octalField(header, 59, 6, "name size");
        entry.size = octalField(header, 65, 11, "file size");
        // The stored size includes the NUL, so 2 is the smallest valid value: one character plus
        // its terminator.
        if (nameSize < 2 || nameSize > kMaxName + 1)
            corrupt("bad name size");
        std::string name(static_cast<std::size_t>(nameSize), '\0');
        s.readExactly(name.data(), name.size(), "a name");
        // The only NUL allowed is the last byte; one in the middle would make the name read
        // differently as a C string.
        if (name.back() != '\0' || name.find('\0') != name.size() - 1)
            corrupt("bad entry name");
        name.pop_back();
        if (name == "TRAILER!!!") {
            // Whatever follows (padding to a block) belongs to no entry.
            s.ended = true;
            return std::nullopt;
        }
        entry.path = std::move(name);
        entry.type = typeOf(entry.mode);
        if (entry.type == CpioEntryType::symlink) {
            if (entry.size == 0 || entry.size > kMaxLinkTarget)
                corrupt("bad symlink target length");
            // The target is stored as the entry's data and is consumed here, so nothing remains
            // and a later readData on a symlink delivers no bytes.
            entry.linkTarget.resize(static_cast<std::size_t>(entry.size));
            s.readExactly(entry.linkTarget.data(), entry.linkTarget.size(), "a symlink target");
            s.remaining = 0;
        } else {
            s.remaining = entry.size;
        }
        return entry;
    });
}

void CpioReader::readData(const ByteSink& sink) {
    m_state->guard.run([&] {
        State& s = *m_state;
        char buffer[64u << 10];
        while (s.remaining > 0) {
            std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, s.remaining));
            s.readExactly(buffer, count, "an entry's data");
            // Counted off before the sink runs, because these bytes have already left the stream
            // even if the sink throws.
            s.remaining -= count;
            sink(std::string_view(buffer, count));
        }
    });
}

std::string CpioReader::readData(std::uint64_t maxSize) {
    // Tested outside the guard and before reading anything, so a tooLarge error does not disable
    // the reader: the data is still pending, and the caller can stream it or go on with next.
    if (m_state->remaining > maxSize)
        throw PkgError(PkgErrorCode::tooLarge, "entry is too large to read into memory",
                       "cpio archive");
    std::string bytes;
    readData(stringByteSink(bytes));
    return bytes;
}

} // namespace cw::pkg
