/*
 * Checks a detached Ed25519 signature over a whole archive. Both public overloads map the archive
 * and the signature into memory, by path or by open descriptor, and hand them to one check(). That
 * settles the key first, then the signature's form, then the archive, and only then verifies, so
 * the first problem in this order is the one reported. Failures inside the helpers come back as
 * empty optionals, null keys or a false ok(), which check() turns into its result values.
 */
#include "update/signature/archive_signature.h"

#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cw::update {

namespace {

constexpr std::size_t kKeyLength = 32;
constexpr std::size_t kSignatureLength = 64;

// Gives nothing for text that is empty, has a length that is not a multiple of four, or holds
// characters outside base64.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    std::string compact;
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            compact += c;
    }
    if (compact.empty() || compact.size() % 4 != 0)
        return std::nullopt;
    // Four characters give three bytes, padding included. A raw key of 32 bytes is 44 characters
    // with one "=": 44 / 4 * 3 = 33 bytes are decoded, and taking off the one for the padding
    // leaves 32.
    std::vector<std::uint8_t> bytes(compact.size() / 4 * 3);
    const int length =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                        static_cast<int>(compact.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t padding = 0;
    for (auto it = compact.rbegin(); it != compact.rend() && *it == '=' && padding < 2; ++it)
        ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The result is null when OpenSSL rejects the bytes, for instance for a wrong length, so callers
// must test it.
PKey keyFromBytes(const std::vector<std::uint8_t>& raw) {
    return PKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()),
                EVP_PKEY_free);
}

// The file's bytes, mapped read-only: Ed25519 signs the whole message at once.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        // The mapping outlives the descriptor, so a file opened here can be closed at once. The
        // other constructor leaves its descriptor open for the caller.
        map(fd);
        ::close(fd);
    }
    explicit MappedFile(int fd) {
        if (fd >= 0)
            map(fd);
    }
    ~MappedFile() {
        if (m_data)
            ::munmap(m_data, m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool ok() const { return m_ok; }
    const unsigned char* data() const {
        // An empty file has no mapping, so callers get the address of this byte with a size of 0
        // and not a null pointer.
        static const unsigned char empty = 0;
        return m_data ? static_cast<const unsigned char*>(m_data) : &empty;
    }
    std::size_t size() const { return m_size; }

private:
    void map(int fd) {
        struct stat info {};
        // Folders, pipes and devices are turned away, since their reported size does not describe
        // bytes that can be mapped.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            m_size = static_cast<std::size_t>(info.st_size);
            // mmap() refuses a length of 0, yet an empty file was read successfully, so it counts
            // as ok without a mapping.
            if (m_size == 0) {
                m_ok = true;
            } else {
                void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
                if (data != MAP_FAILED) {
                    m_data = data;
                    m_ok = true;
                }
            }
        }
    }

    void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_ok = false;
};

} // namespace

std::optional<std::vector<std::uint8_t>> ed25519PublicKeyFromBase64(std::string_view text) {
    auto bytes = decodeBase64(text);
    if (!bytes)
        return std::nullopt;
    // The length tells the two forms apart: exactly 32 bytes are taken as the raw key, and
    // anything else must parse as DER.
    if (bytes->size() == kKeyLength)
        return keyFromBytes(*bytes) ? bytes : std::nullopt;
    const unsigned char* cursor = bytes->data();
    PKey key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(bytes->size())), EVP_PKEY_free);
    // d2i_PUBKEY moves the cursor past what it has parsed. If it stops short of the end, extra
    // bytes follow the key and the text is refused, as is a valid key of another algorithm.
    if (!key || cursor != bytes->data() + bytes->size() ||
        EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return std::nullopt;
    std::vector<std::uint8_t> raw(kKeyLength);
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length) != 1 || length != kKeyLength)
        return std::nullopt;
    return raw;
}

namespace {

ArchiveSignatureCheck check(const MappedFile& message, const MappedFile& signatureBytes,
                            std::string_view publicKeyBase64) {
    // Stays true for an empty text as well, so a missing key is told apart from a malformed one.
    bool blank = true;
    for (char c : publicKeyBase64)
        blank = blank && (c == ' ' || c == '\n' || c == '\r' || c == '\t');
    if (blank)
        return ArchiveSignatureCheck::noPublicKey;
    const auto raw = ed25519PublicKeyFromBase64(publicKeyBase64);
    if (!raw)
        return ArchiveSignatureCheck::badPublicKey;
    const PKey key = keyFromBytes(*raw);
    if (!key)
        return ArchiveSignatureCheck::badPublicKey;

    if (!signatureBytes.ok())
        return ArchiveSignatureCheck::noSignature;
    // An empty signature file is readable and so gets this far, to be reported as malformed and
    // not as missing.
    if (signatureBytes.size() != kSignatureLength)
        return ArchiveSignatureCheck::badSignature;
    if (!message.ok())
        return ArchiveSignatureCheck::unreadableArchive;

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    // The digest argument is null because Ed25519 does its own hashing and takes no separate
    // digest.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return ArchiveSignatureCheck::badPublicKey;
    const int verified = EVP_DigestVerify(context.get(), signatureBytes.data(), kSignatureLength,
                                          message.data(), message.size());
    // Only 1 means verified. Both 0 and a negative error value count as a mismatch.
    return verified == 1 ? ArchiveSignatureCheck::valid : ArchiveSignatureCheck::mismatch;
}

} // namespace

ArchiveSignatureCheck checkArchiveSignature(const std::filesystem::path& archive,
                                            const std::filesystem::path& signature,
                                            std::string_view publicKeyBase64) {
    // The two temporaries live until check() has returned, so the mapped bytes stay valid
    // throughout.
    return check(MappedFile(archive), MappedFile(signature), publicKeyBase64);
}

ArchiveSignatureCheck checkArchiveSignature(int archive, int signature,
                                            std::string_view publicKeyBase64) {
    return check(MappedFile(archive), MappedFile(signature), publicKeyBase64);
}

const char* describe(ArchiveSignatureCheck check) {
    switch (check) {
    case ArchiveSignatureCheck::valid:
        return "";
    case ArchiveSignatureCheck::noPublicKey:
        return "The application carries no key to check updates with.";
    case ArchiveSignatureCheck::badPublicKey:
        return "The application's update key is not an Ed25519 public key.";
    case ArchiveSignatureCheck::noSignature:
        return "The update's signature could not be read.";
    case ArchiveSignatureCheck::badSignature:
        return "The update's signature is malformed.";
    case ArchiveSignatureCheck::unreadableArchive:
        return "The downloaded update could not be read.";
    case ArchiveSignatureCheck::mismatch:
        return "The update's signature does not match: it was not made by the application's "
               "publisher, or the archive was changed.";
    }
    // Reached only for a value outside the enumeration. The switch has no default, so the compiler
    // can warn when a new value is left out.
    return "";
}

} // namespace cw::update
