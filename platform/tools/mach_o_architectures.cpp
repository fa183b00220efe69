/*
 * Names the architectures of a Mach-O file from its leading headers alone, reading forward without
 * seeking. machOArchitectures reads eight bytes and takes the first four as a big-endian magic
 * number, which selects a universal table, a big-endian thin header or a little-endian thin
 * header. Each CPU type and subtype found goes through architectureName. A short read or a bad
 * bound ends in the same "not a Mach-O file" error.
 */
#include "platform/tools/mach_o_architectures.h"

#include "foundation/file_contents.h"

#include <cerrno>
#include <stdexcept>
#include <unistd.h>

namespace cw::tools {

namespace {

constexpr std::uint32_t kFatMagic = 0xcafebabe;
constexpr std::uint32_t kFatMagic64 = 0xcafebabf;
constexpr std::uint32_t kMagic32 = 0xfeedface;
constexpr std::uint32_t kMagic64 = 0xfeedfacf;
// The same two magic numbers with their bytes reversed: what a big-endian read sees at the start
// of a little-endian file.
constexpr std::uint32_t kMagic32Swapped = 0xcefaedfe;
constexpr std::uint32_t kMagic64Swapped = 0xcffaedfe;
// Combined with a base CPU type by OR: 7 is i386, and 7 | 0x01000000 = 0x01000007 is x86_64.
constexpr std::uint32_t kAbi64 = 0x01000000;
constexpr std::uint32_t kAbi64_32 = 0x02000000;
// Java class files share the fat magic; their "count" is a class-file version of 45 or more.
constexpr std::uint32_t kMaxFatArchitectures = 40;

// The file's bytes from its start, read in order.
class HeaderReader {
public:
    explicit HeaderReader(ov::FileDescriptor descriptor) : m_fd(std::move(descriptor)) {}

    // Whether all `length` bytes were there to read.
    bool read(void* buffer, std::size_t length) {
        auto* out = static_cast<char*>(buffer);
        // read() may deliver fewer bytes than asked, so the loop goes on until the buffer is full.
        // On false, part of the buffer may already be overwritten.
        while (length > 0) {
            const ssize_t got = ::read(m_fd.get(), out, length);
            if (got < 0 && errno == EINTR)
                continue;
            // Zero is the end of the file and a negative value an error; callers see both as
            // false.
            if (got <= 0)
                return false;
            out += got;
            length -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    ov::FileDescriptor m_fd;
};

std::uint32_t bigEndian32(const unsigned char* p) {
    // Each byte is widened before the shift, since a plain byte would be promoted to signed int
    // and could overflow at << 24.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

std::uint32_t littleEndian32(const unsigned char* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
           p[0];
}

std::uint64_t bigEndian64(const unsigned char* p) {
    return (std::uint64_t{bigEndian32(p)} << 32) | bigEndian32(p + 4);
}

} // namespace

std::string architectureName(std::uint32_t cpuType, std::uint32_t cpuSubtype) {
    // The top byte of the subtype holds capability flags, not the variant. An arm64 subtype of
    // 0x80000002 becomes 2 and gives "arm64e".
    const std::uint32_t subtype = cpuSubtype & 0x00ffffff;
    switch (cpuType) {
    case 7:
        return "i386";
    case 7 | kAbi64:
        return subtype == 8 ? "x86_64h" : "x86_64";
    case 12:
        switch (subtype) {
        case 5:
            return "armv4t";
        case 6:
            return "armv6";
        case 7:
            return "armv5";
        case 9:
            return "armv7";
        case 11:
            return "armv7s";
        case 12:
            return "armv7k";
        case 14:
            return "armv6m";
        case 15:
            return "armv7m";
        case 16:
            return "armv7em";
        default:
            return "arm";
        }
    case 12 | kAbi64:
        return subtype == 2 ? "arm64e" : "arm64";
    case 12 | kAbi64_32:
        return "arm64_32";
    case 18:
        return "ppc";
    case 18 | kAbi64:
        return "ppc64";
    default:
        return "unknown";
    }
}

std::vector<std::string> machOArchitectures(const std::filesystem::path& path) {
    // Only a regular file: a FIFO or device under a binary's name must not block or feed us.
    ov::RegularFile file;
    try {
        file = ov::openRegularFile(path);
    } catch (const ov::OVError& failure) {
        throw std::runtime_error("'" + path.string() + "': cannot open: " + failure.description());
    }
    // The size is the limit for the table and slice checks below.
    const std::uint64_t fileSize = file.size;
    HeaderReader in(std::move(file.descriptor));
    auto notMachO = [&]() {
        return std::runtime_error("'" + path.string() + "': not a Mach-O file");
    };

    // Eight bytes cover the magic and the next field, which is the entry count in a universal file
    // and the CPU type in a thin one.
    unsigned char header[8] = {};
    if (!in.read(header, sizeof header))
        throw notMachO();
    const std::uint32_t magic = bigEndian32(header);
    std::vector<std::string> names;

    if (magic == kFatMagic || magic == kFatMagic64) {
        const std::uint32_t count = bigEndian32(header + 4);
        const std::size_t entrySize = magic == kFatMagic ? 20 : 32;
        // Limiting count first keeps the table at 40 * 32 = 1280 bytes or less, whatever the file
        // claims. Two 20-byte entries need 8 + 40 = 48 bytes of file.
        if (count == 0 || count > kMaxFatArchitectures || 8 + count * entrySize > fileSize)
            throw notMachO();
        std::vector<unsigned char> table(count * entrySize);
        if (!in.read(table.data(), table.size()))
            throw notMachO();
        for (std::uint32_t i = 0; i < count; ++i) {
            const unsigned char* entry = table.data() + i * entrySize;
            // The 64-bit entry has an eight-byte offset at 8, which moves the size from 12 to 16.
            std::uint64_t offset =
                magic == kFatMagic ? bigEndian32(entry + 8) : bigEndian64(entry + 8);
            std::uint64_t size =
                magic == kFatMagic ? bigEndian32(entry + 12) : bigEndian64(entry + 16);
            // Subtracting instead of adding offset and size avoids wraparound; the first test
            // keeps the subtraction from going below zero. One slice outside the file rejects the
            // whole file.
            if (offset > fileSize || size > fileSize - offset)
                throw notMachO();
            names.push_back(architectureName(bigEndian32(entry), bigEndian32(entry + 4)));
        }
        return names;
    }

    if (magic == kMagic32 || magic == kMagic64) {
        unsigned char rest[4];
        if (!in.read(rest, sizeof rest))
            throw notMachO();
        names.push_back(architectureName(bigEndian32(header + 4), bigEndian32(rest)));
        return names;
    }
    // An arm64 file starts with cf fa ed fe, read above as 0xcffaedfe. Its type bytes 0c 00 00 01
    // must then be read little-endian, giving 0x0100000c.
    if (magic == kMagic32Swapped || magic == kMagic64Swapped) {
        unsigned char rest[4];
        if (!in.read(rest, sizeof rest))
            throw notMachO();
        names.push_back(architectureName(littleEndian32(header + 4), littleEndian32(rest)));
        return names;
    }
    throw notMachO();
}

} // namespace cw::tools
