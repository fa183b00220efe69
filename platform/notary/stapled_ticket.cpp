/*
 * Appends a notarization ticket to a package and reads back the set that ends the file.
 * stapleTicket writes terminator, ticket and ticket trailer in one run after the old end.
 * readLastSet goes the other way: the last 16 bytes give the ticket's length, and the length gives
 * the place of the terminator. checkStapledTicket combines that result with the record name
 * computed from the archive and decides whether the ticket belongs to it.
 */
#include "platform/notary/stapled_ticket.h"

#include "foundation/file_descriptor.h"
#include "foundation/hex_encoding.h"
#include "platform/notary/notary_error.h"
#include "platform/pkg/digest.h"
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/xar_reader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cw::notary {

namespace {

constexpr std::size_t kTrailerSize = 16;
constexpr std::uint16_t kTerminator = 1;
constexpr std::uint16_t kTicket = 2;
constexpr std::size_t kMaximumTicket = 16u << 20;

// Lays out the 16 bytes as 4 + 2 + 2 + 4 + 4, low byte first. A ticket trailer for 0x1234 bytes
// holds, after the magic, 01 00, 02 00, 34 12 00 00 and four zero bytes.
std::string trailer(std::uint16_t type, std::uint32_t length) {
    std::string bytes = "t8lr";
    const auto put = [&](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(1, 2);
    put(type, 2);
    put(length, 4);
    put(0, 4);
    return bytes;
}

struct Trailer {
    std::uint16_t type = 0;
    std::uint32_t length = 0;
};

// The caller must supply kTrailerSize bytes. Magic and version have to match; type and length are
// returned unjudged, and the unused last four bytes are not looked at.
std::optional<Trailer> parseTrailer(const unsigned char* bytes) {
    if (std::memcmp(bytes, "t8lr", 4) != 0 || bytes[4] != 1 || bytes[5] != 0)
        return std::nullopt;
    Trailer result;
    result.type = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
    result.length = static_cast<std::uint32_t>(bytes[8]) |
                    (static_cast<std::uint32_t>(bytes[9]) << 8) |
                    (static_cast<std::uint32_t>(bytes[10]) << 16) |
                    (static_cast<std::uint32_t>(bytes[11]) << 24);
    return result;
}

// Reads errno for the message, so nothing that may change errno should run between the failed call
// and this one.
[[noreturn]] void throwFileError(const std::string& what, const std::filesystem::path& path) {
    throw NotaryError(NotaryErrorCode::fileSystem, what + ": " + std::strerror(errno),
                      path.string());
}

// Reads exactly length bytes or returns false: a short read continues where it stopped, an
// interrupted one is repeated, and the end of the file counts as failure.
bool readAt(int fd, void* buffer, std::size_t length, off_t offset) {
    auto* cursor = static_cast<char*>(buffer);
    while (length > 0) {
        const ssize_t got = ::pread(fd, cursor, length, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        cursor += got;
        length -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

constexpr std::string_view kTicketMagic = "s8ch";
constexpr std::string_view kRecordPrefix = "2/1/";

// The last set of trailers and ticket: none when the file does not end with a ticket trailer,
// damaged when it does but the set does not hold together.
struct LastSet {
    StapledTicketState state = StapledTicketState::none;
    std::string ticket;
};

LastSet readLastSet(const std::filesystem::path& package) {
    ov::FileDescriptor fd(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throwFileError("The package could not be opened", package);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throwFileError("The package could not be examined", package);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size < kTrailerSize)
        return {};
    unsigned char last[kTrailerSize];
    if (!readAt(fd.get(), last, kTrailerSize, static_cast<off_t>(size - kTrailerSize)))
        throwFileError("The package could not be read", package);
    const auto ticketTrailer = parseTrailer(last);
    // An ordinary package without a ticket ends here, with the state none.
    if (!ticketTrailer)
        return {};
    const LastSet damaged{StapledTicketState::damaged, {}};
    // The sizes are unsigned, so the check for two trailers has to come before the subtraction,
    // which would otherwise wrap round. A file of 1000 bytes can hold a ticket of at most 968.
    if (ticketTrailer->type != kTicket || ticketTrailer->length == 0 ||
        ticketTrailer->length > kMaximumTicket || size < 2 * kTrailerSize ||
        ticketTrailer->length > size - 2 * kTrailerSize)
        return damaged;
    // With 1000 bytes and a ticket of 500, the ticket starts at 1000 - 16 - 500 = 484 and the
    // terminator at 468.
    const std::uint64_t ticketStart = size - kTrailerSize - ticketTrailer->length;
    unsigned char first[kTrailerSize];
    if (!readAt(fd.get(), first, kTrailerSize, static_cast<off_t>(ticketStart - kTrailerSize)))
        throwFileError("The package could not be read", package);
    const auto terminator = parseTrailer(first);
    if (!terminator || terminator->type != kTerminator)
        return damaged;
    // Valid means only that the trailers fit together; the ticket's content is judged in
    // checkStapledTicket.
    LastSet set{StapledTicketState::valid, std::string(ticketTrailer->length, '\0')};
    if (!readAt(fd.get(), set.ticket.data(), set.ticket.size(), static_cast<off_t>(ticketStart)))
        throwFileError("The package could not be read", package);
    return set;
}

} // namespace

std::string ticketRecordName(const std::filesystem::path& package) {
    const pkg::XarReader reader = pkg::XarReader::open(package);
    // Algorithm 1 in a xar header is SHA-1, whose digest has 20 bytes; both are required because
    // the record name is made from that digest.
    if (reader.header().checksumAlgorithm != 1 || reader.tocChecksum().size() != 20)
        throw pkg::PkgError(pkg::PkgErrorCode::unsupported,
                            "The archive's table of contents has no SHA-1 checksum.",
                            package.string());
    return "2/1/" + ov::hexEncodedString(reader.tocChecksum(), ov::HexLetters::lowerCase);
}

void stapleTicket(const std::filesystem::path& package, const std::string& ticket) {
    // The same limits as in readLastSet, so a ticket accepted here is not refused there for its
    // size.
    if (ticket.empty() || ticket.size() > kMaximumTicket)
        throw NotaryError(NotaryErrorCode::invalidArgument, "The ticket's size is not usable.",
                          package.string());
    ov::FileDescriptor fd(::open(package.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throwFileError("The package could not be opened for writing", package);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throwFileError("The package could not be examined", package);
    if (!S_ISREG(info.st_mode))
        throw NotaryError(NotaryErrorCode::invalidArgument, "The package is not a regular file.",
                          package.string());

    // A ticket of 100 bytes makes 132 bytes to append. An earlier set stays where it is, and
    // readers find the new one because they start from the end.
    const std::string bytes = trailer(kTerminator, 0) + ticket +
                              trailer(kTicket, static_cast<std::uint32_t>(ticket.size()));
    std::size_t written = 0;
    while (written < bytes.size()) {
        // pwrite may take only part of the bytes, so source and offset both advance by what is
        // already written.
        const ssize_t count = ::pwrite(fd.get(), bytes.data() + written, bytes.size() - written,
                                       info.st_size + static_cast<off_t>(written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // ftruncate can change errno, and throwFileError is to report the failed write.
            const int saved = errno;
            // Leave no half set behind: readers would take a truncated trailer for the end.
            (void)::ftruncate(fd.get(), info.st_size);
            errno = saved;
            throwFileError("The ticket could not be written", package);
        }
        written += static_cast<std::size_t>(count);
    }
    // Some write errors appear only when the data goes to the disk, so a failed fsync is rolled
    // back like a failed write.
    if (::fsync(fd.get()) != 0) {
        const int saved = errno;
        (void)::ftruncate(fd.get(), info.st_size);
        errno = saved;
        throwFileError("The ticket could not be written", package);
    }
}

std::optional<std::string> stapledTicket(const std::filesystem::path& package) {
    LastSet set = readLastSet(package);
    // A damaged set and a missing one look the same to this caller; checkStapledTicket tells them
    // apart.
    if (set.state != StapledTicketState::valid)
        return std::nullopt;
    return std::move(set.ticket);
}

bool ticketNamesRecord(std::string_view ticket, std::string_view recordName) {
    if (!recordName.starts_with(kRecordPrefix))
        return false;
    // Bad hex digits or a digest of another length mean that the name cannot match any ticket.
    const std::optional<std::string> digest =
        ov::hexDecodedBytes(recordName.substr(kRecordPrefix.size()));
    if (!digest || digest->size() != 20)
        return false;
    // The ticket holds the digest as raw bytes, not as hex. The search starts behind the magic and
    // accepts any position after it.
    return ticket.starts_with(kTicketMagic) &&
           ticket.find(*digest, kTicketMagic.size()) != std::string_view::npos;
}

StapledTicketCheck checkStapledTicket(const std::filesystem::path& package) {
    StapledTicketCheck check;
    // Filled in first, so that the result carries the record name in each state. A file that is no
    // readable archive makes this throw before the ticket is looked at.
    check.recordName = ticketRecordName(package);
    const LastSet set = readLastSet(package);
    check.state = set.state;
    // The cases go from the outside in: no set, broken trailers, content too short or without the
    // magic (under 4 + 20 bytes), then another package's digest. Passing them all keeps the state
    // valid and the reason empty.
    if (set.state == StapledTicketState::none) {
        check.reason = "no notarization ticket is stapled to the package";
    } else if (set.state == StapledTicketState::damaged) {
        check.reason = "the stapled notarization ticket is damaged: its trailers do not hold "
                       "together";
    } else if (!set.ticket.starts_with(kTicketMagic) ||
               set.ticket.size() < kTicketMagic.size() + 20) {
        check.state = StapledTicketState::damaged;
        check.reason = "the stapled notarization ticket is damaged: it is not a ticket";
    } else if (!ticketNamesRecord(set.ticket, check.recordName)) {
        check.state = StapledTicketState::foreign;
        check.reason = "the stapled notarization ticket is for another package: it does not "
                       "name " +
                       check.recordName;
    }
    return check;
}

} // namespace cw::notary
